/*
 * Creates the context objects that carry a call's operation, tables and bundles to the plug-ins,
 * and gives the caller sole ownership of each.
 */
#include "Rc2/OvRc2ContextInfo.h"

std::unique_ptr<OvRc2ControllerPluginContextInfo> OvRc2ControllerPluginContextInfo::contextInfoWithOperation(
    std::int32_t operation, Rc2TableList tables, Rc2BundleList bundles) {
    auto info = std::make_unique<OvRc2ControllerPluginContextInfo>();
    info->operation_ = operation;
    // The lists arrive by value and are moved in, so a caller's own list variables are left as
    // they were.
    info->tables_ = std::move(tables);
    info->bundles_ = std::move(bundles);
    return info;
}

std::unique_ptr<OvRc2LZMPluginContextInfo> OvRc2LZMPluginContextInfo::contextInfoWithTables(
    Rc2TableList tables, Rc2BundleList bundles) {
    auto info = std::make_unique<OvRc2LZMPluginContextInfo>();
    info->tables_ = std::move(tables);
    info->bundles_ = std::move(bundles);
    return info;
}

std::unique_ptr<OvRc2ARMPluginContextInfo> OvRc2ARMPluginContextInfo::contextInfo() {
    return std::make_unique<OvRc2ARMPluginContextInfo>();
}
