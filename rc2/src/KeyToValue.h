// The entry's procedure for any controller host class: a class without a shared host answers
// 4101 and touches nothing.
#pragma once

#include "Rc2/OvRc2ContextInfo.h"
#include "ReleasePool.h"

namespace rc2 {

template <typename ControllerHost>
std::int32_t KeyToValueThrough(orvel::ui::Object& object, std::int32_t operation, const Rc2TableList& tables,
                               const Rc2BundleList& bundles) {
    // The call's layout trees end with this scope, after the window was resized: until then the
    // views' own autoresizing stays off.
    const ReleasePool pool;
    auto* host = ControllerHost::sharedHost();
    if (host == nullptr) return kRc2NoControllerHost;
    const auto context =
        OvRc2ControllerPluginContextInfo::contextInfoWithOperation(operation, tables, bundles);
    return host->handleWithObject(object, context.get());
}

}  // namespace rc2
