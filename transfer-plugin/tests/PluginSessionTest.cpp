// Plug-in sessions driven through the function table, as the storage server
// drives them: where pictures land and under which names, the stamp, the
// owner, the room rule, the viewer choices and the end-of-session reveal.
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <csignal>

#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "EndedProcess.h"
#include "FolderSyncWatch.h"
#include "PendingFile.h"
#include "PluginHost.h"
#include "orvel/log.h"

namespace ovt::test {
namespace {

// Some Exiv2 releases return an auto_ptr from open and others a unique_ptr; going through
// release() compiles with both. The metadata containers stay empty until readMetadata has run, so
// callers get the image only after that.
std::unique_ptr<Exiv2::Image> Picture(const fs::path& path) {
    std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(path.string()).release());
    image->readMetadata();
    return image;
}

// A missing tag reads as an empty string. Comparing two pictures through this function therefore
// also passes when both lack the tag, so a test that needs the tag has to check its value or its
// length.
std::string Exif(Exiv2::Image& image, const char* key) {
    const auto found = image.exifData().findKey(Exiv2::ExifKey(key));
    return found == image.exifData().end() ? "" : found->toString();
}

// Directory iteration has no fixed order, so the names are sorted before they are compared with a
// literal list. Dot files are included: a forgotten ".part" temporary makes such a comparison
// fail. A folder that does not exist throws.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PluginSession, StoresStampedPicturesInTheCameraFolderOfTheDefaultDestination) {
    PluginHost host;
    host.UseRecordingViewers();
    // What a session killed while stamping or copying left behind.
    const fs::path camera = host.Pictures() / "Lumetra/ABC/DCIM/100ABCDE";
    // The camera folder has to be there before the session starts, so that the leftover can lie in
    // it. UserFolder is given the path relative to the scratch root, hence the conversion.
    host.UserFolder(fs::relative(camera, host.Root()).string());
    // The number in the temporary's name is the id of a process that has ended, which marks the
    // file as one that nobody is still writing.
    std::ofstream(camera / (".OvtTarrow3-" + std::to_string(orvel::test::endedProcess()) + "-0.part"))
        << "half a picture";
    std::ofstream(host.Root() / "host/OvvTmp0007") << "a stamped copy";
    host.Create(u"ABC");
    const std::u16string jpeg = u"/DCIM/100ABCDE/DSC_0001.JPG";
    const std::u16string tiff = u"/DCIM/100ABCDE/DSC_0002.TIF";
    const std::u16string memo = u"/DCIM/100ABCDE/DSC_0001.WAV";
    for (const auto& path : {jpeg, tiff, memo}) EXPECT_EQ(host.Query(path), 1);
    EXPECT_EQ(host.Transfer(jpeg, kSamples / "DSC_0001.JPG"), 0);
    // A shell script plays the sound memo. Its text can be compared byte for byte afterwards, so a
    // stamp written into it would show.
    EXPECT_EQ(host.Transfer(memo, kSamples / "make-samples.sh"), 0);
    EXPECT_EQ(host.Transfer(tiff, kSamples / "DSC_0002.TIF"), 0);
    host.CommitAndWait();

    const auto results = host.Results();
    ASSERT_EQ(results.size(), 3u);
    for (const auto& stored : results) {
        EXPECT_EQ(stored.result, 0u) << stored.objectPath;
        // Stamped in place, the received file is the stored picture itself.
        EXPECT_TRUE(stored.tempFileWasUntouched || stored.tempFileLinks == 2)
            << "the received file must never be rewritten but as the stored picture";
    }
    // The list is exact, so it also shows that the half-written ".part" file from the killed
    // session is gone.
    EXPECT_EQ(Names(camera), (std::vector<std::string>{"DSC_0001.JPG", "DSC_0001.WAV", "DSC_0002.TIF"}));
    EXPECT_EQ(fileText(camera / "DSC_0001.WAV"), fileText(kSamples / "make-samples.sh"))
        << "sounds are not stamped";

