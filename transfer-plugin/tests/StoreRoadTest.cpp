// The roads into the camera folder: on the host's file system a picture
// stored as it is becomes a second name of the received file, and a picture
// stamped is stamped in the received file, which becomes the stored one
// (written once); elsewhere, or where blocks cannot be inserted, it is copied;
// either way the stored bytes are the same (but for zero padding inside a
// JPEG's new Exif segment, which validates as the received picture), and a session killed at any step leaves
// neither a lost nor a half-written picture.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "EndedProcess.h"
#include "MetadataStamp.h"
#include "MountedImage.h"
#include "PendingFile.h"
#include "PluginHost.h"
#include "StampJudges.h"
#include "orvel/log.h"

namespace ovt::test {
namespace {

constexpr std::time_t kMoment = 1924488245;  // 2030-12-26
constexpr char kCamera[] = "Lumetra/ABC/DCIM/100ABCDE";

// What the plug-in has always stored for a picture that carries the stamp:
// the stamp's own output for the same moment.
std::string Stamped(const fs::path& picture, const fs::path& scratch) {
    MetadataStamp stamp;
    EXPECT_EQ(stamp.Open(picture, kMoment), 0u) << picture;
    const fs::path target = scratch / ("stamped-" + picture.filename().string());
    EXPECT_EQ(stamp.SaveTo(target), 0u) << picture;
    return fileText(target);
}

std::u16string CameraPath(const std::string& name) {
    return u"/DCIM/100ABCDE/" + std::u16string(name.begin(), name.end());
}

// The stored file's path that the mark names.
std::string MarkOf(const fs::path& file) {
    char value[4096];
    const ssize_t size = getxattr(file.c_str(), "user.orvel.storedAs", value, sizeof value);
    const std::string mark = size > 0 ? std::string(value, static_cast<std::size_t>(size)) : "";
    return mark.substr(0, mark.find('\0'));
}

bool KeepsUserAttributes(const fs::path& folder) {
    const fs::path probe = folder / "attribute-probe";
    std::ofstream(probe) << "x";
    const bool kept = setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
    fs::remove(probe);
    return kept;
}

struct Road {
    const char* name;
    bool otherFileSystem;  // the destination on a tmpfs (or the image), the host's files not
    bool insertsBlocks;    // the file system inserts blocks at a file's start
    std::optional<orvel::test::ImageKind> image = std::nullopt;  // the destination on a card's file system
};

class StoreRoad : public ::testing::TestWithParam<Road> {
protected:
    // The road's destination for the host's user, its preferences written;
    // none (the test skipped) where the road cannot be had here.
    std::optional<fs::path> Destination(PluginHost& host) {
        if (!GetParam().insertsBlocks)
            host.environment.insertRange = [](int, uint64_t) { return EOPNOTSUPP; };
        if (GetParam().image) {
            const auto nobody = orvel::userAccountByName("nobody");
            const auto mounted =
                card_.Mount(*GetParam().image, host.OwnerUid(), nobody ? nobody->gid : getgid());
            EXPECT_TRUE(mounted);
            if (!mounted) return std::nullopt;
            const fs::path destination = *mounted / "Pictures";
            host.WritePreferences(std::nullopt, destination);
            return destination;
        }
        if (!GetParam().otherFileSystem) return host.Pictures() / "Lumetra";
        struct stat shmInfo {};
        struct stat rootInfo {};
        if (stat("/dev/shm", &shmInfo) != 0 || stat(host.Root().c_str(), &rootInfo) != 0 ||
            shmInfo.st_dev == rootInfo.st_dev) {
            [] { GTEST_SKIP() << "/dev/shm is no file system of its own here"; }();
            return std::nullopt;
        }
        shm_.emplace("ovt-road", "/dev/shm");
        fs::permissions(shm_->path(), fs::perms(0755));
        const fs::path destination = shm_->path() / "Pictures";
        fs::create_directory(destination);
        EXPECT_EQ(chown(destination.c_str(), host.OwnerUid(), static_cast<gid_t>(-1)), 0);
        host.WritePreferences(std::nullopt, destination);
        return destination;
    }

private:
    std::optional<orvel::test::TempFolder> shm_;
    orvel::test::MountedImage card_;
};

// The sample JPEG with an Exif beyond one segment's room, as exiftool writes it: the first
// APP1 segment and a second that carries on the same Exif data.
fs::path WithExifOverTwoSegments(const fs::path& folder) {
    const fs::path description = folder / "description.txt";
    std::ofstream(description) << std::string(70000, 'x');
    const fs::path picture = folder / "two-segments.JPG";
    EXPECT_EQ(orvel::test::runProgram({"exiftool", "-q", "-q", "-o", picture.string(),
                                       "-ImageDescription<=" + description.string(),
                                       (kSamples / "DSC_0001.JPG").string()}),
              0);
    return picture;
}

TEST_P(StoreRoad, StoresTheSameBytesAndLinksOnlyWhatIsStoredAsItIs) {
    struct Case {
        std::string name;
        fs::path source;
        bool stamped;
        bool needsBlocks;  // stamped in place only where blocks can be inserted (a TIFF only appends)
    };
    PluginHost host;
    const fs::path twoSegments = WithExifOverTwoSegments(host.Root());
    const std::vector<Case> cases = {
        {"DSC_0001.JPG", kSamples / "DSC_0001.JPG", true, true},
        {"DSC_0002.TIF", kSamples / "DSC_0002.TIF", true, false},
        {"MEMO_0001.WAV", kSamples / "make-samples.sh", false, false},
        {"TEXT_0001.JPG", fs::path(), false, false},  // no picture inside: stored unchanged
        // Its Exif is not rewritten (only the first segment's part would be): stored unchanged.
        {"DSC_0003.JPG", twoSegments, false, false},
    };
    host.environment.now = [] { return kMoment; };
    const auto road = Destination(host);
    if (!road) return;
    const fs::path destination = *road;
    const fs::path text = host.Root() / "text.JPG";
    std::ofstream(text) << "no picture inside, only text";

    std::vector<std::string> lines;
    const orvel::LogSink earlier =
        orvel::setLogSink([&](orvel::LogLevel, std::string_view text) { lines.emplace_back(text); });
    host.Create(u"ABC");
    for (const auto& c : cases) {
        EXPECT_EQ(host.Query(CameraPath(c.name)), 1);
        EXPECT_EQ(host.Transfer(CameraPath(c.name), c.source.empty() ? text : c.source), 0);
    }
    host.CommitAndWait();
    orvel::setLogSink(earlier);
    const auto unstamped = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("stored without the stamp") != std::string::npos;
    });
    // The text is no picture to the library either; the other two carry the stamp.
    EXPECT_EQ(unstamped, 2) << ::testing::PrintToString(lines);

