/*
 * Loads interface XML, from a sample file and from strings in memory, and checks the objects
 * built, the error text and the connections made to an owner. Most tests call loadInterface with a
 * view of the bytes, a name used in messages and an owner that may be null; the result converts to
 * true on success and otherwise carries an error of the form name:line: reason. Objects are then
 * fetched from the result by id and examined. The class registry is shared by the tests, so a
 * class registered in one stays visible to another.
 */
#include "orvel/ui/interface_file.h"
#include "TestPlaces.h"

#include <gtest/gtest.h>
#include <libxml/relaxng.h>

#include <fstream>

#include "FileText.h"
#include "code_formatter.h"
#include "orvel/ui/application.h"
#include "orvel/ui/button.h"
#include "orvel/ui/class_registry.h"
#include "orvel/ui/menu.h"
#include "orvel/ui/pop_up_button.h"
#include "orvel/ui/segmented_control.h"
#include "orvel/ui/table_view.h"
#include "orvel/ui/testing.h"
#include "orvel/ui/text_field.h"
#include "sample_owner.h"

using orvel::test::fileText;

namespace orvel::ui {
namespace {

using test::SampleOwner;
using testing::Driver;
using testing::Refused;

class InterfaceFileTest : public ::testing::Test {
 protected:
  // Declared before the application, which is built on it: members are constructed in this order
  // and destroyed in reverse, so the loop is there for the application's whole life.
  RunLoop loop;
  Application app{loop};
};

TEST_F(InterfaceFileTest, TheSampleWindowIsLoadedAndDrivenAsAPersonWould) {
  SampleOwner owner;
  const auto loaded = loadInterfaceFile(
      std::filesystem::path(orvel::test::testSourceFolder()) / "data/Sample.interface", &owner);
  ASSERT_TRUE(loaded) << loaded.error;
  ASSERT_TRUE(owner.window);
  ASSERT_TRUE(owner.code);
  app.setMainMenu(loaded.interface->object<Menu>("mainMenu"));
  owner.code->setFormatter(std::make_shared<test::CodeFormatter>());
  owner.window->makeKeyAndOrderFront();
  Driver d(*owner.window);

  // Texts are keys: the loader leaves them for the localisation step.
  EXPECT_EQ(owner.window->title(), "STR_SAMPLE_TITLE");
  // Twenty-one characters are typed: ten letters, a hyphen and ten more letters. The field drops
  // the hyphen and stops at sixteen, so A to P stay and Q to T are refused.
  d.type(1001, "ABCDEFGHIJ-KLMNOPQRST");
  EXPECT_EQ(owner.code->stringValue(), "ABCDEFGHIJKLMNOP");
  // One change is recorded for each character taken, so the five that were refused leave no entry:
  // 21 - 5 = 16.
  EXPECT_EQ(owner.changes.size(), 16u);
  d.pressTab();
  EXPECT_EQ(owner.ends, std::vector<std::string>{"1001 Tab"});
  EXPECT_EQ(owner.window->firstResponder()->tag(), 10) << "the check box beside the field comes next";
  d.pressTab();
  d.typeKeys("pw");  // the focus moved on to the secure field on the next row

  // The Next button follows the owner's state; Return takes it only when enabled.
  EXPECT_THROW(d.click("STR_NEXT"), Refused);
  owner.setValueForKey("canNext", true);
  d.pressReturn();
  EXPECT_EQ(owner.sent, std::vector<std::string>{"next"});
  EXPECT_THROW(d.click(103), Refused);  // hidden while the owner has no help
  owner.setValueForKey("hasHelp", true);
  d.click("STR_HELP");
  d.choose(20, "STR_MODE_B");
  d.choose(30, "STR_SPEED_FAST");
  EXPECT_THROW(d.choose(30, "STR_SPEED_AUTO"), Refused);  // a disabled item
  d.choose(40, "2121");
  d.choose(50, "STR_SEG_TWO");
  d.choose(80, "STR_TAB_TWO");
  d.selectRow(90, 1);
  EXPECT_THROW(d.selectRow(90, 2), Refused);
  d.setChecked(10, false);
  d.chooseMenuItem("STR_FILE/STR_EXPORT");
  // The list grows over the whole test, in order of sending. Return adds next and the click adds
  // help; mode comes from the choices made after that, and export from the menu item. Refused
  // calls add nothing.
  EXPECT_EQ(owner.sent, (std::vector<std::string>{"next", "help", "mode", "export"}));

  const std::string dump = d.dump();
  const auto golden = std::filesystem::path(orvel::test::testSourceFolder()) / "data/Sample.dump";
  // With the variable set the golden file is rewritten first. The stream is a temporary, destroyed
  // at the end of this statement, so the file is flushed and closed before the next line reads it
  // back.
  if (std::getenv("ORVEL_UPDATE_GOLDEN")) std::ofstream(golden) << dump;
  EXPECT_EQ(dump, fileText(golden));
}

// libxml2's reason on one line; a UTF-32 file is named for its encoding (libxml2 calls it empty).
TEST_F(InterfaceFileTest, AnUnparsableFileIsReportedOnOneLine) {
  // The length is passed because the text begins with zero bytes; taken as a plain C string it
  // would come out empty. The loop then writes each ASCII character as four bytes, most
  // significant first, so '<' becomes 00 00 00 3C.
  std::string utf32("\0\0\xfe\xff", 4);
  for (const char c : std::string("<?xml version=\"1.0\"?>\n<interface/>\n"))
    utf32 += std::string{'\0', '\0', '\0', c};
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"<?xml version=\"1.0\"?>\n<interface>\n<Window title='\xff\xfe'/>\n</interface>\n",
       "broken.interface:3: unparsable XML: Input is not proper UTF-8, indicate encoding ! Bytes: 0xFF 0xFE "
       "0x27 0x2F"},
      {utf32,
       "broken.interface:1: unparsable XML: UTF-32 text (big-endian, by its byte-order mark) is not read"},
  };
  for (const auto& c : cases) {
    SampleOwner owner;
    const auto result = loadInterface({reinterpret_cast<const std::uint8_t*>(c.text.data()), c.text.size()},
                                      "broken.interface", &owner);
    EXPECT_FALSE(result);
    EXPECT_EQ(result.error, c.error);
  }
}

