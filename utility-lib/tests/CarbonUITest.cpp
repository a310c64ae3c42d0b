/*
 * Runs alerts, tagged views, interface files and text controls against a live application object.
 * A modal alert blocks its caller until it is answered, so a WhenShown set up beforehand presses
 * the button through a Driver, while a sheet is answered after the call has returned. The made and
 * shown callbacks write into a Told, which lets the tests check their order. Texts and selections
 * are checked in UTF-16 units, which differ from the characters the text field counts.
 */
#include "Borrin/CarbonUI.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <orvel/ui/application.h>
#include <orvel/ui/button.h>
#include <orvel/ui/menu.h>
#include <orvel/ui/testing.h>
#include <orvel/ui/text_field.h>

#include "GestaltAnswer.h"
#include "TempFolder.h"

namespace borrin {
namespace {

using orvel::ui::testing::Driver;
using orvel::ui::testing::WhenShown;

// The loop is declared first because the application is constructed with it and has to be
// destroyed before it.
class CarbonUITest : public ::testing::Test {
protected:
    orvel::RunLoop loop;
    orvel::ui::Application app{loop};
};

TEST_F(CarbonUITest, TheSystemVersionIsAskedOnceAndKept) {
    EXPECT_EQ(GestaltSystemVersion(), 0x1099);
    std::int32_t answer = 0x1040;
    int queries = 0;
    // The query is passed in as a function, so the test can change the answer and count how often
    // it is asked.
    KeptSystemVersion version([&] {
        ++queries;
        return answer;
    });
    EXPECT_EQ(version.get(), 0x1040);
    answer = 0x1099;
    // Still the first answer, though the query would now give another.
    EXPECT_EQ(version.get(), 0x1040);
    EXPECT_EQ(queries, 1);
    // A failed query is not kept: the next call asks again.
    answer = 0;
    KeptSystemVersion failing([&] {
        ++queries;
        return answer;
    });
    EXPECT_EQ(failing.get(), 0);
    EXPECT_EQ(failing.get(), 0);
    // One query by the first object and two by the second, because an answer of 0 counts as failed
    // and is asked for again.
    EXPECT_EQ(queries, 3);
}

// Notes the alert callbacks in the order they come. They are static functions that receive the
// object as an untyped pointer, so the address of a Told must be passed with them. A call without
// a window is noted with a text of its own.
struct Told {
    std::vector<std::string> calls;
    static void Made(orvel::ui::Window* dialog, void* self) {
        static_cast<Told*>(self)->calls.push_back(dialog ? "made" : "made without window");
    }
    static void Shown(orvel::ui::Window* dialog, void* self) {
        static_cast<Told*>(self)->calls.push_back(dialog ? "shown" : "shown without window");
    }
};

// Opens an alert with fixed texts and reports its callbacks to told. With a systemVersion other
// than 0 it calls RunGenericAlert, which takes the version as an argument, so an old system can be
// tried on any machine.
std::int16_t RunAlert(std::int16_t type, orvel::ui::Window* parent, const std::string* cancel,
                      const std::string* other, bool help, std::int16_t defaultButton,
                      std::int16_t cancelButton, Told& told, std::int64_t systemVersion = 0) {
    // Contains percent signs on purpose: used as a format string, it would not be shown unchanged.
    const std::string message = "100%d%%";
    const std::string explanation = "Nothing was copied.";
    if (systemVersion) {
        return RunGenericAlert(systemVersion, type, parent, &message, &explanation, help, nullptr, cancel,
                               other, defaultButton, cancelButton, Told::Made, Told::Shown, &told);
    }
    return DialogRunGenericAlert(type, parent, false, &message, &explanation, help, nullptr, cancel, other,
                                 defaultButton, cancelButton, 0, 0, nullptr, nullptr, Told::Made, Told::Shown,
                                 &told);
}

// One alert: which optional buttons it has, which items Return and Escape stand for, what the test
// presses, and the item number expected back.
struct AlertCase {
    std::string name;
    bool withCancel;
    bool withOther;
    bool help;
    std::int16_t defaultButton;
    std::int16_t cancelButton;
    std::function<void(Driver&)> press;
    std::int16_t answer;
};

TEST_F(CarbonUITest, AModalAlertAnswersTheItemPressed) {
    const std::string cancel = "Cancel", other = "Don't Save";
    // With 0 as the default button Return answers OK. The last two cases give Return and Escape an
    // item of their own.
    const std::vector<AlertCase> cases{
        {"OK", false, false, false, 0, 0, [](Driver& d) { d.click("OK"); }, kAlertStdAlertOKButton},
        {"Return on OK", true, false, false, 0, 0, [](Driver& d) { d.pressReturn(); },
         kAlertStdAlertOKButton},
        {"Cancel", true, true, false, 0, 0, [](Driver& d) { d.click("Cancel"); }, kAlertStdAlertCancelButton},
        {"other", true, true, false, 0, 0, [](Driver& d) { d.click("Don't Save"); },
         kAlertStdAlertOtherButton},
        {"help", false, false, true, 0, 0, [](Driver& d) { d.click("Help"); }, kAlertStdAlertHelpButton},
        {"Return made the other's", true, true, false, kAlertStdAlertOtherButton, 0,
         [](Driver& d) { d.pressReturn(); }, kAlertStdAlertOtherButton},
        {"Escape on the cancel item", true, false, false, 0, kAlertStdAlertCancelButton,
         [](Driver& d) { d.pressEscape(); }, kAlertStdAlertCancelButton},
    };
    for (const auto& c : cases) {
        Told told;
        std::string shownMessage;
        // Has to exist before RunAlert, which returns only once the alert has been answered.
        WhenShown answer([&](Driver& d) {
            shownMessage = d.find<orvel::ui::TextField>(1).stringValue();
            c.press(d);
        });
        // The failure text of WhenShown is added, since a press that went wrong would otherwise
        // show only as a wrong answer.
        EXPECT_EQ(RunAlert(kAlertCautionAlert, nullptr, c.withCancel ? &cancel : nullptr,
                           c.withOther ? &other : nullptr, c.help, c.defaultButton, c.cancelButton, told),
                  c.answer)
            << c.name << ": " << answer.failure();
        EXPECT_EQ(shownMessage, "100%d%%") << c.name;
        EXPECT_EQ(told.calls, (std::vector<std::string>{"made", "shown"})) << c.name;
    }
}

TEST_F(CarbonUITest, ASheetAnswersOneOnceShown) {
    auto parent = std::make_shared<orvel::ui::Window>();
    parent->makeKeyAndOrderFront();
    Told told;
    // With a parent window the alert becomes a sheet, and the call returns 1 without waiting for a
    // button.
    EXPECT_EQ(RunAlert(kAlertNoteAlert, parent.get(), nullptr, nullptr, false, 0, 0, told), 1);
    EXPECT_EQ(told.calls, (std::vector<std::string>{"made", "shown"}));
    ASSERT_NE(parent->attachedSheet(), nullptr);
    Driver(*parent->attachedSheet()).click("OK");
    // The sheet goes away while the loop runs, so the test waits for that, for five seconds at
    // most.
    EXPECT_TRUE(app.runUntil([&] { return parent->attachedSheet() == nullptr; }, std::chrono::seconds(5)));
}

TEST_F(CarbonUITest, NoAlertForAnUnknownKindOrAnOldSystem) {
    Told told;
    // Stands ready to answer an alert that should not come. At the end ran() shows that none did.
    WhenShown answer([](Driver& d) { d.click("OK"); });
    // An unknown kind answers 0 before either callback is called.
    EXPECT_EQ(RunAlert(4, nullptr, nullptr, nullptr, false, 0, 0, told), 0);
    EXPECT_EQ(RunAlert(-1, nullptr, nullptr, nullptr, false, 0, 0, told), 0);
    EXPECT_TRUE(told.calls.empty());
    // On a system too old for the alert the answer is 0 as well, but both callbacks are still
    // called, with a null window.
    EXPECT_EQ(RunAlert(kAlertStopAlert, nullptr, nullptr, nullptr, false, 0, 0, told, 0x0920), 0);
    EXPECT_EQ(told.calls, (std::vector<std::string>{"made without window", "shown without window"}));
    EXPECT_FALSE(answer.ran());
}

// The views are nested, the field (5) in the box (6) in the window, so finding the field means
// searching below the direct children.
TEST_F(CarbonUITest, ViewsAndControlsByTheirTag) {
    auto window = std::make_shared<orvel::ui::Window>();
    auto box = std::make_shared<orvel::ui::View>(orvel::ui::Rect{0, 0, 200, 200});
    auto field = std::make_shared<orvel::ui::TextField>(orvel::ui::Rect{10, 10, 100, 22});
    box->setTag(6);
    field->setTag(5);
    box->addSubview(field);
    window->contentView()->addSubview(box);
    // A view carries only a tag, so just the second number of the id has to match. The first is
    // set here and 0 in the next call.
    EXPECT_EQ(HIViewFindFromWindow(window.get(), {0x4f72766c, 6}), box.get());
    EXPECT_EQ(HIViewFindFromView(box.get(), {0, 5}), field.get());
    // The search goes downwards only: the box is the field's parent and is not found from it.
    EXPECT_EQ(HIViewFindFromView(field.get(), {0, 6}), nullptr);
    EXPECT_EQ(ControlForControlID(window.get(), 0, 5), field.get());
    EXPECT_EQ(ControlForControlID(window.get(), 0, 6), nullptr) << "a plain view is no control";
    EXPECT_EQ(ControlForControlID(window.get(), 0, 99), nullptr);
    EXPECT_EQ(ControlForControlID(nullptr, 0, 5), nullptr);
    EXPECT_EQ(HIViewFindFromView(nullptr, {0, 5}), nullptr);
    EXPECT_EQ(WindowDumpControlHierarchy(window.get()), 0);
    EXPECT_EQ(EventTypeSpecMake(0x636d6473, 1), (EventTypeSpec{0x636d6473, 1}));
}

TEST_F(CarbonUITest, WindowsAndMenuBarsFromTheBundlesInterfaceFiles) {
    orvel::test::TempFolder folder{"borrin-nib"};
    const auto resources = folder / "Tool.app" / "Contents" / "Resources";
    std::filesystem::create_directories(resources);
    std::ofstream(resources / "Main.interface") << R"(<?xml version="1.0" encoding="UTF-8"?>
<interface version="1">
  <Window id="main" title="STR_MAIN" frame="0 0 300 200"><TextField tag="5" frame="10 10 100 22"/></Window>
  <Menu id="MenuBar" title="STR_APP"><MenuItem title="STR_FILE"/></Menu>
</interface>
)";
    // Malformed twice over: the root element is not closed, and the frame is not four numbers.
    std::ofstream(resources / "Broken.interface")
        << "<interface version=\"1\"><Window id=\"main\" frame=\"x\"/>";
    const auto bundle = orvel::Bundle::open(folder / "Tool.app");
    ASSERT_TRUE(bundle);
    const std::string main = "Main", window = "main", menuBar = "MenuBar", missing = "Missing",
                      broken = "Broken";

