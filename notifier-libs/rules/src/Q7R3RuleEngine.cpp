/*
 * Answers whether a notice's conditions hold on this computer. Group and name checks scan the
 * installed products, which the platform object reads anew on each call. Region, language and
 * version checks pack their arguments into a zeroed product record and pass it through the
 * platform object to Specula. The system check compares the feed's lists with the platform's facts
 * as exact text. Arguments are mutable references, and the version check does rewrite its two
 * version strings.
 */
#include "Q7R3RuleLibrary/Q7R3RuleEngine.h"

#include <algorithm>
#include <cstring>

#include "orvel/text.h"

namespace Q7R3RuleLibrary {
namespace {

// Counts the terminating NUL, so the longest name that fits has 31 bytes.
constexpr size_t kNameField = 32;
constexpr size_t kCodeField = 4;

// A product record for Specula: names copied with their NUL, codes without one (cut to their
// field). False when a name does not fit, so that no check answers for a cut name.
bool FillRecord(product_info& record, const std::string& group, const std::string& name) {
    // Cleared before the length test, so codes not copied later and Specula's further bytes are
    // zero, and a refused record holds no stack leftovers.
    std::memset(&record, 0, sizeof record);
    if (group.size() >= kNameField || name.size() >= kNameField) return false;
    std::memcpy(record.groupName, group.c_str(), group.size() + 1);
    std::memcpy(record.productName, name.c_str(), name.size() + 1);
    return true;
}

// Needs a record already cleared by FillRecord: "EU" writes two bytes and relies on the zeros
// behind it, while a longer code loses everything past its fourth byte.
void CopyCode(char* field, const std::string& code) {
    std::memcpy(field, code.data(), std::min(code.size(), kCodeField));
}

// The character 48 + the part's decimal value, as one byte (no int overflow for huge parts).
char CodeCharacter(const std::string& part) {
    // Part 3 gives 51, the character '3'; part 10 gives 58, which is ':'; part 250 gives 298, cut
    // to 42, which is '*'.
    return static_cast<char>((48u + static_cast<unsigned>(orvel::text::leadingDecimal(part))) & 0xFFu);
}

// Whole-text comparison without trimming: the piece " 10.8" does not equal "10.8".
bool AnyEquals(const RLStringVector& pieces, const std::string& value) {
    return std::find(pieces.begin(), pieces.end(), value) != pieces.end();
}

}  // namespace

// "1.2.3" becomes "123 " and "2.10.0" becomes "2:0 ". The parts are copied out before the text is
// overwritten. An empty text has no dot and stays empty, which the version check relies on to
// recognise an absent target.
std::string changePSVto4CV(std::string& text) {
    const size_t dot1 = text.find('.');
    if (dot1 == std::string::npos) return text;
    const size_t dot2 = text.find('.', dot1 + 1);
    const std::string a = text.substr(0, dot1);
    const std::string b =
        dot2 == std::string::npos ? text.substr(dot1 + 1) : text.substr(dot1 + 1, dot2 - dot1 - 1);
    const std::string c = dot2 == std::string::npos ? std::string() : text.substr(dot2 + 1);
    text = {CodeCharacter(a), CodeCharacter(b), CodeCharacter(c), ' '};
    return text;
}

Q7R3RuleEngine::Q7R3RuleEngine() = default;
Q7R3RuleEngine::~Q7R3RuleEngine() = default;

bool Q7R3RuleEngine::IsTargetProductGroup(std::string& group) {
    // A record whose group fills all 32 bytes reads on into its name, so without this test an
    // overlong argument could match such a run-on text.
    if (group.size() >= kNameField) return false;
    RLProductInfoVector products;
    platform_.GetInstalledProducts(products);
    return std::any_of(products.begin(), products.end(),
                       [&](const RLProductInfo& p) { return p.groupName == group; });
}

bool Q7R3RuleEngine::IsTargetProductName(std::string& group, std::string& name) {
    if (group.size() >= kNameField || name.size() >= kNameField) return false;
    RLProductInfoVector products;
    platform_.GetInstalledProducts(products);
    // Both fields must match within one record; a group from one product and a name from another
    // do not count.
    return std::any_of(products.begin(), products.end(),
                       [&](const RLProductInfo& p) { return p.groupName == group && p.productName == name; });
}

bool Q7R3RuleEngine::IsTargetProductRegionLanguage(std::string& group, std::string& name, std::string& region,
                                                   std::string& language, std::string* otherRegion,
                                                   std::string* otherLanguage) {
    // One value alone is ignored and the question goes to Specula. On this path group and name are
    // not looked at.
    if (otherRegion != nullptr && otherLanguage != nullptr)
        return region == *otherRegion && language == *otherLanguage;
    product_info query, found;
    if (!FillRecord(query, group, name)) return false;
    CopyCode(query.region, region);
    CopyCode(query.language, language);
    std::memset(&found, 0, sizeof found);
    return platform_.ChkRegionLanguageProduct(&query, &found);
}

bool Q7R3RuleEngine::IsTargetProductVersion(std::string& group, std::string& name, std::string& version,
                                            std::string& targetVersion) {
    // Conversion comes first, so the caller's strings are changed even when an overlong name ends
    // the check below.
    changePSVto4CV(version);
    changePSVto4CV(targetVersion);
    product_info query, found;
    if (!FillRecord(query, group, name)) return false;
    CopyCode(query.versionCode, version);
    std::memset(&found, 0, sizeof found);
    std::string target = targetVersion;  // Specula gets a NUL-terminated copy
    // The answer is kept rather than returned at once, because this call also fills in the
    // installed code compared next. Offering "123 " over an installed "123 " is refused even if
    // Specula said yes. Three bytes suffice, as the fourth of a converted code is a space.
    const bool applies =
        platform_.ChkVersionProduct(&query, target.data(), targetVersion.empty() ? 0 : 1, &found);
    // The notice is for the version already installed.
    if (std::memcmp(query.versionCode, found.versionCode, 3) == 0) return false;
    return applies;
}

bool Q7R3RuleEngine::IsTargetProductOS(std::string& os, std::string& osVersions, std::string& processors) {
    if (!os.empty() && os != "Both" && !platform_.ChkOS(os)) return false;
    if (!osVersions.empty()) {
        RLStringVector versions;
        CSVtoStringVector(osVersions, versions);
        // An unreadable system version is the empty text, so a list of plain versions then refuses
        // the notice.
        if (!AnyEquals(versions, platform_.GetOSVersion())) return false;
    }
    if (!processors.empty()) {
        RLStringVector cpus;
        CSVtoStringVector(processors, cpus);
        if (!AnyEquals(cpus, platform_.GetCPU())) return false;
    }
    return true;
}

void Q7R3RuleEngine::CSVtoStringVector(std::string& text, RLStringVector& out) {
    if (text.empty()) return;
    size_t start = 0;
    for (size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1) {
        out.push_back(text.substr(start, comma - start));
    }
    // The last piece has no comma after it, so it is added here: "10.7,10.8" yields "10.7" in the
    // loop and "10.8" now. After a trailing comma this piece is empty.
    out.push_back(text.substr(start));
}

}  // namespace Q7R3RuleLibrary
