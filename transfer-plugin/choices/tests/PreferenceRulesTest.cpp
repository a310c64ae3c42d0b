// The rules the plug-in and the set-up application share for Lumetra.pref and
// OvtTarrow3.conf: which ShowWithApp and which folder count, and which
// configured program counts as installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "OvtPictureChoices/LumetraPreferences.h"
#include "OvtPictureChoices/ViewerConfiguration.h"
#include "TempFolder.h"

namespace ovt {
namespace {

namespace fs = std::filesystem;

// Wraps one entry as a Value, so the cases below pass through the unwrapping overload and the
// Dictionary one behind it.
orvel::Value Preferences(std::string_view key, orvel::Value value) {
    orvel::Value::Dictionary entries;
    entries.emplace(std::string(key), std::move(value));
    return orvel::Value(std::move(entries));
}

// 3 and -1 lie just outside the range. 1 << 40 has only zeros in its low 32 bits, so it would pass
// for the viewer if it were narrowed before the range check. The real 1.0 counts as a number,
// while "0" and true do not.
TEST(PreferenceRules, ShowWithAppOutsideItsThreeValuesIsTheDefaultApplication) {
    const struct {
        orvel::Value stored;
        int32_t expected;
    } cases[] = {
        {orvel::Value(0), kShowInViewer},      {orvel::Value(1), kShowInRawEditor},
        {orvel::Value(2), kShowInNeither},     {orvel::Value(3), kShowInNeither},
        {orvel::Value(-1), kShowInNeither},    {orvel::Value(int64_t{1} << 40), kShowInNeither},
        {orvel::Value(1.0), kShowInRawEditor}, {orvel::Value("0"), kShowInNeither},
        {orvel::Value(true), kShowInNeither},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShowWithAppOf(Preferences(kShowWithAppKey, c.stored)), c.expected)
            << c.stored.description();
    }
    // A dictionary without the key gives none, not 2, even though its other entry holds an
    // unusable value.
    EXPECT_FALSE(ShowWithAppOf(Preferences("ShowWithGlimmer", orvel::Value(true))));
    EXPECT_FALSE(ShowWithAppOf(orvel::Value(1))) << "a value that is no dictionary holds no key";
}

// The root keeps its separator although other paths lose a trailing one. A '~' is not expanded, so
// "~/Pictures" is refused as relative.
TEST(PreferenceRules, OnlyAnAbsoluteFolderCountsAndItIsNormalised) {
    const struct {
        const char* stored;
        std::optional<fs::path> expected;
    } cases[] = {
        {"/home/ann/Pictures/Mine", "/home/ann/Pictures/Mine"},
        {"/home/ann/./Pictures//Mine/", "/home/ann/Pictures/Mine"},
        {"/home/ann/Pictures/../Desk", "/home/ann/Desk"},
        {"/", "/"},
        {"Pictures/Mine", std::nullopt},
        {"~/Pictures", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DestinationFolderOf(Preferences(kDestinationFolderPathKey, orvel::Value(c.stored))),
                  c.expected)
            << c.stored;
        // The same table holds for the function that gives the path as stored, so writing and
        // reading cannot drift apart.
        EXPECT_EQ(StoredFolderPath(c.stored), c.expected) << c.stored;
    }
    // A value of the wrong type under the right key counts as no folder.
    EXPECT_FALSE(DestinationFolderOf(Preferences(kDestinationFolderPathKey, orvel::Value(7))));
    EXPECT_FALSE(DestinationFolderOf(orvel::Value("/home/ann")))
        << "a value that is no dictionary holds no key";
}

TEST(ViewerConfiguration, AConfiguredProgramIsInstalledWhenItIsAnExecutableFile) {
    orvel::test::TempFolder folder("ovt-viewers");
    const fs::path viewer = folder.path() / "viewer";
    const fs::path text = folder.path() / "text";
    // The unnamed stream is destroyed at the end of the statement, which closes the file, so its
    // content is there for the reads below.
    std::ofstream(viewer) << "#!/bin/sh\n";
    std::ofstream(text) << "not a program\n";
    // The modes are set outright because a newly written file has no execute bit; the mode is then
    // what separates the two files for IsInstalledProgram.
    fs::permissions(viewer, fs::perms(0755));
    fs::permissions(text, fs::perms(0644));
    std::ofstream(folder.path() / "OvtTarrow3.conf") << "# programs\n"
                                                     << "viewer = " << viewer.string() << "  # the viewer\n"
                                                     << "raw-editor=" << text.string() << "\n"
                                                     << "opener = relative/opener\n";
    const ViewerCommands commands = ReadViewerCommands(folder.path() / "OvtTarrow3.conf");
    EXPECT_EQ(commands.viewer, viewer);
    // A path is taken over although its file cannot be run; only the installed check further down
    // turns it away.
    EXPECT_EQ(commands.rawEditor, text);
    EXPECT_EQ(commands.opener, "/usr/bin/xdg-open") << "a relative program keeps the default";
    EXPECT_TRUE(IsInstalledProgram(commands.viewer));
    EXPECT_FALSE(IsInstalledProgram(commands.rawEditor));
    // A folder usually has execute bits too, so this one rests on the test for a regular file.
    EXPECT_FALSE(IsInstalledProgram(folder.path()));
    EXPECT_FALSE(IsInstalledProgram(folder.path() / "missing"));
    EXPECT_FALSE(IsInstalledProgram({}));
    EXPECT_EQ(ReadViewerCommands(folder.path() / "missing.conf").viewer, fs::path());
}

TEST(ViewerConfiguration, AFileOverTheCapCountsAsNone) {
    orvel::test::TempFolder folder("ovt-viewers");
    const std::string line = "viewer = /usr/bin/viewer\n";
    // Both sides of the limit: 65536 bytes are still read, 65537 are not.
    for (const auto& [size, expected] : {std::pair{kMaxViewerConfigurationSize, fs::path("/usr/bin/viewer")},
                                         std::pair{kMaxViewerConfigurationSize + 1, fs::path()}}) {
        // The line takes 25 bytes and '#' fills the rest, 65511 in the first round; the filling is
        // a comment, so only the size can change the result. Opening the stream truncates the
        // previous round's file.
        std::ofstream(folder.path() / "OvtTarrow3.conf") << line << std::string(size - line.size(), '#');
        const ViewerCommands commands = ReadViewerCommands(folder.path() / "OvtTarrow3.conf");
        EXPECT_EQ(commands.viewer, expected) << size;
        EXPECT_EQ(commands.opener, "/usr/bin/xdg-open") << size;
    }
}

}  // namespace
}  // namespace ovt
