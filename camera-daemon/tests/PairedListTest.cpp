/*
 * Checks the list of paired cameras, both as a state machine driven by plug, pair, enable and
 * remove events and as a text file with one line for each paired camera. The list tests send
 * events or add entries and look at the result through Find and Snapshot. The file tests format a
 * snapshot, compare the exact bytes and parse them back, so that a name or ID can neither forge a
 * field nor change by being stored. One test joins the two and follows a real file through changes
 * and a reload.
 */
#include "FileText.h"
#include "PairedList.h"
#include "PairedListFile.h"

#include <gtest/gtest.h>

#include <filesystem>

using orvel::test::fileText;

namespace nimbrel {

namespace fs = std::filesystem;

namespace {

// Stands for an entry that is gone; it lies outside the start states 0 to 5 that StateAfter can
// build, so it cannot be mistaken for one of them.
const uint32_t kFreed = 99;

// Returns the state an entry has after one event. The start state is reached through real events
// instead of being set, so an error on the way there shows up as well.
uint32_t StateAfter(uint32_t start, PairedEvent event) {
    PairedList list("", 8);
    // Build the start state through the events that lead there.
    static const std::vector<PairedEvent> kPaths[] = {
        {},
        {evPlugged},
        {evPlugged, evPair, evDisable, evUnplugged},
        {evPlugged, evPair, evUnplugged},
        {evPlugged, evPair, evDisable},
        {evPlugged, evPair},
    };
    for (PairedEvent e : kPaths[start]) list.SendEvent(L"cam", {}, e);
    // Confirms that the path ended in the wanted state before the event under test is sent; a
    // missing entry counts as tzClosed.
    EXPECT_EQ(list.Find(L"cam") ? list.Find(L"cam")->state : tzClosed, start);
    list.SendEvent(L"cam", {}, event);
    auto entry = list.Find(L"cam");
    return entry ? entry->state : kFreed;
}

}  // namespace

TEST(PairedList, EventsMoveEntriesThroughTheirStates) {
    // Removing a camera that is plugged in only undoes the pairing, so it goes back to
    // tzUnpairedPlugged; an unplugged one has nothing left to keep and is freed. Events that do
    // not fit a state, such as enabling an unpaired camera, leave it as it is.
    struct Case {
        uint32_t from;
        PairedEvent event;
        uint32_t to;
    } cases[] = {
        {tzClosed, evPlugged, tzUnpairedPlugged},
        {tzClosed, evPair, kFreed},  // only a plug event makes an entry
        {tzUnpairedPlugged, evPair, tzPairedPluggedEnabled},
        {tzUnpairedPlugged, evUnplugged, kFreed},
        {tzUnpairedPlugged, evEnable, tzUnpairedPlugged},
        {tzPairedUnpluggedDisabled, evEnable, tzPairedUnpluggedEnabled},
        {tzPairedUnpluggedDisabled, evRemove, kFreed},
        {tzPairedUnpluggedDisabled, evPlugged, tzPairedPluggedDisabled},
        {tzPairedUnpluggedEnabled, evDisable, tzPairedUnpluggedDisabled},
        {tzPairedUnpluggedEnabled, evRemove, kFreed},
        {tzPairedUnpluggedEnabled, evPlugged, tzPairedPluggedEnabled},
        {tzPairedUnpluggedEnabled, evPair, tzPairedUnpluggedEnabled},
        {tzPairedPluggedDisabled, evEnable, tzPairedPluggedEnabled},
        {tzPairedPluggedDisabled, evRemove, tzUnpairedPlugged},
        {tzPairedPluggedDisabled, evUnplugged, tzPairedUnpluggedDisabled},
        {tzPairedPluggedEnabled, evDisable, tzPairedPluggedDisabled},
        {tzPairedPluggedEnabled, evRemove, tzUnpairedPlugged},
        {tzPairedPluggedEnabled, evUnplugged, tzPairedUnpluggedEnabled},
        {tzPairedPluggedEnabled, evPlugged, tzPairedPluggedEnabled},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StateAfter(c.from, c.event), c.to) << "from " << c.from << " on " << c.event;
}

TEST(PairedList, RefusesIdentifiersThatCannotBeOneWordAndCapsTheList) {
    PairedList list("", 2);
    // The file keeps each character's low 8 bits: U+010A is written as a line feed, U+0120 as a space.
    for (const wchar_t* id :
         {L"", L"two words", L"line\nbreak", L"tab\there", L"wide\u010Abreak", L"wide\u0120space"})
        EXPECT_FALSE(list.SendEvent(id, {}, evPlugged)) << id;
    // An identifier may have 63 characters at most; 64 are refused, not cut.
    EXPECT_FALSE(list.SendEvent(std::wstring(64, L'x'), {}, evPlugged));
    EXPECT_TRUE(list.SendEvent(std::wstring(63, L'x'), {}, evPlugged));
    EXPECT_TRUE(list.SendEvent(L"b", {}, evPlugged));
    EXPECT_FALSE(list.SendEvent(L"c", {}, evPlugged));
    // A paired camera takes an unpaired one's place; the cap holds.
    EXPECT_EQ(list.AddPaired({tzPairedUnpluggedEnabled, L"d", L"n", L"4b0", L"1", {}}),
              PairedList::AddResult::Added);
    EXPECT_EQ(list.Snapshot().size(), 2u);
}

TEST(PairedList, UnpairedCamerasNeverKeepAnAddOut) {
    PairedList list("", 3);
    list.AddPaired({tzPairedUnpluggedEnabled, L"paired", L"P", L"4b0", L"1", {}});
    EXPECT_TRUE(list.SendEvent(L"fake-1", {L"F", L"/dev/f1", L"4b0", L"1"}, evPlugged));
    EXPECT_TRUE(list.SendEvent(L"fake-2", {L"F", L"/dev/f2", L"4b0", L"1"}, evPlugged));
    EXPECT_FALSE(list.SendEvent(L"fake-3", {L"F", L"/dev/f3", L"4b0", L"1"}, evPlugged));  // full
    // An add takes the place of the oldest unpaired camera.
    EXPECT_EQ(list.AddPaired({tzPairedUnpluggedEnabled, L"real", L"R", L"4b0", L"2", {}}),
              PairedList::AddResult::Added);
    EXPECT_FALSE(list.Find(L"fake-1"));
    EXPECT_TRUE(list.Find(L"fake-2"));
    EXPECT_EQ(list.AddPaired({tzPairedUnpluggedEnabled, L"real-2", L"R", L"4b0", L"2", {}}),
              PairedList::AddResult::Added);
    // Only paired cameras left: nothing is dropped for a further one.
    EXPECT_EQ(list.AddPaired({tzPairedUnpluggedEnabled, L"real-3", L"R", L"4b0", L"2", {}}),
              PairedList::AddResult::Refused);
    std::vector<std::wstring> ids;
    for (const PairedDevice& d : list.Snapshot()) ids.push_back(d.deviceId);
    // fake-1 and fake-2 went one after the other, each for one add. New entries go to the end, so
    // the paired cameras stand in the order they were added.
    EXPECT_EQ(ids, (std::vector<std::wstring>{L"paired", L"real", L"real-2"}));
}

TEST(PairedList, AddingReportsWhatHappened) {
    PairedList list("", 8);
    list.SendEvent(L"present", {L"Name", L"/dev/1", L"4b0", L"1"}, evPlugged);
    EXPECT_EQ(list.AddPaired({tzPairedUnpluggedDisabled, L"new", L"N", L"4b0", L"2", {}}),
              PairedList::AddResult::Added);
    // A camera that is already paired stays as it is: this add asks for enabled, yet the entry is
    // still disabled when checked below.
    EXPECT_EQ(list.AddPaired({tzPairedUnpluggedEnabled, L"new", L"Other", L"1", L"1", {}}),
              PairedList::AddResult::Existed);
    // The camera is known but unpaired, so the add pairs it. It is plugged in, and stays so
    // although the add names an unplugged state.
    EXPECT_EQ(list.AddPaired({tzPairedUnpluggedEnabled, L"present", L"Other", L"1", L"1", {}}),
              PairedList::AddResult::Updated);
    EXPECT_EQ(list.AddPaired({tzPairedUnpluggedEnabled, L"bad id", L"x", L"1", L"1", {}}),
              PairedList::AddResult::Refused);

    auto present = list.Find(L"present");
    EXPECT_EQ(present->state, tzPairedPluggedEnabled);
    EXPECT_EQ(present->friendlyName, L"Name");  // only the state changes
    EXPECT_EQ(list.Find(L"new")->state, tzPairedUnpluggedDisabled);
    EXPECT_TRUE(list.IsPairedAndEnabled(L"present"));
    EXPECT_FALSE(list.IsPairedAndEnabled(L"new"));
    EXPECT_FALSE(list.IsPairedAndEnabled(L"nobody"));
}

TEST(PairedListFile, NamesCannotShiftOrForgeFields) {
    // A name is put in quotes when it is empty or holds a space. Quotes inside it become
    // apostrophes and each CR or LF becomes a space, so "x\r\n0" turns into x, two spaces and 0,
    // and the forged line stays within the name.
    struct Case {
        std::wstring name;
        std::string line;
    } cases[] = {
        {L"Cam", "1 id Cam 4b0 1\r\n"},
        {L"My Camera", "1 id \"My Camera\" 4b0 1\r\n"},
        {L"", "1 id \"\" 4b0 1\r\n"},
        {L"a\"b", "1 id a'b 4b0 1\r\n"},
        {L"x\r\n0 forged \"n\" 1 1", "1 id \"x  0 forged 'n' 1 1\" 4b0 1\r\n"},
        // Characters whose low byte is a line break or a quote.
        {L"x\u010D\u010A0 forged \u0122n\u0122 1 1", "1 id \"x  0 forged 'n' 1 1\" 4b0 1\r\n"},
    };
    for (const Case& c : cases) {
        PairedList list("", 4);
        list.AddPaired({tzPairedUnpluggedEnabled, L"id", c.name, L"4b0", L"1", {}});
        std::string text = FormatPairedListFile(list.Snapshot());
        EXPECT_EQ(text, c.line);
        auto back = ParsePairedListFile(text);
        ASSERT_EQ(back.size(), 1u);
        // Compared with the stored name, not with c.name, since the cleaning is done before the
        // entry is in the list.
        EXPECT_EQ(back[0].friendlyName, list.Snapshot()[0].friendlyName);
        EXPECT_EQ(back[0].vendorId, L"4b0");
    }
}

TEST(PairedListFile, VendorAndProductCannotShiftOrForgeFields) {
    // These fields are written without quotes. A space or quote in the vendor ID would shift what
    // follows, so both are dropped: 4 b"0 becomes 4b0. The product ID comes last and runs to the
    // end of the line, so it may keep its spaces and loses only line breaks: 1, CR, LF, 1 forged
    // becomes 11 forged.
    struct Case {
        std::wstring vendor, product;
        std::string line;
    } cases[] = {
        {L"4b0", L"0x1 extra", "1 id N 4b0 0x1 extra\r\n"},
        {L"4 b\"0", L"1\r\n1 forged", "1 id N 4b0 11 forged\r\n"},
        {L"4\u0120b\u01220", L"1\u010A1 forged", "1 id N 4b0 11 forged\r\n"},
    };
    for (const Case& c : cases) {
        PairedList list("", 4);
        list.AddPaired({tzPairedUnpluggedEnabled, L"id", L"N", c.vendor, c.product, {}});
        std::string text = FormatPairedListFile(list.Snapshot());
        EXPECT_EQ(text, c.line);
        auto back = ParsePairedListFile(text);
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0].vendorId, list.Snapshot()[0].vendorId);
        EXPECT_EQ(back[0].productId, list.Snapshot()[0].productId);
    }
}

