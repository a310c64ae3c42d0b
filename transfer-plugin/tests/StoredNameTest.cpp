// The naming rule of stored objects, over a folder given as a set of names.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "StoredName.h"

namespace ovt {
namespace {

// One run of the naming rule: the received names are stored in turn into the same folder, and
// expected[i] is the name that received[i] must get.
struct NamingCase {
    const char* what;
    std::set<std::string> folder;       // names already there
    std::vector<std::string> received;  // stored one after the other
    std::vector<std::string> expected;
};

TEST(StoredName, NamesEachObjectOfAShotWithoutCollisions) {
    const NamingCase cases[] = {
        {"empty folder keeps names", {}, {"DSC_0001.QRF", "DSC_0001.JPG"}, {"DSC_0001.QRF", "DSC_0001.JPG"}},
        {"a taken JPEG numbers the whole shot",
         {"DSC_0001.JPG"},
         {"DSC_0001.QRF", "DSC_0001.JPG"},
         {"DSC_0001_1.QRF", "DSC_0001_1.JPG"}},
        {"a memo joins the numbered raw",
         {"DSC_0001.JPG"},
         {"DSC_0001.QRF", "DSC_0001.WAV"},
         {"DSC_0001_1.QRF", "DSC_0001_1.WAV"}},
        {"another shot is named afresh",
         {"DSC_0001.JPG"},
         {"DSC_0001.QRF", "DSC_0002.JPG"},
         {"DSC_0001_1.QRF", "DSC_0002.JPG"}},
        {"every ending is tested", {"DSC_0001.WAV"}, {"DSC_0001.MOV"}, {"DSC_0001_1.MOV"}},
        {"lower case follows the JPEG rule", {"DSC_0001.JPG"}, {"dsc_0001.jpg"}, {"dsc_0001.jpg"}},
        {"own lower-case ending is tested", {"dsc_0001.jpg"}, {"dsc_0001.jpg"}, {"dsc_0001_1.jpg"}},
        {"no dot", {"README"}, {"README"}, {"README_1"}},
        {"numbers skip taken ones", {"A.JPG", "A_1.TIF", "A_2.WAV"}, {"A.JPG"}, {"A_3.JPG"}},
        {"a JPEG after its TIFF", {"P.TIF"}, {"P.TIF", "P.JPG"}, {"P_1.TIF", "P_1.JPG"}},
        {"a JPEG starts a shot for its memo", {"S.QRF"}, {"S.JPG", "S.WAV"}, {"S_1.JPG", "S_1.WAV"}},
    };
    for (const auto& c : cases) {
        std::set<std::string> folder = c.folder;
        // Starts empty for each case and is handed to every call of that case, so the objects of
        // one shot can share a number while nothing carries over into the next case.
        std::string lastBaseName;
        std::vector<std::string> stored;
        for (const auto& name : c.received) {
            stored.push_back(ChooseStoredName(name, lastBaseName,
                                              [&](const std::string& n) { return folder.count(n) > 0; }));
            // The chosen name counts as taken for the next object. With DSC_0001.JPG there at the
            // start, DSC_0001.QRF becomes DSC_0001_1.QRF, and DSC_0001.WAV must still join it as
            // DSC_0001_1.WAV although that base is now in use.
            folder.insert(stored.back());
        }
        EXPECT_EQ(stored, c.expected) << c.what;
    }
}

// With every name reported as taken, the search for a free number has to end by itself and hand
// back the received name, so a result may already exist in the folder.
TEST(StoredName, KeepsItsOwnNameWhenEveryNumberIsTaken) {
    std::string lastBaseName;
    EXPECT_EQ(ChooseStoredName("X.JPG", lastBaseName, [](const std::string&) { return true; }), "X.JPG");
}

// Dots are replaced only when they are the whole name; inside "../../etc" just the slashes change.
// A control character becomes one underscore even when it takes two bytes, as \xc2\x85 does, while
// the printable \xc3\xa9 stays.
TEST(StoredName, MakesEveryComponentSafe) {
    const std::pair<std::string, std::string> cases[] = {
        {"..", "__"},
        {".", "_"},
        {"", "_"},
        {"a/b", "a_b"},
        {"../../etc", ".._.._etc"},
        {"100ABCDE", "100ABCDE"},
        {std::string("a\0b", 3), "a_b"},
        // Control characters a camera may put in a name, C1 ones included.
        {"a\nb\r\x01\x1b[31m_14.JPG", "a_b___[31m_14.JPG"},
        {"x\x7fy\xc2\x85z.JPG", "x_y_z.JPG"},
        {"caf\xc3\xa9 \xc2\xa0.JPG", "caf\xc3\xa9 \xc2\xa0.JPG"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(SafeComponent(in), out) << in;
}

// Counts pieces, not bytes: 150 times the two-byte \xc3\xa9 gives 300 bytes.
std::string Repeated(const std::string& piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

TEST(StoredName, NamesTooLongForAFolderAreShortenedOnACharacterKeepingTheExtension) {
    struct LongCase {
        const char* what;
        std::string name;
        std::string expected;
    };
    // The shortened names come to at most 255 bytes with the extension: 251 + 4 for plain letters,
    // but 125 * 2 + 4 = 254 for two-byte characters, since one more would make 256. Three-byte
    // characters fill it exactly, 85 * 3.
    const LongCase cases[] = {
        {"fits as it is", Repeated("a", 251) + ".JPG", Repeated("a", 251) + ".JPG"},
        {"plain letters", Repeated("a", 300) + ".JPG", Repeated("a", 251) + ".JPG"},
        {"never inside a character", Repeated("\xc3\xa9", 150) + ".JPG", Repeated("\xc3\xa9", 125) + ".JPG"},
        {"no extension", Repeated("\xe6\x97\xa5", 100), Repeated("\xe6\x97\xa5", 85)},
        {"a long tail is no extension", "a." + Repeated("b", 300), "a." + Repeated("b", 253)},
    };
    for (const auto& c : cases) {
        const std::string safe = SafeComponent(c.name);
        EXPECT_EQ(safe, c.expected) << c.what;
        EXPECT_LE(safe.size(), kMaxNameBytes) << c.what;
    }
    // A number added by the naming rule still fits.
    std::string lastBaseName;
    // 254 bytes long, so adding "_1" would give 256; one two-byte character has to go, leaving 124
    // * 2 + 2 + 4 = 254.
    const std::string longest = Repeated("\xc3\xa9", 125) + ".JPG";
    const std::string numbered =
        ChooseStoredName(longest, lastBaseName, [&](const std::string& n) { return n == longest; });
    EXPECT_EQ(numbered, Repeated("\xc3\xa9", 124) + "_1.JPG");
}

}  // namespace
}  // namespace ovt
