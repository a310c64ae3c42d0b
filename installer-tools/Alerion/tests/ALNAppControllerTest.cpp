// Alerion's application on the headless toolkit: a copy of the staged bundle with fixture
// preferences and texts, command lines through the launch, the panel read and answered with the
// headless driver.
#include "ALNAppController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "InstallerLayout/ViewLayout.h"
#include "TempFolder.h"
#include "orvel/log.h"
#include "orvel/plist.h"
#include "orvel/ui/control_metrics.h"
#include "orvel/ui/testing.h"
#include "orvel/ui/text_metrics.h"

namespace {

namespace fs = std::filesystem;
using orvel::Value;
using orvel::ui::Rect;

// The arguments are keys into Localizable.strings, not the texts themselves. A null pointer leaves
// its entry out of the dictionary, which is how a panel without title or without alternate button
// is described.
Value::Dictionary alertOperation(const char* title, const char* message, const char* defaultButton,
                                 const char* alternateButton) {
    Value::Dictionary operation{{"-Type", Value("Alert")}};
    if (title) operation.emplace("AlertTitle", Value(title));
    if (message) operation.emplace("AlertMessage", Value(message));
    if (defaultButton) operation.emplace("AlertButtonDefault", Value(defaultButton));
    if (alternateButton) operation.emplace("AlertButtonAlternate", Value(alternateButton));
    return operation;
}

// The text is pasted into a quoted strings entry as it stands, so it must hold no double quote or
// backslash.
const char* const kLong =
    "A long message about the installation that needs more than the few lines the panel's layout has room "
    "for, so that the panel must grow to show it whole: it goes on and on, line after line, with words "
    "enough "
    "to fill five or six lines of the panel's small text and then some more, until the panel is taller.";

// The strings of one localization of the fixture.
std::string strings(const std::string& language) {
    // Each text names its language, so a test can read from the panel which localization was used.
    // PRODUCT is there to be replaced: with the fixture's preferences "Title German PRODUCT" is
    // expected to show as "Title German Lumetra".
    return "\"T\" = \"Title " + language + " PRODUCT\";\n\"M\" = \"Message " + language +
           "\";\n\"OK\" = \"Go " + language + "\";\n\"NO\" = \"Stop " + language + "\";\n\"LONG\" = \"" +
           kLong + "\";\n";
}

// Runs the controller inside the test process on a private copy of the bundle, so each test may
// rewrite preferences and texts. The exit function given to the controller only records the status
// and returns, so code after an exit call does run here, unlike in the program.
class ALNAppControllerTest : public ::testing::Test {
protected:
    ALNAppControllerTest() {
        app_ = folder_.path() / "Tools/Alerion.app";
        // Collects log lines in log so tests can compare them word for word. The sink captures
        // this and therefore has to be taken out again before the fixture is gone.
        previousSink_ =
            orvel::setLogSink([this](orvel::LogLevel, std::string_view text) { log.emplace_back(text); });
        // The language settings of the machine running the tests must not decide which texts are
        // shown.
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) ::unsetenv(name);
        ::setenv("LANG", "C", 1);
        // The recursive copy creates the last folder of its target only, so the parent has to
        // exist first.
        fs::create_directories(app_.parent_path());
        fs::copy(ALERION_APP, app_, fs::copy_options::recursive);
        // No probe: the fixture's default localization is given.
        fs::remove_all(app_ / "Lingprobe.app");
        // These paths are relative to the temporary folder, while write() below takes complete
        // ones.
        for (const char* language : {"English", "German", "Japanese"})
            folder_.file(resources() / (std::string(language) + ".lproj/Localizable.strings"),
                         strings(language));
        // A localization folder outside Resources that a name with ".." would reach.
        folder_.file(app_.lexically_relative(folder_.path()) / "Contents/Evil.lproj/Localizable.strings",
                     strings("Evil"));
        // DE is an ordinary entry. EV leads out of Resources to the Evil folder made above, so
        // that -language is tried with such a name as well as -lproj. XX, used by the cases, is
        // left out on purpose of this table.
        write(app_ / "Contents/Resources/Constants.plist",
              {{"lprojTable", Value(Value::Dictionary{{"DE", Value("German")}, {"EV", Value("../Evil")}})}});
        // Ask has every text and is the default operation; Tell lacks title and alternate button.
        // The two long ones make the panel grow, with and without a title, and Notice is found but
        // is not of type Alert.
        write(
            app_ / "Preferences.plist",
            {{"DefaultOperation", Value("Ask")},
             {"FindAndReplace", Value(Value::Dictionary{{"product", Value("Lumetra")}})},
             {"Ask", Value(alertOperation("T", "M", "OK", "NO"))},
             {"Tell", Value(alertOperation(nullptr, "M", "OK", nullptr))},
             {"Long", Value(alertOperation("T", "LONG", "OK", "NO"))},
             {"LongUntitled", Value(alertOperation(nullptr, "LONG", "OK", "NO"))},
             {"Notice", Value(Value::Dictionary{{"-Type", Value("Dialog")}, {"AlertMessage", Value("M")}})}});
        // Names the file that installerLproj() writes or removes, which is how a case sets the
        // installer's language.
        write(folder_.path() / "Tools/UtilityPreference.plist",
              {{"TemporaryPlistPath", Value((folder_.path() / "installer.plist").string())}});
    }
    // Puts the earlier sink back, since the fixture's own one refers to members about to be
    // destroyed.
    ~ALNAppControllerTest() override { orvel::setLogSink(previousSink_); }