TEST(PairedListFile, WhatIsStoredReadsBackTheSame) {
    PairedList list("", 8);
    // Written as its low byte, U+0141 would read back as "ABC", another camera.
    EXPECT_EQ(list.AddPaired({tzPairedUnpluggedEnabled, L"\u0141BC", L"n", L"4b0", L"1", {}}),
              PairedList::AddResult::Refused);
    EXPECT_FALSE(list.SendEvent(L"\u0141BC", {L"n", L"/dev/1", L"4b0", L"1"}, evPlugged));
    // In a name or product ID a character that does not fit one byte becomes a question mark,
    // while U+00F3 fits and is kept. An identifier is refused in that case, because two cameras
    // could otherwise end up with the same one. The spaces before the product ID are dropped.
    EXPECT_EQ(list.AddPaired(
                  {tzPairedUnpluggedEnabled, L"ABC", L"Kamera \u0141\u00f3d\u017a", L"", L"  7\u0142", {}}),
              PairedList::AddResult::Added);
    EXPECT_EQ(list.AddPaired({tzPairedUnpluggedDisabled, L"caf\u00e9", L"", L"", L"", {}}),
              PairedList::AddResult::Added);
    const std::vector<PairedDevice> entries = list.Snapshot();
    std::string text = FormatPairedListFile(entries);
    // An empty vendor ID is written as a pair of quotes to hold its place, while an empty last
    // field needs none. The literal is split after \xf3 because the d would otherwise count as a
    // further hex digit.
    EXPECT_EQ(text,
              "1 ABC \"Kamera ?\xf3"
              "d?\" \"\" 7?\r\n0 caf\xe9 \"\" \"\" \r\n");
    auto back = ParsePairedListFile(text);
    ASSERT_EQ(back.size(), 2u);
    for (size_t i = 0; i < back.size(); ++i) {
        const PairedDevice& stored = entries[i];
        EXPECT_EQ(back[i].deviceId, stored.deviceId);
        EXPECT_EQ(back[i].friendlyName, stored.friendlyName);
        EXPECT_EQ(back[i].vendorId, stored.vendorId) << i;  // empty, not the product ID
        EXPECT_EQ(back[i].productId, stored.productId) << i;
    }
}

