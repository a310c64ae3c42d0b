/*
 * Runs SetLaunchTransferOn from end to end inside a temporary root folder, then checks the small
 * helpers on their own. SetUp points the system paths into that root, plants a host identity and
 * builds a record whose alias names a made-up application. A test plants a preferences file if it
 * needs one, goes through Call, and judges the outcome by result code, record and the file on
 * disk, mostly as plistutil reads it, so that program must be installed. Under root the library
 * acts as another account, so what a test plants is handed to that user.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "FileText.h"
#include "ICPrefControl.h"
#include "LaunchTransfer.h"
#include "LaunchUser.h"
#include "OvTRLaunch/OvTRLaunch.h"
#include "RunProgram.h"
#include "TempFolder.h"
#include "orvel/file_items.h"
#include "orvel/paths.h"
#include "orvel/plist.h"
#include "orvel/users.h"

namespace trlaunch {
namespace {

namespace fs = std::filesystem;
using orvel::Value;
using orvel::test::fileText;
using orvel::test::runProgram;
using orvel::test::TempFolder;

// The machine-id that SetUp writes, in upper case and with dashes; the two must change together.
constexpr const char* kUuidFile = "com.apple.ImageCapture2.01234567-89AB-CDEF-0123-456789ABCDEF.plist";

// A test root with a machine-id, one Ethernet interface and the home of the user the library
// acts for: a throwaway account (nobody) when the tests run as root, else the caller.
class SetLaunchTransferTest : public ::testing::Test {
protected:
    // The root folder gets mode 0755 because under root the calls act as another user, who must be
    // able to walk into it. setRoot has to precede the first Write, which places its files through
    // underRoot.
    void SetUp() override {
        ::chmod(root_.path().c_str(), 0755);
        orvel::paths::setRoot(root_.path());
        user_ = ::geteuid() == 0 ? orvel::userAccountByName("nobody") : orvel::userAccountById(::geteuid());
        ASSERT_TRUE(user_);
        // Under root this names the account directly, so neither the audit login uid nor the
        // console user of the test machine matters. For anyone else LaunchUser ignores it.
        system_.loginUid = user_->uid;
        Write("/etc/machine-id", "0123456789abcdef0123456789abcdef\n");
        const fs::path net = "/sys/class/net/eth0";
        Write(net / "type", "1\n");
        Write(net / "flags", "0x1003\n");
        Write(net / "addr_assign_type", "0\n");
        Write(net / "ifindex", "2\n");
        // Appears as 02fc000a0b01, lower case and without colons, in the file names the Ethernet
        // tests expect.
        Write(net / "address", "02:FC:00:0A:0B:01\n");
        const fs::path home = orvel::paths::underRoot(user_->home);
        fs::create_directories(home);
        // The library makes the folders below the home as the user, which would fail in a home
        // that root owns.
        ASSERT_EQ(::chown(home.c_str(), user_->uid, user_->gid), 0);
        application_ = root_.path() / "Applications/Lumetra.app";
        fs::create_directories(application_);
        alias_ = *orvel::aliasRecordOf(application_);
        // The record takes a pointer to a pointer, so alias_ and aliasPointer_ both have to
        // outlive the calls; as fixture members they do.
        aliasPointer_ = &alias_;
        param_.applicationAlias = &aliasPointer_;
    }
    // The root is not part of the fixture and would otherwise stay set for the tests that follow.
    void TearDown() override { orvel::paths::setRoot({}); }

    // Takes the path as the system would name it and writes the file at the same place under the
    // test root.
    void Write(const fs::path& absolute, const std::string& text) {
        const fs::path path = orvel::paths::underRoot(absolute);
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    fs::path ByHost() const { return orvel::paths::userFolders(user_->uid)->preferences / "ByHost"; }
    fs::path File(const char* name = kUuidFile) const { return ByHost() / name; }
    // The user's own ByHost folder, as an earlier run left it.
    void MakeByHost() {
        // Parent first, each folder handed over as it is made: under root both would belong to
        // root, and the user could not write there.
        for (const fs::path& folder : {ByHost().parent_path(), ByHost()}) {
            fs::create_directories(folder);
            ASSERT_EQ(::chown(folder.c_str(), user_->uid, user_->gid), 0);
        }
    }
    // Writes the per-host file as the user would have it.
    void Plant(const Value& content) {
        MakeByHost();
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(orvel::writePlistFile(File(), content, orvel::PlistFormat::Binary));
        ASSERT_EQ(::chown(File().c_str(), user_->uid, user_->gid), 0);
    }
    // HotPlugActionPath of the file as plistutil reads it.
    std::string JudgedPath(const fs::path& file) const {
        const Value content = Judged(file);
        const Value* path = content.find("HotPlugActionPath");
        // A missing key and a value that is no string both read as "(none)", so a test that
        // expects "" cannot pass on an absent key.
        return path && path->asString() ? *path->asString() : "(none)";
    }
    // The file as plistutil, an outside judge, reads it.
    Value Judged(const fs::path& file) const {
        // If the file cannot be read, the failure is recorded and an empty dictionary returned, so
        // the caller's comparison still has a value to work on.
        std::string xml;
        EXPECT_EQ(runProgram({"plistutil", "-i", file.string(), "-f", "xml"}, &xml), 0);
        orvel::PlistResult read = orvel::readPlist(xml);
        EXPECT_TRUE(read.value) << read.error;
        return read.value ? *read.value : Value(Value::Dictionary{});
    }
    // Uses the entry that takes a described system, so that the chosen user and mode apply; the
    // exported call would look up the real login user.
    std::int32_t Call(std::uint32_t flags) { return SetLaunchTransferOn(flags, &param_, system_); }

    TempFolder root_{"trlaunch"};
    std::optional<orvel::UserAccount> user_;
    fs::path application_;
    orvel::AliasRecord alias_;
    orvel::AliasRecord* aliasPointer_ = nullptr;
    TRLaunchParam param_ = TRInitializedLaunchParam();
    LaunchSystem system_;
};

// Covers a wrong version, a null record and an alias that no longer resolves. bIsAutoLaunch starts
// as true so that its clearing shows, and the missing ByHost folder proves that each refusal came
// before anything was made.
TEST_F(SetLaunchTransferTest, ABadRecordOrAliasTouchesNothing) {
    param_.version = 9;
    param_.bIsAutoLaunch = true;
    EXPECT_EQ(Call(AutoLaunch | IsAutoLaunch), kTRGeneralError);
    EXPECT_FALSE(param_.bIsAutoLaunch);
    // The exported call can be used here because a null record is refused before any user is
    // looked up.
    EXPECT_EQ(SetLaunchTransfer(AutoLaunch, nullptr), kTRGeneralError);

    param_ = TRInitializedLaunchParam();
    // The alias was taken while the folder existed, so the record itself is well formed and only
    // resolving it fails.
    fs::remove(application_);
    param_.applicationAlias = &aliasPointer_;
    EXPECT_EQ(Call(AutoLaunch), kTRGeneralError);
    EXPECT_FALSE(fs::exists(ByHost()));
}

// With neither an edit flag nor IsAutoLaunch, Edit finds the user and the host identifier but
// skips both blocks that touch the folders.
TEST_F(SetLaunchTransferTest, IsAvailableAloneAnswersTrueAndWritesNothing) {
    EXPECT_EQ(Call(IsAvailable), kTRNoError);
    EXPECT_TRUE(param_.bIsAvailable);
    EXPECT_FALSE(fs::exists(ByHost()));
}

TEST_F(SetLaunchTransferTest, AutoLaunchIsSeenByTheTestAndDisableClearsIt) {
    // Both flags in one call: the question loads the file again, so a true answer also shows that
    // the change reached the disk.
    EXPECT_EQ(Call(AutoLaunch | IsAutoLaunch), kTRNoError);
    EXPECT_TRUE(param_.bIsAutoLaunch);
    EXPECT_EQ(JudgedPath(File()), application_.string());

    EXPECT_EQ(Call(DisableAutoLaunch | IsAutoLaunch), kTRNoError);
    EXPECT_FALSE(param_.bIsAutoLaunch);
    // Disabling keeps the key with an empty string; a removed key would read "(none)".
    EXPECT_EQ(JudgedPath(File()), "");

    // A candidate is not the choice.
    EXPECT_EQ(Call(SetImageCaptureList | IsAutoLaunch), kTRNoError);
    EXPECT_FALSE(param_.bIsAutoLaunch);
}

// Nothing is planted, so the library has to make the folders itself. The owner checks matter under
// root, where they show that folder and file were made as the user. The dictionary is compared
// whole, so listing the application must not also set HotPlugActionPath.
TEST_F(SetLaunchTransferTest, TheFirstListingMakesAPrivateFolderAndFileOfTheUser) {
    EXPECT_EQ(Call(SetImageCaptureList), kTRNoError);
    struct stat folder {
    }, file{};
    ASSERT_EQ(::lstat(ByHost().c_str(), &folder), 0);
    ASSERT_EQ(::lstat(File().c_str(), &file), 0);
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    EXPECT_EQ(folder.st_uid, user_->uid);
    EXPECT_EQ(file.st_uid, user_->uid);
    EXPECT_EQ(Judged(File()),
              Value(Value::Dictionary{{"HotPlugActionArray", Value::Array{application_.string()}}}));
}

TEST_F(SetLaunchTransferTest, EditsTheCandidateListAndKeepsUnknownKeys) {
    const std::string me = application_.string();
    Value::Array twelve;
    for (int i = 0; i < 12; ++i) twelve.emplace_back("/Applications/App" + std::to_string(i) + ".app");
    // App1 to App11 followed by the new path: App0 is gone and the list holds twelve again.
    Value::Array dropped(twelve.begin() + 1, twelve.end());
    dropped.emplace_back(me);
    Value::Array listed = {"/a.app", me, "/b.app"};
    const Value::Array without = {"/a.app", "/b.app"};
    // The last case holds true, which is no path, yet succeeds: RemoveFromArray first looks
    // whether the path is listed at all and returns before the scan that would reject that entry.
    struct Case {
        const char* what;
        Value before;  // the file's root
        std::uint32_t flags;
        Value::Array after;
    } cases[] = {
        {"a 13th candidate drops the first", Value::Array(twelve), SetImageCaptureList, dropped},
        {"a listed path is not added twice", Value::Array(listed), SetImageCaptureList, listed},
        {"a listed path is removed", Value::Array(listed), RemoveImageCaptureList, without},
        {"an unlisted path is no change", Value::Array(without), RemoveImageCaptureList, without},
        {"an unlisted path beside something else than a path is no change",
         Value::Array{Value(true), "/a.app"}, RemoveImageCaptureList, Value::Array{Value(true), "/a.app"}},
    };
    for (const Case& c : cases) {
        // The case's list goes under HotPlugActionArray beside ByHostOther, a key the library does
        // not know. Comparing the whole dictionary afterwards shows that this key outlives the
        // rewrite.
        Plant(Value::Dictionary{{"HotPlugActionArray", c.before}, {"ByHostOther", Value(std::int64_t(7))}});
        EXPECT_EQ(Call(c.flags), kTRNoError) << c.what;
        EXPECT_EQ(Judged(File()), Value(Value::Dictionary{{"HotPlugActionArray", Value(c.after)},
                                                          {"ByHostOther", Value(std::int64_t(7))}}))
            << c.what;
    }
}

// An array is a readable property list without a dictionary at its root. Initialize then starts
// from an empty dictionary, so the new file holds the one new key and nothing else.
TEST_F(SetLaunchTransferTest, ANonDictionaryRootIsReplaced) {
    Plant(Value::Array{"not", "a", "dictionary"});
    EXPECT_EQ(Call(AutoLaunch), kTRNoError);
    EXPECT_EQ(Judged(File()), Value(Value::Dictionary{{"HotPlugActionPath", application_.string()}}));
}

// A damaged per-host file (cut short, no property list, empty, no dictionary) was written over with
// the one key the library sets, and every other key of it lost: it is kept beside the new file.
TEST_F(SetLaunchTransferTest, ADamagedFileIsKeptBesideTheNewOne) {
    // Planted only to obtain the bytes of a real binary property list for the half-file case; the
    // loop removes the file itself.
    Plant(Value::Dictionary{{"HotPlugActionPath", "/Old.app"}, {"ByHostOther", "kept"}});
    const std::string whole = fileText(File());
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"cut in half", whole.substr(0, whole.size() / 2)},
        {"garbage", "\x01\x02 not a property list \xff"},
        {"empty", ""},
        {"wrong type", *orvel::writeXmlPlist(Value(Value::Array{"not", "a", "dictionary"}))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes what the case before left, its kept copy included, so that the count of one
        // below belongs to this case alone.
        for (const auto& entry : fs::directory_iterator(ByHost())) fs::remove(entry.path());
        std::ofstream(File(), std::ios::binary) << c.bytes;
        ASSERT_EQ(::chown(File().c_str(), user_->uid, user_->gid), 0);
        // Starts as true so that the false below is an answer and not a leftover.
        param_.bIsAutoLaunch = true;
        EXPECT_EQ(Call(IsAutoLaunch), kTRNoError);
        EXPECT_FALSE(param_.bIsAutoLaunch);
        // The question loads the file and notes the damage, but only Synchronize moves files, and
        // a question never reaches it.
        EXPECT_EQ(fileText(File()), c.bytes) << "a question moves nothing";
        EXPECT_EQ(Call(AutoLaunch), kTRNoError);
        EXPECT_EQ(Judged(File()), Value(Value::Dictionary{{"HotPlugActionPath", application_.string()}}));
        // The end of the kept file's name varies, so it is found by its prefix; its bytes must
        // equal the damaged ones exactly.
        std::vector<fs::path> kept;
        for (const auto& entry : fs::directory_iterator(ByHost()))
            if (entry.path().filename().string().starts_with(std::string(kUuidFile) + ".damaged-"))
                kept.push_back(entry.path());
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(fileText(kept[0]), c.bytes);
    }
}

// The cases stop at different steps of SetICPreference: in AddToArray, in SetString, and in
// RemoveFromArray at the entry true. In the first and the last the path has already changed in
// memory, so unchanged bytes on disk show that Edit returned before Synchronize.
TEST_F(SetLaunchTransferTest, AFailedChangeGivesTheFirstErrorAndWritesNothing) {
    const struct Case {
        const char* what;
        Value before;
        std::uint32_t flags;
        std::int32_t result;
    } cases[] = {
        {"the path is set, then the list is no array",
         Value::Dictionary{{"HotPlugActionPath", "/Old.app"}, {"HotPlugActionArray", "x"}},
         AutoLaunch | SetImageCaptureList, kTRTypeMismatch},
        {"the path is no string, the list is never reached",
         Value::Dictionary{{"HotPlugActionPath", Value(std::int64_t(1))},
                           {"HotPlugActionArray", Value::Array{}}},
         AutoLaunch | SetImageCaptureList, kTRTypeMismatch},
        {"the listed path comes after something else than a path",
         Value::Dictionary{{"HotPlugActionPath", "/Old.app"},
                           {"HotPlugActionArray", Value::Array{Value(true), application_.string()}}},
         DisableAutoLaunch | RemoveImageCaptureList, kTRGeneralError},
    };
    for (const Case& c : cases) {
        Plant(c.before);
        const std::string bytes = fileText(File());
        EXPECT_EQ(Call(c.flags), c.result) << c.what;
        EXPECT_EQ(fileText(File()), bytes) << c.what;
    }
}

// The load succeeds and only the write fails: mode 0500 still lets the user read ByHost but not
// add a file to it. This holds under root too, since the call then acts as the other user. The
// mode is put back before the bytes are compared.
TEST_F(SetLaunchTransferTest, AFailedWriteGivesAnErrorAndKeepsTheOldFile) {
    Plant(Value::Dictionary{{"Kept", "yes"}});
    const std::string bytes = fileText(File());
    ::chmod(ByHost().c_str(), 0500);  // the user may no longer make the temporary file
    EXPECT_EQ(Call(AutoLaunch), kTRGeneralError);
    ::chmod(ByHost().c_str(), 0700);
    EXPECT_EQ(fileText(File()), bytes);
}

// A file the user cannot read is no empty file: it is left as it is, its keys and mode kept.
TEST_F(SetLaunchTransferTest, AFileThatCannotBeReadIsLeftAlone) {
    Plant(Value::Dictionary{{"Kept", "yes"}});
    const std::string bytes = fileText(File());
    // With mode 0 lstat still succeeds and open fails, which Initialize reports as an error and
    // not as an empty dictionary.
    ASSERT_EQ(::chmod(File().c_str(), 0), 0);
    // Two edits and a question, since each of them has to load the file first and must give up
    // there.
    for (const std::uint32_t flags :
         {std::uint32_t(AutoLaunch), std::uint32_t(RemoveImageCaptureList), std::uint32_t(IsAutoLaunch)}) {
        param_.bIsAutoLaunch = true;
        EXPECT_EQ(Call(flags), kTRGeneralError) << flags;
        // Only the question touches the answer: Edit clears it before loading, so a failed load
        // leaves false. The two edits leave the preset true alone.
        if (flags == IsAutoLaunch) {
            EXPECT_FALSE(param_.bIsAutoLaunch);
        }
    }
    struct stat info {};
    ASSERT_EQ(::lstat(File().c_str(), &info), 0);
    // Checked before the mode is restored for reading back: a file written anew would have 0600
    // here, not 0.
    EXPECT_EQ(info.st_mode & 07777, 0u);
    ::chmod(File().c_str(), 0600);
    EXPECT_EQ(fileText(File()), bytes);
}

// Initialize sees the link through lstat and starts empty without noting damage, so no copy is set
// aside. The rename of the finished file then takes the place of the link, and the target keeps
// its text.
TEST_F(SetLaunchTransferTest, ALinkAtTheFileNameIsReplacedNotFollowed) {
    const fs::path target = root_.path() / "target.plist";
    std::ofstream(target) << "untouched";
    MakeByHost();
    fs::create_symlink(target, File());
    EXPECT_EQ(Call(AutoLaunch), kTRNoError);
    EXPECT_FALSE(fs::is_symlink(File()));
    EXPECT_EQ(fileText(target), "untouched");
    EXPECT_EQ(JudgedPath(File()), application_.string());
}

TEST_F(SetLaunchTransferTest, AZeroMachineIdNamesTheFileByTheEthernetAddress) {
    Write("/etc/machine-id", "00000000000000000000000000000000\n");
    EXPECT_EQ(Call(AutoLaunch), kTRNoError);
    EXPECT_TRUE(fs::exists(File("com.apple.ImageCapture2.02fc000a0b01.plist")));

    // Without a readable address there is no name, and nothing is made.
    fs::remove_all(ByHost());
    // With no address to name the file, the constructor throws before Edit makes a folder, so the
    // ByHost folder removed above must not come back.
    fs::remove_all(orvel::paths::underRoot("/sys/class/net"));
    EXPECT_EQ(Call(AutoLaunch), kTRGeneralError);
    EXPECT_FALSE(fs::exists(ByHost()));
}

// The machine-id from SetUp is still there, so the Ethernet name shows that oldestSystem passes it
// by. plistutil output alone would not tell the formats apart, hence the look at the file's first
// bytes.
TEST_F(SetLaunchTransferTest, TheOldestModeWritesXmlNamedByTheEthernetAddress) {
    system_.oldestSystem = true;
    EXPECT_EQ(Call(AutoLaunch), kTRNoError);
    const fs::path file = File("com.apple.ImageCapture2.02fc000a0b01.plist");
    EXPECT_TRUE(fileText(file).starts_with("<?xml"));
    EXPECT_EQ(JudgedPath(file), application_.string());
}

// The setting came with the systems past 0x1014; the suite's own version is far past it.
TEST(IsAvailableVersion, TrueOnlyPastTheOldestSystemsOfTheSetting) {
    struct Case {
        std::uint32_t version;
        bool available;
    };
    // The versions compare as plain numbers, so 0x1015 is the first accepted and 0x1014 the last
    // refused.
    for (const Case c : {Case{GetOSVersion(), true}, Case{0x1099, true}, Case{0x1015, true},
                         Case{0x1014, false}, Case{0x1000, false}, Case{0, false}}) {
        EXPECT_EQ(IsAvailableVersion(c.version), c.available) << std::hex << c.version;
    }
}

TEST(RemoveClassicPath, KeepsTheBundleOfTheClassicExecutable) {
    EXPECT_EQ(RemoveClassicPath("/A/Albarium Transfer/Contents/MacOSClassic/Albarium Transfer"),
              "/A/Albarium Transfer");
    // Ends in the same classic tail, but the bundle folder has another name, so nothing is cut.
    EXPECT_EQ(RemoveClassicPath("/A/Other/Contents/MacOSClassic/Albarium Transfer"),
              "/A/Other/Contents/MacOSClassic/Albarium Transfer");
}

// A caller who fills in only the alias relies on this: the version passes the check, and both
// answers read false until a call sets them.
TEST(TRLaunchParam, StartsAtVersionTenWithEverythingElseZero) {
    const TRLaunchParam param = TRInitializedLaunchParam();
    EXPECT_EQ(param.version, kTRLaunchParamVersion);
    // Read by value: the packed record's handle is not aligned, so no reference may bind to it.
    const TRAliasHandle alias = param.applicationAlias;
    EXPECT_EQ(alias, nullptr);
    EXPECT_FALSE(param.bIsAutoLaunch);
    EXPECT_FALSE(param.bIsAvailable);
}

}  // namespace
}  // namespace trlaunch
