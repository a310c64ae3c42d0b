// Rules of feed items read from their comments.
#include "FeedItemRules.h"

#include <array>

#include "Quillon/QNFoundationExtend.h"

namespace qn {
namespace {

// Turns a feed item's comments into targeting rules. Each comment is cut at its first "=", both
// halves pass through Clean, and the key then picks the field that receives the value. Fields that
// no comment names stay empty.
std::string_view Trim(std::string_view text, std::string_view characters) {
    const auto first = text.find_first_not_of(characters);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

// White space goes first, since it would otherwise shield the quotes from the second pass. Blanks
// inside the quotes survive.
std::string Clean(std::string_view text) { return std::string(Trim(Trim(text, " \t\r\n\v\f"), "\"'")); }

}  // namespace

std::optional<std::pair<std::string, std::string>> QNParseXMLComment(std::string_view comment) {
    const auto equals = comment.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    // Later equals signs belong to the value: "priority = a=b" gives "priority" and "a=b".
    return std::make_pair(Clean(comment.substr(0, equals)), Clean(comment.substr(equals + 1)));
}

FeedItemRules QNParseXMLComments(const std::vector<std::string>& comments) {
    FeedItemRules rules;
    // Pairs each key with a pointer to its member, so a new rule needs a field and a row here,
    // with the array size raised to match.
    const std::array<std::pair<std::string_view, std::string FeedItemRules::*>, 8> fields{{
        {"os", &FeedItemRules::os},
        {"mac-cpu", &FeedItemRules::macCPU},
        {"mac-os-version", &FeedItemRules::macOSVersion},
        {"product-name", &FeedItemRules::productName},
        {"product-version", &FeedItemRules::productVersion},
        {"target-product-name", &FeedItemRules::targetProductName},
        {"target-product-version", &FeedItemRules::targetProductVersion},
        {"priority", &FeedItemRules::priority},
    }};
    for (const std::string& comment : comments) {
        const auto parsed = QNParseXMLComment(comment);
        if (!parsed) continue;
        for (const auto& [key, field] : fields) {
            if (IsEqualToStringCaseInsensitive(parsed->first, key)) rules.*field = parsed->second;
        }
    }
    return rules;
}

bool QNMajorVersionsDiffer(const FeedItemRules& rules) {
    // front() must not be called on an empty string, so 0 stands in for it: two empty versions
    // agree, while an empty one and "7" differ.
    const char product = rules.productVersion.empty() ? '\0' : rules.productVersion.front();
    const char target = rules.targetProductVersion.empty() ? '\0' : rules.targetProductVersion.front();
    return product != target;
}

}  // namespace qn
