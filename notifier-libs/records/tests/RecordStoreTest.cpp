/*
 * The tests call one record store directly and check both what its calls return and what they
 * leave on disk. A test plants a file built by StoreText with WriteFile, or lets the store write
 * one, then reads it back through the store or as raw text through FileText. Messages gathered in
 * logged_ show what was reported about an unreadable file. Parse counts are compared as a
 * difference around the reads, so parsing done earlier does not matter.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <vector>

#include "CQNARecLib2.h"
#include "FileText.h"
#include "RecordFixture.h"
#include "orvel/paths.h"

namespace qnarec_test {
namespace {

using QNARecLib2::CQNARec2;
using QNARecLib2::CQNARec2Array;
using QNARecLib2::CQNARecLib2;

class RecordStore : public RecordFixture {
protected:
    // Of the three unchk and additional flags only unchkRegion is set, so a test that finds the
    // other two false also shows that the flags are not mixed up. The default empty path makes a
    // record with no application to look for.
    static CQNARec2 Record(const std::string& group, const std::string& name, const std::string& path = "") {
        CQNARec2 record;
        record.group = group;
        record.productName = name;
        record.version = "1.2.3";
        record.region = "EU";
        record.language = "en";
        record.path = path;
        record.unchkRegion = true;
        return record;
    }
    CQNARecLib2 store_;
};

TEST_F(RecordStore, AFirstWriteMakesASharedFileWithOneProduct) {
    // A file that does not exist yet counts as an empty store, not as a failure.
    EXPECT_EQ(store_.GetCountAll(), 0);
    CQNARec2Array all;
    EXPECT_EQ(store_.ReadAllArray(all), 0);
    ::umask(022);
    ASSERT_EQ(store_.Write(Record("Camera", "Lumetra")), 1);
    struct stat status {};
    ASSERT_EQ(::stat(RecordFile().c_str(), &status), 0);
    // Under the umask of 022 a file merely created with mode 0666 would end up as 0644. The check
    // passes only if the write sets the mode itself, and the same holds for the lock file below.
    EXPECT_EQ(status.st_mode & 07777, 0666u);
    ASSERT_EQ(::stat(QNA2plist::LockFilePath().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0666u);
    CQNARec2 read;
    ASSERT_EQ(store_.Read("Camera", "Lumetra", read), 1);
    // Joining the three fields lets one comparison cover them all: "1.2.3", "EU" and "en" give
    // "1.2.3EUen".
    EXPECT_EQ(read.version + read.region + read.language, "1.2.3EUen");
    EXPECT_TRUE(read.unchkRegion);
    EXPECT_FALSE(read.additional || read.unchkLanguage);
    EXPECT_EQ(store_.GetCountGroup("Camera"), 1);
}

TEST_F(RecordStore, DeletingTheLastProductTakesItsGroupAlong) {
    store_.Write(Record("Camera", "Lumetra"));
    store_.Write(Record("Viewer", "Pix"));
    ASSERT_EQ(store_.Delete("Camera", "Lumetra"), 1);
    // The raw text is searched because a count of products would not reveal an empty group left
    // behind.
    EXPECT_EQ(FileText().find("<key>Camera</key>"), std::string::npos);
    EXPECT_EQ(store_.GetCountAll(), 1);
    EXPECT_EQ(store_.DeleteGroup("Viewer"), 1);
    EXPECT_EQ(store_.GetCountAll(), 0);
}

TEST_F(RecordStore, DeletingWhatIsNotThereSucceedsWithoutWriting) {
    store_.Write(Record("Camera", "Lumetra"));
    const std::string before = FileText();
    // Equal text alone would not prove that nothing was written, since a save of the same records
    // could give the same bytes. The inode numbers taken before and after settle it.
    struct stat was {
    }, is{};
    ::stat(RecordFile().c_str(), &was);
    // Three kinds of miss: an unknown product in a known group, a known product name under an
    // unknown group, and a whole unknown group. Each returns 1, because the record is absent
    // afterwards as asked.
    EXPECT_EQ(store_.Delete("Camera", "Other"), 1);
    EXPECT_EQ(store_.Delete("Nobody", "Lumetra"), 1);
    EXPECT_EQ(store_.DeleteGroup("Nobody"), 1);
    EXPECT_EQ(FileText(), before);
    ::stat(RecordFile().c_str(), &is);
    EXPECT_EQ(is.st_ino, was.st_ino);  // a save would have put a new file in its place
}

TEST_F(RecordStore, ProductsOfRemovedApplicationsAreCountedButNotRead) {
    const auto application = root_.folder("Applications/Lumetra.app");
    store_.Write(Record("Camera", "Present", application.string()));
    // Nothing is created at this path, so the record stands for an application that has been
    // removed. "Present" points at a folder that does exist.
    store_.Write(Record("Camera", "Removed", (root_.path() / "gone.app").string()));
    store_.Write(Record("Camera", "Pathless"));
    EXPECT_EQ(store_.GetCountAll(), 3);
    EXPECT_EQ(store_.GetCountGroup("Camera"), 3);
    CQNARec2 read;
    EXPECT_EQ(store_.Read("Camera", "Removed", read), 0);
    // A record without a path has nothing that could be missing, so it is read like one whose
    // application is there.
    EXPECT_EQ(store_.Read("Camera", "Pathless", read), 1);
    CQNARec2Array group, all;
    // Of the three stored products, "Removed" is left out, which makes two here and in the read of
    // all groups. The counts above still say three, so a count may exceed what a read returns.
    EXPECT_EQ(store_.ReadGroupArray("Camera", group), 2);
    EXPECT_EQ(store_.ReadAllArray(all), 2);
}

TEST_F(RecordStore, ReadsWhatFilesHoldOfEveryKind) {
    WriteFile(StoreText(
        "<key>G</key><dict>"
        "<key>Code</key><dict><key>version</key><string>123 </string><key>additional</key><true/></dict>"
        "<key>Plain</key><dict><key>version</key><string>1.2.3</string><key>unchkLanguage</key><integer>1</"
        "integer></dict>"
        "<key>Number</key><dict><key>version</key><integer>5</integer><key>additional</key><string>YES</"
        "string></dict>"
        "<key>NoDict</key><string>x</string>"
        "</dict><key>NotAGroup</key><array/>"));
    struct Case {
        const char* name;
        int found;
        const char* version;
        bool additional;
    };
    // The version code "123 " is read as "1.2.3", while a dotted version stays as it is. A value
    // of the wrong kind does not fail the record: the integer version 5 reads as empty and the
    // string "YES" does not set a flag. An entry that is no dictionary is not found at all.
    const Case cases[] = {{"Code", 1, "1.2.3", true},
                          {"Plain", 1, "1.2.3", false},
                          {"Number", 1, "", false},
                          {"NoDict", 0, "", false}};
    for (const Case& c : cases) {
        // A fresh record for each case keeps a value read for an earlier one from passing as this
        // one's.
        CQNARec2 read;
        EXPECT_EQ(store_.Read("G", c.name, read), c.found) << c.name;
        EXPECT_EQ(read.version, c.version) << c.name;
        EXPECT_EQ(read.additional, c.additional) << c.name;
    }
    CQNARec2 plain;
    store_.Read("G", "Plain", plain);
    // An integer 1 sets a flag just as a true element does.
    EXPECT_TRUE(plain.unchkLanguage);
    // The count takes in "NoDict", although it cannot be read: Code, Plain, Number and NoDict make
    // four. The array "NotAGroup" adds nothing.
    EXPECT_EQ(store_.GetCountAll(), 4);
}

TEST_F(RecordStore, WritesKeepUnknownKeysAndClearAnOldPath) {
    WriteFile(
        StoreText("<key>G</key><dict><key>P</key><dict><key>path</key><string>/old</string>"
                  "<key>installedBy</key><string>setup</string></dict></dict>"));
    // The record has no path, so the write must remove the stored "/old" while it leaves the key
    // it does not know in the same dictionary.
    ASSERT_EQ(store_.Write(Record("G", "P")), 1);
    const std::string text = FileText();
    EXPECT_NE(text.find("<key>installedBy</key>"), std::string::npos);
    EXPECT_EQ(text.find("/old"), std::string::npos);
}

// Such a file is no store to write over (it may hold every product's record, torn): it is left
// for its last good copy or for someone to look at.
// The next write replaces a file that cannot be read with a valid store, and keeps the damaged
// one beside it.
TEST_F(RecordStore, AMalformedFileReadsAsEmptyAndTheNextWriteReplacesIt) {
    // This is 16,777,217 bytes, one more than 16 MiB.
    const std::string tooLarge(16 * 1024 * 1024 + 1, ' ');
    // The texts fail in different ways: no property list, no content, an array where the
    // dictionary of groups belongs, an extra closing tag after a complete store, and too many
    // bytes.
    for (const std::string& text : {std::string("not a property list"), std::string(),
                                    std::string("<?xml version=\"1.0\"?><plist><array/></plist>"),
                                    StoreText("<key>G</key><dict/>") + "</dict>", tooLarge}) {
        WriteFile(text);
        // Without this, a message logged for the text before would satisfy the check below.
        logged_.clear();
        EXPECT_EQ(store_.GetCountAll(), 0) << text.substr(0, 80);
        CQNARec2Array all;
        EXPECT_EQ(store_.ReadAllArray(all), 0);
        EXPECT_TRUE(Logged("QNARecLib2: cannot read " + RecordFile().string())) << text.substr(0, 80);
        EXPECT_EQ(store_.Write(Record("G", "P")), 1);
        EXPECT_EQ(store_.GetCountAll(), 1);
        bool kept = false;
        for (const auto& entry : std::filesystem::directory_iterator(RecordFile().parent_path())) {
            // The name alone does not tell which damage was kept, so the bytes are compared as
            // well. The match is then removed, and the next text starts without it.
            if (entry.path().filename().string().starts_with(RecordFile().filename().string() +
                                                             ".damaged-") &&
                orvel::test::fileText(entry.path()) == text) {
                kept = true;
                std::filesystem::remove(entry.path());
            }
        }
        EXPECT_TRUE(kept) << text.substr(0, 80);
    }
}

// The rule engine asks several times per notice: an unchanged file is parsed once, and any change
// (here one of the same size, also within the file system's clock tick) is read.
TEST_F(RecordStore, AnUnchangedFileIsParsedOnce) {
    // The versions used here all have five characters, so the file size does not change and cannot
    // give a rewrite away.
    const auto store = [](const char* version) {
        return StoreText("<key>G</key><dict><key>P</key><dict><key>version</key><string>" +
                         std::string(version) + "</string></dict></dict>");
    };
    const auto setChanged = [this](time_t seconds) {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, RecordFile().c_str(), times, 0), 0);
    };
    WriteFile(store("1.0.0"));
    // With a time one minute back, the first rewrite below is sure to get a different one.
    setChanged(::time(nullptr) - 60);
    const int before = QNA2plist::testing::Parses();
    CQNARec2 read;
    for (int call = 0; call < 50; ++call) ASSERT_EQ(store_.Read("G", "P", read), 1);
    EXPECT_EQ(QNA2plist::testing::Parses() - before, 1);
    // Rewritten in place with the same size: a fresh time tells it.
    WriteFile(store("2.0.0"));
    EXPECT_EQ(store_.Read("G", "P", read), 1);
    EXPECT_EQ(read.version, "2.0.0");
    // These rewrites follow each other at once and may share a clock tick as well as a size, yet
    // each must be seen.
    for (const char* version : {"3.0.0", "4.0.0"}) {
        WriteFile(store(version));
        EXPECT_EQ(store_.Read("G", "P", read), 1);
        EXPECT_EQ(read.version, version);
    }
}

// The shared file may be kept damaged or freshly changed by anyone: each version of it (and of
// its copy) is still parsed once, however often the rule engine asks.
TEST_F(RecordStore, NoVersionOfAFileIsParsedTwice) {
    const std::string good = StoreText("<key>G</key><dict><key>P</key><dict/></dict>");
    struct Case {
        const char* name;
        std::string record;
        bool withCopy;
        int parses;
    } const cases[] = {
        {"changed just now", good, false, 1},
        {"damaged beside its good copy", "not a property list", true, 2},
        {"damaged alone", "<plist><dict>", false, 1},
    };
    for (const auto& c : cases) {
        // A copy left by an earlier case would make the file damaged alone readable.
        std::filesystem::remove(QNA2plist::PreviousFilePath());
        if (c.withCopy) std::ofstream(QNA2plist::PreviousFilePath()) << good;
        WriteFile(c.record);
        const int before = QNA2plist::testing::Parses();
        CQNARec2 read;
        // A read succeeds if the file is good or has a good copy. With the copy, fifty reads cost
        // two parses, one of the damaged file and one of the copy; the other cases cost one.
        for (int call = 0; call < 50; ++call)
            ASSERT_EQ(store_.Read("G", "P", read), c.record == good || c.withCopy ? 1 : 0) << c.name;
        EXPECT_EQ(QNA2plist::testing::Parses() - before, c.parses) << c.name;
    }
}

// A writer that replaces the file (an installer) wrote over a damaged one read from its copy: the
// damaged file is kept beside the new one.
TEST_F(RecordStore, AReplacingWriterKeepsADamagedFileBesideTheNewOne) {
    const std::string good = StoreText("<key>G</key><dict><key>P</key><dict/></dict>");
    // Half of a valid store is cut off before its closing tags, as a torn write would leave it.
    const std::string damaged = good.substr(0, good.size() / 2);
    std::ofstream(QNA2plist::PreviousFilePath()) << good;
    WriteFile(damaged);
    ASSERT_EQ(store_.Write(Record("G", "Q")), 1);
    // Had the damaged file been taken as empty, only Q would be counted; P can come only from the
    // copy.
    EXPECT_EQ(store_.GetCountAll(), 2) << "the copy's record and the new one";
    std::vector<std::filesystem::path> kept;
    for (const auto& entry : std::filesystem::directory_iterator(RecordFile().parent_path()))
        if (entry.path().filename().string().starts_with(RecordFile().filename().string() + ".damaged-"))
            kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(orvel::test::fileText(kept[0]), damaged);
}

// Anyone may damage the shared file again and again: what is kept of it stays bounded (each kept
// file holds up to 16 MiB), and the writes go on.
TEST_F(RecordStore, OnlyAFewDamagedFilesAreKept) {
    // Twelve damages are four more than the eight that are kept. Each has its own text, and the
    // write must succeed even when the damaged file is no longer kept.
    for (int damage = 0; damage < 12; ++damage) {
        WriteFile("damaged " + std::to_string(damage));
        ASSERT_EQ(store_.Write(Record("G", "P")), 1) << damage;
    }
    std::vector<std::filesystem::path> kept;
    for (const auto& entry : std::filesystem::directory_iterator(RecordFile().parent_path()))
        if (entry.path().filename().string().starts_with(RecordFile().filename().string() + ".damaged-"))
            kept.push_back(entry.path());
    EXPECT_EQ(kept.size(), 8u);
    EXPECT_TRUE(Logged("8 damaged copies are kept already"));
}

TEST_F(RecordStore, ASymbolicLinkInPlaceOfTheFileIsNeverFollowed) {
    // The target is a valid store with one product, so following the link would give a count of 1
    // and a successful read.
    const auto elsewhere =
        root_.file("elsewhere.plist", StoreText("<key>G</key><dict><key>P</key><dict/></dict>"));
    std::filesystem::create_symlink(elsewhere, RecordFile());
    EXPECT_EQ(store_.GetCountAll(), 0);
    CQNARec2 read;
    EXPECT_EQ(store_.Read("G", "P", read), 0);
}

TEST_F(RecordStore, TheFileLiesInTheSystemPreferencesFolder) {
    // An empty root takes the test's own folder out of the paths. Only paths are compared from
    // here on; no record is read or written.
    orvel::paths::setRoot({});
    EXPECT_EQ(QNA2plist::RecordFilePath(), std::filesystem::path(QNA2_PLIST_PATH));
    EXPECT_EQ(QNA2plist::RecordFilePath().parent_path(), orvel::paths::systemPreferencesFolder());
    EXPECT_EQ(QNA2plist::LockFilePath().string(), std::string(QNA2_PLIST_PATH) + ".lock");
}

}  // namespace
}  // namespace qnarec_test
