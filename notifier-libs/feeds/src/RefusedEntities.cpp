#include "RefusedEntities.h"

namespace Q7R3RSSLib {
namespace {

xmlExternalEntityLoader g_previousLoader = nullptr;
thread_local RefusingExternalEntities* t_current = nullptr;

}  // namespace

xmlParserInputPtr RefuseForOurParsers(const char* url, const char* id, xmlParserCtxtPtr parser) {
    for (RefusingExternalEntities* ours = t_current; ours != nullptr; ours = ours->outer_) {
        if (ours->parser_ == parser || ours->parser_ == nullptr) {
            ++ours->refused_;
            return nullptr;
        }
    }
    return g_previousLoader ? g_previousLoader(url, id, parser) : nullptr;
}

namespace {

// Installed once as the library loads, before any of its parses can run.
const bool g_loaderInstalled = [] {
    xmlInitParser();
    g_previousLoader = xmlGetExternalEntityLoader();
    xmlSetExternalEntityLoader(RefuseForOurParsers);
    return true;
}();

}  // namespace

RefusingExternalEntities::RefusingExternalEntities(xmlParserCtxtPtr parser)
    : parser_(parser), outer_(t_current) {
    t_current = this;
}

RefusingExternalEntities::RefusingExternalEntities() : RefusingExternalEntities(nullptr) {}

RefusingExternalEntities::~RefusingExternalEntities() { t_current = outer_; }

}  // namespace Q7R3RSSLib
