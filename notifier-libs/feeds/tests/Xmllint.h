// xmllint as the judge of what a file holds.
#pragma once

#include <string>

#include "RunProgram.h"

namespace ovrss_test {

// What `xmllint --xpath expression file` prints, without the line feed it ends with.
inline std::string Xpath(const std::string& file, const std::string& expression) {
    std::string output;
    orvel::test::runProgram({"xmllint", "--xpath", expression, file}, &output);
    if (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
}

inline long XpathCount(const std::string& file, const std::string& expression) {
    return std::stol("0" + Xpath(file, "count(" + expression + ")"));
}

}  // namespace ovrss_test