TEST(PairedListFile, ReadsLinesAndSkipsWhatItCannotRead) {
    // Three of the seven lines can be read: the first, the second, which lacks only its product
    // ID, and the last, which ends in LF alone. An unclosed quote or a missing field before the
    // vendor ID costs just that line, not the rest of the file.
    std::string text =
        "1 cam-1 \"Front Door\" 4b0 0x1 extra\r\n"
        "0 cam-2 Back 4b0\r\n"
        "garbage line\r\n"
        "1 cam-3 \"unclosed 4b0 1\r\n"
        "\r\n"
        "1\r\n"
        "1 cam-\xe9 Name 4b0 2\n";
    auto devices = ParsePairedListFile(text);
    ASSERT_EQ(devices.size(), 3u);
    // The file stores only enabled or disabled, so a camera read from it starts as unplugged until
    // a plug event arrives.
    EXPECT_EQ(devices[0].state, tzPairedUnpluggedEnabled);
    EXPECT_EQ(devices[0].friendlyName, L"Front Door");
    EXPECT_EQ(devices[0].productId, L"0x1 extra");
    EXPECT_EQ(devices[1].state, tzPairedUnpluggedDisabled);
    EXPECT_EQ(devices[1].vendorId, L"4b0");
    EXPECT_EQ(devices[1].productId, L"");
    EXPECT_EQ(devices[2].deviceId, L"cam-\u00e9");  // bytes read back as the characters written
}