    for (const char* name : {"DSC_0001.JPG", "DSC_0002.TIF"}) {
        auto before = Picture(kSamples / name);
        auto after = Picture(camera / name);
        EXPECT_EQ(Exif(*after, "Exif.Image.Software"), "Orvel StorageServerPlugin 3.3 M") << name;
        // The stamp replaces DateTime with the time of the transfer but leaves DateTimeOriginal,
        // the moment the picture was taken. A full Exif date such as "2031:01:02 03:04:05" has 19
        // characters, which rules out an empty or shortened one.
        EXPECT_NE(Exif(*after, "Exif.Image.DateTime"), Exif(*before, "Exif.Image.DateTime")) << name;
        EXPECT_EQ(Exif(*after, "Exif.Image.DateTime").size(), 19u) << name;
        EXPECT_EQ(Exif(*after, "Exif.Photo.DateTimeOriginal"), Exif(*before, "Exif.Photo.DateTimeOriginal"));
        // The packets as stored, byte for byte (xmpPacket() would encode them afresh).
        EXPECT_FALSE(before->xmpData().xmpPacket().empty()) << name;
        EXPECT_EQ(after->xmpData().xmpPacket(), before->xmpData().xmpPacket()) << name;
        EXPECT_EQ(after->iptcData().count(), before->iptcData().count()) << name;
    }
    for (const auto& item : fs::directory_iterator(camera)) {
        struct stat info {};
        ASSERT_EQ(stat(item.path().c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, host.OwnerUid()) << item.path();
        // The mask 07777 keeps the set-id and sticky bits in the comparison, so the mode must be
        // exactly 0644 and not merely include it.
        EXPECT_EQ(info.st_mode & 07777, 0644u) << item.path();
    }
    EXPECT_EQ(Names(host.Root() / "host"), std::vector<std::string>{})
        << "no stamp leftovers beside the received files";

    // The launches are read after Release because the folder is revealed when the session ends.
    // Without a console user no program is started, so there is nothing to compare.
    host.Release();
    if (host.HasConsoleUser()) {
        EXPECT_EQ(
            host.RecordedLaunches(),
            std::vector<std::string>{"opener " + std::to_string(host.OwnerUid()) + " " + camera.string()})
            << "with no viewer chosen, the camera folder is revealed at the end";
    }
}

TEST(PluginSession, TheHostHearsOfAStoredPictureOnlyOnceItsNameIsDurable) {
    PluginHost host;
    const fs::path camera = host.Pictures() / "Lumetra/ABC/DCIM/100ABCDE";
    std::vector<std::string> notDurable;
    std::size_t told = 0;
    // The check has to run inside the callback. Once the commit is over, a later sync could have
    // covered a name that was reported too early, and the mistake would no longer show.
    host.onObjectDone = [&](const std::string& objectPath, uint32_t result) {
        ++told;
        const std::string name = fs::path(objectPath).filename();
        if (result != 0 || !NamesAtLastSyncOf(camera).contains(name)) notDurable.push_back(name);
    };
    host.Create(u"ABC");
    // Stamped in place and stored as it is: each road names its picture alike.
    const std::vector<std::pair<std::u16string, const char*>> pictures = {
        {u"/DCIM/100ABCDE/DSC_0001.JPG", "DSC_0001.JPG"},
        {u"/DCIM/100ABCDE/DSC_0001.WAV", "make-samples.sh"},
        {u"/DCIM/100ABCDE/DSC_0002.TIF", "DSC_0002.TIF"},
        {u"/DCIM/100ABCDE/DSC_0003.JPG", "DSC_0001.JPG"}};
    for (const auto& [path, sample] : pictures) {
        ASSERT_EQ(host.Query(path), 1);
        ASSERT_EQ(host.Transfer(path, kSamples / sample), 0);
    }
    host.CommitAndWait();
    // Without this count the test would also pass if the callback had not run at all, since
    // notDurable would then be empty.
    EXPECT_EQ(told, pictures.size());
    EXPECT_EQ(notDurable, std::vector<std::string>{})
        << "told as stored before the folder holding the name was synced";
    // The callback refers to local variables that are destroyed before the host, so the session is
    // ended while they still exist.
    host.Release();
}

TEST(PluginSession, LeftoversInADestinationTheUserChangedAwayFromAreRemovedToo) {
    PluginHost host;
    // The child ends at once and is reaped, which yields the id of a process that is no longer
    // there. _exit leaves without running the parent's exit handlers or flushing its buffered
    // output a second time.
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    waitpid(ended, nullptr, 0);
    const std::string killed = ".OvtTarrow3-" + std::to_string(ended) + "-0.part";
    // This name carries the id of the test itself, which is alive, so the session has to treat the
    // file as one still being written.
    const std::string running = ".OvtTarrow3-" + std::to_string(getpid()) + "-1.part";
    const fs::path first = host.UserFolder("first");
    host.WritePreferences(2, first);
    // This session stores nothing. It is there so that the plug-in has used the first destination
    // and can look there again after the preference has changed.
    host.Create(u"");
    host.Release();
    // A session in the first destination was killed while another instance wrote there too.
    host.UserFolder("first/100ABCDE");
    std::ofstream(first / "100ABCDE" / killed) << "half a picture";
    std::ofstream(first / "100ABCDE" / running) << "being written";

    // From here on the preference names another folder, so the first one can be cleaned only if
    // the plug-in remembers it by itself.
    host.WritePreferences(2, host.UserFolder("second"));
    host.Create(u"");
    host.Release();
    EXPECT_FALSE(fs::exists(first / "100ABCDE" / killed));
    EXPECT_TRUE(fs::exists(first / "100ABCDE" / running)) << "a file someone writes stays";

    // Still remembered while something there may become a leftover, or while
    // the folder is out of reach (a volume not mounted).
    fs::rename(first / "100ABCDE" / running, first / "100ABCDE" / killed);
    const fs::path away = host.Root() / "away";
    fs::rename(first, away);
    host.Create(u"");
    host.Release();
    fs::rename(away, first);
    host.Create(u"");
    host.Release();
    EXPECT_FALSE(fs::exists(first / "100ABCDE" / killed));
}

// A kill between the claim of a name and the rename over it (on exFAT or FAT)
// leaves an empty file under the name in that camera's folder: the next
// session of any camera removes it, with its temporary.
TEST(PluginSession, AClaimAKillLeftGoesAtTheNextSessionOfAnyCamera) {
    PluginHost host;
    host.Create(u"ABC");
    host.Release();
    const fs::path camera = host.Pictures() / "Lumetra/ABC/DCIM/100ABCDE";
    host.UserFolder(fs::relative(camera, host.Root()).string());
    const std::string killed = ".OvtTarrow3-" + std::to_string(orvel::test::endedProcess()) + "-0.part";
    // ClaimingName ties the temporary to the name it had claimed, so the empty DSC_0001.JPG made
    // on the next line can be recognised as part of the same interrupted store.
    std::ofstream(camera / ClaimingName(killed, "DSC_0001.JPG")) << "complete picture";
    std::ofstream(camera / "DSC_0001.JPG").close();

    host.Create(u"XYZ");
    host.Release();
    // Both files are gone after a session of camera XYZ, although they lay in the folder of camera
    // ABC.
    EXPECT_EQ(Names(camera), std::vector<std::string>{});
}

TEST(PluginSession, NeverOverwritesOrWritesThroughWhatIsAlreadyThere) {
    PluginHost host;
    const fs::path destination = host.UserFolder("chosen") / "pictures";
    host.WritePreferences(2, destination);
    host.Create(u"");  // no device: the chosen folder itself
    const fs::path camera = destination / "100ABCDE";
    ASSERT_TRUE(fs::exists(destination)) << "the chosen folder is made";
    host.UserFolder("chosen/pictures/100ABCDE");
    std::ofstream(camera / "DSC_0001.JPG") << "an older picture";
    const fs::path outside = host.Root() / "outside";
    std::ofstream(outside) << "not for the camera";
    // The link points outside the destination. A store that opened the name for writing would
    // follow it and change the outside file, so the link has to count as a taken name.
    fs::create_symlink(outside, camera / "DSC_0003.JPG");

    const std::u16string paths[] = {u"/DCIM/100ABCDE/DSC_0001.QRF", u"/DCIM/100ABCDE/DSC_0001.JPG",
                                    u"/DCIM/100ABCDE/DSC_0003.JPG"};
    for (const auto& path : paths) host.Query(path);
    // The order decides the names. DSC_0001.JPG is there already, so the QRF becomes
    // DSC_0001_1.QRF; the JPEG of the same base then joins it as DSC_0001_1.JPG, and the two stay
    // a pair. DSC_0003 is taken by the link, which gives DSC_0003_1.JPG.
    host.Transfer(paths[0], kSamples / "DSC_0002.TIF");
    host.Transfer(paths[1], kSamples / "DSC_0001.JPG");
    host.Transfer(paths[2], kSamples / "DSC_0001.JPG");
    host.CommitAndWait();

    for (const auto& stored : host.Results()) EXPECT_EQ(stored.result, 0u) << stored.objectPath;
    EXPECT_EQ(Names(camera), (std::vector<std::string>{"DSC_0001.JPG", "DSC_0001_1.JPG", "DSC_0001_1.QRF",
                                                       "DSC_0003.JPG", "DSC_0003_1.JPG"}));
    EXPECT_EQ(fileText(camera / "DSC_0001.JPG"), "an older picture");
    EXPECT_EQ(fileText(outside), "not for the camera");
}

TEST(PluginSession, NamesFromTheCameraCannotLeaveTheirFolders) {
    PluginHost host;
    const fs::path destination = host.UserFolder("dest");
    host.WritePreferences(2, destination);
    // The device ID becomes a single folder name: each slash turns into an underscore, so
    // "../../escape" is stored as ".._.._escape". A camera folder that is just ".." becomes "__".
    host.Create(u"../../escape");
    const std::u16string dotDot = u"/DCIM/../DSC_0001.JPG";
    const std::u16string bare = u"DSC_0002.JPG";
    host.Query(dotDot);
    host.Query(bare);
    host.Transfer(dotDot, kSamples / "DSC_0001.JPG");
    host.Transfer(bare, kSamples / "DSC_0001.JPG");
    host.CommitAndWait();

    const fs::path dcim = destination / ".._.._escape/DCIM";
    EXPECT_TRUE(fs::exists(dcim / "__/DSC_0001.JPG"));
    EXPECT_TRUE(fs::exists(dcim / "DSC_0002.JPG"))
        << "an object without a camera folder lands in the destination";
    EXPECT_FALSE(fs::exists(host.Root() / "escape"));
}

TEST(PluginSession, APictureStoredWithNobodyAtTheConsoleIsNamedInTheJournalWithItsFolder) {
    std::vector<std::string> warnings;
    const orvel::LogSink earlier = orvel::setLogSink([&](orvel::LogLevel level, std::string_view text) {
        if (level == orvel::LogLevel::Warning) warnings.emplace_back(text);
    });
    {
        // The inner block ends the host before the earlier sink is put back, so whatever it logs
        // while shutting down still arrives here.
        PluginHost host;
        // The look-up is replaced before Create, so the session finds nobody at the console from
        // its start.
        host.environment.consoleUser = [] { return std::optional<orvel::UserAccount>(); };
        host.Create(u"ABC");
        host.Query(u"/DCIM/100ABCDE/DSC_0001.WAV");
        host.Transfer(u"/DCIM/100ABCDE/DSC_0001.WAV", kSamples / "make-samples.sh");
        host.CommitAndWait();
        host.Release();
        ASSERT_EQ(host.Results().size(), 1u);
        EXPECT_EQ(host.Results()[0].result, 0u);
        const fs::path stored = host.Core().LastStoredFile();
        ASSERT_FALSE(stored.empty());
        // One picture gives exactly one warning. Its text must hold the folder, which is how
        // someone who logs in later can find the picture.
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find("nobody was logged in"), std::string::npos) << warnings[0];
        EXPECT_NE(warnings[0].find(stored.parent_path().string()), std::string::npos) << warnings[0];
    }
    orvel::setLogSink(earlier);
}

