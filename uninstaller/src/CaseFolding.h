// Comparing the names the uninstaller reads (process and module names) without regard to case.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>

namespace sweeptor {

// Equal but for ASCII case.
inline bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace sweeptor