TEST(PairedListFile, ChangesOfPairedEntriesRewriteTheFileWhichSurvivesALoad) {
    // The process ID keeps test runs at the same time out of each other's folder.
    fs::path folder = fs::temp_directory_path() / ("nimbrel-list-" + std::to_string(getpid()));
    fs::create_directories(folder);
    fs::path file = folder / "paired.txt";
    {
        PairedList list(file.string(), 8);
        list.SendEvent(L"cam", {L"Cam", L"/dev/1", L"4b0", L"1"}, evPlugged);
        EXPECT_FALSE(fs::exists(file));  // an unpaired camera is not written
        // The event carries no texts, yet the line written has the name and IDs from the plug
        // event: pairing keeps what is known.
        list.SendEvent(L"cam", {}, evPair);
        EXPECT_EQ(fileText(file), "1 cam Cam 4b0 1\r\n");
        list.SendEvent(L"cam", {}, evDisable);
        EXPECT_EQ(fileText(file), "0 cam Cam 4b0 1\r\n");
        // Only the name is given, so only the name changes; the empty fields leave the vendor and
        // product IDs alone. Unplugging does not show in the line, which still begins with 0.
        list.SendEvent(L"cam", {L"New Name", {}, {}, {}}, evUnplugged);
        EXPECT_EQ(fileText(file), "0 cam \"New Name\" 4b0 1\r\n");
        list.AddPaired({tzPairedUnpluggedEnabled, L"other", L"O", L"4b0", L"", {}});
    }
    EXPECT_EQ(fileText(file), "0 cam \"New Name\" 4b0 1\r\n1 other O 4b0 \r\n");
    PairedList reloaded(file.string(), 8);
    reloaded.Load();
    auto entries = reloaded.Snapshot();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].state, tzPairedUnpluggedDisabled);
    EXPECT_EQ(entries[1].productId, L"");
    // The camera is unplugged after the load, so removing it frees the entry and takes its line
    // out of the file.
    reloaded.SendEvent(L"other", {}, evRemove);
    EXPECT_EQ(fileText(file), "0 cam \"New Name\" 4b0 1\r\n");
    // The folder must hold nothing but the list itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()),
              1);  // no temporary left
    fs::remove_all(folder);
}