    const auto results = host.Results();
    ASSERT_EQ(results.size(), cases.size());
    const fs::path camera = destination / "ABC/DCIM/100ABCDE";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const fs::path source = c.source.empty() ? text : c.source;
        EXPECT_EQ(results[i].result, 0u) << c.name << ": " << results[i].notStoredReason;
        const bool inPlace =
            c.stamped && !GetParam().otherFileSystem && (GetParam().insertsBlocks || !c.needsBlocks);
        EXPECT_EQ(results[i].tempFileWasUntouched, !inPlace)
            << c.name << ": only a picture stamped in place changes the received file";
        const std::string expected = c.stamped ? Stamped(source, host.Root()) : fileText(source);
        EXPECT_TRUE(WithoutExifPadding(fileText(camera / c.name), expected) == expected) << c.name;
        if (!inPlace) {
            EXPECT_EQ(fileText(camera / c.name), expected) << c.name;
        }
        if (c.stamped) {
            EXPECT_EQ(ValidationOf(camera / c.name), ValidationOf(source)) << c.name;
        }
        const bool linked = (!c.stamped || inPlace) && !GetParam().otherFileSystem;
        EXPECT_EQ(results[i].tempFileLinks, linked ? 2u : 1u)
            << c.name
            << ": a file stored as it is or stamped in place on the host's file system is a second name";
        struct stat info {};
        ASSERT_EQ(stat((camera / c.name).c_str(), &info), 0);
        if (GetParam().image) continue;  // owner and mode there are the mount's
        EXPECT_EQ(info.st_uid, host.OwnerUid()) << c.name;
        EXPECT_EQ(info.st_mode & 07777, 0644u) << c.name;
    }
    host.Release();
    for (const auto& c : cases) {
        EXPECT_EQ(MarkOf(camera / c.name), "") << c.name << ": no mark is left";
        EXPECT_EQ(getxattr((camera / c.name).c_str(), "user.orvel.stamping", nullptr, 0), -1) << c.name;
    }
    for (const auto& item : fs::directory_iterator(camera))
        EXPECT_FALSE(IsPendingFileName(item.path().filename().string())) << item.path();
}

