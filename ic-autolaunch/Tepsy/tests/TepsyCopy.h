// A copy of the staged Tepsy.app laid out as installed, in a folder of the test's own:
// InstallerTools/Tepsy.app beside its UtilityPreference.plist and the installer preferences file
// it names, and the application Preferences.plist names (../../Lumetra.app from the bundle, an
// empty bundle) where the suite's applications lie.
#pragma once

#include <sys/stat.h>
#include "TestPlaces.h"

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "TempFolder.h"
#include "orvel/bundle.h"
#include "orvel/plist.h"

namespace tepsy::test {

class TepsyCopy {
public:
    TepsyCopy() {
        // Laid out as the stage is, with the suite's libraries where the copy's run path leads: a
        // program Tepsy starts as root gets no LD_LIBRARY_PATH.
        folder_.folder("lib/orvel/InstallerTools");
        for (const auto& library : std::filesystem::directory_iterator(orvel::test::stageFolder() + "/lib"))
            if (!library.is_directory())
                std::filesystem::create_symlink(library.path(), folder_ / "lib" / library.path().filename());
        std::filesystem::copy(
            std::filesystem::path(orvel::test::stageFolder()) / "lib/orvel/InstallerTools/Tepsy.app", app(),
            std::filesystem::copy_options::recursive);
        folder_.folder("lib/orvel/Lumetra.app/Contents/MacOS");
        EXPECT_TRUE(orvel::writePlistFile(
            tools() / "UtilityPreference.plist",
            orvel::Value(orvel::Value::Dictionary{
                {"TemporaryPlistPath", orvel::Value(installerPreferences().string())}})));
    }

    std::filesystem::path folder() const { return folder_.path(); }
    std::filesystem::path tools() const { return folder_ / "lib/orvel/InstallerTools"; }
    std::filesystem::path app() const { return tools() / "Tepsy.app"; }
    std::filesystem::path target() const { return folder_ / "lib/orvel/Lumetra.app"; }
    std::filesystem::path installerPreferences() const { return tools() / "installer.plist"; }
    orvel::Bundle bundle() const { return *orvel::Bundle::open(app()); }
    std::filesystem::path program() const { return app() / "Contents/MacOS/Tepsy"; }
    // The copy's libraries for Tepsy's own start, as a caller's environment would name them.
    static std::string libraryPath() { return "LD_LIBRARY_PATH=" + orvel::test::stageFolder() + "/lib"; }
    // The library in the copy's Frameworks replaced by one that says the system lacks the setting.
    void makeUnavailable() const {
        std::filesystem::copy_file(UNAVAILABLE_LAUNCH, app() / "Contents/Frameworks/libOvTRLaunch.so.1",
                                   std::filesystem::copy_options::overwrite_existing);
    }

    // The installer's file with the keys, at the mode.
    void writeInstallerPreferences(orvel::Value::Dictionary keys, mode_t mode = 0640) const {
        ASSERT_TRUE(orvel::writePlistFile(installerPreferences(), orvel::Value(std::move(keys))));
        ASSERT_EQ(::chmod(installerPreferences().c_str(), mode), 0);
    }
    // A key of the installer's file as it reads now.
    std::optional<orvel::Value> installerValue(const std::string& key) const {
        const auto read = orvel::readPlistFile(installerPreferences());
        if (!read || !read.value->asDictionary()) return std::nullopt;
        const auto found = read.value->asDictionary()->find(key);
        if (found == read.value->asDictionary()->end()) return std::nullopt;
        return found->second;
    }

private:
    orvel::test::TempFolder folder_{"tepsy", orvel::test::stageFolder() + "/../tests"};
};

}  // namespace tepsy::test
