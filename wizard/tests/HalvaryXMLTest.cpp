// The print-proxy settings file: where "halvary.cfg" puts it, and its document.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Adapter/AppUtilities.h"
#include "FileText.h"
#include "HalvaryXML.h"
#include "TempFolder.h"
#include "orvel/paths.h"

using orvel::test::fileText;

namespace lumetra {
namespace {

namespace fs = std::filesystem;

// The settings file is looked for under a root of the test's own.
class HalvaryTest : public ::testing::Test {
protected:
    // The members are already built when this body runs, so root.path() names the test's own
    // folder although the field is declared further down.
    HalvaryTest() { orvel::paths::setRoot(root.path()); }
    // The root is set through a free function and outlasts the fixture. This body runs before the
    // members are destroyed, so the root is emptied while its folder is still there.
    ~HalvaryTest() override { orvel::paths::setRoot({}); }
    orvel::test::TempFolder root{"lumetra-halvary-root"};
    orvel::test::TempFolder application{"lumetra-halvary-app"};
};

// Which folder the expected path starts from; with None, the rest is the whole path.
enum class Base { None, User, Local };

struct PlaceCase {
    const char* name;
    std::optional<std::string> configuration;  // none: no halvary.cfg
    Base base;
    // Appended to the base with no separator added, so a case that needs a slash brings its own:
    // "[au]x.xml" expects the folder's name with "x.xml" straight after it.
    const char* rest;
};

// The case's name stands for it in the test's name and its messages.
void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.name; }

class HalvaryPlace : public HalvaryTest, public ::testing::WithParamInterface<PlaceCase> {};

// The table holds only the kind of base, and the folder itself is asked for here. The support
// folders depend on the root, which the fixture sets after the table has been built.
TEST_P(HalvaryPlace, FollowsTheFirstNonBlankLineOfTheConfiguration) {
    const PlaceCase& c = GetParam();
    if (c.configuration) application.file("halvary.cfg", *c.configuration);
    const HalvaryXML settings(application.path());
    std::string expected = c.rest;
    if (c.base == Base::User) expected = userApplicationSupportFolder() + expected;
    if (c.base == Base::Local) expected = localApplicationSupportFolder() + expected;
    EXPECT_EQ(settings.path(), expected);
}

// A closing bracket counts as the end of a prefix only among the first four characters: "a]b.xml"
// has it second and leaves "b.xml", "[CU]" has it fourth, while "/tmp/p]x.xml" has it seventh and
// stays whole. The path with a NUL gives its length, 12, because a plain literal would end at the
// NUL after six characters. The oversized text is 13 characters longer than the limit, and
// although its first line is a good path, the result is the same as with no configuration.
INSTANTIATE_TEST_SUITE_P(
    Configurations, HalvaryPlace,
    ::testing::Values(
        PlaceCase{"NoFile", std::nullopt, Base::User, "/Orvel/Halvary/HalvarySettings.xml"},
        PlaceCase{"UserPrefixAnyCaseTrimmed", " \t[CU]/Print/Settings.xml \r\n", Base::User,
                  "/Print/Settings.xml"},
        PlaceCase{"LocalPrefixWithoutSeparator", "[au]x.xml", Base::Local, "x.xml"},
        PlaceCase{"OtherPrefixMeansTheUser", "[xy]/z.xml\n", Base::User, "/z.xml"},
        PlaceCase{"ShortPrefix", "a]b.xml", Base::User, "b.xml"},
        PlaceCase{"BracketAfterTheFourthCharacter", "/tmp/p]x.xml", Base::None, "/tmp/p]x.xml"},
        PlaceCase{"PlainPath", "/tmp/p.xml", Base::None, "/tmp/p.xml"},
        PlaceCase{"BlankLinesFirst", "\n  \n\t\r\n/srv/h.xml\n/other.xml\n", Base::None, "/srv/h.xml"},
        PlaceCase{"NothingButBlanks", " \n\t\n", Base::None, ""},
        PlaceCase{"NulInThePath", std::string("/tmp/a\0b.xml", 12), Base::None, ""},
        PlaceCase{"TooLargeToRead", "/tmp/big.xml\n" + std::string(HalvaryXML::kMaxConfigurationSize, ' '),
                  Base::User, "/Orvel/Halvary/HalvarySettings.xml"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each object is built after its configuration is written, so the second check sees the second
// text. A path without a slash gives an empty folder, not "." or the whole name.
TEST_F(HalvaryTest, TheFolderIsThePathUpToItsLastSlash) {
    application.file("halvary.cfg", "/var/spool/halvary/settings.xml\n");
    EXPECT_EQ(HalvaryXML(application.path()).folder(), "/var/spool/halvary");
    application.file("halvary.cfg", "settings.xml\n");
    EXPECT_EQ(HalvaryXML(application.path()).folder(), "");
}

TEST_F(HalvaryTest, TheIdentifierIsEscapedInTheDocumentAndReadBackWhole) {
    // The test makes none of these nested folders itself, so the save has to create them on its
    // way to the file.
    application.file("halvary.cfg", (root.path() / "made/on/the/way/HalvarySettings.xml").string());
    HalvaryXML settings(application.path());
    ASSERT_TRUE(settings.save("x<y&z"));
    // The whole file is compared, so a change in the declaration, the line breaks or the escaping
    // fails here even if the identifier would still read back.
    EXPECT_EQ(fileText(settings.path()), fileText(WIZARD_FIXTURES "/halvary/HalvarySettings.xml"));
    // A second object reads the file, so the name must come from the document and not from what
    // the first one remembers.
    HalvaryXML reader(application.path());
    ASSERT_TRUE(reader.load());
    EXPECT_EQ(reader.printerName(), "x<y&z");
}

// U+0001 is not a legal character in XML 1.0, not even as a character reference, so escaping can't
// help and the save must refuse.
TEST_F(HalvaryTest, AnIdentifierXmlCannotCarryIsNotWritten) {
    application.file("halvary.cfg", (root.path() / "HalvarySettings.xml").string());
    HalvaryXML settings(application.path());
    ASSERT_TRUE(settings.save("office"));
    // Taken after a successful save, so the comparison below also notices a refusal that comes too
    // late, once the file has been emptied or half written.
    const std::string before = fileText(settings.path());
    EXPECT_FALSE(settings.save("bad\x01queue"));
    EXPECT_EQ(fileText(settings.path()), before) << "the stored identifier stays";
}

struct IdentifierCase {
    const char* name;
    std::string identifier;
};

void PrintTo(const IdentifierCase& c, std::ostream* out) { *out << c.name; }

class HalvaryIdentifier : public HalvaryTest, public ::testing::WithParamInterface<IdentifierCase> {};

TEST_P(HalvaryIdentifier, ReadsBackAsWritten) {
    application.file("halvary.cfg", (root.path() / "HalvarySettings.xml").string());
    // The writer is a temporary and is gone before the reader exists, so only the file carries the
    // identifier across.
    ASSERT_TRUE(HalvaryXML(application.path()).save(GetParam().identifier));
    HalvaryXML reader(application.path());
    ASSERT_TRUE(reader.load());
    EXPECT_EQ(reader.printerName(), GetParam().identifier);
}

// The carriage return needs a character reference, since an XML parser turns a bare one into a
// line feed. The entity case needs its own ampersands escaped, or "&#13;" would come back as a
// carriage return. The non-ASCII bytes are UTF-8, two for the first accented letter and three for
// the last sign.
INSTANTIATE_TEST_SUITE_P(Identifiers, HalvaryIdentifier,
                         ::testing::Values(IdentifierCase{"Markup", "a<b>c&d"},
                                           IdentifierCase{"CarriageReturn", "queue\r2"},
                                           IdentifierCase{"TabAndLineFeed", "a\tb\nc"},
                                           IdentifierCase{"AnEntityAsText", "&#13;&amp;"},
                                           IdentifierCase{"NonAscii", "B\xC3\xBCro \xE2\x82\xAC"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct DocumentCase {
    const char* name;
    std::u16string body;  // what follows the byte-order mark
    const char* printerName;
};

void PrintTo(const DocumentCase& c, std::ostream* out) { *out << c.name; }

class HalvaryDocument : public HalvaryTest, public ::testing::WithParamInterface<DocumentCase> {};

TEST_P(HalvaryDocument, GivesThePrinterNameBetweenItsTags) {
    application.file("halvary.cfg", (root.path() / "HalvarySettings.xml").string());
    HalvaryXML settings(application.path());
    // The mark is written in the machine's own byte order, like the text after it, so the two
    // agree.
    const std::u16string document = u"\uFEFF" + GetParam().body;
    // The document is written past save(), so it may hold text that save() would have escaped. The
    // size counts 16-bit units and is doubled for bytes: 10 units make 20. The stream is a
    // temporary that closes at the end of the statement, so load() finds the complete file.
    std::ofstream(settings.path(), std::ios::binary)
        .write(reinterpret_cast<const char*>(document.data()), std::streamsize(document.size() * 2));
    ASSERT_TRUE(settings.load());
    EXPECT_EQ(settings.printerName(), GetParam().printerName);
}

// A strict XML parser would reject the bare ampersand; here it is kept. Without a close tag the
// load still succeeds, but the name is empty rather than running on to the end of the document.
// The search for the close tag has to begin after the open one, or the stray tag in the last case
// would hide "office".
INSTANTIATE_TEST_SUITE_P(
    Documents, HalvaryDocument,
    ::testing::Values(DocumentCase{"WrittenWithoutEscapingReadsAsItStands",
                                   u"<?xml version = '1.0' encoding = "
                                   u"'UTF-16'?>\n<utl_xml_doc>\n<PrinterName>R&D_laser</PrinterName>\n"
                                   u"</utl_xml_doc>",
                                   "R&D_laser"},
                      DocumentCase{"AMissingCloseTagGivesNoName",
                                   u"<utl_xml_doc>\n<PrinterName>office\n</utl_xml_doc>", ""},
                      DocumentCase{
                          "ACloseTagBeforeTheOpenOneIsPassedOver",
                          u"<utl_xml_doc></PrinterName>\n<PrinterName>office</PrinterName></utl_xml_doc>",
                          "office"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HalvaryTest, AFileThatCannotBeReadIsReplacedByOneHoldingASpace) {
    HalvaryXML settings(application.path());
    // The order matters: the empty string stands for no file at all, and an output stream makes no
    // folders, so the second pass relies on the place the first load has left behind. The length 4
    // is given because the third byte is zero and would otherwise end the string.
    for (const std::string& damaged : {std::string(), std::string("\xFF\xFE\x00\xD8", 4)}) {
        if (!damaged.empty())
            std::ofstream(settings.path(), std::ios::binary) << damaged;  // a lone surrogate
        ASSERT_TRUE(settings.load());
        EXPECT_EQ(settings.printerName(), " ");
    }
}

// A configuration of blank lines gives an empty path, not the default one. Loading then has
// nowhere to put a replacement, so the name stays empty instead of becoming the single space.
TEST_F(HalvaryTest, WithoutAPlaceNothingLoadsOrSaves) {
    application.file("halvary.cfg", "\n\n");
    HalvaryXML settings(application.path());
    EXPECT_FALSE(settings.load());
    EXPECT_FALSE(settings.save("office"));
    EXPECT_EQ(settings.printerName(), "");
}

}  // namespace
}  // namespace lumetra
