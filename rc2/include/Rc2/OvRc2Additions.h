// The one call that localises a menu, menu item, view or window: every text that is a key of
// the strings tables is replaced by its translation (operation bit 1) and, when asked (bit 2),
// every control grows to its new text while its neighbours and containers follow.
#pragma once

#include <cstdint>

#include "Rc2/OvRc2ContextInfo.h"
#include "Rc2/Rc2LocalizedStringSearch.h"

namespace orvel::ui {
class Object;
}

// 0 or 257 on success, a code above 4096 on failure (the walk stopped there); 4101 without a
// controller host; 0 for an object no controller takes.
std::int32_t rc2KeyToValueWithOperation(orvel::ui::Object& object, std::int32_t operation,
                                        const Rc2TableList& tables = std::nullopt,
                                        const Rc2BundleList& bundles = std::nullopt);
// Operation 3 with no tables and no bundles.
std::int32_t rc2KeyToValue(orvel::ui::Object& object);