TEST(PluginSession, PicturesStoredAfterTheUserLoggedOutAreTheUsersAndTheJournalSaysSo) {
    std::vector<std::string> lines;
    const orvel::LogSink earlier =
        orvel::setLogSink([&](orvel::LogLevel, std::string_view text) { lines.emplace_back(text); });
    {
        PluginHost host;
        if (!host.HasConsoleUser()) {
            // The skip returns from the test at once, so the sink, which refers to the local
            // lines, is put back first.
            orvel::setLogSink(earlier);
            GTEST_SKIP() << "ownership differs from the storage server's only as root";
        }
        host.UseRecordingViewers();
        host.WritePreferences(0, std::nullopt);
        // The user is fetched before the look-up is replaced, because the replacement hands out
        // this very value for as long as loggedIn is true.
        const auto user = host.environment.consoleUser();
        // The flag is atomic because the look-up may be called from the plug-in's worker while the
        // test changes it.
        std::atomic<bool> loggedIn{true};
        host.environment.consoleUser = [&] { return loggedIn ? user : std::nullopt; };
        host.Create(u"ABC");
        // She logs out while the camera still sends.
        loggedIn = false;
        const std::u16string names[] = {u"/DCIM/100ABCDE/DSC_0001.JPG", u"/DCIM/100ABCDE/DSC_0001.WAV"};
        host.Query(names[0]);
        host.Query(names[1]);
        host.Transfer(names[0], kSamples / "DSC_0001.JPG");
        host.Transfer(names[1], kSamples / "make-samples.sh");
        host.CommitAndWait();
        host.Release();

        ASSERT_EQ(host.Results().size(), 2u);
        const fs::path camera = host.Pictures() / "Lumetra/ABC/DCIM/100ABCDE";
        for (const char* name : {"DSC_0001.JPG", "DSC_0001.WAV"}) {
            struct stat info {};
            ASSERT_EQ(stat((camera / name).c_str(), &info), 0) << name;
            // The owner is still the user who was logged in at Create, although the look-up
            // returned nobody by the time the pictures were handed over.
            EXPECT_EQ(info.st_uid, host.OwnerUid()) << name;
        }
        struct stat folder {};
        ASSERT_EQ(stat(camera.c_str(), &folder), 0);
        EXPECT_EQ(folder.st_uid, host.OwnerUid());
        EXPECT_EQ(host.RecordedLaunches(), std::vector<std::string>{})
            << "no window for someone who is not there";
        for (const auto& line : lines)
            EXPECT_EQ(line.find("storage server's own user"), std::string::npos) << line;
        // A line counts only if it holds both the reason and the account name, here "nobody". Two
        // pictures were stored, so two such lines are expected.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) {
                                    return line.find("no longer logged in") != std::string::npos &&
                                           line.find("nobody") != std::string::npos;
                                }),
                  2)
            << "each picture is named, with the user it was given to";
    }
    orvel::setLogSink(earlier);
}

