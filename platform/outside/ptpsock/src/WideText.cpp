#include "WideText.h"

#include <orvel/text.h>

namespace ptpsock {

// wchar_t is UTF-32 here, so the base's UTF-32 forms serve.
std::wstring wideFromUtf8(std::string_view text) {
    const std::u32string characters = orvel::text::utf8ToUtf32Lossy(text);
    return std::wstring(characters.begin(), characters.end());
}

std::string utf8FromWide(std::wstring_view text) {
    return orvel::text::utf32ToUtf8Lossy(std::u32string(text.begin(), text.end()));
}

}  // namespace ptpsock
