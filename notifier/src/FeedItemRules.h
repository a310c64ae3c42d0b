// The targeting rules a feed item carries in its XML comments, one "key = value" per comment.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qn {

struct FeedItemRules {
    std::string os;                    // "os"
    std::string macCPU;                // "mac-cpu"
    std::string macOSVersion;          // "mac-os-version"
    std::string productName;           // "product-name"
    std::string productVersion;        // "product-version"
    std::string targetProductName;     // "target-product-name"
    std::string targetProductVersion;  // "target-product-version"
    std::string priority;              // "priority"
};

// Key and value of one comment: the text before and after the first "=", each trimmed of white space
// and line ends, then of quotes at both ends. Nothing when the comment holds no "=".
std::optional<std::pair<std::string, std::string>> QNParseXMLComment(std::string_view comment);

// The rules of a list of comments in order: keys compare without regard to case, a later comment
// overwrites an earlier one, other keys and comments without "=" are ignored.
FeedItemRules QNParseXMLComments(const std::vector<std::string>& comments);

// The major versions differ when the first bytes of product and target product version differ
// (an empty text has the byte 0).
bool QNMajorVersionsDiffer(const FeedItemRules& rules);

}  // namespace qn