// Makes `folder` a destination on a file system of its own (tmpfs), so that a picture is copied;
// false when the test's folders lie on that one already.
bool MakeCopyingDestination(PluginHost& host, std::optional<orvel::test::TempFolder>& folder) {
    struct stat shm {};
    struct stat root {};
    // A hard link cannot cross file systems, so a destination with another device number forces
    // the store to copy. Equal device numbers would let it add a second name instead, and the
    // caller then skips its test.
    if (stat("/dev/shm", &shm) != 0 || stat(host.Root().c_str(), &root) != 0 || shm.st_dev == root.st_dev)
        return false;
    // The folder is made inside the caller's optional, so it lives on after this function returns.
    folder.emplace("ovt-copying", "/dev/shm");
    fs::permissions(folder->path(), fs::perms(0755));
    // The group id -1 leaves the group as it is; only the owner changes, to the user the pictures
    // will belong to.
    EXPECT_EQ(chown(folder->path().c_str(), host.OwnerUid(), static_cast<gid_t>(-1)), 0);
    host.WritePreferences(std::nullopt, folder->path());
    return true;
}

TEST(PluginSession, AFullDestinationKeepsThePictureWithTheHost) {
    PluginHost host;
    std::optional<orvel::test::TempFolder> destination;
    if (!MakeCopyingDestination(host, destination))
        GTEST_SKIP() << "/dev/shm is no file system of its own here";
    // A sound memo: copied as it is, so its size is the size the rule sees.
    const std::u16string path = u"/DCIM/100ABCDE/DSC_0001.WAV";
    const fs::path memo = kSamples / "make-samples.sh";
    const uint64_t size = fs::file_size(memo);
    struct RoomCase {
        uint64_t free;
        uint32_t result;
    };
    // The two cases lie on either side of the limit, which is twice the file's size plus 10485760.
    // A memo of 1000 bytes would need 10487760 bytes free: 10487759 is refused with result 3, and
    // 10487760 is enough.
    for (const RoomCase c : {RoomCase{2 * size + 10485760 - 1, 3}, RoomCase{2 * size + 10485760, 0}}) {
        host.freeBytes = c.free;
        host.Create(u"ABC");
        host.Query(path);
        host.Transfer(path, memo);
        host.CommitAndWait();
        host.Release();
        ASSERT_FALSE(host.Results().empty());
        // Results pile up over the sessions of one host, so the last entry is the one for this
        // case.
        EXPECT_EQ(host.Results().back().result, c.result) << c.free;
        // The host's log gives the reason, with the sizes.
        const std::string reason = host.Results().back().notStoredReason;
        if (c.result == 3) {
            EXPECT_NE(reason.find("no room: " + std::to_string(2 * size + 10485760) + " bytes free needed"),
                      std::string::npos)
                << reason;
            EXPECT_NE(reason.find(std::to_string(c.free) + " free"), std::string::npos) << reason;
        } else {
            EXPECT_EQ(reason, "");
        }
    }
    // The refused attempt must leave neither a temporary nor a used-up name: the second attempt
    // still gets DSC_0001.WAV without a suffix.
    EXPECT_EQ(Names(destination->path() / "ABC/DCIM/100ABCDE"), std::vector<std::string>{"DSC_0001.WAV"})
        << "no partial file after the refused copy";
}

// On the host's file system a picture stored as it is, or stamped in place, takes a second
// name: it asks only for the margin (and a stamp for its own blocks), not for a copy's room.
TEST(PluginSession, ASecondNameOfTheReceivedFileAsksOnlyForTheRoomItNeeds) {
    struct RoadCase {
        const char* name;
        fs::path source;
        uint64_t free;
        uint32_t result;
    };
    const fs::path picture = kSamples / "DSC_0001.JPG";
    const fs::path memo = kSamples / "make-samples.sh";
    // Less than a copy's rule asks for either file.
    const uint64_t belowACopy = 2 * std::min(fs::file_size(picture), fs::file_size(memo)) + 10485760 - 1;
    // The value must still lie above the margin plus 4096 bytes for the stamp, or the first two
    // cases could not succeed. With a smaller file of 3000 bytes it would be 10491759, against
    // 10489856 needed here.
    ASSERT_GT(belowACopy, 10485760u + 4096);
    const RoadCase cases[] = {
        {"DSC_0001.JPG", picture, belowACopy, 0},
        {"DSC_0002.WAV", memo, belowACopy, 0},
        {"DSC_0003.JPG", picture, 10485760 - 1, 3},
        {"DSC_0004.WAV", memo, 10485760 - 1, 3},
    };
    PluginHost host;
    for (const RoadCase& c : cases) {
        host.freeBytes = c.free;
        host.Create(u"ABC");
        // The names are ASCII, so widening them char by char gives the right UTF-16 text.
        const std::u16string path = u"/DCIM/100ABCDE/" + std::u16string(c.name, c.name + std::strlen(c.name));
        host.Query(path);
        host.Transfer(path, c.source);
        host.CommitAndWait();
        host.Release();
        ASSERT_FALSE(host.Results().empty());
        EXPECT_EQ(host.Results().back().result, c.result)
            << c.name << ": " << host.Results().back().notStoredReason;
        if (c.result == 0) {
            EXPECT_EQ(host.Results().back().tempFileLinks, 2u)
                << c.name << " is a second name of the received file";
        }
    }
}

