// Lumetra's start and end as the delegate orders them, the about box, and the strings table that
// every text of the code and interface files must be a key of.
#include <gtest/gtest.h>
#include "TestPlaces.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <vector>

#include "ApplicationHarness.h"
#include "FileText.h"
#include "LMAboutWindow.h"
#include "WaitFor.h"
#include "orvel/strings_table.h"
#include "orvel/ui/button.h"
#include "orvel/ui/menu.h"
#include "orvel/ui/text_field.h"
#include "orvel/ui/text_metrics.h"
#include "orvel/user_defaults.h"

using orvel::test::fileText;

using namespace lumetra;
using namespace lumetra::test;

namespace {

using Application = ApplicationHarness;

TEST_F(Application, LocalisesTheMenuBeforeLaunchingEnds) {
    std::vector<std::string> seenAtStart;
    recorder().scripts[150] = {};
    delegate = std::make_shared<LMApplicationDelegate>();
    app.setDelegate(delegate);
    ASSERT_TRUE(delegate->loadMainMenu(app));
    EXPECT_EQ(app.mainMenu()->items().front()->title(), "STR_MENU_LUMETRA") << "the file holds keys";
    app.finishLaunching();
    const auto& appMenu = app.mainMenu()->items().front()->submenu();
    EXPECT_EQ(app.mainMenu()->items().front()->title(), "Lumetra");
    EXPECT_EQ(appMenu->items().front()->title(), "About Lumetra");
    EXPECT_EQ(app.mainMenu()->items()[1]->submenu()->title(), "Edit");
    EXPECT_EQ(driver.emplace(*delegate->windowController()->window())
                  .find<orvel::ui::Button>(kNextButtonTag)
                  .title(),
              "Next")
        << "the window is localised too";
    EXPECT_EQ(currentPage(), 50);
    EXPECT_EQ(page().caption(), "Confirming the camera");
    const auto* defaults = app.userDefaults();
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(defaults->value(LMApplicationDelegate::kCharacterPaletteDefault), orvel::Value(true));
    EXPECT_TRUE(waitForPage(100)) << "the camera search has ended before the process does";
}

TEST_F(Application, TheOneRunDefaultIsGoneAfterEveryTermination) {
    struct Case {
        const char* name;
        bool filesMissing;  // page 100 then enables Cancel
        std::function<void(Application&)> end;
    };
    const Case ways[] = {
        {"Cancel", true, [](Application& t) { t.driver->click(kCancelButtonTag); }},
        {"window closed", false,
         [](Application& t) { t.delegate->windowController()->window()->performClose(); }},
        {"Quit", false, [](Application& t) { t.driver->chooseMenuItem("Lumetra/Quit Lumetra"); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        setFrameworks(true, !way.filesMissing);
        orvel::ui::Application run;  // a fresh application for each way out
        run.setMainBundle(mainBundle());
        auto* defaults = run.userDefaults();
        ASSERT_NE(defaults, nullptr);
        defaults->set(LMApplicationDelegate::kFtpEnterZeroDefault, orvel::Value("Y"));
        ASSERT_TRUE(defaults->synchronize());
        delegate = std::make_shared<LMApplicationDelegate>();
        run.setDelegate(delegate);
        ASSERT_TRUE(delegate->loadMainMenu(run));
        run.finishLaunching();
        driver.emplace(*delegate->windowController()->window());
        ASSERT_TRUE(waitForPage(100));
        run.perform([&] {
            try {
                way.end(*this);
            } catch (const std::exception& refused) {
                ADD_FAILURE() << refused.what();
                run.terminate();  // never leave run() waiting
            }
        });
        run.run();  // returns once the application terminated
        EXPECT_TRUE(run.isTerminated());
        EXPECT_EQ(delegate->windowController(), nullptr);
        orvel::UserDefaults reread(defaults->file().parent_path(), defaults->file().stem().string());
        EXPECT_FALSE(reread.value(LMApplicationDelegate::kFtpEnterZeroDefault).has_value());
        driver.reset();
    }
}

// Lumetra's own settings file, damaged: the defaults keep it aside, and once the window shows an
// alert tells the person where it went and that Lumetra goes on with its defaults.
TEST_F(Application, ADamagedSettingsFileIsNamedOnceTheWindowShows) {
    const std::filesystem::path file =
        orvel::paths::userFolders(geteuid())->preferences / (*mainBundle()->identifier() + ".plist");
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "<?xml version=\"1.0\"?><plist><dict><key>Character";
    std::string told;
    orvel::ui::testing::WhenShown alert(
        [&](orvel::ui::testing::Driver& box) {
            for (const auto& view : box.window().contentView()->subviews())
                if (const auto* field = dynamic_cast<const orvel::ui::TextField*>(view.get()))
                    told += field->stringValue() + "|";
            box.click("OK");
        },
        app);
    launch();
    EXPECT_TRUE(alert.ran());
    EXPECT_EQ(alert.failure(), "");
    std::vector<std::filesystem::path> kept;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        if (entry.path().filename().string().starts_with(file.filename().string() + ".damaged-"))
            kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(told, "Lumetra could not read its settings file.|It is kept as " + kept[0].string() +
                        "; Lumetra goes on with its default settings.|");
    EXPECT_TRUE(waitForPage(100));
}

TEST_F(Application, TheAboutBoxShowsTheNameAndVersionLegiblyAndClosesOnAClick) {
    launch();
    ASSERT_TRUE(waitForPage(100));
    bool shown = false;
    orvel::ui::testing::WhenShown answer([&](orvel::ui::testing::Driver& box) {
        auto* about = dynamic_cast<LMAboutWindow*>(&box.window());
        ASSERT_NE(about, nullptr);
        EXPECT_EQ(about->styleMask(), orvel::ui::Borderless);
        EXPECT_FALSE(about->isOpaque());
        EXPECT_TRUE(about->hasShadow());
        const orvel::ui::Image picture = about->render();
        const int width = static_cast<int>(kAboutSize.width), height = static_cast<int>(kAboutSize.height);
        // Dark text on a light panel: every pixel is light or dark grey, none coloured or mid-dark.
        int dark = 0, coloured = 0;
        std::vector<int> darkRows(static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const std::uint32_t p = picture.pixel(x, y);
                const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                if (std::max({r, g, b}) - std::min({r, g, b}) > 24) ++coloured;
                if (r < 0x60 && g < 0x60 && b < 0x60) ++dark, ++darkRows[static_cast<std::size_t>(y)];
            }
        EXPECT_EQ(coloured, 0) << "no picture behind the text";
        EXPECT_GT(dark, 200) << "the name and version are drawn";
        EXPECT_GT((picture.pixel(width / 2, 4) >> 16) & 0xFF, 0xE0u) << "a light panel";
        // Two lines of text: the name, a gap, the version.
        int lines = 0;
        for (int y = 1; y < height; ++y)
            if (darkRows[static_cast<std::size_t>(y)] > 0 && darkRows[static_cast<std::size_t>(y - 1)] == 0)
                ++lines;
        EXPECT_EQ(lines, 2);
        shown = true;
        box.pressAt({width / 2.0, height / 2.0});
    });
    driver->chooseMenuItem("Lumetra/About Lumetra");
    EXPECT_TRUE(answer.ran()) << answer.failure();
    EXPECT_TRUE(shown);
    EXPECT_EQ(app.modalDepth(), 0u) << "the click ended the modal run";

    // A person who opened it by keyboard closes it with Escape.
    orvel::ui::testing::WhenShown escaped([](orvel::ui::testing::Driver& box) { box.pressEscape(); });
    driver->chooseMenuItem("Lumetra/About Lumetra");
    EXPECT_TRUE(escaped.ran()) << escaped.failure();
    EXPECT_EQ(app.modalDepth(), 0u) << "Escape ended the modal run";
}

// Every key the code and the interface files use is in the English table.
// The cases of one process share the page registry: a case's stand-ins go with it and leave the
// program's own pages, which register themselves as it loads, for the next case.
TEST(StandInPages, LeaveTheProgramsOwnPagesToTheNextCase) {
    struct EarlierCase : ApplicationHarness {
        void TestBody() override {}
    };
    for (const int id : kStandInPages) ASSERT_TRUE(LMMainWindowController::isRegistered(id)) << id;
    { EarlierCase earlier; }
    for (const int id : kStandInPages) EXPECT_TRUE(LMMainWindowController::isRegistered(id)) << id;
}

TEST(StringsTable, HoldsEveryKeyTheWizardUses) {
    const auto table =
        orvel::readStringsFile(*mainBundle()->resourcePath("Localizable", "strings", {{"en"}}));
    ASSERT_TRUE(table.table) << table.error;
    std::set<std::string> used;
    const std::regex codeKey(R"re("((?:STR|PAGE)[0-9A-Z_]+)")re");
    const std::regex fileKey(R"re((?:text|title)="([A-Z][0-9A-Z_]+)")re");
    const std::filesystem::path wizard = std::filesystem::path(orvel::test::testSourceFolder()).parent_path();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(wizard)) {
        const auto ext = entry.path().extension();
        const bool code = ext == ".cpp" || ext == ".h";
        if (entry.path().string().find("/tests/") != std::string::npos) continue;
        if (!code && ext != ".interface") continue;
        const std::string content = fileText(entry.path());
        const std::regex& pattern = code ? codeKey : fileKey;
        for (std::sregex_iterator it(content.begin(), content.end(), pattern), end; it != end; ++it)
            used.insert((*it)[1]);
    }
    EXPECT_GT(used.size(), 20u);
    for (const auto& key : used)
        EXPECT_TRUE(table.table->contains(key)) << key << " is not in Localizable.strings";
}

}  // namespace

namespace {

TEST_F(Application, TheModeNameFollowsTheSettingMode) {
    launch();
    ASSERT_TRUE(waitForPage(100));
    auto& window = *delegate->windowController();
    auto& field = driver->find<orvel::ui::TextField>(kModeNameFieldTag);
    const std::pair<int, const char*> modes[] = {{1, "Running mode: Wireless adapter (LM8)"},
                                                 {2, "Running mode: Wireless adapter (LM9)"},
                                                 {3, "Running mode: Camera Ethernet"},
                                                 {0, ""},
                                                 {4, ""}};
    for (const auto& [mode, text] : modes) {
        window.setModeNameForCurrentMode(2);  // a value to clear first
        window.setModeNameForCurrentMode(mode);
        EXPECT_EQ(window.modeName(), text) << mode;
        EXPECT_EQ(field.stringValue(), text) << "the field follows";
        EXPECT_EQ(field.isHidden(), std::string(text).empty());
    }
}

// The button row as a desktop lays it out: Back and Next a group with the toolkit's spacing between
// them, Cancel set apart, and the longest mode name on one line in the room left of Back.
TEST_F(Application, TheButtonRowKeepsItsSpacingAndTheModeNameOneLine) {
    launch();
    ASSERT_TRUE(waitForPage(100));
    auto& window = *delegate->windowController();
    const auto frame = [&](int tag) { return driver->find(tag).frame(); };
    const auto back = frame(kBackButtonTag), next = frame(kNextButtonTag), cancel = frame(kCancelButtonTag);
    EXPECT_EQ(next.x() - (back.x() + back.width()), 6) << "Back and Next";
    EXPECT_GE(cancel.x() - (next.x() + next.width()), 12) << "Next and Cancel";
    auto& field = driver->find<orvel::ui::TextField>(kModeNameFieldTag);
    for (const int mode : {1, 2, 3}) {
        window.setModeNameForCurrentMode(mode);
        EXPECT_FALSE(field.wraps());
        EXPECT_LE(orvel::ui::measureText(field.stringValue(), field.font()).width, field.frame().width())
            << field.stringValue();
    }
    EXPECT_LE(field.frame().x() + field.frame().width(), back.x()) << "beside Back, not under it";
    EXPECT_GE(field.frame().x(), frame(kHelpButtonTag).x() + frame(kHelpButtonTag).width());
}

}  // namespace

namespace {

TEST_F(Application, TheNotifiersLaunchToolRunsOnceWithDashAOnceTheWindowShows) {
    // The tool writes its arguments to a file of its own and then renames it into place, so that
    // the test never reads a half-written line.
    const std::filesystem::path tool = root.path() / "LaunchQuillon";
    const std::filesystem::path record = root.path() / "launched.txt";
    std::ofstream(tool) << "#!/bin/sh\necho \"$#:$*\" >> '" << record.string() << ".part'\nmv '"
                        << record.string() << ".part' '" << record.string() << "'\n";
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    launch(tool);
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(record); }));
    EXPECT_EQ(fileText(record), "1:-a\n");
    ASSERT_TRUE(waitForPage(100));
    EXPECT_EQ(fileText(record), "1:-a\n") << "started once";
}

}  // namespace
