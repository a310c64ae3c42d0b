/*
 * Drives the user interface helpers through real menus, alerts, panels and sheets, with no person
 * at the screen. Modal alerts are answered by a WhenShown handler installed beforehand; sheets
 * return at once, are operated through a Driver, and deliver their result to callbacks while the
 * test runs the application's loop. The remaining tests work on single objects in memory, or on a
 * temporary folder when a file is involved. Fixtures hold the loop, application, window and
 * folders, so the order of their members matters.
 */
#include <stdlib.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <orvel/bundle.h>
#include <orvel/plist.h>
#include <orvel/ui/application.h>
#include <orvel/ui/interface_file.h>
#include <orvel/ui/testing.h>
#include <orvel/ui/text_field.h>
#include <orvel/user_defaults.h>

#include "Borrin/CFString.h"
#include "Borrin/FrameworkExtensions.h"
#include "TempFolder.h"

namespace borrin {
namespace {

using namespace std::chrono_literals;
using orvel::ui::testing::Driver;
using orvel::ui::testing::WhenShown;

// Tags are the steps of the path lookups and titles are the keys of the translation. A submenu
// carries its own title besides that of the item that opens it, so both have to be translated.
// "Untranslated" is deliberately absent from the German strings.
constexpr const char* kMenuInterface = R"(<?xml version="1.0" encoding="UTF-8"?>
<interface version="1">
  <Menu id="main" title="Main">
    <MenuItem title="File" tag="3">
      <Menu title="File">
        <MenuItem title="Open" tag="5"/>
        <MenuSeparator/>
        <MenuItem title="Export" tag="7">
          <Menu title="Export">
            <MenuItem title="As Text" tag="9"/>
          </Menu>
        </MenuItem>
        <MenuItem title="Untranslated" tag="8"/>
      </Menu>
    </MenuItem>
    <MenuItem title="Quit" tag="4"/>
  </Menu>
</interface>
)";

// The literal is broken before "ffnen" because f is a hex digit and would be taken into the
// escape.
constexpr const char* kGermanStrings =
    "\"Main\" = \"Haupt\";\n\"File\" = \"Ablage\";\n\"Open\" = \"\xc3\x96"
    "ffnen\";\n"
    "\"Export\" = \"Exportieren\";\n\"As Text\" = \"Als Text\";\n\"Quit\" = \"Beenden\";\n";

// Builds an application bundle with a German strings file and an interface file, then loads the
// menu from it. The menu tests share this tree, and each gets a fresh copy.
class MenuFromInterface : public ::testing::Test {
protected:
    void SetUp() override {
        // Selects German before the bundle is opened and the interface loaded, so that de.lproj is
        // the localisation in use.
        setenv("LANGUAGE", "de", 1);
        folder.file("Tool.app/Contents/Info.plist",
                    "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
                    "<string>com.example.tool</string></dict></plist>");
        folder.file("Tool.app/Contents/Resources/de.lproj/Localizable.strings", kGermanStrings);
        folder.file("Tool.app/Contents/Resources/Menu.interface", kMenuInterface);
        bundle = orvel::Bundle::open(folder / "Tool.app");
        // A failed ASSERT in SetUp keeps the test body from running, so the tests may use bundle
        // and menu without checking them.
        ASSERT_TRUE(bundle);
        auto loaded = orvel::ui::loadInterfaceNamed(*bundle, "Menu", nullptr);
        ASSERT_TRUE(loaded) << loaded.error;
        // The shared pointer keeps the menu alive after the loaded interface goes out of scope at
        // the end of SetUp.
        menu = loaded.interface->object<orvel::ui::Menu>("main");
        ASSERT_TRUE(menu);
    }
    // The environment belongs to the whole process; left in place, the variable would carry over
    // into the tests that follow.
    void TearDown() override { unsetenv("LANGUAGE"); }

    // Flattens a menu into a list: its own title first, then its items, with each submenu
    // following its item and indented by two more spaces. The File item therefore gives "Ablage"
    // and its submenu begins with "  Ablage". A separator becomes "-".
    std::vector<std::string> titles(const orvel::ui::Menu& of) {
        std::vector<std::string> result{of.title()};
        for (const auto& item : of.items()) {
            result.push_back(item->isSeparator() ? "-" : item->title());
            if (item->submenu()) {
                for (const std::string& title : titles(*item->submenu())) result.push_back("  " + title);
            }
        }
        return result;
    }