TEST(PluginSession, AStoreThatThrowsKeepsThePictureWithTheHostAndTheSessionGoesOn) {
    PluginHost host;
    bool thrown = false;
    host.environment.freeBytes = [&](int folder) -> std::optional<uint64_t> {
        // std::exchange returns the old value and sets the flag, so the first call throws and
        // every later one asks the real system. Only the first picture meets the failure.
        if (!std::exchange(thrown, true)) throw std::bad_alloc();
        return PluginEnvironment::System().freeBytes(folder);
    };
    host.Create(u"ABC");
    for (const char16_t* path : {u"/DCIM/100ABCDE/DSC_0001.JPG", u"/DCIM/100ABCDE/DSC_0002.JPG"}) {
        host.Query(path);
        host.Transfer(path, kSamples / "DSC_0001.JPG");
    }
    // The commit completes once even though a store before it threw. The host gets its completion
    // and can carry on.
    EXPECT_EQ(host.CommitAndWait(), std::vector<int>{1});
    host.Release();
    const auto results = host.Results();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].result, 3u);
    EXPECT_TRUE(results[0].tempFileWasUntouched);
    EXPECT_EQ(results[1].result, 0u) << "the next picture is stored";
}

// Handing the completion to the host's loop allocates; a failure there used to
// end the host on the plug-in's worker, and dropping it would leave the host
// waiting for ever.
TEST(PluginSession, ACommitCompletionThatCannotBeHandedOverIsHandedOverAgain) {
    PluginHost host;
    std::atomic<int> handOvers = 0;
    // The loop is taken here, on the test's thread, and kept in the lambda. The hook itself runs
    // on the plug-in's worker, where current() would not mean the host's loop.
    host.environment.performOnHostLoop = [&handOvers,
                                          loop = &orvel::RunLoop::current()](std::function<void()> action) {
        if (++handOvers == 1) throw std::bad_alloc();
        loop->perform(std::move(action));
    };
    host.Create(u"ABC");
    host.Query(u"/DCIM/100ABCDE/DSC_0001.JPG");
    host.Transfer(u"/DCIM/100ABCDE/DSC_0001.JPG", kSamples / "DSC_0001.JPG");
    EXPECT_EQ(host.CommitAndWait(), std::vector<int>{1});
    host.Release();
    // The first hand-over threw and the second went through. The count of two also shows that the
    // picture's own result does not travel through this hook.
    EXPECT_EQ(handOvers, 2);
    ASSERT_EQ(host.Results().size(), 1u);
    EXPECT_EQ(host.Results()[0].result, 0u);
}

TEST(PluginSession, RemembersTheFileStoredLastAcrossSessionsButNotARefusedOne) {
    PluginHost host;
    const std::u16string path = u"/DCIM/100ABCDE/DSC_0001.WAV";
    const fs::path memo = kSamples / "make-samples.sh";
    const uint64_t size = fs::file_size(memo);
    const fs::path camera = host.Pictures() / "Lumetra/ABC/DCIM/100ABCDE";
    host.Create(u"ABC");
    // Before anything has been stored the path is empty.
    EXPECT_EQ(host.Core().LastStoredFile(), fs::path());
    host.Query(path);
    ASSERT_EQ(host.Transfer(path, memo), 0);
    host.CommitAndWait();
    host.Release();
    EXPECT_EQ(host.Core().LastStoredFile(), camera / "DSC_0001.WAV");

    // Twice the size covers the file itself but leaves out the margin of 10485760 bytes, so the
    // store is refused.
    host.freeBytes = 2 * size;  // too little room: not stored
    host.Create(u"ABC");
    host.Query(u"/DCIM/100ABCDE/DSC_0002.WAV");
    host.Transfer(u"/DCIM/100ABCDE/DSC_0002.WAV", memo);
    host.CommitAndWait();
    host.Release();
    ASSERT_EQ(host.Results().back().result, 3u);
    // The refused picture must not replace the path remembered from the session before.
    EXPECT_EQ(host.Core().LastStoredFile(), camera / "DSC_0001.WAV");
}

TEST(PluginSession, OpensEachPictureInTheChosenProgramAsTheConsoleUser) {
    struct ViewerCase {
        const char* showWithApp;  // the preference's value as stored; empty: no key
        bool configured;          // viewer and raw editor configured, or only the opener
        const char* program;      // started with the stored file, or none
        bool revealed;
    };
    // Values 0 and 1 choose a program, and the plain opener steps in when none is configured.
    // Every other value, a string instead of an integer and a missing key all mean no program, so
    // the folder is revealed at the end.
    const ViewerCase cases[] = {
        {"<integer>0</integer>", true, "viewer", false},  {"<integer>1</integer>", true, "raw-editor", false},
        {"<integer>0</integer>", false, "opener", false}, {"<integer>1</integer>", false, "opener", false},
        {"<integer>2</integer>", true, nullptr, true},    {"<integer>7</integer>", true, nullptr, true},
        {"<string>0</string>", true, nullptr, true},      {"", true, nullptr, true},
    };
    for (const auto& c : cases) {
        PluginHost host;
        if (!host.HasConsoleUser())
            GTEST_SKIP() << "programs are started only for a console user (needs root)";
        host.UseRecordingViewers(c.configured);
        // Quotes and a dollar sign would be changed if the path went through a shell. The recorded
        // launch must show the folder name exactly as it is here.
        const fs::path destination = host.UserFolder("dest with 'quotes' and $dollar");
        const std::string show = *c.showWithApp ? std::string("<key>ShowWithApp</key>") + c.showWithApp : "";
        host.WritePreferenceFile("<plist version=\"1.0\"><dict>" + show +
                                 "<key>DestinationFolderPath</key><string>" + destination.string() +
                                 "</string></dict></plist>");
        host.Create(u"");
        const std::u16string path = u"/DCIM/100ABCDE/DSC_0001.JPG";
        host.Query(path);
        host.Transfer(path, kSamples / "DSC_0001.JPG");
        host.CommitAndWait();
        host.Release();

        const std::string uid = std::to_string(host.OwnerUid());
        std::vector<std::string> expected;
        if (c.program)
            expected.push_back(std::string(c.program) + " " + uid + " " +
                               (destination / "100ABCDE/DSC_0001.JPG").string());
        if (c.revealed) expected.push_back("opener " + uid + " " + (destination / "100ABCDE").string());
        // The whole list is compared, so a picture opened in a program must not also have its
        // folder revealed.
        EXPECT_EQ(host.RecordedLaunches(), expected) << c.showWithApp;
    }
}

