// The outline walk: the links to the feeds whose outlines fit this computer, and the end of service.
#include <algorithm>

#include "QNApplication.h"
#include "QNLibraryExtend.h"
#include "QNRSSProcess.h"
#include "Quillon/QNFoundationExtend.h"
#include "orvel/log.h"

namespace qn {
namespace {

// Turns an outline document into links for the controller to queue. parseOPMLContent starts each
// top-level outline with the attributes this process inherited; parseOPMLOutline adds what the
// outline states, asks judgeOutline once the attributes are complete, records a link and descends
// to the children. Attributes travel down by value, so siblings do not influence each other, while
// links, firmware categories and result bits gather in the process. An end-of-service outline
// stops the walk of further top-level outlines.
std::string Upper(std::string text) {
    for (char& c : text) {
        // Only ASCII letters change, whatever the locale: "ja" becomes "JA", and bytes of
        // multi-byte characters stay as they are.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// "ServiceEndTitle" or "ServiceEndText" of Application.plist, else the given default.
std::string ServiceEndString(QNBundleResources& resources, std::string_view key, std::string_view fallback) {
    const std::string* text = resources.constantString(QNResource_Application, key);
    return text != nullptr ? *text : std::string(fallback);
}

}  // namespace

void QNRSSProcess::parseOPMLContent() {
    // Needs downloadedFile_ to be set; it is dereferenced without a test.
    Q7R3RSSLib::Q7R3String path = Q7R3StringOf(downloadedFile_->string());
    // Content of another kind makes the cast null. No links are gathered then, but endParse still
    // runs, so the process can come to its end.
    if (auto* opml = dynamic_cast<Q7R3RSSLib::OpmlContent*>(services_.rssBase.GetContent(path))) {
        for (Q7R3RSSLib::OpmlOutline& outline : opml->GetOutlines()) {
            parseOPMLOutline(outline, feedItems_.inherited());
            // Also catches the bit when a nested outline set it.
            if ((result_ & QNRSSProcess_ServiceEnd) != 0) break;
        }
    }
    endParse();
}

// The title names an attribute and the text gives its value. Take Category "Software", inside it
// Product Name "X", then Region "jp", then Language "ja". "X" is judged without a region; the
// Region level holds "JP" but no language, so it is only passed down; the Language level has both
// and is judged with "JP" and "JA".
void QNRSSProcess::parseOPMLOutline(Q7R3RSSLib::OpmlOutline& outline, OPMLOutlineParsed inherited) {
    QNBundleResources& resources = services_.application.resources();
    const std::string title = StringWithQ7R3String(outline.GetTitle());
    const std::string text = StringWithQ7R3String(outline.GetText());
    if (IsEqualToStringCaseInsensitive(title, ServiceEndString(resources, "ServiceEndTitle", "Status")) &&
        IsEqualToStringCaseInsensitive(text, ServiceEndString(resources, "ServiceEndText", "Service-End"))) {
        addResult(QNRSSProcess_ServiceEnd);
        return;
    }
    if (IsEqualToStringCaseInsensitive(title, "Category")) {
        inherited.category = text;
    } else if (IsEqualToStringCaseInsensitive(title, "Product Name")) {
        inherited.productName = text;
        // Needs the category from an ancestor or from the link. The name is noted before the
        // outline is judged, so a firmware product that does not fit this computer is still
        // listed.
        if (IsEqualToStringCaseInsensitive(inherited.category, "Firmware") &&
            services_.application.isFirmwareCategoryName(text) &&
            std::find(firmwareCategories_.begin(), firmwareCategories_.end(), text) ==
                firmwareCategories_.end()) {
            firmwareCategories_.push_back(text);
        }
    } else if (IsEqualToStringCaseInsensitive(title, "Region")) {
        inherited.region = Upper(text);
    } else if (IsEqualToStringCaseInsensitive(title, "Language")) {
        inherited.language = Upper(text);
    }

    // Only an outline that knows its category and product, and has either both or neither of region
    // and language, is judged; one that is not judged hands its attributes down to its children.
    const bool judged = !inherited.category.empty() && !inherited.productName.empty() &&
                        inherited.region.empty() == inherited.language.empty();
    if (judged) {
        // A refusal drops the whole branch, including children that would have added a region and
        // language.
        if (!judgeOutline(inherited)) return;
        const std::string xmlUrl = StringWithQ7R3String(outline.GetXmlUrl());
        if (!xmlUrl.empty()) {
            // The link carries the full set of attributes, because the process made from it starts
            // its own analysis with them.
            parsedLinks_.push_back({{std::string(QNLink_Category), orvel::Value(inherited.category)},
                                    {std::string(QNLink_ProductName), orvel::Value(inherited.productName)},
                                    {std::string(QNLink_Region), orvel::Value(inherited.region)},
                                    {std::string(QNLink_Language), orvel::Value(inherited.language)},
                                    {std::string(QNLink_XMLURL), orvel::Value(xmlUrl)}});
        }
    }
    // Reached by accepted outlines too, with or without an address, so one branch can yield
    // several links.
    for (Q7R3RSSLib::OpmlOutline& child : outline.GetChildOutlines()) parseOPMLOutline(child, inherited);
}

bool QNRSSProcess::judgeOutline(const OPMLOutlineParsed& outline) {
    QNApplication& application = services_.application;
    // Testing the region alone is enough, since parseOPMLOutline calls this only with region and
    // language both set or both empty.
    const bool withRegion = !outline.region.empty();
    bool verdict = false;
    if (IsEqualToStringCaseInsensitive(outline.category, "Software")) {
        // The engine may rewrite what it gets: each check works on copies.
        std::string group = outline.productName, name = outline.productName;
        std::string region = outline.region, language = outline.language;
        if (withRegion && IsEqualToStringCaseInsensitive(outline.productName, application.recLibName())) {
            // For the product named by recLibName, the region and language preferences go to the
            // engine as well; other products pass null for both. Local copies are needed because
            // the engine takes pointers.
            std::string ownRegion = application.preferenceRegion(),
                        ownLanguage = application.preferenceLanguage();
            verdict = services_.ruleEngine.IsTargetProductRegionLanguage(group, name, region, language,
                                                                         &ownRegion, &ownLanguage);
        } else if (withRegion) {
            verdict = services_.ruleEngine.IsTargetProductRegionLanguage(group, name, region, language,
                                                                         nullptr, nullptr);
        } else {
            verdict = services_.ruleEngine.IsTargetProductGroup(group);
        }
    } else if (IsEqualToStringCaseInsensitive(outline.category, "Firmware")) {
        // Without a region the category alone decides; with one, both region and language must
        // equal the application's, ignoring case.
        verdict =
            application.isTargetFirmwareCategory(outline.productName) &&
            (!withRegion || (IsEqualToStringCaseInsensitive(outline.region, application.recLibRegion()) &&
                             IsEqualToStringCaseInsensitive(outline.language, application.recLibLanguage())));
    } else {
        // Any other category is refused here, before the verbose log line.
        return false;
    }
    if (application.isVerboseLog()) {
        orvel::logFormatted(orvel::LogLevel::Info,
                            "\t\tcategory[%s] productName[%s] region[%s] language[%s] result[%i]",
                            outline.category.c_str(), outline.productName.c_str(), outline.region.c_str(),
                            outline.language.c_str(), verdict);
    }
    return verdict;
}

}  // namespace qn
