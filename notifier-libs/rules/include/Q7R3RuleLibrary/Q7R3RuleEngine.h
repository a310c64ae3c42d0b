// The targeting rule engine: whether a notice of the maker's feeds concerns this computer.
#pragma once

#include <string>
#include <vector>

#include "Q7R3RuleLibrary/Q7R3RuleEnginePlatform.h"

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace Q7R3RuleLibrary {

using RLString = std::string;
using RLStringVector = std::vector<std::string>;

class Q7R3RuleEngineInterface {
public:
    virtual bool IsTargetProductGroup(std::string& group) = 0;
    virtual bool IsTargetProductName(std::string& group, std::string& name) = 0;
    virtual bool IsTargetProductRegionLanguage(std::string& group, std::string& name, std::string& region,
                                               std::string& language, std::string* otherRegion,
                                               std::string* otherLanguage) = 0;
    virtual bool IsTargetProductVersion(std::string& group, std::string& name, std::string& version,
                                        std::string& targetVersion) = 0;
    virtual bool IsTargetProductOS(std::string& os, std::string& osVersions, std::string& processors) = 0;
};

// Names of 32 bytes or more fit no product record: every check on one answers false, as a cut
// name could be another product's.
class Q7R3RuleEngine : public Q7R3RuleEngineInterface {
public:
    Q7R3RuleEngine();
    ~Q7R3RuleEngine();

    bool IsTargetProductGroup(std::string& group) override;
    bool IsTargetProductName(std::string& group, std::string& name) override;
    // With both other values given, compares with them and asks no product.
    bool IsTargetProductRegionLanguage(std::string& group, std::string& name, std::string& region,
                                       std::string& language, std::string* otherRegion,
                                       std::string* otherLanguage) override;
    // Converts both versions in place to four-character codes first.
    bool IsTargetProductVersion(std::string& group, std::string& name, std::string& version,
                                std::string& targetVersion) override;
    bool IsTargetProductOS(std::string& os, std::string& osVersions, std::string& processors) override;

    // Appends every comma-separated piece, empty ones included; nothing for an empty text.
    void CSVtoStringVector(std::string& text, RLStringVector& out);

    Q7R3RuleEnginePlatform& Platform() __attribute__((visibility("hidden"))) { return platform_; }

private:
    Q7R3RuleEnginePlatform platform_;
};

// a.b.c to its four-character code in place (48 + a, 48 + b, 48 + c, a space), returning a copy;
// with one dot b is the whole rest; a text without a dot stays as it is.
std::string changePSVto4CV(std::string& text);

}  // namespace Q7R3RuleLibrary

#pragma GCC visibility pop