TEST_F(InterfaceFileTest, BrokenFilesFailWithFileLineAndReasonAndConnectNothing) {
  const std::string head = "<?xml version=\"1.0\"?>\n<interface>\n";
  const struct {
    std::string body;
    std::string error;
  } cases[] = {
      {"<Window>\n<Button title='x'>\n</Window>",
       "broken.interface:5: unparsable XML: Opening and ending tag mismatch"},
      {"<Window>\n<Buton/>\n</Window>", "broken.interface:4: unknown class \"Buton\""},
      {"<Window>\n<Button colour='red'/>\n</Window>",
       "broken.interface:4: class Button has no attribute \"colour\""},
      {"<Window>\n<Button frame='1 2 3'/>\n</Window>",
       "broken.interface:4: frame: expected \"x y width height\""},
      {"<Window>\n<Button tag='12x'/>\n</Window>", "broken.interface:4: tag: expected a whole number"},
      {"<Window>\n<Button frame='1 2 -3 4'/>\n</Window>", "broken.interface:4: frame: expected"},
      {"<Window>\n<Button id='a'/>\n<Button id='a'/>\n</Window>", "broken.interface:5: duplicate id \"a\""},
      {"<Window>\n<Button outlet='nextButton'/>\n</Window>",
       "broken.interface:4: the owner has no outlet \"nextButton\""},
      {"<Window>\n<Button action='finish:'/>\n</Window>",
       "broken.interface:4: the owner has no action \"finish:\""},
      {"<Window>\n<Button>\n<Bind name='enabled' to='owner' keyPath='nothing'/>\n</Button>\n</Window>",
       "broken.interface:5: SampleOwner has no key \"nothing\" to bind to"},
      {"<Window>\n<Button>\n<Bind name='colour' keyPath='canNext'/>\n</Button>\n</Window>",
       "broken.interface:5: Button has no binding \"colour\""},
      {"<Window>\n<Button>\n<Button/>\n</Button>\n</Window>",
       "broken.interface:5: Button cannot hold a Button"},
      {"<Menu>\n<Button/>\n</Menu>", "broken.interface:4: Menu cannot hold a Button"},
      {"<Window>\n<Button autoresizing='width top'/>\n</Window>",
       "broken.interface:4: autoresizing: unknown autoresizing part \"top\""},
      {"<Window>\n<Button image='../secret'/>\n</Window>",
       "broken.interface:4: image: an image is named by a plain file name"},
      {"<Window>\n<TextField delegate='nobody'/>\n</Window>",
       "broken.interface:4: no object with id \"nobody\""},
      {"<Window>\n<SegmentedControl>\n<Segment width='1e300'/>\n</SegmentedControl>\n</Window>",
       "broken.interface:5: width: expected a number"},
      {"<Window>\n<Button action='cut:' target='firstResponder'/>\n</Window>",
       "broken.interface:4: only a menu item sends its action to the first responder"},
  };
  for (const auto& c : cases) {
    SampleOwner owner;
    const std::string text = head + c.body + "\n</interface>\n";
    const auto result = loadInterface({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                                      "broken.interface", &owner);
    EXPECT_FALSE(result) << c.body;
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // message begins with the expected text. That lets a case give just the part that matters,
    // such as "frame: expected".
    EXPECT_EQ(result.error.rfind(c.error, 0), 0u) << "got: " << result.error << "\nwanted: " << c.error;
    EXPECT_FALSE(owner.window);  // nothing connected
  }
}

// Outlets made with outletInto: each must be connected, to an object of its member's class.
class TypedOutletOwner : public InterfaceOwner {
 public:
  // The third entry is a plain function, so it tests no class and need not be connected: the first
  // case below leaves it out and still loads. It captures this, so it must not be called once the
  // owner is gone.
  std::map<std::string, Outlet> outlets() override {
    return {{"button", outletInto(button)},
            {"field", outletInto(field)},
            {"anything", [this](const std::shared_ptr<Object>& o) { anything = o; }}};
  }
  std::shared_ptr<Button> button;
  std::shared_ptr<TextField> field;
  std::shared_ptr<Object> anything;
};

TEST_F(InterfaceFileTest, TypedOutletsTakeTheirClassOnlyAndMustBeConnected) {
  const struct {
    std::string body;
    std::string error;  // empty: loads
  } cases[] = {
      {"<Window>\n<Button outlet='button'/>\n<TextField outlet='field'/>\n</Window>", ""},
      {"<Window>\n<Button outlet='button'/>\n<ComboBox outlet='field'/>\n</Window>", ""},  // a subclass
      {"<Window>\n<TextField outlet='button'/>\n<TextField outlet='field'/>\n</Window>",
       "outlets.interface:4: outlet \"button\" takes no TextField"},
      {"<Window>\n<Button outlet='button'/>\n<Button outlet='field' id='b'/>\n</Window>",
       "outlets.interface:5: outlet \"field\" takes no Button"},
      {"<Window>\n<TextField outlet='field'/>\n</Window>",
       "outlets.interface:2: outlet \"button\" is not connected"},
      {"<Window outlet='anything'/>", "outlets.interface:2: outlet \"button\" is not connected"},
  };
  for (const auto& c : cases) {
    TypedOutletOwner owner;
    const std::string text = "<?xml version=\"1.0\"?>\n<interface>\n" + c.body + "\n</interface>\n";
    const auto result = loadInterface({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                                      "outlets.interface", &owner);
    EXPECT_EQ(result.error, c.error) << c.body;
    EXPECT_EQ(bool(result), c.error.empty()) << c.body;
    // Loaded, every outlet holds its object; refused, none does.
    EXPECT_EQ(bool(owner.button), c.error.empty()) << c.body;
    EXPECT_EQ(bool(owner.field), c.error.empty()) << c.body;
    EXPECT_FALSE(owner.anything) << c.body;
  }
}

TEST_F(InterfaceFileTest, EntitiesDoctypesAndOversizedFilesAreRefused) {
  const std::string withEntity =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE interface [<!ENTITY x \"STR_FROM_ENTITY\">]>\n"
      "<interface><Window title='&x;'/></interface>";
  auto result = loadInterface({reinterpret_cast<const std::uint8_t*>(withEntity.data()), withEntity.size()},
                              "e.interface", nullptr);
  EXPECT_FALSE(result);
  EXPECT_EQ(result.error, "e.interface:2: document type declarations are not allowed");
  const std::string external =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE interface [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n"
      "<interface><Window title='&x;'/></interface>";
  result = loadInterface({reinterpret_cast<const std::uint8_t*>(external.data()), external.size()},
                         "x.interface", nullptr);
  EXPECT_FALSE(result);
  EXPECT_EQ(result.error.find("root:"), std::string::npos) << result.error;  // the file's text never shows

  std::string big = "<interface>";
  big.resize(kMaximumInterfaceFileBytes + 1, ' ');
  result = loadInterface({reinterpret_cast<const std::uint8_t*>(big.data()), big.size()}, "big.interface",
                         nullptr);
  EXPECT_EQ(result.error.rfind("big.interface:0: the file is larger than", 0), 0u) << result.error;

  const std::string wrongRoot = "<window/>";
  result = loadInterface({reinterpret_cast<const std::uint8_t*>(wrongRoot.data()), wrongRoot.size()},
                         "r.interface", nullptr);
  EXPECT_EQ(result.error, "r.interface:1: the root element must be <interface>");
}

TEST_F(InterfaceFileTest, TheSchemaAcceptsTheSampleAndNamesEveryToolkitClass) {
  const auto schemaPath = std::filesystem::path(orvel::test::testSourceFolder()) / "../interface.rng";
  xmlRelaxNGParserCtxtPtr parser = xmlRelaxNGNewParserCtxt(schemaPath.c_str());
  xmlRelaxNGPtr schema = xmlRelaxNGParse(parser);
  ASSERT_NE(schema, nullptr);
  xmlRelaxNGValidCtxtPtr validator = xmlRelaxNGNewValidCtxt(schema);
  const auto samplePath = std::filesystem::path(orvel::test::testSourceFolder()) / "data/Sample.interface";
  xmlDocPtr sample = xmlReadFile(samplePath.c_str(), nullptr, XML_PARSE_NONET);
  // Zero means valid, a positive number invalid and -1 an internal error. A sample that could not
  // be read gives a null document, which also yields -1 and fails here.
  EXPECT_EQ(xmlRelaxNGValidateDoc(validator, sample), 0);
  xmlFreeDoc(sample);
  // The validation context refers to the schema, so it is freed first.
  xmlRelaxNGFreeValidCtxt(validator);
  xmlRelaxNGFree(schema);
  xmlRelaxNGFreeParserCtxt(parser);

  const std::string grammar = fileText(schemaPath);
  // The schema is searched as plain text, so an element counts as present only when its opening
  // tag has exactly the spelling below; single quotes or a further attribute would make the class
  // look missing.
  for (const auto& name : ClassRegistry::shared().classNames()) {
    // RoundButton is put in the shared registry by a later test. Skipping it keeps the result the
    // same whatever order the tests run in.
    if (name == "Object" || name == "RoundButton") continue;  // the abstract root; a test's own class
    EXPECT_NE(grammar.find("<element name=\"" + name + "\">"), std::string::npos)
        << name << " is missing from the schema";
  }
}

// A program's own class: registered under its name, it takes its parent's attributes.
class RoundButton : public Button {
 public:
  std::string className() const override { return "RoundButton"; }
};

TEST_F(InterfaceFileTest, ProgramsRegisterTheirOwnClasses) {
  ClassRegistry::shared().addSubclass("RoundButton", "Button",
                                      [] { return std::make_shared<RoundButton>(); });
  const std::string text = "<interface><RoundButton id='b' title='STR_GO' tag='5'/></interface>";
  const auto result = loadInterface({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                                    "own.interface", nullptr);
  ASSERT_TRUE(result) << result.error;
  const auto button = result.interface->object<RoundButton>("b");
  ASSERT_TRUE(button);
  EXPECT_EQ(button->title(), "STR_GO");
  EXPECT_EQ(button->tag(), 5);
  // Only Button was named as the parent, so this holds through the chain of ancestors.
  EXPECT_TRUE(ClassRegistry::shared().isKindOf("RoundButton", "View"));
}

TEST_F(InterfaceFileTest, AMenuInsideAButtonOrSegmentIsItsCellsOrSegmentsMenu) {
  const std::string text =
      "<interface><Button id='b' imagePosition='only'><Menu title='STR_M'><MenuItem title='STR_A'/></Menu>"
      "</Button><SegmentedControl id='s'><Segment label='STR_S'/><Segment label='STR_T'>"
      "<Menu title='STR_N'/></Segment></SegmentedControl></interface>";
  const auto result = loadInterface({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                                    "menus.interface", nullptr);
  ASSERT_TRUE(result) << result.error;
  const auto button = result.interface->object<Button>("b");
  ASSERT_TRUE(button && button->cell()->menu());
  EXPECT_EQ(button->cell()->menu()->itemAt(0)->title(), "STR_A");
  const auto segmented = result.interface->object<SegmentedControl>("s");
  ASSERT_TRUE(segmented);
  // The menu belongs to segment 1 alone; the first segment has none and must give null.
  EXPECT_FALSE(segmented->menuForSegment(0));
  ASSERT_TRUE(segmented->menuForSegment(1));
  EXPECT_EQ(segmented->menuForSegment(1)->title(), "STR_N");

  const std::string wrong = "<interface><Button><MenuItem title='STR_A'/></Button></interface>";
  EXPECT_FALSE(loadInterface({reinterpret_cast<const std::uint8_t*>(wrong.data()), wrong.size()},
                             "wrong.interface", nullptr));
}

TEST_F(InterfaceFileTest, AnEditMenuItemSendsItsActionToTheFocusedView) {
  const std::string text =
      "<interface><Menu id='edit' title='STR_EDIT'><MenuItem title='STR_CUT' key='x' action='cut:' "
      "target='firstResponder'/></Menu></interface>";
  const auto result = loadInterface({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                                    "edit.interface", nullptr);
  ASSERT_TRUE(result) << result.error;
  const auto edit = result.interface->object<Menu>("edit");
  ASSERT_TRUE(edit);
  // The action is kept by name for the focused view to answer, so the file loads with no owner at
  // all. In the table of broken files the action "finish:" is refused because it is looked up in
  // the owner.
  EXPECT_EQ(edit->itemAt(0)->responderAction(), "cut:");
  EXPECT_FALSE(edit->itemAt(0)->isEnabled());  // nothing is focused
}

}  // namespace
}  // namespace orvel::ui
