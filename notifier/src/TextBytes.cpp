// Percent escapes and short codes taken from fixed-size buffers.
#include <cctype>

#include "Quillon/QNFoundationExtend.h"

namespace qn {
namespace {

// Answers -1 for anything but a hex digit, so callers must test before computing with it.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Bytes a URL may carry as they are.
bool IsLegalInURL(unsigned char c) {
    if (std::isalnum(c)) return true;
    return std::string_view("-._~:/?#[]@!$&'()*+,;=").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

// A percent sign without two hex digits after it is kept as it stands: "100%" and "%4G" come back
// unchanged.
std::string RemovePercentEscapes(std::string_view text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            // "%41" gives 4 * 16 + 1 = 65, the letter A.
            plain.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else {
            plain.push_back(text[i]);
        }
    }
    return plain;
}

// Works byte by byte, so a UTF-8 character becomes several escapes. The percent sign is not among
// the legal bytes and is escaped itself.
std::string AddPercentEscapes(std::string_view plain, std::string_view alsoEscaped) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (const char c : plain) {
        // Unsigned, because a negative char would give a negative index into kHex; byte 0xE9 gives
        // 14 and 9, hence "%E9".
        const auto byte = static_cast<unsigned char>(c);
        if (IsLegalInURL(byte) && alsoEscaped.find(c) == std::string_view::npos) {
            escaped.push_back(c);
        } else {
            escaped.push_back('%');
            escaped.push_back(kHex[byte >> 4]);
            escaped.push_back(kHex[byte & 0xF]);
        }
    }
    return escaped;
}

// Unescaping first keeps present escapes from being doubled: "a%20b" stays so instead of becoming
// "a%2520b".
std::string PercentEscapedString(std::string_view text) {
    return AddPercentEscapes(RemovePercentEscapes(text));
}

// Stops at the first byte that is not alphanumeric, such as padding, so "EN" followed by two null
// bytes gives "EN".
std::string StringWithPIType(const char* buffer, std::size_t size) {
    std::string code;
    for (std::size_t i = 0; i < size && i < 4 && buffer != nullptr; ++i) {
        const auto c = static_cast<unsigned char>(buffer[i]);
        if (!std::isalnum(c)) break;
        code.push_back(static_cast<char>(c));
    }
    return code;
}

}  // namespace qn