    // Members are destroyed in reverse order, so the files outlive the bundle and menu that were
    // read from them.
    orvel::test::TempFolder folder{"borrin-menu"};
    std::optional<orvel::Bundle> bundle;
    std::shared_ptr<orvel::ui::Menu> menu;
};

TEST_F(MenuFromInterface, TheWholeTreeIsLocalisedFromGermanStringsAndTitlesWithoutAnEntryStay) {
    XMenuLocalize::localizeItemTitles(*menu, XLocalization{nullptr, nullptr, &*bundle});
    EXPECT_EQ(titles(*menu), (std::vector<std::string>{"Haupt", "Ablage", "  Ablage",
                                                       "  \xc3\x96"
                                                       "ffnen",
                                                       "  -", "  Exportieren", "    Exportieren",
                                                       "    Als Text", "  Untranslated", "Beenden"}));
}

// A path names one tag per menu level and ends at the first 0.
TEST_F(MenuFromInterface, ATagPathFindsTheItemInTheSubmenusAndABrokenPathGivesNull) {
    struct Case {
        std::vector<std::int32_t> tags;
        const char* title;  // null: no item
    };
    // {3, 0, 9} stops at the 0 and gives File without looking at the 9. {0, 3} ends before its
    // first step and finds nothing. {3, 6, 0} fails because File has no item tagged 6, {4, 1, 0}
    // because Quit has no submenu to descend into, and {12, 0} at the top level.
    const Case cases[] = {
        {{3, 7, 0}, "Export"}, {{3, 7, 9, 0}, "As Text"}, {{4, 0}, "Quit"},     {{3, 0, 9}, "File"},
        {{0, 3}, nullptr},     {{3, 6, 0}, nullptr},      {{4, 1, 0}, nullptr}, {{12, 0}, nullptr},
    };
    for (const Case& c : cases) {
        // The first tag is a separate argument and the rest follow as a span, so each case needs
        // at least one tag; the message below reads a second one too.
        const orvel::ui::MenuItem* item = XMenuItemManagement::itemWithTagsArguments(
            *menu, c.tags.front(), std::span<const std::int32_t>(c.tags).subspan(1));
        ASSERT_EQ(item != nullptr, c.title != nullptr) << c.tags.front() << " " << c.tags[1];
        if (item) {
            EXPECT_EQ(item->title(), c.title);
        }
    }
    EXPECT_EQ(XMenuItemManagement::itemWithTags(*menu, {3, 7, 0})->title(), "Export");
}

TEST(MenuItemTitles, TitlesGoToTheItemsAsFarAsBothListsReach) {
    orvel::ui::Menu menu;
    for (const char* title : {"a", "b", "c"}) menu.addItem(std::make_shared<orvel::ui::MenuItem>(title));
    // One title for three items changes only the first. Four titles for three items fill all
    // three, and the surplus one is dropped without adding an item.
    XMenuItemManagement::setItemTitles(menu, {"x"});
    EXPECT_EQ(menu.itemAt(0)->title(), "x");
    EXPECT_EQ(menu.itemAt(1)->title(), "b");
    XMenuItemManagement::setItemTitles(menu, {"1", "2", "3", "4"});
    EXPECT_EQ(menu.itemAt(2)->title(), "3");
    EXPECT_EQ(menu.numberOfItems(), 3u);
}

// Supplies a running application with one window in front, so that alerts and sheets have
// something to attach to and a loop to run on.
class GenericAlert : public ::testing::Test {
protected:
    GenericAlert() : app(loop) {
        window = std::make_shared<orvel::ui::Window>(orvel::ui::Rect{0, 0, 400, 300});
        // Makes this the key window, which a panel falls back on when it is given no parent.
        window->makeKeyAndOrderFront();
    }

