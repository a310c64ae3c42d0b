/*
 * Converts a version between a.b.c text and its code, where each part is one character at 48 plus
 * its number. Parts 0 to 79 survive the way there and back, since the code is read as signed char.
 */
#include "CQNARec2.h"

#include <cstdio>

#include "orvel/text.h"

namespace QNARecLib2 {

namespace {

char CodeCharacter(int number) {
    return static_cast<char>(static_cast<unsigned>(48 + static_cast<long long>(number)) & 0xFF);
}

}  // namespace

std::string CQNARec2::changePSVto4CV(const std::string& text) {
    std::string first = text, second, third;
    const size_t dot1 = text.find('.');
    if (dot1 == std::string::npos) {
        // With no dot even the first part is dropped, so "7" gives 0, 0, 0.
        first.clear();
    } else {
        first = text.substr(0, dot1);
        const size_t dot2 = text.find('.', dot1 + 1);
        if (dot2 != std::string::npos) {
            second = text.substr(dot1 + 1, dot2 - dot1 - 1);
            third = text.substr(dot2 + 1);
        }
    }
    return {CodeCharacter(orvel::text::leadingDecimal(first)),
            CodeCharacter(orvel::text::leadingDecimal(second)),
            CodeCharacter(orvel::text::leadingDecimal(third)), ' '};
}

std::string& CQNARec2::change4CVtoPSV(std::string& text) {
    if (text.size() != 3 && text.size() != 4) return text;
    char converted[48];
    // The code "1:3 " gives 1.10.3, since : is 58; a fourth character is not read.
    std::snprintf(converted, sizeof converted, "%d.%d.%d", static_cast<signed char>(text[0]) - 48,
                  static_cast<signed char>(text[1]) - 48, static_cast<signed char>(text[2]) - 48);
    text = converted;
    return text;
}

}  // namespace QNARecLib2