    const auto made = WindowCreateFromNibNameInBundle(&main, &window, &*bundle);
    ASSERT_NE(made, nullptr);
    // The bundle has no strings tables, so the title stays as it is written in the file.
    EXPECT_EQ(made->title(), "STR_MAIN");
    EXPECT_NE(ControlForControlID(made.get(), 0, 5), nullptr);
    // The id exists, but on a menu. The kind of element has to fit as well.
    EXPECT_EQ(WindowCreateFromNibNameInBundle(&main, &menuBar, &*bundle), nullptr) << "a menu is no window";
    EXPECT_EQ(WindowCreateFromNibNameInBundle(&main, &missing, &*bundle), nullptr);
    EXPECT_EQ(WindowCreateFromNibNameInBundle(&missing, &window, &*bundle), nullptr);
    EXPECT_EQ(WindowCreateFromNibNameInBundle(&broken, &window, &*bundle), nullptr);
    EXPECT_EQ(WindowCreateFromNibNameInBundle(nullptr, &window, &*bundle), nullptr);
    EXPECT_EQ(WindowCreateFromNibNameInBundle(&main, nullptr, &*bundle), nullptr);

    // The functions without a bundle argument look in the main bundle, so it must be set before
    // they are called.
    app.setMainBundle(*bundle);
    EXPECT_NE(WindowCreateFromNibName(&main, &window), nullptr);
    // The id of a window is refused as a menu bar, and the application is left without a menu.
    EXPECT_FALSE(MenuBarSetFromNibName(&main, &window));
    EXPECT_EQ(app.mainMenu(), nullptr);
    EXPECT_TRUE(MenuBarSetFromNibName(&main, &menuBar));
    ASSERT_NE(app.mainMenu(), nullptr);
    EXPECT_EQ(app.mainMenu()->title(), "STR_APP");
    EXPECT_FALSE(MenuBarSetFromNibName(&missing, &menuBar));
}

// The current scrap is null, and the functions that read it take that null and give no data.
TEST_F(CarbonUITest, TheScrapIsNeverThere) {
    EXPECT_EQ(ScrapGetCurrentScrap(), nullptr);
    EXPECT_EQ(ScrapCopyDataOfFlavor(ScrapGetCurrentScrap(), 0x54455854), std::nullopt);
    EXPECT_EQ(ScrapCopyString(ScrapGetCurrentScrap()), std::nullopt);
}

TEST_F(CarbonUITest, ATextFieldsTextAndSelectionInUtf16Units) {
    auto window = std::make_shared<orvel::ui::Window>();
    auto field = std::make_shared<orvel::ui::TextField>(orvel::ui::Rect{10, 10, 200, 22});
    window->contentView()->addSubview(field);
    // Split before the a, which would otherwise be read as part of the hex escape.
    const std::string text =
        "\xF0\x9F\x98\x80"
        "abcdefgh";  // a smiling face takes two units
    EXPECT_TRUE(ControlSetString(field.get(), &text));
    EXPECT_EQ(ControlCopyString(field.get()), text);
    // Two units for the face and eight letters make 10, against 9 characters and 12 bytes.
    EXPECT_EQ(ControlGetLength(field.get()), 10);
    EXPECT_EQ(ControlCopyData(field.get(), kControlEditTextPart, kControlEditTextTextTag),
              orvel::Data(text.begin(), text.end()));
    window->makeKeyAndOrderFront();
    ASSERT_TRUE(window->makeFirstResponder(field.get()));

    // The face takes units 0 and 1, so a is unit 2 and b unit 3. Four units from there are "bcde",
    // which the field itself counts as 4 characters from character 2.
    const CFRange threeToSeven{3, 4};
    ControlSetSelectionRange(field.get(), &threeToSeven);
    EXPECT_EQ(field->selectedRange(), (orvel::ui::TextRange{2, 4}));
    EXPECT_EQ(ControlGetSelectionRange(field.get()), threeToSeven);
    // The selection comes as 4 bytes, and data of another length is refused further down.
    EXPECT_EQ(ControlCopyData(field.get(), kControlEntireControl, kControlEditTextSelectionTag)->size(), 4u);

    // Refused: nothing changes.
    for (const CFRange bad : {CFRange{40000, 1}, CFRange{-1, 2}, CFRange{1, -1}, CFRange{32767, 1}}) {
        // Refused are a start past the text, a negative start, a negative length, and 32767 + 1,
        // whose end no longer fits a signed 16-bit number.
        ControlSetSelectionRange(field.get(), &bad);
        EXPECT_EQ(ControlGetSelectionRange(field.get()), threeToSeven) << bad.location << ", " << bad.length;
    }
    // The byte 0xff is not valid in UTF-8, so the bytes are refused as text.
    const orvel::Data notUtf8{0xff, 0x41};
    const orvel::Data threeBytes{1, 0, 2};
    EXPECT_FALSE(ControlSetData(field.get(), &notUtf8, kControlEditTextPart, kControlEditTextTextTag));
    EXPECT_FALSE(
        ControlSetData(field.get(), &threeBytes, kControlEditTextPart, kControlEditTextSelectionTag));
    EXPECT_FALSE(ControlSetData(field.get(), &threeBytes, kControlEditTextPart, kControlEditTextCFStringTag));
    EXPECT_FALSE(ControlSetData(field.get(), nullptr, kControlEditTextPart, kControlEditTextTextTag));
    EXPECT_FALSE(ControlSetString(field.get(), nullptr));
    // After all the refusals the text is still the first one.
    EXPECT_EQ(ControlCopyString(field.get()), text);
    // An unknown part and an unknown tag each give no data.
    EXPECT_EQ(ControlCopyData(field.get(), 2, kControlEditTextTextTag), std::nullopt);
    EXPECT_EQ(ControlCopyData(field.get(), kControlEditTextPart, 0x61626364), std::nullopt);

    // Other controls have no text data.
    auto button = std::make_shared<orvel::ui::Button>(orvel::ui::Rect{0, 0, 80, 32}, "Go");
    EXPECT_EQ(ControlCopyString(button.get()), std::nullopt);
    EXPECT_EQ(ControlGetLength(button.get()), 0);
    // A control without text, like a null one, has the range {0, 0}, not an absent value.
    EXPECT_EQ(ControlGetSelectionRange(button.get()), (CFRange{0, 0}));
    EXPECT_EQ(ControlGetSelectionRange(nullptr), (CFRange{0, 0}));
    EXPECT_FALSE(ControlSetString(button.get(), &text));
}

// Receives the call of ControlSizeToFit. Both rectangles are copied, so the test can compare them
// after the call.
struct Fitting {
    int calls = 0;
    orvel::ui::Rect bounds;
    orvel::ui::Rect best;
    static bool Record(orvel::ui::Control*, const orvel::ui::Rect* bounds, const orvel::ui::Rect* best,
                       void* self) {
        auto* fitting = static_cast<Fitting*>(self);
        ++fitting->calls;
        fitting->bounds = *bounds;
        fitting->best = *best;
        return true;
    }
};

// With a function given, the control keeps its frame; the function learns the present bounds and
// the best ones and may resize.
TEST_F(CarbonUITest, SizeToFitTellsTheFunctionAndLeavesTheResizingToIt) {
    auto label = orvel::ui::TextField::label(orvel::ui::Rect{5, 6, 300, 40}, "A label");
    Fitting fitting;
    EXPECT_TRUE(ControlSizeToFit(label.get(), Fitting::Record, &fitting));
    EXPECT_EQ(fitting.calls, 1);
    EXPECT_EQ(fitting.bounds, (orvel::ui::Rect{5, 6, 300, 40}));
    EXPECT_EQ(fitting.best.origin, (orvel::ui::Point{5, 6}));
    // The short text needs less than the 300 the label has, so the best width lies between 0 and
    // that, at the same origin.
    EXPECT_GT(fitting.best.width(), 0);
    EXPECT_LT(fitting.best.width(), 300);
    EXPECT_EQ(label->frame(), (orvel::ui::Rect{5, 6, 300, 40}));
    EXPECT_TRUE(ControlSizeToFit(label.get(), nullptr, nullptr));

    // An empty control has no size to fit. The call fails before the function is told, so the
    // count stays at 1.
    orvel::ui::Control empty{orvel::ui::Rect{}};
    EXPECT_FALSE(ControlSizeToFit(&empty, Fitting::Record, &fitting));
    EXPECT_EQ(fitting.calls, 1);
    EXPECT_FALSE(ControlSizeToFit(nullptr, Fitting::Record, &fitting));
}

}  // namespace
}  // namespace borrin
