// Where a session stores pictures, from Lumetra.pref or without it, and the
// lock that keeps two storage servers' sessions apart.
#include <fcntl.h>
#include <sys/file.h>

#include <gtest/gtest.h>

#include "PluginHost.h"
#include "UniqueFd.h"

namespace ovt::test {
namespace {

// An absent preferenceFile means that no file is written at all, which is a different case from a
// file whose contents are useless.
struct DestinationCase {
    const char* what;
    std::optional<std::string> preferenceFile;  // raw contents; none: no file
    std::u16string deviceID;
    std::string expectedFolder;  // relative to the scratch root
};

// The entries go in as raw XML without escaping, so a caller passes complete key and value
// elements.
std::string Preferences(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries +
           "</dict></plist>\n";
}

TEST(PluginPreferences, ChoosesAndMakesTheDestinationFolder) {
    const DestinationCase cases[] = {
        {"no file, a device", std::nullopt, u"ABC", "nonexistent/Pictures/Lumetra/ABC/DCIM/100ABCDE"},
        {"no file, no device", std::nullopt, u"", "nonexistent/Pictures/100ABCDE"},
        {"a chosen folder not there yet",
         Preferences("<key>DestinationFolderPath</key><string>ROOT/mine/new</string>"), u"ABC",
         "mine/new/ABC/DCIM/100ABCDE"},
        {"a relative folder counts as none",
         Preferences("<key>DestinationFolderPath</key><string>mine</string>"), u"ABC",
         "nonexistent/Pictures/Lumetra/ABC/DCIM/100ABCDE"},
        {"a file that is no dictionary", std::string("<plist><array/></plist>"), u"ABC",
         "nonexistent/Pictures/Lumetra/ABC/DCIM/100ABCDE"},
        {"a broken file", std::string("<plist><dict><key>"), u"", "nonexistent/Pictures/100ABCDE"},
    };
    for (const auto& c : cases) {
        PluginHost host;
        if (c.preferenceFile) {
            std::string contents = *c.preferenceFile;
            // The table is built before there is a host, so ROOT stands in the text for a scratch
            // folder not yet known. The parent of the "mine" folder takes its place, which turns
            // ROOT/mine/new into an absolute path.
            if (const auto at = contents.find("ROOT"); at != std::string::npos) {
                contents.replace(at, 4, host.UserFolder("mine").parent_path().string());
            }
            host.WritePreferenceFile(contents);
        }
        host.Create(c.deviceID);
        const std::u16string path = u"/DCIM/100ABCDE/DSC_0001.JPG";
        host.Query(path);
        host.Transfer(path, kSamples / "DSC_0001.JPG");
        host.CommitAndWait();
        host.Release();
        EXPECT_TRUE(fs::exists(host.Root() / c.expectedFolder / "DSC_0001.JPG")) << c.what;
    }
}

TEST(PluginPreferences, MakesTheFoldersAgainWhenTheyVanishDuringASession) {
    PluginHost host;
    host.Create(u"ABC");
    const fs::path lumetra = host.Pictures() / "Lumetra";
    // Create alone makes the folders down to DCIM, before a picture is announced.
    ASSERT_TRUE(fs::exists(lumetra / "ABC/DCIM"));
    fs::remove_all(lumetra);
    const std::u16string path = u"/DCIM/100ABCDE/DSC_0001.JPG";
    // The answer 1 means the object is accepted. Query has to bring the vanished folders back
    // itself, because the next check comes before any transfer.
    EXPECT_EQ(host.Query(path), 1);
    EXPECT_TRUE(fs::exists(lumetra / "ABC/DCIM"));
    host.Transfer(path, kSamples / "DSC_0001.JPG");
    host.CommitAndWait();
    EXPECT_TRUE(fs::exists(lumetra / "ABC/DCIM/100ABCDE/DSC_0001.JPG"));
}

TEST(PluginSessionLock, IsHeldFromCreateToRelease) {
    PluginHost host;
    host.Create(u"ABC");
    // A flock lock belongs to the open file description, not to the process. Opening the lock file
    // a second time therefore conflicts with the session's lock just as another process would.
    UniqueFd other(open(host.LockFile().c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(other) << host.LockFile();
    // LOCK_NB makes flock return an error at once when the lock is held; without it the test would
    // hang here.
    EXPECT_NE(flock(other.get(), LOCK_EX | LOCK_NB), 0) << "another storage server's session must wait";
    host.Release();
    EXPECT_EQ(flock(other.get(), LOCK_EX | LOCK_NB), 0);
}

TEST(PluginRelease, FinishesEveryQueuedStoreWithItsCallbackFirst) {
    PluginHost host;
    host.Create(u"ABC");
    std::vector<std::u16string> paths;
    for (int i = 1; i <= 8; ++i)
        paths.push_back(u"/DCIM/100ABCDE/DSC_000" + std::u16string(1, char16_t(u'0' + i)) + u".JPG");
    for (const auto& path : paths) host.Query(path);
    for (const auto& path : paths) host.Transfer(path, kSamples / "DSC_0001.JPG");
    // The results are read straight after this call, so all eight stores must have run and
    // reported by the time it returns.
    host.ReleaseOnly();  // no commit: the host ends the session at once
    const auto results = host.Results();
    ASSERT_EQ(results.size(), paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // The paths are plain ASCII, so copying each char16_t into a char gives the same text.
        EXPECT_EQ(results[i].objectPath, std::string(paths[i].begin(), paths[i].end()))
            << "first in, first out";
        EXPECT_EQ(results[i].result, 0u);
    }
}

}  // namespace
}  // namespace ovt::test