// Unlike the name field of the file, an empty text stays without quotes here, and a tab does not
// count as a space.
TEST(PairedListFile, QuoteIfSpacesQuotesOnlyTextsWithASpace) {
    const std::pair<std::wstring, std::wstring> kCases[] = {
        {L"Cam", L"Cam"},   {L"Front Door", L"\"Front Door\""}, {L"", L""}, {L" ", L"\" \""},
        {L"a\tb", L"a\tb"},
    };
    for (const auto& [text, quoted] : kCases) EXPECT_EQ(QuoteIfSpaces(text), quoted);
}

TEST(PairedListFile, SplitQuotedListTakesEachQuotedPairAndRefusesAnOddCount) {
    std::vector<std::wstring> parts;
    // Only the text between the quotes of a pair is taken; the word between the two pairs is
    // ignored.
    ASSERT_TRUE(SplitQuotedList(L"\"Front Door\" and \"Back\"", parts));
    EXPECT_EQ(parts, (std::vector<std::wstring>{L"Front Door", L"Back"}));
    ASSERT_TRUE(SplitQuotedList(L"\"\"", parts));
    EXPECT_EQ(parts, std::vector<std::wstring>{L""});
    // The call before replaced the two earlier parts with one empty part. This value must survive
    // each failure: no quotes at all, a single one, or three, where the first pair alone would be
    // complete.
    const std::vector<std::wstring> before = parts;
    for (const wchar_t* bad : {L"", L"no quotes", L"\"one", L"\"a\" \"b"}) {
        EXPECT_FALSE(SplitQuotedList(bad, parts)) << bad;
        EXPECT_EQ(parts, before);  // nothing stored on failure
    }
}

TEST(PairedList, NodePrimitivesInsertAfterAndReplaceInsideTheListOnly) {
    auto node = [](const wchar_t* id) { return PairedDevice{tzPairedUnpluggedEnabled, id, {}, {}, {}, {}}; };
    // The steps lead from ac to abc, then with an insert after index 2 to abcd, and with a
    // replacement at index 1 to aBcd.
    std::vector<PairedDevice> list{node(L"a"), node(L"c")};
    ASSERT_TRUE(ListInsertAfter(list, 0, node(L"b")));
    ASSERT_TRUE(ListInsertAfter(list, 2, node(L"d")));
    ASSERT_TRUE(ListReplace(list, 1, node(L"B")));
    // The list has 4 entries, so 3 is the last index and 4 is refused by both calls.
    EXPECT_FALSE(ListInsertAfter(list, 4, node(L"x")));
    EXPECT_FALSE(ListReplace(list, 4, node(L"x")));
    std::vector<PairedDevice> empty;
    // An empty list has no entry to insert after, so not even index 0 works; a first entry has to
    // get in another way.
    EXPECT_FALSE(ListInsertAfter(empty, 0, node(L"x")));
    std::wstring ids;
    for (const PairedDevice& device : list) ids += device.deviceId;
    EXPECT_EQ(ids, L"aBcd");
}

}  // namespace nimbrel
