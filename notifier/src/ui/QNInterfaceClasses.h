// The notifier's own view, button and window classes, registered for its interface files.
#pragma once

#include "QNBundleResources.h"

namespace qn {

// The classes take their skins and settings from `resources`, which must outlive every object the
// interface files make.
void QNRegisterInterfaceClasses(QNBundleResources& resources);

}  // namespace qn