// A kill or a power cut between a copy's name and the received file's mark
// (a power cut keeps the name the folder's sync made durable, and loses the
// mark set after it): the host hands the file over again at its next start,
// and the picture is not stored a second time.
TEST_P(StoreRoad, APictureNamedBeforeItsMarkIsNotStoredTwice) {
    PluginHost host;
    host.environment.now = [] { return kMoment; };
    const auto road = Destination(host);
    if (!road) return;
    if (!KeepsUserAttributes(host.Root())) GTEST_SKIP() << "no user attributes on this file system";
    const std::vector<std::pair<std::string, fs::path>> pictures = {
        {"DSC_0001.JPG", kSamples / "DSC_0001.JPG"},
        {"DSC_0002.TIF", kSamples / "DSC_0002.TIF"},
        {"MEMO_0001.WAV", kSamples / "make-samples.sh"},
    };
    std::vector<fs::path> received;
    for (const auto& [name, sample] : pictures) {
        received.push_back(host.Root() / "host" / (name + ".tmp"));
        fs::copy_file(sample, received.back());
    }
    host.Create(u"ABC");
    for (int handOver = 0; handOver < 2; ++handOver) {
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            host.Query(CameraPath(pictures[i].first));
            host.TransferAsItIs(CameraPath(pictures[i].first), received[i]);
        }
        host.CommitAndWait();
        // A copy's mark; a second name of the received file is known by its inode.
        for (const fs::path& file : received) {
            if (fs::hard_link_count(file) == 1) removexattr(file.c_str(), "user.orvel.storedAs");
        }
    }
    const auto results = host.Results();
    ASSERT_EQ(results.size(), 2 * pictures.size());
    for (const auto& stored : results)
        EXPECT_EQ(stored.result, 0u) << stored.objectPath << ": " << stored.notStoredReason;
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(*road / "ABC/DCIM/100ABCDE"))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"DSC_0001.JPG", "DSC_0002.TIF", "MEMO_0001.WAV"}));
    host.Release();
}

