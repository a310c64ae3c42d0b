// Marks a received file may carry that do not fit it (a backup restored with
// its attributes, a copied receiving folder, a fault): none of them makes the
// picture count as stored, nor cuts or overwrites it; the picture is stored as
// it was received.
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "MetadataStamp.h"
#include "PluginHost.h"
#include "StampJudges.h"

namespace ovt::test {
namespace {

// The host's clock and the stamp that makes the expected bytes must share this moment, or the two
// outputs would not compare equal.
constexpr std::time_t kMarkedMoment = 1924488245;
// Relative to host.Pictures(). It holds the name given to host.Create and ends in the folder of
// the announced path, so this is where the stored file is looked for.
constexpr char kMarkedCamera[] = "Lumetra/ABC/DCIM/100ABCDE";

// Builds the value of a stamp mark: one text line of fields, then the raw head bytes.
// StampMark("1", 1000, 0, 2, 0, false, "\xFF\xD8") gives "OVS2 1 1000 0 2 0 0 0123456789abcdef", a
// newline and two bytes. headLength is passed apart from head so that a case can claim a head it
// does not carry.
std::string StampMark(const char* stage, uint64_t size, uint64_t inserted, uint64_t headLength,
                      uint64_t appended, bool atEnd, const std::string& head) {
    // Four 20-digit numbers and a one-character stage come to 111 bytes with the closing zero, so
    // nothing is cut.
    char header[160];
    std::snprintf(header, sizeof header,
                  "OVS2 %s %" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRIu64 " %d 0123456789abcdef\n", stage,
                  size, inserted, headLength, appended, atEnd ? 1 : 0);
    // The header ends at its zero byte, while head is a std::string, so zero bytes within it are
    // kept.
    return header + head;
}

// What a case needs to forge its mark; size counts the filler after the picture too, so sums built
// on it match the file's real length.
struct MarkedFile {
    fs::path received;
    fs::path camera;
    uint64_t size;
};

struct HostileMark {
    const char* name;
    const char* sample;  // of the samples; its name on the camera too, but for a sound memo
    // Puts the mark (or the link) on the received file.
    std::function<void(const MarkedFile&)> put;
};

// Creates or replaces the attribute, zero bytes included. A failed ASSERT leaves only this
// function: the test is marked failed but goes on.
void SetAttribute(const fs::path& file, const char* name, const std::string& value) {
    ASSERT_EQ(setxattr(file.c_str(), name, value.data(), value.size(), 0), 0) << name;
}

TEST(ReceivedMarks, AMarkThatDoesNotFitTheFileIsNotBelievedAndThePictureIsStoredAsReceived) {
    const fs::path unrelated =
        fs::path(orvel::test::sourceFolder()) / "transfer-plugin/samples/make-samples.sh";
    const std::vector<HostileMark> marks = {
        {"stored as an unrelated file", "DSC_0001.JPG",
         [&](const MarkedFile& at) { SetAttribute(at.received, "user.orvel.storedAs", unrelated.string()); }},
        {"stored as a file that is not the one marked", "DSC_0001.JPG",
         [&](const MarkedFile& at) {
             // The zero byte between path and numbers is added as its own string: written in one
             // literal, "\0" and the digit after it would be read as a single octal escape.
             const std::string mark = unrelated.string() + std::string(1, '\0') + "1 2 3 4";
             SetAttribute(at.received, "user.orvel.storedAs", mark);
         }},
        {"copied to an unrelated file", "DSC_0001.JPG",
         [&](const MarkedFile& at) {
             const std::string mark = unrelated.string() + std::string(1, '\0') + "1 0123456789abcdef";
             SetAttribute(at.received, "user.orvel.storing", mark);
         }},
        {"stamp mark whose head is not the file's", "DSC_0001.JPG",
         [](const MarkedFile& at) {
             // A well-formed JPEG beginning of ten bytes: start of image, then a comment segment
             // of length 6 (two length bytes and "junk"). Size and head length agree with each
             // other, so the head's bytes are what does not fit.
             const std::string head = "\xFF\xD8\xFF\xFE" + std::string(1, '\0') + "\x06" + "junk";
             SetAttribute(at.received, "user.orvel.stamping",
                          StampMark("1", at.size, 0, head.size(), 0, false, head));
         }},
        {"stamp mark of a shorter file", "DSC_0001.JPG",
         [](const MarkedFile& at) {
             // The two head bytes do begin a JPEG; what is wrong is the size, as the filler alone
             // makes the file longer than 8192 bytes.
             SetAttribute(at.received, "user.orvel.stamping",
                          StampMark("1", 1000, 0, 2, 0, false, "\xFF\xD8"));
         }},
        {"stamp mark of blocks the file does not have", "DSC_0001.JPG",
         [](const MarkedFile& at) {
             // The claimed size and the inserted 4096 add up to the file's true length, so the sum
             // alone does not give the mark away.
             SetAttribute(at.received, "user.orvel.stamping",
                          StampMark("1", at.size - 4096, 4096, 2, 0, false, "\xFF\xD8"));
         }},
        {"stamp mark of a head saved at the end", "DSC_0001.JPG",
         [](const MarkedFile& at) {
             // The lengths add up again, but the last 2000 bytes are 'x' filler and no saved head.
             // Cutting them off would shorten the picture.
             SetAttribute(at.received, "user.orvel.stamping",
                          StampMark("1", at.size - 2000, 0, 2000, 0, true, ""));
         }},
        {"stamp mark of a head being saved", "DSC_0001.JPG",
         [](const MarkedFile& at) {
             // Stage 0 with only 10 of the 2000 head bytes past the claimed size; believing it
             // would cost the file its last ten bytes.
             SetAttribute(at.received, "user.orvel.stamping",
                          StampMark("0", at.size - 10, 0, 2000, 0, true, ""));
         }},
        {"stamp mark of an IFD appended to a TIFF", "DSC_0002.TIF",
         [](const MarkedFile& at) {
             // The head is the file's real first 8 bytes, so comparing heads finds no difference.
             SetAttribute(at.received, "user.orvel.stamping",
                          StampMark("1", at.size - 10, 0, 8, 20, false, fileText(at.received).substr(0, 8)));
         }},
        {"stamp mark on a sound memo, which is never stamped", "make-samples.sh",
         [](const MarkedFile& at) {
             SetAttribute(at.received, "user.orvel.stamping",
                          StampMark("1", 1000, 0, 2, 0, false, "\xFF\xD8"));
         }},
        {"a second name in the camera folder", "DSC_0001.JPG",
         [](const MarkedFile& at) {
             // Both names share one inode, so a stamp written into the received file would show up
             // in OTHER.JPG as well.
             ASSERT_EQ(link(at.received.c_str(), (at.camera / "OTHER.JPG").c_str()), 0);
         }},
    };
    for (const HostileMark& mark : marks) {
        PluginHost host;
        host.UseRecordingViewers(false);
        host.environment.now = [] { return kMarkedMoment; };
        const fs::path camera =
            host.UserFolder(fs::relative(host.Pictures() / kMarkedCamera, host.Root()).string());
        const fs::path received = host.Root() / "host/received.tmp";
        // Data after the picture makes it longer than the blocks a mark may name.
        const std::string original = fileText(kSamples / mark.sample) + std::string(8192, 'x');
        // The expected output is made from this copy, which never gets a mark.
        const fs::path source = host.Root() / "source";
        std::ofstream(source, std::ios::binary) << original;
        fs::copy_file(source, received);
        // Tried on a file of its own, so that the received file carries no attribute but the
        // case's, and a file system without them skips the test instead of failing it.
        const fs::path probe = host.Root() / "probe";
        std::ofstream(probe) << "x";
        if (setxattr(probe.c_str(), "user.probe", "1", 1, 0) != 0)
            GTEST_SKIP() << "no user attributes on this file system";
        mark.put({received, camera, original.size()});

        // True only for a prefix at position 0. The script sample is announced as a WAV instead,
        // and its bytes are expected back unchanged.
        const bool picture = std::string(mark.sample).rfind("DSC_", 0) == 0;
        const std::string cameraName = picture ? mark.sample : "DSC_0001.WAV";
        std::string expected = original;
        if (picture) {
            MetadataStamp stamp;
            ASSERT_EQ(stamp.Open(source, kMarkedMoment), 0u);
            ASSERT_EQ(stamp.SaveTo(host.Root() / "expected"), 0u);
            expected = fileText(host.Root() / "expected");
        }

        host.Create(u"ABC");
        const std::u16string cameraPath =
            u"/DCIM/100ABCDE/" + std::u16string(cameraName.begin(), cameraName.end());
        host.Query(cameraPath);
        host.TransferAsItIs(cameraPath, received);
        host.CommitAndWait();
        ASSERT_EQ(host.Results().size(), 1u) << mark.name;
        EXPECT_EQ(host.Results()[0].result, 0u) << mark.name << ": " << host.Results()[0].notStoredReason;
        const fs::path stored = camera / cameraName;
        // A stamp made in place may leave zero padding in the Exif segment, so that is taken out
        // before comparing. The existence check comes first so that a missing file is not read.
        EXPECT_TRUE(fs::exists(stored) && WithoutExifPadding(fileText(stored), expected) == expected)
            << mark.name << ": stored whole, a picture stamped";
        if (fs::exists(camera / "OTHER.JPG")) {
            EXPECT_TRUE(fileText(camera / "OTHER.JPG") == original)
                << mark.name << ": the other name keeps its bytes";
        }
        host.Release();
    }
}

// The build before left its blocks inserted (zero bytes at the start) and its
// mark "OVS1" when it was killed: the picture is put back and stored stamped.
TEST(ReceivedMarks, APictureHalfStampedByTheBuildBeforeIsPutBackAndStored) {
    PluginHost host;
    host.UseRecordingViewers(false);
    host.environment.now = [] { return kMarkedMoment; };
    const fs::path camera =
        host.UserFolder(fs::relative(host.Pictures() / kMarkedCamera, host.Root()).string());
    const std::string original = fileText(kSamples / "DSC_0001.JPG") + std::string(8192, 'x');
    const auto exif = ExifSegmentOf(original);
    ASSERT_TRUE(exif);
    // The segment's length counts its own two bytes but not the two marker bytes: a segment at 2
    // with length 1000 ends at 1004.
    const std::size_t headLength = exif->at + 2 + exif->length;
    const fs::path received = host.Root() / "host/received.tmp";
    // The file is 4096 bytes longer than the size in the mark, which is the original's alone.
    std::ofstream(received, std::ios::binary) << std::string(4096, '\0') << original;
    char header[160];
    std::snprintf(header, sizeof header, "OVS1 1 %zu 4096 %zu 0 0\n", original.size(), headLength);
    // The older mark has no digest. Its fields are stage 1, the original size, 4096 inserted, the
    // head length, nothing appended and no head at the end; the old head follows.
    const std::string mark = header + original.substr(0, headLength);
    if (setxattr(received.c_str(), "user.orvel.stamping", mark.data(), mark.size(), 0) != 0)
        GTEST_SKIP() << "no user attributes on this file system";
    const fs::path source = host.Root() / "source.jpg";
    std::ofstream(source, std::ios::binary) << original;
    MetadataStamp stamp;
    ASSERT_EQ(stamp.Open(source, kMarkedMoment), 0u);
    ASSERT_EQ(stamp.SaveTo(host.Root() / "expected"), 0u);
    const std::string expected = fileText(host.Root() / "expected");

    host.Create(u"ABC");
    host.Query(u"/DCIM/100ABCDE/DSC_0001.JPG");
    host.TransferAsItIs(u"/DCIM/100ABCDE/DSC_0001.JPG", received);
    host.CommitAndWait();
    ASSERT_EQ(host.Results().size(), 1u);
    EXPECT_EQ(host.Results()[0].result, 0u) << host.Results()[0].notStoredReason;
    const fs::path stored = camera / "DSC_0001.JPG";
    EXPECT_TRUE(fs::exists(stored) && WithoutExifPadding(fileText(stored), expected) == expected);
    host.Release();
}

}  // namespace
}  // namespace ovt::test