    // Declared before app, since members are constructed in this order and app is built on the
    // loop.
    orvel::RunLoop loop;
    orvel::ui::Application app;
    std::shared_ptr<orvel::ui::Window> window;
    const std::string title = "Remove the module?";
    // The percent signs have to reach the screen unchanged. If the message were used as a format
    // string, %d would read an argument that does not exist and %% would shrink to one sign.
    const std::string message = "100%d%%";
    const std::string yes = "Remove", no = "Keep", other = "Show";
};

TEST_F(GenericAlert, EachKindRunsModallyAndEachButtonGivesItsAnswer) {
    struct Case {
        std::int32_t kind;
        const char* button;
        std::int32_t answer;
    };
    // The kind changes the alert and the button decides the answer: XAlertCritical appears twice
    // with different buttons and gives different results.
    const Case cases[] = {
        {XAlertOrdinary, "Remove", NSAlertDefaultReturn},
        {XAlertInformational, "Keep", NSAlertAlternateReturn},
        {XAlertCritical, "Show", NSAlertOtherReturn},
        {XAlertCritical, "Remove", NSAlertDefaultReturn},
    };
    for (const Case& c : cases) {
        std::string shown;
        // Installed before the alert, because without a parent window the call below does not
        // return until a button is clicked. The contents are captured first, as the click closes
        // the alert.
        WhenShown answer([&](Driver& d) {
            shown = d.dump();
            d.click(c.button);
        });
        EXPECT_EQ(XPanel::runGenericAlert(c.kind, nullptr, nullptr, nullptr, nullptr, &title, &message, &yes,
                                          &no, &other),
                  c.answer);
        // Confirms that the handler did its work; its own failure text explains a mismatch better
        // than the wrong return value would.
        EXPECT_TRUE(answer.ran()) << answer.failure();
        EXPECT_NE(shown.find("100%d%%"), std::string::npos) << shown;
        EXPECT_NE(shown.find(title), std::string::npos);
    }
}

TEST_F(GenericAlert, WithoutButtonTitlesOnlyOKShows) {
    std::string shown;
    WhenShown answer([&](Driver& d) {
        shown = d.dump();
        d.click("OK");
    });
    // With no message and no button titles, the alert still has to offer a way out, and that OK
    // button counts as the default answer.
    EXPECT_EQ(XPanel::runGenericAlert(XAlertOrdinary, nullptr, nullptr, nullptr, nullptr, &title, nullptr,
                                      nullptr, nullptr, nullptr),
              NSAlertDefaultReturn);
    // The titles known to the fixture were not passed in, so they must not appear.
    EXPECT_EQ(shown.find(no), std::string::npos);
    EXPECT_EQ(shown.find(other), std::string::npos);
}

TEST_F(GenericAlert, AsASheetTheEndAndDismissCallbacksGetTheAnswerAndTheContext) {
    for (const std::int32_t kind : {XAlertOrdinary, XAlertInformational, XAlertCritical}) {
        std::vector<std::string> heard;
        int context = 0;
        // Makes a callback that notes its name, the return code and whether the context pointer
        // came through unchanged. The name is captured by value because the parameter is gone once
        // listen returns, while heard and context outlive the sheet.
        const auto listen = [&](const char* name) -> XSheetFunction {
            return [&heard, &context, name](orvel::ui::Window&, int returnCode, void* info) {
                heard.push_back(std::string(name) + " " + std::to_string(returnCode) +
                                (info == &context ? " context" : " other"));
            };
        };
        // With a parent window the call only starts the sheet. The 1 reports that it began and
        // says nothing about the button, whose answer reaches the callbacks later.
        EXPECT_EQ(XPanel::runGenericAlert(kind, window.get(), listen("end"), listen("dismiss"), &context,
                                          &title, &message, &yes, &no, &other),
                  1);
        ASSERT_NE(window->attachedSheet(), nullptr);
        Driver sheet(*window->attachedSheet());
        EXPECT_NE(sheet.dump().find("100%d%%"), std::string::npos);
        sheet.click("Show");
        // Runs the loop until both callbacks were heard, and gives up after ten seconds so that a
        // lost callback fails the test instead of hanging it.
        EXPECT_TRUE(app.runUntil([&] { return heard.size() == 2; }, 10s));
        // The third button gives -1, and end has to come before dismiss.
        EXPECT_EQ(heard, (std::vector<std::string>{"end -1 context", "dismiss -1 context"}));
        EXPECT_EQ(window->attachedSheet(), nullptr);
    }
}

TEST_F(GenericAlert, AnUnknownKindShowsNothingAndGivesMinusTwo) {
    // An unknown kind is refused both as a modal alert and as a sheet.
    for (orvel::ui::Window* parent : {static_cast<orvel::ui::Window*>(nullptr), window.get()}) {
        // Would answer an alert if one appeared by mistake, so the test cannot block. Here it must
        // not run.
        WhenShown answer([&](Driver& d) { d.click("OK"); });
        EXPECT_EQ(XPanel::runGenericAlert(5, parent, nullptr, nullptr, nullptr, &title, &message, nullptr,
                                          nullptr, nullptr),
                  NSAlertErrorReturn);
        EXPECT_FALSE(answer.ran());
        EXPECT_EQ(window->attachedSheet(), nullptr);
    }
}

// Adds a folder for the panels to open in and save to, besides the window and loop of the alert
// tests.
class PanelSheets : public GenericAlert {
protected:
    orvel::test::TempFolder folder{"borrin-panels"};
};

TEST_F(PanelSheets, AnOpenPanelTakesItsOptionsAndHandsTheChosenPathToTheEndCallback) {
    folder.file("notes.txt", "n");
    auto panel = std::make_shared<orvel::ui::OpenPanel>();
    const std::string prompt = "Choose", panelMessage = "Pick a text", directory = folder.path().string();
    const std::vector<std::string> types{"txt"};
    int context = 0;
    std::vector<std::filesystem::path> chosen;
    // A starting value no panel is expected to return, so the wait below can tell that the
    // callback has run.
    int returned = -5;
    // The options are a row of positional booleans that the compiler cannot tell apart; the
    // expectations after the call are what catches a swapped pair.
    ASSERT_TRUE(XOpenPanel::beginSheetWithSetting(
        panel, &prompt, false, true, false, true, true, &panelMessage, nullptr, &directory, nullptr, &types,
        [&](orvel::ui::Panel& ended, int returnCode, void* info) {
            EXPECT_EQ(info, &context);
            returned = returnCode;
            // The callback receives the base type. A cast by reference throws if the ended panel
            // is not an open panel, so a wrong object cannot pass unnoticed.
            chosen = dynamic_cast<orvel::ui::OpenPanel&>(ended).urls();
        },
        &context));
    EXPECT_EQ(panel->prompt(), "Choose");
    EXPECT_EQ(panel->message(), "Pick a text");
    EXPECT_FALSE(panel->canChooseDirectories());
    EXPECT_TRUE(panel->canChooseFiles());
    EXPECT_TRUE(panel->canCreateDirectories());
    EXPECT_EQ(panel->allowedFileTypes(), types);
    EXPECT_EQ(panel->directory(), folder.path());
    ASSERT_NE(window->attachedSheet(), nullptr);  // the key window, as none was given
    Driver sheet(*window->attachedSheet());
    // A bare file name is typed, and it has to be resolved against the panel's directory to give
    // the full path expected below.
    sheet.type(orvel::ui::Panel::kPathFieldTag, "notes.txt");
    // The button is found by the prompt that was passed in, so the click also shows that the
    // prompt is on screen.
    sheet.click("Choose");
    EXPECT_TRUE(app.runUntil([&] { return returned != -5; }, 10s));
    EXPECT_EQ(returned, orvel::ui::PanelOK);
    EXPECT_EQ(chosen, std::vector<std::filesystem::path>{folder / "notes.txt"});
}

TEST_F(PanelSheets, ASavePanelTakesItsOptionsAndHandsThePathToTheEndCallback) {
    auto panel = std::make_shared<orvel::ui::SavePanel>();
    const std::string type = "plist", prompt = "Keep", panelTitle = "Keep the list",
                      label = "As:", panelMessage = "Where to?", directory = folder.path().string(),
                      file = "Modules";
    std::filesystem::path saved;
    ASSERT_TRUE(XSavePanel::beginSheetWithSetting(
        panel, &type, false, true, true, true, &prompt, &panelTitle, &label, &panelMessage, window.get(),
        &directory, &file,
        [&](orvel::ui::Panel& ended, int returnCode, void*) {
            // The path is kept only for an accepted panel, so a non-empty value also proves the
            // return code. A cancelled panel would leave the wait below to time out.
            if (returnCode == orvel::ui::PanelOK) saved = dynamic_cast<orvel::ui::SavePanel&>(ended).path();
        },
        nullptr));
    EXPECT_EQ(panel->title(), "Keep the list");
    EXPECT_EQ(panel->message(), "Where to?");
    EXPECT_FALSE(panel->canCreateDirectories());
    EXPECT_EQ(panel->nameFieldStringValue(), "Modules");
    ASSERT_NE(window->attachedSheet(), nullptr);
    Driver(*window->attachedSheet()).click("Keep");
    EXPECT_TRUE(app.runUntil([&] { return !saved.empty(); }, 10s));
    // The name field held "Modules" without an extension; the required type "plist" supplies it.
    EXPECT_EQ(saved, folder / "Modules.plist");
}

TEST_F(PanelSheets, WithoutAnyWindowNothingStarts) {
    // Takes away the only window, leaving no key window to fall back on. Both calls have to
    // refuse, even with no panel given.
    window->orderOut();
    EXPECT_FALSE(XOpenPanel::beginSheetWithSetting(nullptr, nullptr, false, true, false, false, false,
                                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                   nullptr));
    EXPECT_FALSE(XSavePanel::beginSheetWithSetting(nullptr, nullptr, true, false, false, false, nullptr,
                                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                   nullptr, nullptr));
}

TEST_F(GenericAlert, AWindowAsASheetEndsWithItsReturnCodeAndCloses) {
    auto sheet = std::make_shared<orvel::ui::Window>(orvel::ui::Rect{0, 0, 200, 100});
    int context = 0;
    std::vector<int> codes;
    // Any window can serve as a sheet. The callback gets the sheet itself, the code it was closed
    // with and the context pointer.
    XWindowSheet::beginSheetForWindow(
        sheet, *window,
        [&](orvel::ui::Window& ended, int returnCode, void* info) {
            EXPECT_EQ(&ended, sheet.get());
            EXPECT_EQ(info, &context);
            codes.push_back(returnCode);
        },
        &context);
    EXPECT_EQ(window->attachedSheet(), sheet.get());
    // Closing detaches the sheet at once, whereas the test allows the callback to arrive later
    // through the loop.
    XWindowSheet::closeSheetWithReturnCode(*sheet, 7);
    EXPECT_TRUE(sheet->isClosed());
    EXPECT_EQ(window->attachedSheet(), nullptr);
    EXPECT_TRUE(app.runUntil([&] { return !codes.empty(); }, 10s));

    // The closed window is used again as a sheet, this time without a callback, which has to be
    // accepted.
    XWindowSheet::beginSheetForWindow(sheet, *window, nullptr, nullptr);
    XWindowSheet::beginSheetForWindow(sheet, *window, nullptr, nullptr);  // one at a time: logged, refused
    // A single close frees the parent again, which shows that the refused second start left
    // nothing queued. codes still holds just the 7 of the first round, as this one had no
    // callback.
    XWindowSheet::closeSheet(*sheet);
    EXPECT_EQ(codes, std::vector<int>{7});
    EXPECT_EQ(window->attachedSheet(), nullptr);
}

TEST(DraggingPasteboard, EachTypeReadsAsDataPropertyListOrText) {
    orvel::ui::DraggingInfo info;
    // The pasteboard maps a type name to its text. The same entry can be read as a string, as
    // bytes or as a parsed property list, depending on the function called.
    info.pasteboard = {
        {"text/plain", "hello"},
        {"application/x-plist", "<plist version=\"1.0\"><array><string>a</string></array></plist>"}};
    const std::string plain = "text/plain", plist = "application/x-plist", absent = "image/png";
    EXPECT_EQ(XDraggingInfoObject::pasteboardStringForType(info, &plain), "hello");
    EXPECT_EQ(XDraggingInfoObject::pasteboardDataForType(info, &plain),
              (orvel::Data{'h', 'e', 'l', 'l', 'o'}));
    EXPECT_EQ(XDraggingInfoObject::pasteboardPropertyListForType(info, &plist),
              orvel::Value(orvel::Value::Array{orvel::Value("a")}));
    // The entry exists but its text is no property list, so the result is empty, the same as for
    // an absent type or a null type name.
    EXPECT_FALSE(XDraggingInfoObject::pasteboardPropertyListForType(info, &plain));
    EXPECT_FALSE(XDraggingInfoObject::pasteboardStringForType(info, &absent));
    EXPECT_FALSE(XDraggingInfoObject::pasteboardDataForType(info, nullptr));
}

TEST(TextFromFile, AReadableFileBecomesTheTextAndAnythingElseChangesNothing) {
    orvel::test::TempFolder folder{"borrin-text"};
    const std::string path = folder.file("notes.txt", "first line\nsecond").string();
    const std::string missing = (folder / "missing.txt").string();
    orvel::ui::TextView view;
    view.setString("before");
    // The failing calls come first, while the view still holds "before", so a view emptied before
    // the file was read would be noticed.
    XText::setStringFromFile(view, &missing, kCFStringEncodingUTF8);
    XText::setStringFromFile(view, nullptr, kCFStringEncodingUTF8);
    EXPECT_EQ(view.string(), "before");
    XText::setStringFromFile(view, &path, kCFStringEncodingUTF8);
    EXPECT_EQ(view.string(), "first line\nsecond");
}

TEST(ResponderInsertion, TheInsertedResponderComesDirectlyAfterTheReceiver) {
    // The smallest responder that can be instantiated: it handles no action and serves only as a
    // link in the chain.
    struct Plain : orvel::ui::Responder {
        bool respondsTo(std::string_view) const override { return false; }
        void perform(std::string_view, orvel::ui::Object&) override {}
    };
    Plain receiver, former, inserted, afterView;
    receiver.setNextResponder(&former);

    // Inserting former again would make it its own successor, and a walk along the chain would
    // then never end.
    XResponder::insertNextResponder(receiver, &former);  // already next: nothing changes
    XResponder::insertNextResponder(receiver, nullptr);
    EXPECT_EQ(XResponder::nextResponderChain(receiver),
              (std::vector<orvel::ui::Responder*>{&receiver, &former}));

    // The inserted responder takes over the receiver's old successor, so the rest of the chain
    // stays reachable.
    XResponder::insertNextResponder(receiver, &inserted);
    EXPECT_EQ(XResponder::nextResponderChain(receiver),
              (std::vector<orvel::ui::Responder*>{&receiver, &inserted, &former}));

    // Views are responders too, and the insertion has to work for them in the same way.
    orvel::ui::View view;
    view.setNextResponder(&former);
    XResponder::insertNextResponder(view, &afterView);
    EXPECT_EQ(view.nextResponder(), &afterView);
    EXPECT_EQ(afterView.nextResponder(), &former);
}

TEST(CheckStates, AnyStateButZeroIsCheckedAndSettingWritesOneOrZero) {
    orvel::ui::MenuItem item("Show Hidden");
    // -1 is the mixed state, which counts as checked. Toggling it therefore gives 0 and not 1, and
    // the next toggle gives 1, so the mixed state does not come back. The return value is the new
    // state.
    item.setState(-1);
    EXPECT_TRUE(XMenuItem::checked(item));
    EXPECT_FALSE(XMenuItem::toggleChecked(item));
    EXPECT_EQ(item.state(), 0);
    EXPECT_TRUE(XMenuItem::toggleChecked(item));
    EXPECT_EQ(item.state(), 1);
}

// The shortcut is the key with exactly its modifiers: the menu performs it for that combination
// and no other.
TEST(MenuShortcuts, TheKeyPerformsWithItsModifiersOnly) {
    using namespace orvel::ui;
    auto menu = std::make_shared<Menu>("File");
    auto print = std::make_shared<MenuItem>("Print…", "p");
    int printed = 0;
    print->setAction([&printed](Object&) { ++printed; });
    menu->addItem(print);
    const std::string key = "P";
    // Replaces both the key and the modifiers that the item was created with.
    XMenuItem::setShortcut(*print, CommandKeyMask | AlternateKeyMask, &key);
    EXPECT_EQ(print->keyEquivalent(), "P");
    // The mask defaults to Command, so this combination lacks the Alternate key and must not run
    // the action; the count of one below confirms it.
    EXPECT_FALSE(menu->performKeyEquivalent("P"));  // Command alone
    EXPECT_TRUE(menu->performKeyEquivalent("P", CommandKeyMask | AlternateKeyMask));
    EXPECT_EQ(printed, 1);

    // This overload takes a single UTF-16 unit, and the key is then stored as UTF-8 text.
    XMenuItem::setShortcut(*print, ShiftKeyMask, u'\u00e9');
    EXPECT_EQ(print->keyEquivalent(), "\u00e9");
    EXPECT_EQ(print->keyEquivalentModifierMask(), ShiftKeyMask);
    XMenuItem::setShortcut(*print, CommandKeyMask, nullptr);  // changes nothing
    EXPECT_EQ(print->keyEquivalent(), "\u00e9");
    // Half of a surrogate pair is no character and cannot be written as UTF-8, so the key is
    // cleared. An item without a key must not answer to an empty key either.
    XMenuItem::setShortcut(*print, CommandKeyMask, u'\xd800');  // a lone surrogate is no key
    EXPECT_EQ(print->keyEquivalent(), "");
    EXPECT_FALSE(menu->performKeyEquivalent(""));
}

TEST(ProgressRatios, AValueOfFiftyBetweenZeroAndTwoHundredIsAQuarter) {
    orvel::ui::ProgressIndicator indicator;
    indicator.setMaxValue(200);
    indicator.setDoubleValue(50);
    // The width is the distance from minimum to maximum, 200 - 0, and the rate is the value's
    // share of it, 50 / 200 = 0.25.
    EXPECT_DOUBLE_EQ(XProgressIndicator::valueWidth(indicator), 200);
    EXPECT_DOUBLE_EQ(XProgressIndicator::valueRate(indicator), 0.25);
}

TEST(DefaultsCopies, OnlyAnArrayOrADictionaryIsCopiedAndRemovingAllEmptiesTheFile) {
    orvel::test::TempFolder folder{"borrin-defaults"};
    orvel::UserDefaults defaults(folder.path(), "com.example.tool");
    // A dictionary inside an array, so the test can tell a deep copy from one that shares its
    // inner values.
    defaults.set("Rows", orvel::Value::Array{orvel::Value::Dictionary{{"Enabled", true}}});
    defaults.set("Name", "text");
    defaults.set("Visible", true);
    const std::string rows = "Rows", name = "Name", visible = "Visible";

    orvel::Value::Array copy = XUserDefaults::mutableArrayForKey(defaults, &rows);
    ASSERT_EQ(copy.size(), 1u);
    copy[0].asDictionary()->insert_or_assign("Enabled", false);  // the copy changes, the defaults stay
    EXPECT_EQ(*defaults.value("Rows")->asArray()->front().find("Enabled"), orvel::Value(true));
    // A value of another type, or a null key, gives an empty container rather than an error. An
    // array asked for as a dictionary counts as another type as well.
    EXPECT_TRUE(XUserDefaults::mutableArrayForKey(defaults, &name).empty());
    EXPECT_TRUE(XUserDefaults::mutableArrayForKey(defaults, nullptr).empty());
    EXPECT_TRUE(XUserDefaults::mutableDictionaryForKey(defaults, &rows).empty());
    // A true value becomes state 1, and text that is no boolean gives 0.
    EXPECT_EQ(XUserDefaultsUIValue::cellStateForBoolKey(defaults, &visible), 1);
    EXPECT_EQ(XUserDefaultsUIValue::cellStateForBoolKey(defaults, &name), 0);

    XUserDefaults::removeAllObject(defaults);
    // Opens the defaults afresh from the same folder, so the check covers what was stored and not
    // just the object in memory.
    EXPECT_TRUE(orvel::UserDefaults(folder.path(), "com.example.tool").dictionaryRepresentation().empty());
}

TEST(SharedNumbers, EachIsOneObjectKeptForTheProcess) {
    // Compares addresses, not values: repeated calls have to hand out the same object.
    EXPECT_EQ(XNumber::YESNumber().get(), XNumber::YESNumber().get());
    EXPECT_EQ(*XNumber::YESNumber(), orvel::Value(true));
    EXPECT_EQ(*XNumber::NONumber(), orvel::Value(false));
}

}  // namespace
}  // namespace borrin