TEST(PluginSession, AnswersTheHostsEdgeCases) {
    PluginHost host;
    host.Create(u"ABC");
    // A received file that is a pipe holds the worker until the test writes to it.
    const fs::path gate = host.Root() / "gate";
    // Opening a pipe for reading blocks until someone opens it for writing. That keeps the worker
    // busy with the first object while the test queues the rest.
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    const std::u16string gated = u"/DCIM/100ABCDE/DSC_0008.WAV";
    host.Query(gated);
    host.TransferAsItIs(gated, gate);
    // An object nobody announced is not stored, and the host still gets its file back.
    host.Transfer(u"/DCIM/100ABCDE/DSC_0009.JPG", kSamples / "DSC_0001.JPG");
    // Two commits before the completion: only the second completion runs. The worker may close the
    // pipe before the memo is written (it stores no pipe); that must not end the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    // The result holds one count for each commit: the first completion did not run and the second
    // ran once.
    EXPECT_EQ(host.CommitAndWait(2, [&] { std::ofstream(gate) << "memo"; }), (std::vector<int>{0, 1}));
    ASSERT_EQ(host.Results().size(), 2u);
    EXPECT_EQ(host.Results()[0].result, 0u);
    EXPECT_EQ(host.Results()[1].result, 3u);
    // A commit with nothing queued still completes.
    EXPECT_EQ(host.CommitAndWait(), std::vector<int>{1});
}

TEST(PluginCore, RefusesWhatCannotBeServed) {
    // This core is made directly and has no session, so the calls below reach it in the state
    // before any Create.
    COvtStoragePlugin core(PluginEnvironment::System());
    const STSVRPL_OBJINFO object{u"/DCIM/100ABCDE/DSC_0001.JPG", u"", 1};
    uint8_t accepted = 0;
    EXPECT_EQ(core.QueryObject(nullptr, &accepted), 2);
    EXPECT_EQ(core.QueryObject(&object, nullptr), 2);
    // The refused calls must not have written an acceptance through the pointer that was valid.
    EXPECT_EQ(accepted, 0);
    // No session, no queue: the file stays the host's and no callback will come.
    EXPECT_NE(core.TransferObject(nullptr, &object, u"/tmp/x", nullptr, nullptr), 0);
}

// A core whose session set-up throws (here the console-user look-up, as a failing allocation
// would): made once, never destroyed, like the entry's own core.
COvtStoragePlugin& ThrowingCore() {
    // The environment is put together in a lambda so that the throwing look-up is in place before
    // the constructor receives it. The static pointer is set on the first call, and later calls
    // return the same core.
    static auto* core = new COvtStoragePlugin([] {
        PluginEnvironment environment = PluginEnvironment::System();
        environment.consoleUser = []() -> std::optional<orvel::UserAccount> { throw std::bad_alloc(); };
        return environment;
    }());
    return *core;
}

TEST(PluginEntry, ASetUpThatThrowsGivesTheFailureCodeAndTheHostGoesOn) {
    const STSVRPL_CREATE_INFO info{u"Orvel D7", u"ABC"};
    // The pointer starts with its own address, a value that is not null. The null found afterwards
    // can then only have been written by the entry.
    STSVRPL_PLUGIN* plugin = reinterpret_cast<STSVRPL_PLUGIN*>(&plugin);  // must be overwritten
    EXPECT_EQ(COvtStoragePlugin::CreateEntry(ThrowingCore, &plugin, &info), STSVRPL_FAILED);
    EXPECT_EQ(plugin, nullptr);

    // The same process makes a working session afterwards.
    PluginHost host;
    host.Create(u"ABC");
}

}  // namespace
}  // namespace ovt::test

