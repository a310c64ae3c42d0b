// What the rule engine knows of this computer: its system, version and processor, the installed
// products, and Specula's answers.
#pragma once

#include <string>
#include <vector>

#include "Q7R3RuleLibrary/ProductInfo.h"

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace Q7R3RuleLibrary {

struct RLProductInfo {
    std::string groupName;
    std::string productName;
    std::string region;
    std::string language;
    std::string versionCode;
};
using RLProductInfoVector = std::vector<RLProductInfo>;

class Q7R3RuleEnginePlatform {
public:
    // The first one of the process logs the library's build line.
    Q7R3RuleEnginePlatform();

    // "Macintosh", the feeds' word, unless set otherwise.
    std::string GetOS();
    // Major.minor ("10.9" of 10.9.5, "12" of Debian 12); empty (and asked again) when unreadable.
    std::string GetOSVersion();
    // "Intel64", "Intel32", "PPC64" or "PPC32".
    std::string GetCPU();
    void SetOS(std::string& os);
    void SetOSVersion(std::string& version);
    void SetCPU(std::string& cpu);
    bool ChkOS(std::string& os);
    bool ChkOSVersion(std::string& version);
    bool ChkCPU(std::string& cpu);

    // Every installed product, read afresh from the record interface.
    void GetInstalledProducts(RLProductInfoVector& out);
    bool ChkRegionLanguageProduct(product_info* query, product_info* found);
    bool ChkVersionProduct(product_info* query, char* targetVersion, signed char hasTarget,
                           product_info* found);

    // Specula for this platform object instead of the process's own (tests).
    void SetSpeculaLibrary(SpeculaLibrary* specula) __attribute__((visibility("hidden")));

private:
    std::string os_;
    std::string osVersion_;
    std::string cpu_;
    SpeculaLibrary* specula_ = nullptr;
};

// The processor name for a machine name as uname reports it; an unknown one is logged and
// taken for "Intel64".
std::string CpuNameForMachine(const std::string& machine) __attribute__((visibility("hidden")));
// Major.minor of a system version: the text up to its second character that is no digit.
std::string MajorMinor(const std::string& version) __attribute__((visibility("hidden")));

}  // namespace Q7R3RuleLibrary

#pragma GCC visibility pop
