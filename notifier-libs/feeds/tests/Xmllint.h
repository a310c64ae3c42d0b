// xmllint as the judge of what a file holds.
#pragma once

#include <cstdio>
#include <string>

namespace ovrss_test {

// What `xmllint --xpath expression file` prints, without the line feed it ends with; the
// expression must not hold a single quote.
inline std::string Xpath(const std::string& file, const std::string& expression) {
    const std::string command = "xmllint --xpath '" + expression + "' '" + file + "' 2>/dev/null";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
        ::pclose(pipe);
    }
    if (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
}

inline long XpathCount(const std::string& file, const std::string& expression) {
    return std::stol("0" + Xpath(file, "count(" + expression + ")"));
}

}  // namespace ovrss_test
