// The X server's keyboard layout (setxkbmap on the process's DISPLAY) for a scope: keys typed with
// xdotool then reach programs as a person's with that keyboard (a German "z" where an English
// keyboard has "y", umlauts on keys of their own).
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "RunProgram.h"

namespace orvel::test {

class KeyboardLayout {
public:
    explicit KeyboardLayout(const std::string& layout) {
        std::string query;
        EXPECT_EQ(runProgram({"setxkbmap", "-query"}, &query), 0) << "setxkbmap cannot ask the X server";
        const auto at = query.find("layout:");
        if (at != std::string::npos) {
            const auto start = query.find_first_not_of(' ', at + 7);
            previous_ = query.substr(start, query.find('\n', start) - start);
        }
        EXPECT_EQ(runProgram({"setxkbmap", "-layout", layout}), 0) << "no keyboard layout " << layout;
    }
    ~KeyboardLayout() { runProgram({"setxkbmap", "-layout", previous_}); }
    KeyboardLayout(const KeyboardLayout&) = delete;
    KeyboardLayout& operator=(const KeyboardLayout&) = delete;

private:
    std::string previous_ = "us";
};

}  // namespace orvel::test