    fs::path resources() const { return app_.lexically_relative(folder_.path()) / "Contents/Resources"; }
    static void write(const fs::path& path, const Value::Dictionary& values) {
        // A fatal assertion needs a function returning void and leaves only this helper, so the
        // caller carries on after a failed write.
        ASSERT_TRUE(orvel::writePlistFile(path, Value(values)));
    }
    // Without a value the file of an earlier case is removed, so that its language does not carry
    // over. Removing a file that does not exist is no error.
    void installerLproj(const std::optional<std::string>& lproj) {
        if (lproj)
            write(folder_.path() / "installer.plist", {{"InstallerLproj", Value(*lproj)}});
        else
            fs::remove(folder_.path() / "installer.plist");
    }

    // Alerion started with the arguments, up to the end of its launch, in an application of its own.
    void launch(const std::vector<std::string>& arguments, bool canShow = true) {
        // The controller goes first because it refers to application_, which is replaced below.
        // The old application is released before the new one is made; a plain assignment would
        // have both alive for a moment.
        controller_.reset();
        ui_.reset();
        ui_ = std::make_unique<orvel::ui::Application>();
        // Only the recorded statuses start afresh; log keeps growing across launches unless a test
        // clears it.
        exits.clear();
        const auto bundle = *orvel::Bundle::open(app_);
        const auto chosen = insttools::parseCommandLine(arguments, insttools::ALNGetConstants(bundle));
        // "English" is the default localization, used when neither the arguments nor the
        // installer's file give a usable one.
        application_ = std::make_unique<insttools::ALNApplication>(bundle, "English", chosen);
        application_->awake();
        controller_ = std::make_shared<insttools::ALNAppController>(
            *application_, [this](int status) { exits.push_back(status); });
        ui_->setDelegate(controller_);
        // Follows main's order: the panel is loaded and the display flag set before launching
        // finishes, as the delegate reads both at that point.
        ASSERT_TRUE(controller_->loadAlert(bundle));
        controller_->setCanShowAlert(canShow);
        // Finishes the launch without entering the event loop, so control returns to the test with
        // the panel open.
        ui_->finishLaunching();
    }
    // Valid only after a launch whose loadAlert succeeded; before that there is no alert to refer
    // to.
    insttools::ALNAlert& alert() { return *controller_->alert(); }
    orvel::ui::Window& panel() { return alert().panel(); }

    std::vector<std::string> log;
    // One entry for each call of the exit function; empty when the application ended by
    // terminating instead.
    std::vector<int> exits;
    std::unique_ptr<orvel::ui::Application> ui_;
    std::shared_ptr<insttools::ALNAppController> controller_;
    orvel::test::TempFolder folder_{"alerion"};
    fs::path app_;

private:
    orvel::LogSink previousSink_;
    std::unique_ptr<insttools::ALNApplication> application_;
};

