// Lumetra.pref for the destination-folder page, without a window: what the page starts from (first
// run, the older file taken over once, a damaged file), what Next writes, the folder test and the
// programs offered.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "DestinationPreferences.h"
#include "FileText.h"
#include "ReadOnlyFolder.h"
#include "TempFolder.h"
#include "orvel/plist.h"

using orvel::test::fileText;

using namespace lumetra;

namespace {

namespace fs = std::filesystem;

// Calls the functions behind the page directly, with paths in a temporary folder in place of the
// user's own. Loading yields a dictionary of options, saving takes that dictionary together with
// the chosen program's number, and the file is then read back and compared. The remaining tests
// give paths to the folder checks and stored numbers to the choice of programs, with tables of
// expected answers. Loading and saving have different duties towards the disk: loading may make
// the default folder or take over the older file, but a damaged file stays where it is until
// saving. The reader here turns a file without a usable dictionary into an empty one, so a failed
// read appears as a difference.
orvel::Value::Dictionary readBack(const fs::path& file) {
    const orvel::PlistResult read = orvel::readPlistFile(file);
    return read && read.value->asDictionary() ? *read.value->asDictionary() : orvel::Value::Dictionary();
}

class DestinationPreferencesTest : public ::testing::Test {
protected:
    orvel::test::TempFolder temp{"lumetra-destination"};
    // Built from temp, which therefore has to be declared first, since members are initialised in
    // the order of their declaration. These are paths only: nothing here makes config/Orvel or
    // home/Pictures.
    DestinationPlaces places{temp / "config/Orvel/Lumetra.pref", temp / "config/Orvel/LM8StoragePlugin.pref",
                             temp / "home/Pictures"};

    // Both preference files have the same parent folder, so this also makes the place for
    // Lumetra.pref. The test that writes a damaged file straight to that path depends on it.
    void writeOlderFile(orvel::Value::Dictionary entries) {
        fs::create_directories(places.olderPreferenceFile.parent_path());
        ASSERT_TRUE(orvel::writePlistFile(places.olderPreferenceFile, orvel::Value(std::move(entries))));
    }
};

TEST_F(DestinationPreferencesTest, AFirstRunMakesTheDefaultFolderAndNextWritesTheFiveKeys) {
    // Neither preference file exists here, nor do their folders. The answer is built from
    // defaults, with program number 2.
    const auto options = loadDestinationPreferences(places);
    const fs::path lumetra = places.picturesFolder / "Lumetra";
    EXPECT_TRUE(fs::is_directory(lumetra));
    EXPECT_FALSE(fs::exists(places.preferenceFile)) << "nothing is written before Next";
    EXPECT_EQ(options.at("DestinationFolderPath"), orvel::Value(lumetra.string()));
    EXPECT_EQ(options.at("ShowWithApp"), orvel::Value(2));

    ASSERT_TRUE(saveDestinationPreferences(places.preferenceFile, options, 2));
    const orvel::Value::Dictionary expected = {{"DestinationFolderPath", orvel::Value(lumetra.string())},
                                               {"DestinationFolderPrefFileName", orvel::Value("")},
                                               {"DestinationFolderValueName", orvel::Value("")},
                                               {"UseExternalFolder", orvel::Value(false)},
                                               {"ShowWithApp", orvel::Value(2)}};
    EXPECT_EQ(readBack(places.preferenceFile), expected);
}

TEST_F(DestinationPreferencesTest, TheOlderFileIsTakenOverOnceWithItsViewerFlagConverted) {
    // The third key is one this code has no use for. It has to come through the take-over
    // unchanged, beside the converted flag.
    writeOlderFile({{"DestinationFolderPath", orvel::Value("/srv/pictures")},
                    {"ShowWithGlimmer", orvel::Value(true)},
                    {"KeptByAnotherVersion", orvel::Value(7)}});
    const auto options = loadDestinationPreferences(places);
    // ShowWithGlimmer true becomes ShowWithApp 0 and the old key goes. The three other keys of a
    // first run are not filled in: what is taken over is the older file's content and no more.
    const orvel::Value::Dictionary takenOver = {{"DestinationFolderPath", orvel::Value("/srv/pictures")},
                                                {"KeptByAnotherVersion", orvel::Value(7)},
                                                {"ShowWithApp", orvel::Value(0)}};
    EXPECT_EQ(readBack(places.preferenceFile), takenOver) << "written at once, the viewer flag converted";
    EXPECT_EQ(options, takenOver);

    // Once: a later change of the older file is not read again.
    writeOlderFile({{"DestinationFolderPath", orvel::Value("/srv/other")}});
    // The new file now exists, so it wins and /srv/other is not seen. Reading the older file again
    // would undo what the user has chosen since.
    EXPECT_EQ(loadDestinationPreferences(places).at("DestinationFolderPath"), orvel::Value("/srv/pictures"));
}

TEST_F(DestinationPreferencesTest, AFileThatCannotBeReadCountsAsMissingAndIsLeftAlone) {
    // With the flag false the conversion gives 2, the default application. Together with the
    // folder path this shows that the options came from the older file, not from the damaged one.
    writeOlderFile(
        {{"DestinationFolderPath", orvel::Value("/srv/pictures")}, {"ShowWithGlimmer", orvel::Value(false)}});
    const std::string damaged = "<?xml version=\"1.0\"?><plist><dict><key>ShowWithApp</key>";
    // The two contents fail in different ways: the first breaks off in the middle, the second is
    // complete but has an array where a dictionary is needed. Both count as missing.
    for (const std::string& content : {damaged, std::string("<plist><array/></plist>")}) {
        std::ofstream(places.preferenceFile, std::ios::binary) << content;
        const auto options = loadDestinationPreferences(places);
        EXPECT_EQ(options.at("DestinationFolderPath"), orvel::Value("/srv/pictures"));
        EXPECT_EQ(options.at("ShowWithApp"), orvel::Value(2));
        EXPECT_EQ(options.count("ShowWithGlimmer"), 0u);
        EXPECT_EQ(fileText(places.preferenceFile), content) << "not overwritten before Next";
    }
}

// Next wrote over a damaged file; the file is kept beside the new one instead.
TEST_F(DestinationPreferencesTest, NextKeepsADamagedFileAside) {
    // This first save makes the folder and a whole, valid file. Its text is then cut in half for
    // the first case, so that case resembles a real file that was only partly written.
    ASSERT_TRUE(saveDestinationPreferences(places.preferenceFile,
                                           {{"DestinationFolderPath", orvel::Value("/srv/pictures")}}, 0));
    const std::string whole = fileText(places.preferenceFile);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"cut in half", whole.substr(0, whole.size() / 2)},
        {"garbage", "\x01 not a property list \xfe"},
        {"empty", ""},
        {"wrong type", "<?xml version=\"1.0\"?><plist><array/></plist>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the new file and the kept copy of the case before. Otherwise the count of one
        // kept file below would include older copies.
        for (const auto& entry : fs::directory_iterator(places.preferenceFile.parent_path()))
            fs::remove(entry.path());
        std::ofstream(places.preferenceFile, std::ios::binary) << c.bytes;
        const auto options = loadDestinationPreferences(places);
        // Loading has fallen back to other options by now, yet the damaged bytes are still in
        // place. Moving them aside belongs to the save that follows.
        EXPECT_EQ(fileText(places.preferenceFile), c.bytes) << "not moved before Next";
        ASSERT_TRUE(saveDestinationPreferences(places.preferenceFile, options, 2));
        EXPECT_EQ(readBack(places.preferenceFile).at("ShowWithApp"), orvel::Value(2));
        std::vector<fs::path> kept;
        for (const auto& entry : fs::directory_iterator(places.preferenceFile.parent_path()))
            if (entry.path().filename().string().starts_with("Lumetra.pref.damaged-"))
                kept.push_back(entry.path());
        ASSERT_EQ(kept.size(), 1u);
        // The copy is compared byte for byte, so the file was moved or copied as it stood. For the
        // empty case this means an empty file is kept too.
        EXPECT_EQ(fileText(kept[0]), c.bytes);
    }
}

