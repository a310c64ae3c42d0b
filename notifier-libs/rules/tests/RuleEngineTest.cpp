/*
 * Exercises the engine's checks through its interface, with product answers from the library at
 * SPECULA_STANDIN and a fixed system version and processor. Group and name checks depend on
 * records added with Install, whereas region, language and version checks depend on the products
 * that library knows. The last test uses the loader directly, without an engine.
 */
#include "RuleFixture.h"

namespace rules_test {
namespace {

using Q7R3RuleLibrary::Q7R3RuleEngine;
using Q7R3RuleLibrary::SpeculaLibrary;

class RuleEngine : public RuleFixture {
protected:
    RuleEngine() {
        std::string version = "10.8", cpu = "Intel64";
        // With both facts set, the getters read nothing from the machine, so the expected answers
        // hold on any host.
        engine_.Platform().SetOSVersion(version);
        engine_.Platform().SetCPU(cpu);
        engine_.Platform().SetSpeculaLibrary(&specula_);
    }
    // Through the interface's table, as the notifier calls it.
    Q7R3RuleLibrary::Q7R3RuleEngineInterface& Rules() { return engine_; }

    // Declared before the engine, which only borrows it, so that it is destroyed after the engine.
    SpeculaLibrary specula_{SPECULA_STANDIN};
    Q7R3RuleEngine engine_;
};

TEST_F(RuleEngine, GroupsAndNamesOfInstalledProducts) {
    std::string camera = "Camera", lumetra = "Lumetra", other = "Other";
    EXPECT_FALSE(Rules().IsTargetProductGroup(camera));
    Install("Camera", "Lumetra");
    Install("Camera", "Second");
    // The same engine answered no before the installs; it sees them because products are read
    // again at each check.
    EXPECT_TRUE(Rules().IsTargetProductGroup(camera));
    EXPECT_TRUE(Rules().IsTargetProductName(camera, lumetra));
    // The group is right and the name wrong, so a match on the group alone would show up here.
    EXPECT_FALSE(Rules().IsTargetProductName(camera, other));
    EXPECT_FALSE(Rules().IsTargetProductGroup(other));
}

TEST_F(RuleEngine, NamesTooLongForARecordNeverMatch) {
    // 31 bytes and the NUL just fill the field. Adding "x" makes 32, the first length to be
    // refused.
    const std::string name31(31, 'n');
    std::string group = "Camera", name = name31, group32(32, 'g'), name32 = name31 + "x", region = "EUR",
                language = "en";
    Install("Camera", name31.c_str());
    EXPECT_TRUE(Rules().IsTargetProductName(group, name));
    EXPECT_FALSE(Rules().IsTargetProductName(group, name32));
    EXPECT_FALSE(Rules().IsTargetProductGroup(group32));
    // With null comparison values the long group reaches the record filling, which refuses it
    // before Specula is asked.
    EXPECT_FALSE(Rules().IsTargetProductRegionLanguage(group32, name, region, language, nullptr, nullptr));
    std::string version = "1.3.0", target;
    EXPECT_FALSE(Rules().IsTargetProductVersion(group, name32, version, target));
}

TEST_F(RuleEngine, OperatingSystemProcessorsAndVersions) {
    struct Case {
        const char* os;
        const char* versions;
        const char* processors;
        bool expected;
    };
    // Letter case counts, so "macintosh" fails. The space in "10.7, 10.8" stays part of its piece
    // and spoils the match, and "10.8.5" is not shortened to the system's "10.8". In the "Windows"
    // row the other two conditions hold, so the system name alone refuses.
    const Case cases[] = {
        {"", "", "", true},
        {"Both", "", "", true},
        {"Macintosh", "", "", true},
        {"macintosh", "", "", false},
        {"Windows", "10.8", "Intel64", false},
        {"", "10.7,10.8", "", true},
        {"", "10.7, 10.8", "", false},
        {"", "10.8.5", "", false},
        {"", "", "PPC32,Intel64", true},
        {"", "", "PPC32,Intel32", false},
        {"Both", "10.8", "Intel64", true},
    };
    for (const Case& c : cases) {
        // The checks take mutable references, so each row needs strings of its own.
        std::string os = c.os, versions = c.versions, processors = c.processors;
        EXPECT_EQ(Rules().IsTargetProductOS(os, versions, processors), c.expected)
            << c.os << " | " << c.versions << " | " << c.processors;
    }
}

TEST_F(RuleEngine, RegionsAndLanguages) {
    std::string group = "Camera", name = "Lumetra", eur = "EUR", jp = "JP", en = "en", de = "de";
    // Both comparison values given: no product is asked, so an unknown product still matches.
    std::string unknown = "Unknown";
    EXPECT_TRUE(Rules().IsTargetProductRegionLanguage(group, unknown, eur, en, &eur, &en));
    EXPECT_FALSE(Rules().IsTargetProductRegionLanguage(group, unknown, eur, en, &eur, &de));
    // Otherwise Specula answers for the installed product.
    EXPECT_TRUE(Rules().IsTargetProductRegionLanguage(group, name, eur, en, nullptr, nullptr));
    // Product and language are those of the line before, so the region alone turns the answer.
    EXPECT_FALSE(Rules().IsTargetProductRegionLanguage(group, name, jp, en, nullptr, nullptr));
    // One comparison value alone is not enough: Specula is asked, and knows no such product.
    EXPECT_FALSE(Rules().IsTargetProductRegionLanguage(group, unknown, eur, en, &eur, nullptr));
}

TEST_F(RuleEngine, VersionsAgainstTheInstalledOne) {
    // Specula's fixture has Camera/Lumetra 1.2.3 installed.
    struct Case {
        const char* version;
        const char* target;
        bool expected;
    };
    // The installed code is "123 ". An offered "1.3.0" becomes "130 " and is newer; with target
    // "1.2.0", which is "120 ", the installed version lies above the target and the notice is
    // refused, while "1.2.9", which is "129 ", lets it through.
    const Case cases[] = {
        {"1.2.3", "", false},       // the version already installed, whatever Specula says
        {"1.3.0", "", true},        // newer than the installed one
        {"1.1.0", "", false},       // older
        {"1.3.0", "1.2.0", false},  // installed is newer than the target
        {"1.3.0", "1.2.9", true},
    };
    for (const Case& c : cases) {
        // Built anew for each row, because the check overwrites both versions.
        std::string group = "Camera", name = "Lumetra", version = c.version, target = c.target;
        EXPECT_EQ(Rules().IsTargetProductVersion(group, name, version, target), c.expected)
            << c.version << " " << c.target;
        std::string expectedVersion = c.version, expectedTarget = c.target;
        // Holds for refused rows too, since conversion is the check's first step; an empty target
        // stays empty.
        EXPECT_EQ(version, Q7R3RuleLibrary::changePSVto4CV(expectedVersion));  // converted in place
        EXPECT_EQ(target, Q7R3RuleLibrary::changePSVto4CV(expectedTarget));
    }
    // 9.0.0 is far newer than the versions above, so the refusal comes from the unknown product.
    std::string group = "Camera", absent = "Absent", version = "9.0.0", target;
    EXPECT_FALSE(Rules().IsTargetProductVersion(group, absent, version, target));
}

TEST_F(RuleEngine, WithoutSpeculaEveryCheckAnswersNo) {
    // Nothing was placed at this path, so the constructor returns before opening anything and all
    // function pointers stay null.
    SpeculaLibrary missing(root_.path() / "Frameworks" / SpeculaLibrary::kLibraryName);
    EXPECT_FALSE(missing.IsLoaded());
    // This object dies before the engine does, so the engine must not be asked again after this
    // test's body.
    engine_.Platform().SetSpeculaLibrary(&missing);
    std::string group = "Camera", name = "Lumetra", region = "EUR", language = "en", version = "1.3.0",
                target;
    EXPECT_FALSE(Rules().IsTargetProductRegionLanguage(group, name, region, language, nullptr, nullptr));
    EXPECT_FALSE(Rules().IsTargetProductVersion(group, name, version, target));
    product_info record{};
    EXPECT_EQ(missing.ReadProductInfo("Lumetra", "Lumetra", &record), 0);
}

TEST(SpeculaLibrary, OpensOnlyAnAbsolutePathAndReadsItsProducts) {
    EXPECT_FALSE(SpeculaLibrary("libSpecula.so").IsLoaded());  // never a search of the library path
    SpeculaLibrary specula(SPECULA_STANDIN);
    ASSERT_TRUE(specula.IsLoaded());
    product_info record{};
    ASSERT_NE(specula.ReadProductInfo("Pix", "Pix", &record), 0);
    // Codes have no terminator of their own, so fixed lengths are read instead of treating the
    // field as a C string.
    EXPECT_EQ(std::string(record.region, 2), "JP");
    EXPECT_EQ(std::string(record.language, 2), "ja");
    // The code of 2.10.0: its middle part gives 48 + 10 = 58, the character ':'.
    EXPECT_EQ(std::string(record.versionCode, 4), "2:0 ");
}

}  // namespace
}  // namespace rules_test