namespace ovt::test {
namespace {

// A Minolta raw file wrapped around a TIFF: read by the library, not writable.
std::string MrwAround(const std::string& tiff) {
    auto bigEndian = [](uint32_t v) {
        // The most significant byte comes first, so 1008, or 0x3F0, becomes 00 00 03 F0. The
        // braces list four separate chars, so zero bytes stay in the string.
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    const auto size = static_cast<uint32_t>(tiff.size());
    // The tags begin with a zero byte, so their length is given; a string made from the literal
    // alone would end before its first character.
    return std::string("\0MRM", 4) + bigEndian(8 + size) + std::string("\0TTW", 4) + bigEndian(size) + tiff;
}

TEST(PluginSession, StoresWhatCannotBeStampedUnchanged) {
    struct UnstampedCase {
        const char* name;
        std::string bytes;
    };
    // Three ways in which stamping cannot work: contents that are no picture, a format that cannot
    // be written, and an empty file. Each must arrive with result 0 and the same bytes.
    const UnstampedCase cases[] = {
        {"DSC_0001.JPG", "no picture inside, only text"},
        {"DSC_0002.QRF", MrwAround(fileText(kSamples / "DSC_0002.TIF"))},
        {"DSC_0003.TIF", ""},
    };
    PluginHost host;
    host.Create(u"ABC");
    for (const auto& c : cases) {
        const fs::path file = host.Root() / c.name;
        std::ofstream(file, std::ios::binary) << c.bytes;
        const std::u16string path = u"/DCIM/100ABCDE/" + std::u16string(c.name, c.name + std::strlen(c.name));
        host.Query(path);
        host.Transfer(path, file);
    }
    host.CommitAndWait();
    for (const auto& stored : host.Results()) EXPECT_EQ(stored.result, 0u) << stored.objectPath;
    for (const auto& c : cases) {
        EXPECT_EQ(fileText(host.Pictures() / "Lumetra/ABC/DCIM/100ABCDE" / c.name), c.bytes) << c.name;
    }
}

}  // namespace
}  // namespace ovt::test

namespace ovt::test {
namespace {

// Sets the process's time zone for a test and restores it.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        // The old value is copied into a string because the pointer from getenv may no longer hold
        // once setenv has run. If TZ was not set, previous_ stays empty and the destructor removes
        // the variable, since an empty TZ would not be the same as none.
        if (const char* old = std::getenv("TZ")) previous_ = old;
        setenv("TZ", zone, 1);
        // tzset makes the C library read the changed variable.
        tzset();
    }
    ~TimeZone() {
        if (previous_) {
            setenv("TZ", previous_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::optional<std::string> previous_;
};

TEST(PluginSession, StampsTheLocalTimeOfTheTransfer) {
    // Central European time, an hour ahead of UTC in winter: 02:04:05 UTC is 03:04:05 here.
    const TimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    std::tm utc{};
    // tm counts years from 1900 and months from 0, so 2031 is stored as 131 and January as 0.
    utc.tm_year = 2031 - 1900;
    utc.tm_mon = 0;
    utc.tm_mday = 2;
    utc.tm_hour = 2;
    utc.tm_min = 4;
    utc.tm_sec = 5;
    // timegm reads the fields as UTC. mktime would take them as local time in the zone just set,
    // and the moment would be an hour off.
    const std::time_t moment = timegm(&utc);
    // The host is made after the zone and so destroyed before it, which keeps the zone in force
    // for as long as the session runs.
    PluginHost host;
    host.environment.now = [moment] { return moment; };
    host.Create(u"ABC");
    for (const char* name : {"DSC_0001.JPG", "DSC_0002.TIF"}) {
        const std::u16string path = u"/DCIM/100ABCDE/" + std::u16string(name, name + std::strlen(name));
        host.Query(path);
        host.Transfer(path, kSamples / name);
    }
    host.CommitAndWait();
    for (const char* name : {"DSC_0001.JPG", "DSC_0002.TIF"}) {
        auto stored = Picture(host.Pictures() / "Lumetra/ABC/DCIM/100ABCDE" / name);
        EXPECT_EQ(Exif(*stored, "Exif.Image.DateTime"), "2031:01:02 03:04:05") << name;
    }
}

TEST(PluginSession, ACreationRecordWithoutDeviceIdKeepsThePreviousCamerasFolder) {
    PluginHost host;
    host.Create(u"ABC");
    host.Release();
    // A missing device ID is not the same as an empty one: Create(u"") stands for no device, while
    // nullopt leaves the ABC of the session before in use.
    host.Create(std::nullopt);
    const std::u16string path = u"/DCIM/100ABCDE/DSC_0001.JPG";
    host.Query(path);
    host.Transfer(path, kSamples / "DSC_0001.JPG");
    host.CommitAndWait();
    EXPECT_TRUE(fs::exists(host.Pictures() / "Lumetra/ABC/DCIM/100ABCDE/DSC_0001.JPG"));
}

TEST(PluginSession, AWorkerIdleBetweenTwoCommitsStillGivesOnlyTheSecondCompletion) {
    PluginHost host;
    // Completions handed to the host now wait until RunHostActions, so the test decides when the
    // host's loop turns.
    host.HoldHostActions();
    host.Create(u"ABC");
    const std::u16string path = u"/DCIM/100ABCDE/DSC_0001.WAV";
    host.Query(path);
    host.BeginCommits(2);
    host.Commit(0);
    ASSERT_TRUE(host.WaitForHostActions(1)) << "the worker went idle after the first commit";
    // The host has not turned its loop: what it announced is still known.
    host.Transfer(path, kSamples / "make-samples.sh");
    host.Commit(1);
    ASSERT_TRUE(host.WaitForHostActions(2)) << "and again after the second";
    // Both completions run only now. The first finds that a second commit followed it and stays
    // silent, which gives the counts 0 and 1.
    host.RunHostActions();
    EXPECT_EQ(host.Completions(), (std::vector<int>{0, 1}));
    ASSERT_EQ(host.Results().size(), 1u);
    EXPECT_EQ(host.Results()[0].result, 0u);
}

}  // namespace
}  // namespace ovt::test

namespace ovt::test {
namespace {

TEST(PluginSession, AViewerThatFailsIsRetriedAndTheFolderIsRevealedAtTheEnd) {
    PluginHost host;
    if (!host.HasConsoleUser()) GTEST_SKIP() << "programs are started only for a console user (needs root)";
    host.UseRecordingViewers(true, true);
    const fs::path destination = host.UserFolder("dest");
    host.WritePreferences(0, destination);
    host.Create(u"");
    const std::u16string path = u"/DCIM/100ABCDE/DSC_0001.JPG";
    host.Query(path);
    host.Transfer(path, kSamples / "DSC_0001.JPG");
    host.CommitAndWait();
    host.Release();

    const std::string uid = std::to_string(host.OwnerUid());
    // The viewer is started seven times for the one picture, a first attempt and six more. Since
    // none succeeded, the folder is revealed at the end, which does not happen when the viewer
    // works.
    std::vector<std::string> expected(
        7, "viewer " + uid + " " + (destination / "100ABCDE/DSC_0001.JPG").string());
    expected.push_back("opener " + uid + " " + (destination / "100ABCDE").string());
    EXPECT_EQ(host.RecordedLaunches(), expected) << "an opener that exits with 1 did not open the picture";
}

}  // namespace
}  // namespace ovt::test

namespace ovt::test {
namespace {

TEST(PluginSession, DeliversPicturesWhoseNamesAFolderCannotHoldAsTheyAre) {
    PluginHost host;
    const fs::path destination = host.UserFolder("dest");
    host.WritePreferences(2, destination);
    host.Create(u"");
    std::u16string longName;
    // A name in a Linux folder may have 255 bytes. The letter takes two bytes in UTF-8, so 150 of
    // them exceed that even without the extension.
    for (int i = 0; i < 150; ++i) longName += u"\u00e9";  // 300 bytes in UTF-8
    const std::u16string paths[] = {u"/DCIM/100ABCDE/" + longName + u".JPG",
                                    u"/DCIM/100ABCDE/a\nb\r\u0001\u001b[31m_14.JPG"};
    for (const auto& path : paths) {
        host.Query(path);
        host.Transfer(path, kSamples / "DSC_0001.JPG");
    }
    host.CommitAndWait();
    for (const auto& stored : host.Results()) EXPECT_EQ(stored.result, 0u) << stored.objectPath;
    std::string shortened;
    // 125 letters make 250 bytes and ".JPG" adds 4, so the name has 254. One more letter would
    // make 256, and half a letter would not be valid UTF-8. The extension is kept whole.
    for (int i = 0; i < 125; ++i) shortened += "\xc3\xa9";
    EXPECT_EQ(Names(destination / "100ABCDE"),
              (std::vector<std::string>{"a_b___[31m_14.JPG", shortened + ".JPG"}));
}

TEST(PluginSession, ThePictureIsNamedBeforeTheRoomIsChecked) {
    // DSC_0001.QRF became DSC_0001_1.QRF; a TIFF of the same base that finds no
    // room has still been named (DSC_0001_2), so the JPEG after it joins that name.
    PluginHost host;
    const fs::path destination = host.UserFolder("dest");
    host.WritePreferences(2, destination);
    host.Create(u"");
    host.UserFolder("dest/100ABCDE");
    std::ofstream(destination / "100ABCDE/DSC_0001.JPG") << "older";
    struct Step {
        std::u16string path;
        const char* sample;
        std::optional<uint64_t> freeBytes;
        uint32_t result;
    };
    const Step steps[] = {
        {u"/DCIM/100ABCDE/DSC_0001.QRF", "DSC_0002.TIF", std::nullopt, 0},
        {u"/DCIM/100ABCDE/DSC_0001.TIF", "DSC_0002.TIF", 0, 3},
        {u"/DCIM/100ABCDE/DSC_0001.JPG", "DSC_0001.JPG", std::nullopt, 0},
    };
    for (const auto& step : steps) {
        // The commit at the end of each step waits for its store, so the limit does not change
        // while a picture is still queued.
        host.freeBytes = step.freeBytes;
        host.Query(step.path);
        host.Transfer(step.path, kSamples / step.sample);
        host.CommitAndWait();
        ASSERT_FALSE(host.Results().empty());
        EXPECT_EQ(host.Results().back().result, step.result);
    }
    // If the room were checked before the naming, the refused TIFF would leave no trace and the
    // JPEG would join the QRF as DSC_0001_1.JPG.
    EXPECT_EQ(Names(destination / "100ABCDE"),
              (std::vector<std::string>{"DSC_0001.JPG", "DSC_0001_1.QRF", "DSC_0001_2.JPG"}));
}

}  // namespace
}  // namespace ovt::test

namespace ovt::test {
namespace {

TEST(PluginSession, AReceivedFileHandedOverAgainAfterItWasStoredIsNotStoredTwice) {
    PluginHost host;
    // A storage server killed after the store but before it heard of it hands
    // the same received file over again when it starts.
    const fs::path received = host.Root() / "received.tmp";
    fs::copy_file(kSamples / "DSC_0001.JPG", received);
    // Recognising a file that was already stored depends on user attributes, so the test first
    // tries whether this file system takes one.
    if (setxattr(received.c_str(), "user.probe", "1", 1, 0) != 0) {
        GTEST_SKIP() << "the temporary folder's file system keeps no user attributes";
    }
    host.Create(u"ABC");
    const std::u16string path = u"/DCIM/100ABCDE/DSC_0001.JPG";
    for (int handOver = 0; handOver < 2; ++handOver) {
        host.Query(path);
        // The same received file is handed over in both rounds, not a fresh one with equal
        // contents.
        host.TransferAsItIs(path, received);
        host.CommitAndWait();
    }
    ASSERT_EQ(host.Results().size(), 2u);
    for (const auto& stored : host.Results()) EXPECT_EQ(stored.result, 0u);
    // The second round reports success as well, but adds no DSC_0001_1.JPG. The host can let go of
    // its file, and the user has the picture once.
    EXPECT_EQ(Names(host.Pictures() / "Lumetra/ABC/DCIM/100ABCDE"), std::vector<std::string>{"DSC_0001.JPG"});
}

}  // namespace
}  // namespace ovt::test

namespace ovt::test {
namespace {

TEST(PluginSession, AJpegWhoseJoinedNameIsTakenIsNamedAfresh) {
    // Two different pictures of one name in two sessions (a camera whose
    // counter started again): the second would join the name the first left
    // behind, which is taken.
    PluginHost host;
    host.Create(u"ABC");
    const std::u16string path = u"/DCIM/100ABCDE/DSC_0001.JPG";
    // The second picture has TIFF contents under the JPEG name, so the two stored files can be
    // told apart by their first bytes. The commit in each round makes sure that the first is
    // stored before the second arrives.
    for (const char* sample : {"DSC_0001.JPG", "DSC_0002.TIF"}) {
        host.Query(path);
        host.Transfer(path, kSamples / sample);
        host.CommitAndWait();
    }
    for (const auto& stored : host.Results()) EXPECT_EQ(stored.result, 0u);
    const fs::path camera = host.Pictures() / "Lumetra/ABC/DCIM/100ABCDE";
    EXPECT_EQ(Names(camera), (std::vector<std::string>{"DSC_0001.JPG", "DSC_0001_1.JPG"}));
    // A JPEG begins with the bytes FF D8 and a little-endian TIFF with "II". Only two bytes are
    // compared because stamping changes other parts of the files.
    EXPECT_EQ(fileText(camera / "DSC_0001.JPG").substr(0, 2), "\xFF\xD8")
        << "the first picture kept its name";
    EXPECT_EQ(fileText(camera / "DSC_0001_1.JPG").substr(0, 2), "II");
}

}  // namespace
}  // namespace ovt::test