TEST_F(ALNAppControllerTest, CommandLinesChooseTheOperationAndItsLanguageAndButtonsAnswer) {
    // Placed between an option and its value in one case below: the argument is skipped without
    // using up the option, so "-operation", psn, "Tell" still chooses Tell.
    const std::string psn = "-psn_0_4711";
    // The cases settle which source wins. An explicit German beats the installer's Japanese, an
    // unknown code XX falls back to the installer's Japanese, and without that file to English. An
    // option stays in force for further values, so "-operation Ask Tell" shows Tell, the last one.
    const struct {
        std::vector<std::string> arguments;
        std::optional<std::string> installerLproj;
        std::string language;   // of the texts shown
        bool titled;            // the operation has a title
        const char* alternate;  // the other button's caption, or null when hidden
        const char* press;      // the caption of the button pressed
        int status;
    } cases[] = {
        {{}, std::nullopt, "English", true, "Stop English", "Go English", 0},
        {{}, std::nullopt, "English", true, "Stop English", "Stop English", 1},
        {{"-operation", "Tell", "-operation", "Ask"},
         std::nullopt,
         "English",
         true,
         "Stop English",
         "Go English",
         0},
        {{"-operation", "Ask", "-operation", "Tell"},
         std::nullopt,
         "English",
         false,
         nullptr,
         "Go English",
         0},
        {{"-operation", "Ask", "Tell"}, std::nullopt, "English", false, nullptr, "Go English", 0},
        {{"-lproj", "German"}, "Japanese", "German", true, "Stop German", "Stop German", 1},
        {{"-language", "DE", "-operation", "Ask"},
         std::nullopt,
         "German",
         true,
         "Stop German",
         "Go German",
         0},
        {{"-language", "XX", "-operation", "Ask"},
         "Japanese",
         "Japanese",
         true,
         "Stop Japanese",
         "Stop Japanese",
         1},
        {{"-language", "XX"}, std::nullopt, "English", true, "Stop English", "Go English", 0},
        {{psn, "-operation", psn, "Tell", "-lproj", psn, "Japanese"},
         std::nullopt,
         "Japanese",
         false,
         nullptr,
         "Go Japanese",
         0},
        // A name that leads out of the resources is no localization: the installer's language is used.
        {{"-lproj", "../Evil"}, "German", "German", true, "Stop German", "Go German", 0},
        {{"-language", "EV"}, "German", "German", true, "Stop German", "Go German", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? std::string("(none)") : c.arguments.front() + " " + c.press);
        // Has to precede the launch, which looks up the texts and with them the language.
        installerLproj(c.installerLproj);
        launch(c.arguments);
        ASSERT_TRUE(panel().isVisible());
        // The status is 0 before an answer too, so a 1 seen later comes from the click.
        EXPECT_EQ(controller_->exitStatus(), 0);
        const auto& parts = alert().parts();
        const std::string title = c.titled ? "Title " + c.language + " Lumetra" : "";
        EXPECT_EQ(parts.titleTextField->stringValue(), title);
        // The window manager's title bar names the question too, not an unnamed window.
        EXPECT_EQ(panel().title(), title);
        EXPECT_EQ(parts.messageTextField->stringValue(), "Message " + c.language);
        EXPECT_EQ(parts.defaultButton->title(), "Go " + c.language);
        EXPECT_EQ(parts.alternateButton->isHidden(), c.alternate == nullptr);
        if (c.alternate) {
            EXPECT_EQ(parts.alternateButton->title(), c.alternate);
        }
        // The alert refuses to let the application quit while it waits.
        ui_->terminate();
        // A quit let through here would end the program with status 0, as if the default button
        // had been pressed.
        EXPECT_FALSE(ui_->isTerminated());
        orvel::ui::testing::Driver(panel()).click(c.press);
        // Comparing the whole list also shows that one click reports exactly one status.
        EXPECT_EQ(exits, std::vector<int>{c.status});
        EXPECT_EQ(controller_->exitStatus(), c.status);
        EXPECT_FALSE(panel().isVisible());
    }
}

