// The lines the program logs while the object lives, kept for the test in place of the journal.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/log.h"

namespace orvel::test {

class LogLines {
public:
    LogLines() {
        previous_ = setLogSink([this](LogLevel, std::string_view text) { lines.emplace_back(text); });
    }
    ~LogLines() { setLogSink(previous_); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    bool has(std::string_view line) const {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    std::vector<std::string> lines;

private:
    LogSink previous_;
};

}  // namespace orvel::test
