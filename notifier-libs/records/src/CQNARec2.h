// The version-2 record and its two version forms: a.b.c and the four-character code.
#pragma once

#include <string>
#include <vector>

namespace QNARecLib2 {

class CQNARec2 {
public:
    // The code for a.b.c: characters 48 + a, 48 + b, 48 + c and a space. Parts b and c count
    // only when a second dot is there, so "1.2" gives 1, 0, 0.
    static std::string changePSVto4CV(const std::string& text);
    // A text of 3 or 4 characters read as such a code back to a.b.c, in place; others unchanged.
    static std::string& change4CVtoPSV(std::string& text);

    std::string group;
    std::string productName;
    std::string version;
    std::string region;
    std::string language;
    std::string path;
    bool additional = false;
    bool unchkRegion = false;
    bool unchkLanguage = false;
};

using CQNARec2Array = std::vector<CQNARec2>;

}  // namespace QNARecLib2
