/*
 * Checks that an object record survives the trip to disk and back, and that a file which departs
 * from the expected text is refused. WriteObjectRecord stores a record under a path in a folder of
 * the test's own, and ReadObjectRecord fills a second record from it for comparison.
 * ConfirmObjectRecord then changes the state that is read back without touching the file's text.
 * The refusals start from one accepted text and spoil a single thing in each case, so a failure
 * points at one rule.
 */
#include "FNFileUtils.h"
#include "ObjectRecord.h"

#include "FileText.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace storage {

namespace {

FNWideString In(const orvel::test::TempFolder& dir, const char* name) {
    return FNWideString((dir.path() / name).c_str());
}

TEST(ObjectRecord, ReadsBackExactlyWhatWasWritten) {
    orvel::test::TempFolder dir("ptpipstorage");
    FNObjectRecord written;
    written.state = FNObjectRecord::State::Received;
    written.deviceID = FNWideString(L"CAM 1,%\\");
    // The path carries characters that would break a format of one field per line if written raw,
    // so the comparison below holds only if they are escaped on writing and restored on reading.
    written.path =
        FNWideString(L"/DCIM/a\nb\r\x01\x1B[31m_\x141 \xD800.JPG");  // controls, U+0141, a lone surrogate
    written.captureDate = FNWideString(L"20140102T030405");
    // An empty date still needs its line in the file: the refusal cases below drop "modified=" and
    // expect a failure.
    written.modDate = FNWideString();
    // The largest value 32 bits can hold; one more, 4294967296, is refused when read.
    written.size = 4294967295u;
    FNWideString path = In(dir, "x.rec");
    ASSERT_TRUE(WriteObjectRecord(path, written));
    // No "x.rec.new" may stay beside the record once a write has succeeded.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "x.rec.new"));

    FNObjectRecord read;
    ASSERT_TRUE(ReadObjectRecord(path, read));
    EXPECT_TRUE(read.state == FNObjectRecord::State::Received);
    EXPECT_TRUE(read.deviceID == written.deviceID);
    EXPECT_TRUE(read.path == written.path);
    EXPECT_TRUE(read.captureDate == written.captureDate);
    EXPECT_TRUE(read.modDate.IsEmpty());
    EXPECT_EQ(4294967295u, read.size);
    EXPECT_TRUE(read.SameObject(written));

    // Rewritten in place: the newer state wins.
    for (auto state : {FNObjectRecord::State::Receiving, FNObjectRecord::State::Confirmed,
                       FNObjectRecord::State::Stored}) {
        written.state = state;
        // The last argument is false for Receiving and true for the other two; what is read back
        // must not depend on it.
        ASSERT_TRUE(WriteObjectRecord(path, written, state != FNObjectRecord::State::Receiving));
        ASSERT_TRUE(ReadObjectRecord(path, read));
        EXPECT_TRUE(read.state == state);
    }

    // A twin's handle is kept, and makes another object.
    written.twin = 0u;
    ASSERT_TRUE(WriteObjectRecord(path, written));
    ASSERT_TRUE(ReadObjectRecord(path, read));
    // Handle 0 is a real value here and must not be read back as "no twin", which is the empty
    // optional.
    EXPECT_EQ(std::optional<uint32_t>(0u), read.twin);
    EXPECT_TRUE(read.SameObject(written));
    FNObjectRecord other = written;
    other.twin.reset();
    EXPECT_FALSE(other.SameObject(written));
    // Without the twin again, the comparisons below differ from the record in size or path alone.
    written.twin.reset();

    other = written;
    other.size = 1;
    EXPECT_FALSE(other.SameObject(written));
    other = written;
    other.path = FNWideString(L"/DCIM/A_JPG");
    EXPECT_FALSE(other.SameObject(written));
}

TEST(ObjectRecord, AnythingThatDoesNotReadBackExactlyIsRefused) {
    const std::string good =
        "OvPtpipStorage object record 1\nstate=received\ndevice=C\npath=/A.JPG\n"
        "captured=20140102T030405\nmodified=\nsize=10\n";
    struct Case {
        const char* name;
        std::string text;
        bool accepted;
    };
    // The replacements count characters of the good text: its first 30 are the header up to and
    // including the "1", so substr(30) goes on at the line break. "modified=" and its line break
    // make the 10 that are erased. An escape is "%" and eight hexadecimal digits, so "%0000004" is
    // one digit short, and "%00000000" is complete but names the zero character.
    const Case cases[] = {
        {"the good one", good, true},
        {"other header", "OvPtpipStorage object record 2" + good.substr(30), false},
        {"unknown state", std::string(good).replace(good.find("received"), 8, "delivered"), false},
        {"size too large", std::string(good).replace(good.find("size=10"), 7, "size=4294967296"), false},
        {"size not a number", std::string(good).replace(good.find("size=10"), 7, "size=1x"), false},
        {"line missing", std::string(good).erase(good.find("modified="), 10), false},
        {"extra line", good + "more=1\n", false},
        {"a twin", good + "twin=4294967295\n", true},
        {"twin too large", good + "twin=4294967296\n", false},
        {"twin empty", good + "twin=\n", false},
        {"line after the twin", good + "twin=5\nmore=1\n", false},
        {"cut short", good.substr(0, good.size() - 1), false},
        {"raw space", std::string(good).replace(good.find("/A.JPG"), 6, "/A .JP"), false},
        {"bad escape", std::string(good).replace(good.find("/A.JPG"), 6, "%0000004"), false},
        {"escaped zero", std::string(good).replace(good.find("/A.JPG"), 6, "%00000000"), false},
        {"too long", good + std::string(70000, 'x'), false},
    };
    for (const Case& c : cases) {
        orvel::test::TempFolder dir("ptpipstorage");
        // The stream is a temporary, closed at the end of this statement, so the whole text is in
        // the file before it is read.
        std::ofstream(dir.path() / "x.rec", std::ios::binary) << c.text;
        FNObjectRecord read;
        EXPECT_EQ(c.accepted, ReadObjectRecord(In(dir, "x.rec"), read)) << c.name;
    }
    orvel::test::TempFolder dir("ptpipstorage");
    FNObjectRecord read;
    EXPECT_FALSE(ReadObjectRecord(In(dir, "missing.rec"), read));
    // The link dangles until the next line creates its target. The target holds the accepted text,
    // so the refusal can only come from the link.
    std::filesystem::create_symlink(dir.path() / "elsewhere", dir.path() / "link.rec");
    std::ofstream(dir.path() / "elsewhere") << good;
    EXPECT_FALSE(ReadObjectRecord(In(dir, "link.rec"), read));
}

// Telling the camera leaves a received record's synced content as it is (an
// attribute says confirmed, and no new file is made); a record written later
// says what it says, and one written confirmed, as earlier builds wrote
// every confirmed record, reads so too.
TEST(ObjectRecord, AConfirmedRecordKeepsItsContent) {
    orvel::test::TempFolder dir("ptpipstorage");
    FNObjectRecord received;
    received.state = FNObjectRecord::State::Received;
    received.deviceID = FNWideString(L"CAM");
    received.path = FNWideString(L"/DCIM/A.JPG");
    received.size = 10;
    const FNWideString path = In(dir, "x.rec");
    ASSERT_TRUE(WriteObjectRecord(path, received));
    const std::string content = orvel::test::fileText(dir.path() / "x.rec");
    struct stat before {};
    // The inode number is kept to tell a change in place from a new file moved over the old name.
    ASSERT_EQ(0, ::stat((dir.path() / "x.rec").c_str(), &before));

    ASSERT_TRUE(ConfirmObjectRecord(path, received));
    FNObjectRecord read;
    ASSERT_TRUE(ReadObjectRecord(path, read));
    EXPECT_TRUE(read.state == FNObjectRecord::State::Confirmed);
    EXPECT_TRUE(read.SameObject(received));
    // The text still says "received" although the state read back is Confirmed, so the
    // confirmation is held outside the content.
    EXPECT_EQ(content, orvel::test::fileText(dir.path() / "x.rec"));
    struct stat after {};
    ASSERT_EQ(0, ::stat((dir.path() / "x.rec").c_str(), &after));
    EXPECT_EQ(before.st_ino, after.st_ino) << "no new file";
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "x.rec.new"));

    // Receiving is written straight after the confirmation, so a confirmation that outlived the
    // rewrite would show at once as the wrong state.
    for (auto state : {FNObjectRecord::State::Receiving, FNObjectRecord::State::Received,
                       FNObjectRecord::State::Stored, FNObjectRecord::State::Confirmed}) {
        FNObjectRecord later = received;
        later.state = state;
        ASSERT_TRUE(WriteObjectRecord(path, later, false));
        ASSERT_TRUE(ReadObjectRecord(path, read));
        EXPECT_TRUE(read.state == state) << int(state);
    }
    // Confirming a record that is not there fails and must not create one.
    EXPECT_FALSE(ConfirmObjectRecord(In(dir, "missing.rec"), received));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing.rec"));
}

TEST(ObjectRecord, LiesBesideItsTemporaryFile) {
    EXPECT_STREQ(L"/v/A_1234.rec", RecordPathFor(FNWideString(L"/v/A_1234.tmp")).Text());
}

}  // namespace

}  // namespace storage
