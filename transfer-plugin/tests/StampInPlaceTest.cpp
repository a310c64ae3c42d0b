// The stamp made in the received file itself: the picture it leaves is the
// stamp's own output but for zero padding inside the new Exif segment (exiv2,
// exiftool's validation and a JPEG decoder read it as they read that output),
// and a stamp cut short at any step is put back whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include "TestPlaces.h"

#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <orvel/positioned_io.h>

#include "FileText.h"
#include "MetadataStamp.h"
#include "MountedImage.h"
#include "RunProgram.h"
#include "StampInPlace.h"
#include "StampJudges.h"
#include "StampLayout.h"
#include "TempFolder.h"
#include "UniqueFd.h"

namespace ovt::test {
namespace {

namespace fs = std::filesystem;
using orvel::test::fileText;

const fs::path kSamples = fs::path(orvel::test::sourceFolder()) / "transfer-plugin/samples";
constexpr std::time_t kMoment = 1924488245;

// A new file each time: no mark of an earlier case stays on it.
void Write(const fs::path& path, const std::string& bytes) {
    fs::remove(path);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The sample JPEG with one Exif text tag set, so that its Exif segment is of
// another size (a long one puts the head beyond what the mark holds).
std::string JpegWith(const fs::path& scratch, const char* key, const std::string& value,
                     const fs::path& samples = kSamples) {
    const fs::path path = scratch / "edited.jpg";
    fs::copy_file(samples / "DSC_0001.JPG", path, fs::copy_options::overwrite_existing);
    auto image = Exiv2::ImageFactory::open(path.string());
    image->readMetadata();
    image->exifData()[key] = value;
    image->writeMetadata();
    return fileText(path);
}

std::string Output(std::vector<std::string> argv) {
    std::string output;
    EXPECT_EQ(orvel::test::runProgram(argv, &output), 0) << argv[0] << " " << argv.back();
    return output;
}

struct Picture {
    const char* name;
    std::string bytes;
    bool jpeg;
};

class StampInPlaceTest : public ::testing::Test {
protected:
    // Made of the samples in `samples`.
    std::vector<Picture> Pictures(const fs::path& samples = kSamples) {
        return {
            {"small head, blocks inserted", fileText(samples / "DSC_0001.JPG"), true},
            {"long head, saved at the end",
             JpegWith(scratch_.path(), "Exif.Image.ImageDescription", std::string(6000, 'd'), samples), true},
            {"shorter head, fill only",
             JpegWith(scratch_.path(), "Exif.Image.Software", std::string(300, 's'), samples), true},
            {"TIFF, new IFD appended", fileText(samples / "DSC_0002.TIF"), false},
        };
    }

    // The stamp's own output for the picture, and the in-place stamp's steps.
    std::string Stamped(const fs::path& picture, std::vector<StampStep>& steps) {
        MetadataStamp stamp;
        EXPECT_EQ(stamp.Open(picture, kMoment), 0u);
        EXPECT_EQ(stamp.Plan(steps), 0u);
        const fs::path out = scratch_.path() / "stamp-output";
        EXPECT_EQ(stamp.SaveTo(out), 0u);
        return fileText(out);
    }

    orvel::test::TempFolder scratch_{"ovt-inplace"};
};

TEST_F(StampInPlaceTest, LeavesTheStampsOutputButForPaddingInItsExifSegmentAndReadsTheSame) {
    for (const Picture& picture : Pictures()) {
        const fs::path file = scratch_.path() / (picture.jpeg ? "picture.jpg" : "picture.tif");
        Write(file, picture.bytes);
        std::vector<StampStep> steps;
        const std::string expected = Stamped(file, steps);
        const UniqueFd fd(open(file.c_str(), O_RDWR | O_CLOEXEC));
        ASSERT_EQ(StampInPlace(fd.get(), steps, InsertAtStart), InPlace::Stamped) << picture.name;
        ForgetStampMark(fd.get());
        const std::string stored = fileText(file);
        if (!picture.jpeg) {
            EXPECT_TRUE(stored == expected) << picture.name;
            continue;
        }
        EXPECT_TRUE(WithoutExifPadding(stored, expected) == expected) << picture.name;
        EXPECT_NE(stored.find("Orvel StorageServerPlugin 3.3 M"), std::string::npos) << picture.name;
        // The judges read it as they read the stamp's own output, and the
        // validator finds nothing it did not find in the received picture.
        const fs::path reference = scratch_.path() / "reference.jpg";
        Write(reference, expected);
        const fs::path received = scratch_.path() / "received.jpg";
        Write(received, picture.bytes);
        EXPECT_EQ(ValidationOf(file), ValidationOf(received)) << picture.name;
        EXPECT_EQ(ValidationOf(file), ValidationOf(reference)) << picture.name;
        EXPECT_EQ(Output({"exiv2", "-pa", file.string()}), Output({"exiv2", "-pa", reference.string()}))
            << picture.name;
        EXPECT_EQ(Output({"exiv2", "-pc", file.string()}), Output({"exiv2", "-pc", reference.string()}))
            << picture.name;
        EXPECT_TRUE(Output({"djpeg", "-ppm", file.string()}) == Output({"djpeg", "-ppm", reference.string()}))
            << picture.name;
    }
}

TEST_F(StampInPlaceTest, WithoutInsertingBlocksTheFileStaysAsItWas) {
    for (const Picture& picture : Pictures()) {
        const fs::path file = scratch_.path() / "picture";
        Write(file, picture.bytes);
        std::vector<StampStep> steps;
        Stamped(file, steps);
        const UniqueFd fd(open(file.c_str(), O_RDWR | O_CLOEXEC));
        const InPlace result = StampInPlace(fd.get(), steps, [](int, uint64_t) { return EOPNOTSUPP; });
        // Only a head that needs more room needs blocks.
        if (result == InPlace::Stamped) continue;
        EXPECT_EQ(result, InPlace::Unchanged) << picture.name;
        EXPECT_TRUE(fileText(file) == picture.bytes) << picture.name;
        EXPECT_EQ(RecoverStamp(fd.get()), Recovery::None) << picture.name;
    }
}

// Where the file system shares blocks between files, a copy holds what the
// stamp in the received file leaves, all but its head's blocks shared with
// the received file, which stays as it was; another file system shares none,
// and the copy is left empty for the stamp's own output.
TEST_F(StampInPlaceTest, ACopySharingTheReceivedBlocksHoldsWhatTheStampInPlaceLeaves) {
    if (const auto why = orvel::test::imageOutOfReach(orvel::test::ImageKind::Btrfs)) GTEST_SKIP() << *why;
    orvel::test::MountedImage image;
    const auto mounted = image.Mount(orvel::test::ImageKind::Btrfs, getuid(), getgid());
    ASSERT_TRUE(mounted);
    // Pictures of some size, most of their blocks past the head.
    const fs::path samples = scratch_.path() / "samples";
    fs::create_directory(samples);
    ASSERT_EQ(orvel::test::runProgram(
                  {"bash", (kSamples / "make-samples.sh").string(), "1000", "750", samples.string()}),
              0);
    for (const Picture& picture : Pictures(samples)) {
        const fs::path received = *mounted / "received";
        Write(received, picture.bytes);
        const auto expected = StampedInPlace(received, scratch_.path(), kMoment);
        ASSERT_TRUE(expected) << picture.name;
        std::vector<StampStep> steps;
        Stamped(received, steps);
        const UniqueFd source(open(received.c_str(), O_RDONLY | O_CLOEXEC));
        for (const fs::path& copy : {*mounted / "copy", scratch_.path() / "copy"}) {
            const bool shares = copy.parent_path() == *mounted;
            fs::remove(copy);
            const UniqueFd target(open(copy.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
            EXPECT_EQ(StampIntoSharedCopy(source.get(), target.get(), steps), shares) << picture.name;
            EXPECT_TRUE(fileText(copy) == (shares ? *expected : "")) << picture.name << " into " << copy;
            const auto shared = SharedBytesOf(copy);
            ASSERT_TRUE(shared) << picture.name;
            if (shares) {
                EXPECT_GE(*shared, picture.bytes.size() - 16384) << picture.name;
            }
        }
        EXPECT_TRUE(fileText(received) == picture.bytes)
            << picture.name << ": the received file is untouched";
    }
}

// Padding that would take the new Exif segment past its 65,535 bytes leaves
// the file to the copy road.
TEST_F(StampInPlaceTest, AnExifSegmentThatPaddingWouldOverfillIsLeftToTheCopyRoad) {
    const std::string picture =
        JpegWith(scratch_.path(), "Exif.Image.ImageDescription", std::string(64000, 'd'));
    const fs::path file = scratch_.path() / "picture.jpg";
    Write(file, picture);
    std::vector<StampStep> steps;
    Stamped(file, steps);
    const UniqueFd fd(open(file.c_str(), O_RDWR | O_CLOEXEC));
    EXPECT_EQ(StampInPlace(fd.get(), steps, InsertAtStart), InPlace::Unchanged);
    EXPECT_TRUE(fileText(file) == picture);
    EXPECT_EQ(RecoverStamp(fd.get()), Recovery::None);
}

struct Cut {};

TEST_F(StampInPlaceTest, AStampCutShortIsPutBackWholeWhenHandedOverAgain) {
    // The process ends (here: the stack unwinds past the stamp) before or
    // after the blocks go in; what it leaves is what the next session finds.
    for (const bool afterInsert : {false, true}) {
        for (const Picture& picture : Pictures()) {
            const std::string name = std::string(picture.name) + (afterInsert ? ", after" : ", before");
            const fs::path file = scratch_.path() / "picture";
            Write(file, picture.bytes);
            std::vector<StampStep> steps;
            Stamped(file, steps);
            bool reached = false;
            {
                const UniqueFd fd(open(file.c_str(), O_RDWR | O_CLOEXEC));
                try {
                    StampInPlace(fd.get(), steps, [&](int f, uint64_t length) -> int {
                        reached = true;
                        if (afterInsert && InsertAtStart(f, length) != 0) return errno;
                        throw Cut{};
                    });
                } catch (const Cut&) {
                }
            }
            if (!reached) continue;  // a head of the same room needs no blocks
            EXPECT_NE(getxattr(file.c_str(), "user.orvel.stamping", nullptr, 0), -1) << name;
            const UniqueFd again(open(file.c_str(), O_RDWR | O_CLOEXEC));
            EXPECT_EQ(RecoverStamp(again.get()), Recovery::Restored) << name;
            EXPECT_TRUE(fileText(file) == picture.bytes) << name;
            EXPECT_EQ(getxattr(file.c_str(), "user.orvel.stamping", nullptr, 0), -1) << name;
            EXPECT_EQ(RecoverStamp(again.get()), Recovery::None) << name;
        }
    }
}

std::string StampMarkOf(const fs::path& file) {
    std::string value(4096, '\0');
    const ssize_t size = getxattr(file.c_str(), "user.orvel.stamping", value.data(), value.size());
    return size > 0 ? value.substr(0, static_cast<std::size_t>(size)) : "";
}

// The mark as the build before wrote it: "OVS1", no digest, and the stage
// `stage`; the old head's length in `headLength`.
void MakeMarkOfTheBuildBefore(const fs::path& file, const char* stage, uint64_t& headLength) {
    const std::string mark = StampMarkOf(file);
    const std::size_t end = mark.find('\n');
    ASSERT_NE(end, std::string::npos);
    std::vector<std::string> fields;
    std::istringstream header(mark.substr(0, end));
    for (std::string field; header >> field;) fields.push_back(field);
    ASSERT_EQ(fields.size(), 8u);
    ASSERT_EQ(fields[0], "OVS2");
    headLength = std::stoull(fields[4]);
    const std::string old = "OVS1 " + std::string(stage) + " " + fields[2] + " " + fields[3] + " " +
                            fields[4] + " " + fields[5] + " " + fields[6] + "\n" + mark.substr(end + 1);
    ASSERT_EQ(setxattr(file.c_str(), "user.orvel.stamping", old.data(), old.size(), 0), 0);
}

// What the disk may hold after a power cut during the stamp: the writes
// after the synced mark reach it in any order. `stamped` is the finished file.
struct Layout {
    std::string original;
    std::string stamped;
    uint64_t inserted;
    uint64_t headLength;
    bool headAtEnd;
};

struct PowerCut {
    const char* name;
    // The file the disk holds, or nothing where the picture's layout has no such state.
    std::function<std::optional<std::string>(const Layout&)> left;
};

TEST_F(StampInPlaceTest, EveryStateAPowerCutLeavesIsPutBackWhole) {
    const auto savedHead = [](const Layout& at) {
        return at.headAtEnd ? at.original.substr(0, at.headLength) : std::string();
    };
    // The new head's end, written over the old first block.
    const auto overwritten = [](const Layout& at) { return at.stamped.substr(at.inserted, at.headLength); };
    const std::vector<PowerCut> cuts = {
        {"the insert lost, the old head overwritten",
         [&](const Layout& at) -> std::optional<std::string> {
             if (at.inserted == 0) return std::nullopt;
             return overwritten(at) + at.original.substr(at.headLength) + savedHead(at);
         }},
        {"the insert kept, its blocks unwritten, the old head overwritten",
         [&](const Layout& at) -> std::optional<std::string> {
             if (at.inserted == 0) return std::nullopt;
             return std::string(at.inserted, '\0') + overwritten(at) + at.original.substr(at.headLength) +
                    savedHead(at);
         }},
        // XFS zeroes the old last block's end before it grows the size: that
        // block's write makes the size up to its end durable on its own.
        {"the size grown to the old last block's end only, the old head overwritten",
         [&](const Layout& at) -> std::optional<std::string> {
             constexpr std::size_t kBlock = 4096;
             const std::size_t before = at.original.size() + savedHead(at).size();
             if (at.inserted == 0 || before % kBlock == 0) return std::nullopt;
             return overwritten(at) + at.original.substr(at.headLength) + savedHead(at) +
                    std::string(kBlock - before % kBlock, '\0');
         }},
        {"the old head's first bytes overwritten only",
         [&](const Layout& at) -> std::optional<std::string> {
             if (at.headLength < 4) return std::nullopt;
             std::string left = at.original + savedHead(at);
             left.replace(0, 2, overwritten(at).substr(0, 2));
             return left;
         }},
        {"a TIFF's IFD appended, its header not rewritten",
         [&](const Layout& at) -> std::optional<std::string> {
             if (at.stamped.size() <= at.original.size() || at.inserted != 0 || at.headAtEnd)
                 return std::nullopt;
             return at.original + at.stamped.substr(at.original.size());
         }},
    };
    for (const Picture& picture : Pictures()) {
        const fs::path file = scratch_.path() / "picture";
        Write(file, picture.bytes);
        std::vector<StampStep> steps;
        Stamped(file, steps);
        std::string mark;
        {
            const UniqueFd fd(open(file.c_str(), O_RDWR | O_CLOEXEC));
            ASSERT_EQ(StampInPlace(fd.get(), steps, InsertAtStart), InPlace::Stamped) << picture.name;
            // The mark the stamp synced before it changed the file.
            mark = StampMarkOf(file);
        }
        std::vector<std::string> fields;
        std::istringstream header(mark.substr(0, mark.find('\n')));
        for (std::string field; header >> field;) fields.push_back(field);
        ASSERT_EQ(fields.size(), 8u) << picture.name;
        const Layout layout{picture.bytes, fileText(file), std::stoull(fields[3]), std::stoull(fields[4]),
                            fields[6] == "1"};
        for (const PowerCut& cut : cuts) {
            const auto left = cut.left(layout);
            if (!left) continue;
            const std::string name = std::string(picture.name) + ", " + cut.name;
            Write(file, *left);
            ASSERT_EQ(setxattr(file.c_str(), "user.orvel.stamping", mark.data(), mark.size(), 0), 0);
            const UniqueFd again(open(file.c_str(), O_RDWR | O_CLOEXEC));
            EXPECT_EQ(RecoverStamp(again.get()), Recovery::Restored) << name;
            EXPECT_TRUE(fileText(file) == picture.bytes) << name;
            EXPECT_EQ(RecoverStamp(again.get()), Recovery::None) << name;
        }
    }
}

// XFS makes an insert of blocks durable in steps (the new size, then the
// extents shifted from the end down): a power cut between them leaves the
// blocks' room as a hole where the shift stopped, or past the old end.
TEST_F(StampInPlaceTest, AnInsertHalfMadeDurableIsPutBackWhole) {
    for (const Picture& picture : Pictures()) {
        const fs::path file = scratch_.path() / "picture";
        // Bytes past the picture's end, so that a shift can stop in its middle.
        const std::string bytes = picture.bytes + std::string(16 * 65536, 't');
        Write(file, bytes);
        std::vector<StampStep> steps;
        Stamped(file, steps);
        uint64_t inserted = 0;
        {
            const UniqueFd fd(open(file.c_str(), O_RDWR | O_CLOEXEC));
            try {
                StampInPlace(fd.get(), steps, [&](int, uint64_t length) -> int {
                    inserted = length;
                    throw Cut{};
                });
            } catch (const Cut&) {
            }
        }
        if (inserted == 0) continue;  // a head of the same room needs no blocks
        const std::string mark = StampMarkOf(file);
        // The picture, and its saved head where that lies at the end.
        const std::string before = fileText(file);
        const uint64_t middle = before.size() / 2 / inserted * inserted;
        for (const uint64_t stop : {middle, uint64_t{before.size()}}) {
            const std::string name = std::string(picture.name) +
                                     (stop == middle ? ", the shift stopped halfway" : ", nothing shifted");
            fs::remove(file);
            {
                const UniqueFd left(open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
                ASSERT_TRUE(orvel::writeAllAt(left.get(), 0, before.data(), stop)) << name;
                ASSERT_TRUE(orvel::writeAllAt(left.get(), stop + inserted, before.data() + stop,
                                              before.size() - stop))
                    << name;
                ASSERT_EQ(ftruncate(left.get(), static_cast<off_t>(before.size() + inserted)), 0) << name;
                ASSERT_EQ(fsetxattr(left.get(), "user.orvel.stamping", mark.data(), mark.size(), 0), 0)
                    << name;
            }
            const UniqueFd again(open(file.c_str(), O_RDWR | O_CLOEXEC));
            EXPECT_EQ(RecoverStamp(again.get()), Recovery::Restored) << name;
            EXPECT_TRUE(fileText(file) == bytes) << name;
        }
    }
}

// A picture the build before left half-stamped is put back, or, stamped
// already, kept, as a picture the present build leaves so.
TEST_F(StampInPlaceTest, AStampOfTheBuildBeforeCutShortIsPutBackOrKept) {
    for (const char* step : {"before the blocks", "after the blocks", "stamped"}) {
        for (const Picture& picture : Pictures()) {
            const std::string name = std::string(picture.name) + ", " + step;
            const bool stamped = std::string(step) == "stamped";
            const fs::path file = scratch_.path() / "picture";
            Write(file, picture.bytes);
            std::vector<StampStep> steps;
            Stamped(file, steps);
            bool reached = false;
            {
                const UniqueFd fd(open(file.c_str(), O_RDWR | O_CLOEXEC));
                try {
                    StampInPlace(fd.get(), steps, [&](int f, uint64_t length) -> int {
                        reached = true;
                        if (std::string(step) == "before the blocks") throw Cut{};
                        if (InsertAtStart(f, length) != 0) return errno;
                        if (!stamped) throw Cut{};
                        return 0;
                    });
                } catch (const Cut&) {
                }
            }
            if (!reached && !stamped) continue;  // a head of the same room needs no blocks
            const std::string left = fileText(file);
            uint64_t headLength = 0;
            MakeMarkOfTheBuildBefore(file, stamped ? "2" : "1", headLength);
            // The build before cut the saved head off only after its last mark.
            if (stamped && headLength > 1024)
                std::ofstream(file, std::ios::app) << picture.bytes.substr(0, headLength);

            const UniqueFd again(open(file.c_str(), O_RDWR | O_CLOEXEC));
            EXPECT_EQ(RecoverStamp(again.get()), stamped ? Recovery::Stamped : Recovery::Restored) << name;
            EXPECT_TRUE(fileText(file) == (stamped ? left : picture.bytes)) << name;
            if (!stamped) {
                EXPECT_EQ(RecoverStamp(again.get()), Recovery::None) << name;
            }
        }
    }
}

// A stamp is finished once its bytes are in the file: the mark made before the
// blocks go in already tells, so the stamp writes no later mark (nor syncs
// the new head before one) and a kill from then on keeps the stamp.
TEST_F(StampInPlaceTest, AWrittenStampIsFinishedByItsBytesWithoutALaterMark) {
    for (const Picture& picture : Pictures()) {
        const fs::path file = scratch_.path() / "picture";
        Write(file, picture.bytes);
        std::vector<StampStep> steps;
        Stamped(file, steps);
        std::string markBeforeInsert;
        const UniqueFd fd(open(file.c_str(), O_RDWR | O_CLOEXEC));
        ASSERT_EQ(StampInPlace(fd.get(), steps,
                               [&](int f, uint64_t length) {
                                   markBeforeInsert = StampMarkOf(file);
                                   return InsertAtStart(f, length);
                               }),
                  InPlace::Stamped)
            << picture.name;
        if (markBeforeInsert.empty()) continue;  // a head of the same room needs no blocks
        EXPECT_EQ(StampMarkOf(file), markBeforeInsert) << picture.name;
        const std::string stamped = fileText(file);
        EXPECT_EQ(RecoverStamp(fd.get()), Recovery::Stamped) << picture.name;
        EXPECT_TRUE(fileText(file) == stamped) << picture.name;
    }
}

TEST_F(StampInPlaceTest, AFinishedStampIsKeptNotStampedTwice) {
    const fs::path file = scratch_.path() / "picture.jpg";
    const std::string original = fileText(kSamples / "DSC_0001.JPG");
    Write(file, original);
    std::vector<StampStep> steps;
    Stamped(file, steps);
    const UniqueFd fd(open(file.c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_EQ(StampInPlace(fd.get(), steps, InsertAtStart), InPlace::Stamped);
    const std::string stamped = fileText(file);
    EXPECT_EQ(RecoverStamp(fd.get()), Recovery::Stamped) << "not stamped twice";
    EXPECT_TRUE(fileText(file) == stamped);
    ForgetStampMark(fd.get());
    EXPECT_EQ(RecoverStamp(fd.get()), Recovery::None);
}

}  // namespace
}  // namespace ovt::test