INSTANTIATE_TEST_SUITE_P(Roads, StoreRoad,
                         ::testing::Values(Road{"SameFileSystem", false, true},
                                           Road{"SameFileSystemWithoutInsertingBlocks", false, false},
                                           Road{"OtherFileSystem", true, true},
                                           Road{"ExFat", true, true, orvel::test::ImageKind::ExFat},
                                           Road{"Fat", true, true, orvel::test::ImageKind::Fat}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SharingRoad {
    const char* name;
    bool receivedOnImage;     // the host's files on the btrfs image, else on the scratch root's file system
    bool destinationOnImage;  // the destination there, else in the console user's Pictures
    bool shares;              // the stored picture shares the received file's blocks
};

class StoreRoadOnBtrfs : public ::testing::TestWithParam<SharingRoad> {};

// btrfs shares blocks between files but inserts none: a JPEG whose head needs
// more room is copied as the stamp in the received file would leave it, its
// blocks past the new head shared with the received file, which stays as it
// was. Where they cannot be shared (another file system) the stamp's own
// output is written, as before.
TEST_P(StoreRoadOnBtrfs, StoresWhatTheInPlaceStampLeavesSharingTheReceivedBlocks) {
    if (const auto why = orvel::test::imageOutOfReach(orvel::test::ImageKind::Btrfs)) GTEST_SKIP() << *why;
    const SharingRoad& road = GetParam();
    orvel::test::MountedImage image;  // unmounted once the host has let go of its files
    PluginHost host;
    host.environment.now = [] { return kMoment; };
    const auto nobody = orvel::userAccountByName("nobody");
    const auto mounted =
        image.Mount(orvel::test::ImageKind::Btrfs, host.OwnerUid(), nobody ? nobody->gid : getgid());
    ASSERT_TRUE(mounted);
    const fs::path destination =
        road.destinationOnImage ? *mounted / "Pictures" : host.Pictures() / "Lumetra";
    if (road.destinationOnImage) host.WritePreferences(std::nullopt, destination);
    const fs::path receivedFolder = (road.receivedOnImage ? *mounted : host.Root()) / "received";
    fs::create_directories(receivedFolder);

    // Pictures of some size, most of their blocks past the head: a head that
    // grows within a block, and one longer than a block.
    const fs::path samples = host.Root() / "samples";
    fs::create_directory(samples);
    ASSERT_EQ(orvel::test::runProgram(
                  {"bash", (kSamples / "make-samples.sh").string(), "1000", "750", samples.string()}),
              0);
    fs::copy_file(samples / "DSC_0001.JPG", samples / "long.JPG");
    ASSERT_EQ(orvel::test::runProgram({"exiv2", "-Mset Exif.Image.ImageDescription " + std::string(6000, 'd'),
                                       "mo", (samples / "long.JPG").string()}),
              0);
    const std::vector<std::pair<std::string, fs::path>> pictures = {
        {"DSC_0001.JPG", samples / "DSC_0001.JPG"},
        {"DSC_0002.JPG", samples / "long.JPG"},
    };
    host.Create(u"ABC");
    for (const auto& [name, sample] : pictures) {
        fs::copy_file(sample, receivedFolder / name);
        host.Query(CameraPath(name));
        host.TransferAsItIs(CameraPath(name), receivedFolder / name);
    }
    host.CommitAndWait();
    const auto results = host.Results();
    ASSERT_EQ(results.size(), pictures.size());
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const auto& [name, sample] = pictures[i];
        EXPECT_EQ(results[i].result, 0u) << name << ": " << results[i].notStoredReason;
        const fs::path stored = destination / "ABC/DCIM/100ABCDE" / name;
        const fs::path received = receivedFolder / name;
        EXPECT_TRUE(fileText(received) == fileText(sample)) << name << ": the received file is untouched";
        EXPECT_EQ(fs::hard_link_count(received), 1u) << name;
        const auto expected =
            road.shares ? StampedInPlace(sample, host.Root(), kMoment) : Stamped(sample, host.Root());
        ASSERT_TRUE(expected) << name;
        EXPECT_TRUE(fileText(stored) == *expected) << name;
        // All but the head's blocks are the received file's, or none.
        const auto shared = SharedBytesOf(stored);
        ASSERT_TRUE(shared) << name;
        if (road.shares) {
            EXPECT_GE(*shared, fs::file_size(sample) - 16384) << name;
        } else {
            EXPECT_EQ(*shared, 0u) << name;
        }
        EXPECT_EQ(ValidationOf(stored), ValidationOf(sample)) << name;
    }
    host.Release();
}

INSTANTIATE_TEST_SUITE_P(Roads, StoreRoadOnBtrfs,
                         ::testing::Values(SharingRoad{"BothOnTheImage", true, true, true},
                                           SharingRoad{"DestinationElsewhere", true, false, false},
                                           SharingRoad{"ReceivedElsewhere", false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Where blocks cannot be inserted the pictures take the copy road without
// first marking, syncing and putting back each received file: the file system
// is asked once, on a file of no picture.
TEST(StoreRoad, WithoutInsertingBlocksNoPictureIsMarkedInVain) {
    PluginHost host;
    host.environment.now = [] { return kMoment; };
    int asked = 0;
    bool askedOfAMarkedFile = false;
    host.environment.insertRange = [&](int file, uint64_t) {
        ++asked;
        askedOfAMarkedFile = askedOfAMarkedFile || fgetxattr(file, "user.orvel.stamping", nullptr, 0) >= 0;
        return EOPNOTSUPP;
    };
    host.Create(u"ABC");
    const std::vector<std::string> names = {"DSC_0001.JPG", "DSC_0003.JPG"};
    for (const auto& name : names) {
        host.Query(CameraPath(name));
        host.Transfer(CameraPath(name), kSamples / "DSC_0001.JPG");
    }
    host.CommitAndWait();
    ASSERT_EQ(host.Results().size(), names.size());
    const std::string expected = Stamped(kSamples / "DSC_0001.JPG", host.Root());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(host.Results()[i].result, 0u) << names[i];
        EXPECT_TRUE(host.Results()[i].tempFileWasUntouched) << names[i];
        EXPECT_EQ(fileText(host.Pictures() / kCamera / names[i]), expected) << names[i];
    }
    EXPECT_FALSE(askedOfAMarkedFile) << "a received file was marked and synced before the insert failed";
    EXPECT_EQ(asked, 1);
}

// The steps of the written-once road where a kill can fall, as the next
// session finds them.
TEST(StoreRoadKilled, AfterTheLinkBeforeTheNameTheReceivedFileIsStoredNextTime) {
    PluginHost host;
    const fs::path camera = host.UserFolder(fs::relative(host.Pictures() / kCamera, host.Root()).string());
    const fs::path received = host.Root() / "host/received.tmp";
    fs::copy_file(kSamples / "make-samples.sh", received);
    // What the killed session left: the received file's second, temporary name.
    const fs::path leftover =
        camera / (".OvtTarrow3-" + std::to_string(orvel::test::endedProcess()) + "-0.part");
    ASSERT_EQ(link(received.c_str(), leftover.c_str()), 0);

    host.Create(u"ABC");
    EXPECT_FALSE(fs::exists(leftover)) << "the session start removes the temporary name";
    EXPECT_EQ(fileText(received), fileText(kSamples / "make-samples.sh")) << "and only that name";
    host.Query(CameraPath("DSC_0001.WAV"));
    host.TransferAsItIs(CameraPath("DSC_0001.WAV"), received);
    host.CommitAndWait();
    ASSERT_EQ(host.Results().size(), 1u);
    EXPECT_EQ(host.Results()[0].result, 0u);
    EXPECT_EQ(fileText(camera / "DSC_0001.WAV"), fileText(kSamples / "make-samples.sh"));
}

TEST(StoreRoadKilled, AfterTheNameBeforeTheMarkTheHandedOverAgainFileIsNotStoredTwice) {
    PluginHost host;
    const fs::path camera = host.UserFolder(fs::relative(host.Pictures() / kCamera, host.Root()).string());
    const fs::path received = host.Root() / "host/received.tmp";
    fs::copy_file(kSamples / "make-samples.sh", received);
    // The killed session had named the link; the received file carries no mark.
    ASSERT_EQ(link(received.c_str(), (camera / "DSC_0001.WAV").c_str()), 0);
    host.Create(u"ABC");
    host.Query(CameraPath("DSC_0001.WAV"));
    host.TransferAsItIs(CameraPath("DSC_0001.WAV"), received);
    host.CommitAndWait();
    ASSERT_EQ(host.Results().size(), 1u);
    EXPECT_EQ(host.Results()[0].result, 0u);
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(camera)) names.push_back(item.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"DSC_0001.WAV"});
    if (KeepsUserAttributes(host.Root())) {
        EXPECT_EQ(MarkOf(received), (camera / "DSC_0001.WAV").string());
    }
}

TEST(StoreRoadKilled, AfterTheNameAndTheMarkTheHandedOverAgainFileIsNotStoredTwice) {
    PluginHost host;
    const fs::path received = host.Root() / "host/received.tmp";
    fs::copy_file(kSamples / "make-samples.sh", received);
    if (!KeepsUserAttributes(host.Root())) GTEST_SKIP() << "no user attributes on this file system";
    host.Create(u"ABC");
    // The host was killed before it heard: it hands the same file over when it starts.
    for (int handOver = 0; handOver < 2; ++handOver) {
        host.Query(CameraPath("DSC_0001.WAV"));
        host.TransferAsItIs(CameraPath("DSC_0001.WAV"), received);
        host.CommitAndWait();
    }
    ASSERT_EQ(host.Results().size(), 2u);
    for (const auto& stored : host.Results()) EXPECT_EQ(stored.result, 0u);
    const fs::path camera = host.Pictures() / kCamera;
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(camera)) names.push_back(item.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"DSC_0001.WAV"});
    EXPECT_TRUE(fs::equivalent(received, camera / "DSC_0001.WAV"));

    // While the host keeps its name the mark guards it; once it let go, the
    // stored file is rid of it.
    EXPECT_EQ(MarkOf(received), (camera / "DSC_0001.WAV").string());
    fs::remove(received);
    host.Release();
    EXPECT_EQ(MarkOf(camera / "DSC_0001.WAV"), "") << "no mark on the user's file once the host let go";
}

TEST(StoreRoadKilled, NoLinkIsMadeWhereTheConsoleUserMayNotWrite) {
    PluginHost host;
    if (!host.HasConsoleUser())
        GTEST_SKIP() << "the storage server's rights differ from the user's only as root";
    // A destination the user names but may not write in: root's rights must not store there.
    const fs::path closed = host.Root() / "closed";
    fs::create_directories(closed / "ABC/DCIM/100ABCDE");
    host.WritePreferences(std::nullopt, closed);
    host.Create(u"ABC");
    host.Query(CameraPath("DSC_0001.WAV"));
    host.Transfer(CameraPath("DSC_0001.WAV"), kSamples / "make-samples.sh");
    host.CommitAndWait();
    ASSERT_EQ(host.Results().size(), 1u);
    EXPECT_EQ(host.Results()[0].result, 3u);
    EXPECT_TRUE(fs::is_empty(closed / "ABC/DCIM/100ABCDE"));
}

}  // namespace
}  // namespace ovt::test
