/*
 * Runs the key-to-value pass on an object through the controller plug-in host and returns its
 * result code; the short form asks for localising and for resizing and moving in one operation
 * mask.
 */
#include "Rc2/OvRc2Additions.h"

#include "KeyToValue.h"
#include "Rc2/OvRc2PluginHosts.h"

std::int32_t rc2KeyToValueWithOperation(orvel::ui::Object& object, std::int32_t operation,
                                        const Rc2TableList& tables, const Rc2BundleList& bundles) {
    return rc2::KeyToValueThrough<OvRc2ControllerPluginHost>(object, operation, tables, bundles);
}

std::int32_t rc2KeyToValue(orvel::ui::Object& object) {
    return rc2KeyToValueWithOperation(object, kRc2OperationLocalize | kRc2OperationAutoResizeAndMove);
}