TEST_F(DestinationPreferencesTest, NextKeepsOtherKeysAndStoresTheFolderNormalised) {
    // The path loses its "." part, the doubled slash and the slash at the end, which leaves
    // /srv/pictures/mine. The stored 7 gives way to the number passed to the save, here 1.
    const orvel::Value::Dictionary options = {
        {"DestinationFolderPath", orvel::Value("/srv/./pictures//mine/")},
        {"ShowWithApp", orvel::Value(7)},
        {"ShowWithGlimmer", orvel::Value(true)},
        {"UseExternalFolder", orvel::Value(true)}};
    ASSERT_TRUE(saveDestinationPreferences(places.preferenceFile, options, 1));
    // Saving changes the folder and the program number and leaves the rest as given.
    // ShowWithGlimmer survives because its conversion belongs to loading, and keys absent from the
    // options are not added.
    const orvel::Value::Dictionary expected = {{"DestinationFolderPath", orvel::Value("/srv/pictures/mine")},
                                               {"ShowWithApp", orvel::Value(1)},
                                               {"ShowWithGlimmer", orvel::Value(true)},
                                               {"UseExternalFolder", orvel::Value(true)}};
    EXPECT_EQ(readBack(places.preferenceFile), expected);
}

TEST_F(DestinationPreferencesTest, AFailedWriteLeavesTheOldFileByteForByte) {
    const orvel::Value::Dictionary options = {{"DestinationFolderPath", orvel::Value("/srv/pictures")}};
    ASSERT_TRUE(saveDestinationPreferences(places.preferenceFile, options, 0));
    const std::string before = fileText(places.preferenceFile);
    {
        // The folder is made read-only, not the file: creating, renaming or removing an entry
        // needs write permission on the folder that holds it.
        test::ReadOnlyFolderScope readOnly(places.preferenceFile.parent_path(), temp.path());
        EXPECT_FALSE(saveDestinationPreferences(places.preferenceFile, options, 2));
    }
    EXPECT_EQ(fileText(places.preferenceFile), before);
    // A default-constructed directory iterator marks the end, so the distance is the number of
    // entries. One entry means the old file alone.
    const auto entries = std::distance(fs::directory_iterator(places.preferenceFile.parent_path()), {});
    EXPECT_EQ(entries, 1) << "no temporary file is left beside it";
}

