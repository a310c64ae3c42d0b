/*
 * Gives the localisation plug-ins their text lookup and their access to the tables and bundles in
 * the context record. Plug-ins call the form that takes a context; it fetches both lists and
 * passes them to the other form, which searches them.
 */
#include "LZMPlugins.h"

#include "PluginRecords.h"

namespace rc2 {

std::string OvRc2LZMBasePlugin::pluginType() const { return "LZM Plugin"; }

bool OvRc2LZMBasePlugin::isTarget(orvel::ui::Object&) { return false; }

std::int32_t OvRc2LZMBasePlugin::executeWithObject(orvel::ui::Object&, OvPluginHost&, OvContextInfo*) {
    return kRc2NotImplemented;
}

const Rc2TableList& OvRc2LZMBasePlugin::tablesWithContextInfo(OvContextInfo* contextInfo) {
    const auto* record = RecordAs<OvRc2LZMPluginContextInfo>(contextInfo);
    return record ? record->tables() : kNoTables;
}

const Rc2BundleList& OvRc2LZMBasePlugin::bundlesWithContextInfo(OvContextInfo* contextInfo) {
    const auto* record = RecordAs<OvRc2LZMPluginContextInfo>(contextInfo);
    return record ? record->bundles() : kNoBundles;
}

std::string OvRc2LZMBasePlugin::localized(const std::string& text, const Rc2TableList& tables,
                                          const Rc2BundleList& bundles) {
    // Empty text is returned without a search.
    if (text.empty()) return text;
    // Text with no translation comes back unchanged, so callers can store the result without
    // checking.
    return Rc2LocalizedStringSearch(text, tables, bundles).value_or(text);
}

std::string OvRc2LZMBasePlugin::localized(const std::string& text, OvContextInfo* contextInfo) {
    return localized(text, tablesWithContextInfo(contextInfo), bundlesWithContextInfo(contextInfo));
}

}  // namespace rc2
