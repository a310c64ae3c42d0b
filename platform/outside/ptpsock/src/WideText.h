// The transport's texts are 4-byte characters; the wire and files use UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace ptpsock {

std::wstring wideFromUtf8(std::string_view text);
// Characters that are no Unicode scalar value become U+FFFD.
std::string utf8FromWide(std::wstring_view text);

}  // namespace ptpsock