// Escape answers as an alert's cancelling button does: the alternate one, or a panel's only one.
TEST_F(ALNAppControllerTest, EscapeAnswersWithTheAlternateButtonOrTheOnlyOne) {
    // Ask shows both buttons, so Escape presses the alternate one and gives 1. Tell hides it, so
    // the panel's own escape action clicks the default button and gives 0.
    const struct {
        const char* operation;
        int status;
    } cases[] = {{"Ask", 1}, {"Tell", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        exits.clear();
        launch({"-operation", c.operation});
        ASSERT_TRUE(panel().isVisible());
        orvel::ui::testing::Driver(panel()).pressEscape();
        EXPECT_EQ(exits, std::vector<int>{c.status});
        EXPECT_FALSE(panel().isVisible());
    }
}

// These endings go through terminate() and not through the exit function, so exits stays empty and
// the status is read from the controller, as main does.
TEST_F(ALNAppControllerTest, AMissingOrOtherOperationLogsAndEndsWithZero) {
    // A name that is not found gives two lines, one from the lookup and one from the controller,
    // which then has no type to show. Notice is found, so only its type is reported. Without
    // arguments and default there is no name either, hence "(null)" in both.
    const struct {
        std::vector<std::string> arguments;
        bool defaultOperation;
        std::vector<std::string> logged;
    } cases[] = {
        {{"-operation", "Nope"},
         true,
         {"<!> no such operation preference [Nope].", "<!> no such operation type [(null)]."}},
        {{"-operation", "Notice"}, true, {"<!> no such operation type [Dialog]."}},
        {{}, false, {"<!> no such operation preference [(null)].", "<!> no such operation type [(null)]."}},
    };
    for (const auto& c : cases) {
        // The smaller file stays for the rest of the test, so cases that need Notice or the
        // default operation must come before this one.
        if (!c.defaultOperation)
            write(app_ / "Preferences.plist", {{"Ask", Value(alertOperation("T", "M", "OK", "NO"))}});
        // The complete log is compared, so lines from the fixture or an earlier case must not
        // remain.
        log.clear();
        launch(c.arguments);
        EXPECT_EQ(log, c.logged);
        EXPECT_TRUE(ui_->isTerminated());
        EXPECT_FALSE(panel().isVisible());
        EXPECT_EQ(controller_->exitStatus(), 0);
        EXPECT_TRUE(exits.empty());
    }
}

// Status 1 and not 0, because 0 would pass for the user having chosen the default button.
TEST_F(ALNAppControllerTest, WithoutADisplayAnAlertIsNotAnsweredForTheUser) {
    launch({"-operation", "Ask"}, false);
    EXPECT_EQ(exits, std::vector<int>{1});
    EXPECT_FALSE(panel().isVisible());
    EXPECT_EQ(log.back(), "<!> the alert cannot be shown (no display, or no panel): no answer is given.");
}

// The height the panel gives a field: its text wrapped at the field's width in its font, 5 % more.
float fieldHeight(const orvel::ui::TextField& field) {
    // Matches the alert, which gives a field without text no height at all instead of one empty
    // line.
    if (field.stringValue().empty()) return 0;
    // The text wraps in the field's width less the label's padding, so the padding is taken off
    // the layout's 400 below.
    const double padding =
        orvel::ui::metricsFor(orvel::ui::ControlKind::Label, field.controlSize()).horizontalPadding;
    // Despite its name this is a height, not a number of lines. It is rounded up before the 5 % is
    // added: a wrapped height of 16.2 becomes 17 and then 17.85.
    const double lines =
        std::ceil(orvel::ui::wrappedTextHeight(field.stringValue(), field.font(), 400 - padding));
    // Narrowed to float as the alert does it, so that the heights can be compared for equality.
    return static_cast<float>(lines * 1.05);
}

TEST_F(ALNAppControllerTest, ThePanelSizesItselfToItsTextsKeepingTheLayoutsMargins) {
    // The interface file's layout: content 440 x 150; title and message 20 from the top, 8 apart;
    // buttons 16 from the bottom, 20 from the right, 12 apart, at least 100 wide; 18 between the
    // message and the buttons.
    const struct {
        // Ask keeps the layout's height and the long texts exceed it. LongUntitled also checks
        // that the title's gap disappears together with the title.
        const char* operation;
        bool titled;
        bool grows;
    } cases[] = {{"Ask", true, false}, {"Long", true, true}, {"LongUntitled", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        launch({"-operation", c.operation});
        const auto& parts = alert().parts();
        const auto& m = alert().measures();
        // Each launch loads the panel anew, so these values come from the interface file and not
        // from a panel grown by the case before.
        EXPECT_EQ(m.windowMinimumHeight, 150);
        EXPECT_EQ(m.windowTopMargin, 20);
        EXPECT_EQ(m.windowBottomMargin, 16);
        EXPECT_EQ(m.windowRightMargin, 20);
        EXPECT_EQ(m.textFieldWidth, 400);
        EXPECT_EQ(m.titleMessageSpace, 8);
        EXPECT_EQ(m.buttonTopMargin, 18);
        EXPECT_EQ(m.buttonHorizontalSpace, 12);
        EXPECT_EQ(m.defaultButtonMinimumWidth, 100);
        EXPECT_EQ(m.alternateButtonMinimumWidth, 100);

        // The frames are read after the launch has laid the panel out, and all are compared in the
        // content view's coordinates, with y pointing up.
        const Rect content = panel().contentView()->frame();
        const Rect title = parts.titleTextField->frame();
        const Rect message = parts.messageTextField->frame();
        const Rect defaultButton = parts.defaultButton->frame();
        const Rect alternateButton = parts.alternateButton->frame();
        // Under a title the message is small; alone it is regular and takes the title's place.
        const auto size = c.titled ? orvel::ui::ControlSize::Small : orvel::ui::ControlSize::Regular;
        EXPECT_EQ(parts.messageTextField->controlSize(), size);
        EXPECT_EQ(parts.messageTextField->font(), orvel::ui::systemFont(size));
        const float titleHeight = fieldHeight(*parts.titleTextField);
        const float messageHeight = fieldHeight(*parts.messageTextField);
        EXPECT_EQ(title.height(), titleHeight);
        EXPECT_EQ(message.height(), messageHeight);
        // Bottom margin, button height, button gap, message, title gap, title and top margin, from
        // the bottom up. The fixed parts make 94 with a title and 86 without, so the panel grows
        // when the texts need more than 56 or 64.
        const float needed = 16 + 32 + 18 + messageHeight + (c.titled ? 8 : 0) + titleHeight + 20;
        EXPECT_EQ(content.height(), std::max(needed, 150.0f));
        EXPECT_EQ(content.height() > 150, c.grows);
        EXPECT_EQ(content.width(), 440);
        if (c.titled) {
            // Compared with a tolerance because the edges come from sums of fractional heights
            // such as 17.85.
            EXPECT_NEAR(title.maxY(), content.height() - 20, 1e-3);
        }
        // Without a title the message takes its place, 20 below the top edge; otherwise it hangs 8
        // below the title.
        EXPECT_NEAR(message.maxY(), c.titled ? title.minY() - 8 : content.height() - 20, 1e-3);
        EXPECT_EQ(message.x(), 20);

        // A separate button with the same caption gives the natural width; its 1 by 1 frame is
        // only a start for fitting.
        orvel::ui::Button fitted({0, 0, 1, 1}, parts.defaultButton->title());
        fitted.sizeToFit();
        // The natural width plus 12, but at least the layout's 100: a natural width of 80 gives 92
        // and so 100, while 95 gives 107.
        EXPECT_EQ(defaultButton.width(), std::max(fitted.frame().width() + 12, 100.0));
        // The content's width of 440 less the right margin of 20.
        EXPECT_EQ(defaultButton.maxX(), 420);
        EXPECT_EQ(defaultButton.y(), 16);
        // Follows the default button's real left edge. At the minimum width that button starts at
        // 320, so this one ends at 308.
        EXPECT_EQ(alternateButton.maxX(), defaultButton.minX() - 12);
        EXPECT_EQ(alternateButton.y(), 16);
        EXPECT_FALSE(parts.alternateButton->isHidden());

        // Floating, staying while Alerion is inactive, centred, key, and Alerion brought forward.
        EXPECT_EQ(panel().level(), orvel::ui::FloatingLevel);
        EXPECT_FALSE(panel().hidesOnDeactivate());
        EXPECT_EQ(ui_->keyWindow(), &panel());
        // The count is exact because every launch makes a new application.
        EXPECT_EQ(ui_->activationRequests(), 1u);
        const Rect visible = ui_->mainScreen().visibleFrame;
        // Up to one unit off is accepted sideways, which leaves room for a position rounded to
        // whole units.
        EXPECT_LE(std::abs(panel().frame().midX() - visible.midX()), 1);
        // Upwards the panel may sit higher than the middle, but not lower.
        EXPECT_GE(panel().frame().midY(), visible.midY());
        // Checks the effect of the hidesOnDeactivate setting, not just its value: the panel has to
        // outlast the loss of activation.
        ui_->deactivate();
        EXPECT_TRUE(panel().isVisible());
        EXPECT_GT(panel().contentView()->displayCount(), 0u);
    }
}

}  // namespace