TEST_F(DestinationPreferencesTest, OnlyAnAbsoluteWritableFolderPassesTheFolderTest) {
    const fs::path folder = temp.folder("box/pictures");
    const fs::path file = temp.file("box/picture.jpg", "jpeg");
    // A slash at the end and a ".." that leads back to the folder are accepted. The last path
    // contains a null character: system calls would stop reading there and see the existing
    // folder, so the text has to be refused before it reaches them.
    const struct {
        std::string typed;
        bool usable;
    } cases[] = {
        {folder.string(), true},
        {folder.string() + "/", true},
        {(folder / "../pictures").string(), true},
        {"box/pictures", false},  // relative: the plug-in would ignore it
        {"", false},
        {file.string(), false},
        {(folder / "missing").string(), false},
        {folder.string() + std::string(1, '\0') + "/x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(destinationFolderVerdict(c.typed) == FolderVerdict::Usable, c.usable) << c.typed;

    const fs::path readOnly = temp.folder("box/read-only");
    const fs::path writable = temp.folder("box/writable");
    // Mode 0777 lets an identity other than the owner write here. The refusal of the other folder
    // then comes from that folder, not from a scope in which no folder could be written to.
    fs::permissions(writable, fs::perms(0777));
    test::ReadOnlyFolderScope scope(readOnly, temp.path());
    EXPECT_EQ(destinationFolderVerdict(readOnly.string()), FolderVerdict::NotWritable);
    EXPECT_EQ(destinationFolderVerdict(writable.string()), FolderVerdict::Usable)
        << "the same identity may write elsewhere";
}

TEST_F(DestinationPreferencesTest, NextLeadsToTheResultOnlyForAUsableFolderElseTheFieldSaysWhy) {
    const fs::path folder = temp.folder("box/pictures");
    const fs::path file = temp.file("box/picture.jpg", "jpeg");
    // A usable folder gives the next page, 1500, and no reason. The other rows give no next page
    // and the key of a message, except the empty text, which blocks Next silently.
    const struct {
        std::string typed;
        std::optional<int> next;
        std::optional<std::string> reason;
    } cases[] = {
        {folder.string(), 1500, std::nullopt},
        {"", std::nullopt, std::nullopt},  // nothing typed needs no telling
        {"box/pictures", std::nullopt, "STR_FOLDER_NOT_ABSOLUTE"},
        {(folder / "missing").string(), std::nullopt, "STR_FOLDER_MISSING"},
        {file.string(), std::nullopt, "STR_FOLDER_NOT_A_FOLDER"},
    };
    for (const auto& c : cases) {
        const FolderCheck check = destinationFolderCheck(c.typed);
        EXPECT_EQ(check.next, c.next) << c.typed;
        EXPECT_EQ(check.reasonKey, c.reason) << c.typed;
    }

    const fs::path readOnly = temp.folder("box/read-only");
    test::ReadOnlyFolderScope scope(readOnly, temp.path());
    const FolderCheck check = destinationFolderCheck(readOnly.string());
    EXPECT_EQ(check.next, std::nullopt);
    EXPECT_EQ(check.reasonKey, "STR_FOLDER_NOT_WRITABLE");
}

TEST(DestinationApplications, OnlyInstalledProgramsAreOfferedAndAStoredOneFallsBackToTheDefault) {
    // The selected value is a program's number, not a position in the offered list. With 1 stored
    // and the editor missing, {0, 2} is offered and 2 is selected, although it stands at position
    // 1. Numbers outside 0 to 2, such as 7 and -1, also give 2.
    const struct {
        int stored;
        bool viewer, editor;
        std::vector<int> offered;
        int selected;
    } cases[] = {
        {0, true, true, {0, 1, 2}, 0}, {1, true, true, {0, 1, 2}, 1},  {2, true, true, {0, 1, 2}, 2},
        {1, true, false, {0, 2}, 2},   {0, false, true, {1, 2}, 2},    {0, false, false, {2}, 2},
        {7, true, true, {0, 1, 2}, 2}, {-1, true, true, {0, 1, 2}, 2},
    };
    for (const auto& c : cases) {
        const ApplicationChoices choices = applicationChoices(c.stored, c.viewer, c.editor);
        // The three values in the message run together: "110" means 1 stored, the viewer present
        // and the editor absent.
        EXPECT_EQ(choices.types, c.offered) << c.stored << c.viewer << c.editor;
        EXPECT_EQ(choices.selected, c.selected) << c.stored << c.viewer << c.editor;
    }
}

}  // namespace
