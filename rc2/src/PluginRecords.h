// What the localisation and controller plug-ins read from the record a call brings.
#pragma once

#include "Rc2/OvRc2ContextInfo.h"

namespace rc2 {

// The call's record as the plug-in's own kind, or null when it is none or another kind.
template <class Info>
const Info* RecordAs(OvContextInfo* contextInfo) {
    return dynamic_cast<const Info*>(contextInfo);
}

// The lists a plug-in answers with when the call brought no record of its kind.
inline const Rc2TableList kNoTables;
inline const Rc2BundleList kNoBundles;

}  // namespace rc2
