// The notifier's windows driven by keys alone at the X server (the GTK backend under the tests'
// private Xvfb), in English and German: the feed window's list by the arrow keys, Return opening
// the remaining-firmware row's sheet and closing it again (Escape too, opening nothing else),
// Control+W closing the feed window as its close button does (the notifier ends), Tab reaching
// every button of the feed window with a ring (Space pressing it, Return the default Open
// Details), and any key hiding the about box. Screenshots land in build/screens.
#include <gtest/gtest.h>

#include "../../src/ui/QNFeedViewController.h"
#include "../../src/ui/QNMainMenu.h"
#include "../../src/ui/QNVersionWindow.h"
#include "../FakeLoadSource.h"
#include "../QuillonFixture.h"
#include "gtk_test_support.h"
#include "orvel/run_loop.h"
#include "orvel/ui/application.h"
#include "orvel/ui/gtk/backend.h"
#include "orvel/ui/gtk/presenter.h"
#include "orvel/ui/testing.h"

namespace qn::test {
namespace {

namespace support = orvel::ui::gtk::support;
using orvel::Value;
using namespace std::chrono_literals;

constexpr int kTable = 40;

struct FeedCase {
    std::string language, sheetLine, sheetTitle;
};

class KeyboardOnScreen : public QuillonFixture {
protected:
    KeyboardOnScreen() {
        orvel::ui::gtk::joinRunLoop();
        g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
        MakeApplication(Environment("de_DE"));
    }
    ~KeyboardOnScreen() override { orvel::RunLoop::main().setOutsidePollSource(nullptr); }

    // Turns the loop until `done` holds (the X server's keys arrive through it).
    bool until(const std::function<bool()>& done) { return app_.runUntil(done, 10s); }

    void keys(const orvel::ui::Window& window, std::initializer_list<const char*> names) {
        const orvel::ui::gtk::WindowMirror* mirror = presenter_.mirrorFor(window);
        ASSERT_NE(mirror, nullptr);
        // Checked every turn of the application's loop: the run loop alone may sleep past the mapping.
        ASSERT_TRUE(until([&] { return gtk_widget_get_mapped(mirror->gtkWindow()); }));
        support::pointAt(*mirror, *window.contentView());
        for (const char* name : names) support::xdotool({"key", name});
    }
    // Keys to the window that has the X server's keyboard already (the pointer in it stays: xdotool's
    // synchronous move to where the pointer is waits for a motion that never comes).
    void moreKeys(std::initializer_list<const char*> names) {
        for (const char* name : names) support::xdotool({"key", name});
    }
    void shot(const orvel::ui::Window& window, const std::string& name) {
        const orvel::ui::gtk::WindowMirror* mirror = presenter_.mirrorFor(window);
        ASSERT_NE(mirror, nullptr);
        // GTK's drawing of the window: a window wider than the test's screen cannot be read back
        // from the X server.
        EXPECT_TRUE(mirror->snapshot().savePng(support::screensDir() / name));
    }

    void driveFeedWindow(const FeedCase& c);
    void driveFeedButtons(const std::string& language);

    orvel::ui::Application app_{orvel::RunLoop::main()};
    orvel::ui::gtk::Presenter presenter_{app_};
};

// One run of the notifier's feed window in a language (each ends the application).
void KeyboardOnScreen::driveFeedWindow(const FeedCase& c) {
    {
        application_->setPreferenceLanguage(&c.language);
        application_->preferences().insert_or_assign("Firmware Enabled", Value(true));
        FakeLoadSource load;
        for (int i = 0; i < 3; ++i) {
            load.items.push_back({{"Title", Value("Notice " + std::to_string(i))},
                                  {"Category", Value("Software")},
                                  {"Product Name", Value("Kavrel")},
                                  {"Priority", Value("0")},
                                  {"Link", Value("https://example.com/" + std::to_string(i))},
                                  {"LocalDate", Value(orvel::Date::fromUnix(1'790'000'000 + i * 86400))}});
        }
        load.firmware = {{"Camera", std::vector<Value::Dictionary>(6)}};
        load.limit = 5;
        QNRSSCache cache(*resources_, *defaults_, folder_.path() / "cache", folder_.path() / "run");
        std::vector<std::string> opened;
        QNFeedViewServices services;
        services.openURL = [&](const std::string& url) { return opened.push_back(url), true; };
        std::vector<std::string> preferences;
        services.showPreferences = [&](std::string_view tab) { preferences.emplace_back(tab); };
        QNFeedViewController controller(*application_, cache, load, services);
        // Control+W reaches the front window through the main menu, as in the notifier.
        QNMainMenu menu(*application_, {{}, {}, {}, {}, [this] {
                                            orvel::ui::Window* front = app_.keyWindow();
                                            if (front && (front->styleMask() & orvel::ui::Closable))
                                                front->performClose();
                                        }});
        app_.setMainMenu(menu.load(nullptr));
        controller.openFeedWindow();
        orvel::ui::Window& window = *controller.feedWindow();
        auto& table = dynamic_cast<orvel::ui::TableView&>(*window.contentView()->viewWithTag(kTable));
        ASSERT_EQ(table.numberOfRows(), 4u);
        table.selectRowIndexes({0}, false);
        window.makeFirstResponder(&table);

        // Down to the last row, the remaining firmware: Return shows its sheet.
        keys(window, {"Down", "Down", "Down"});
        EXPECT_TRUE(until([&] { return table.selectedRowIndexes() == std::set<std::size_t>{3}; }))
            << "selected: "
            << (table.selectedRowIndexes().empty() ? -1 : int(*table.selectedRowIndexes().begin()));
        keys(window, {"Return"});
        EXPECT_TRUE(
            until([&] { return window.attachedSheet() != nullptr && window.attachedSheet()->isVisible(); }));
        if (orvel::ui::Window* sheet = window.attachedSheet()) {
            EXPECT_EQ(sheet->title(), c.sheetTitle);
            const auto& text =
                dynamic_cast<orvel::ui::TextField&>(*sheet->contentView()->viewWithTag(62)).stringValue();
            EXPECT_NE(text.find(c.sheetLine), std::string::npos) << text;
            shot(*sheet, "quillon-keys-remain-firmware-" + c.language + ".png");
            // Return takes its Close button.
            keys(*sheet, {"Return"});
            EXPECT_TRUE(until([&] { return window.attachedSheet() == nullptr; }));
        }
        // Escape closes the sheet again, and only that: no preferences.
        keys(window, {"Return"});
        EXPECT_TRUE(
            until([&] { return window.attachedSheet() != nullptr && window.attachedSheet()->isVisible(); }));
        if (orvel::ui::Window* sheet = window.attachedSheet()) {
            keys(*sheet, {"Escape"});
            EXPECT_TRUE(until([&] { return window.attachedSheet() == nullptr; }));
        }
        EXPECT_TRUE(preferences.empty()) << preferences.front();
        EXPECT_TRUE(opened.empty()) << "the remaining-firmware row opens no link";

        // Up to a notice: Return opens its link.
        keys(window, {"Up", "Return"});
        EXPECT_TRUE(until([&] { return opened.size() == 1; }));
        shot(window, "quillon-keys-feed-" + c.language + ".png");

        // Control+W closes the feed window as its close button does: the notifier ends.
        keys(window, {"ctrl+w"});
        EXPECT_TRUE(until([&] { return app_.isTerminated(); }));
        EXPECT_FALSE(controller.isFeedWindowOpen());
        app_.setMainMenu(nullptr);
    }
}

// Tab takes the focus from the list through every button of the feed window and back, each
// showing a ring; Space presses the focused one, Return the default one (Open Details).
void KeyboardOnScreen::driveFeedButtons(const std::string& language) {
    application_->setPreferenceLanguage(&language);
    FakeLoadSource load;
    load.items.push_back({{"Title", Value(std::string("Notice"))},
                          {"Category", Value("Software")},
                          {"Product Name", Value("Kavrel")},
                          {"Priority", Value("0")},
                          {"Link", Value("https://example.com/notice")},
                          {"LocalDate", Value(orvel::Date::fromUnix(1'790'000'000))}});
    QNRSSCache cache(*resources_, *defaults_, folder_.path() / "cache", folder_.path() / "run");
    std::vector<std::string> pressed;
    QNFeedViewServices services;
    services.openURL = [&](const std::string& url) { return pressed.push_back("open " + url), true; };
    services.showPreferences = [&](std::string_view) { pressed.push_back("preferences"); };
    services.showVersion = [&] { pressed.push_back("version"); };
    QNFeedViewController controller(*application_, cache, load, services);
    controller.openFeedWindow();
    orvel::ui::Window& window = *controller.feedWindow();
    auto& table = dynamic_cast<orvel::ui::TableView&>(*window.contentView()->viewWithTag(kTable));
    table.selectRowIndexes({0}, false);
    const auto focused = [&] { return window.firstResponder() ? window.firstResponder()->tag() : -1; };
    EXPECT_EQ(focused(), kTable) << "the window opens with the keys in the list";
    keys(window, {"Down"});  // the keyboard in use: GTK shows the focus from now on
    ASSERT_TRUE(until([&] { return table.selectedRowIndexes() == std::set<std::size_t>{0}; }));
    orvel::RunLoop::main().runUntilIdle();
    const auto* mirror = presenter_.mirrorFor(window);
    ASSERT_NE(mirror, nullptr);
    const orvel::ui::Image plain = mirror->snapshot();

    const std::string help = application_->pathForSharedSupport("Help.html").value_or("").string();
    // Open Details, then the header buttons from the left, then the list again.
    const struct {
        int tag;
        std::string pressed;
    } stops[] = {{52, "open https://example.com/notice"},
                 {31, "preferences"},
                 {32, "reload"},
                 {33, "version"},
                 {34, "open " + help}};
    for (const auto& stop : stops) {
        SCOPED_TRACE(stop.tag);
        moreKeys({"Tab"});
        ASSERT_TRUE(until([&] { return focused() == stop.tag; })) << "focus on " << focused();
        orvel::RunLoop::main().runUntilIdle();
        const orvel::ui::Image shot = mirror->snapshot();
        const orvel::ui::View& button = *window.contentView()->viewWithTag(stop.tag);
        const orvel::ui::Rect frame = button.frame();
        EXPECT_GE(support::ringPixels(plain, shot, button),
                  static_cast<int>(2 * (frame.width() + frame.height())))
            << "a ring round the focused button";
        if (stop.tag == 33) shot.savePng(support::screensDir() / ("quillon-keys-focus-" + language + ".png"));
        pressed.clear();
        load.started.clear();
        moreKeys({"space"});
        ASSERT_TRUE(until([&] { return !pressed.empty() || !load.started.empty(); }));
        if (stop.pressed == "reload")
            EXPECT_EQ(load.started, std::vector<std::int32_t>{QNLoadType_Full});
        else
            EXPECT_EQ(pressed, std::vector<std::string>{stop.pressed});
        // Return is the default button's, wherever the focus is.
        pressed.clear();
        moreKeys({"Return"});
        ASSERT_TRUE(until([&] { return !pressed.empty(); }));
        EXPECT_EQ(pressed, std::vector<std::string>{"open https://example.com/notice"});
    }
    orvel::RunLoop::main().runUntilIdle();
    const orvel::ui::Image onAButton = mirror->snapshot();
    moreKeys({"Tab"});
    EXPECT_TRUE(until([&] { return focused() == kTable; })) << "focus on " << focused();
    // The list shows it has the keys by a ring round its scroll view, as the buttons do.
    orvel::RunLoop::main().runUntilIdle();
    const orvel::ui::View& list = *table.superview()->superview();
    const orvel::ui::Rect frame = list.frame();
    EXPECT_GE(support::ringPixels(onAButton, mirror->snapshot(), list),
              static_cast<int>(2 * (frame.width() + frame.height())))
        << "a ring round the focused list";
    controller.closeFeedWindow();
}

TEST_F(KeyboardOnScreen, EveryButtonOfTheFeedWindowByKeysInEnglishAndGerman) {
    for (const std::string language : {"EN", "DE"}) {
        SCOPED_TRACE(language);
        driveFeedButtons(language);
    }
}

TEST_F(KeyboardOnScreen, TheFeedWindowAndItsSheetByKeysInEnglish) {
    driveFeedWindow({"EN", "Cameras : 1", "More firmware updates"});
}

// The line form "%@ : %lu" is kept for every language.
TEST_F(KeyboardOnScreen, TheFeedWindowAndItsSheetByKeysInGerman) {
    driveFeedWindow({"DE", "Kameras : 1", "Weitere Firmware-Aktualisierungen"});
}

TEST_F(KeyboardOnScreen, AnyKeyHidesTheAboutBox) {
    for (const std::string language : {"EN", "DE"}) {
        SCOPED_TRACE(language);
        application_->setPreferenceLanguage(&language);
        auto window = std::make_shared<QNVersionWindow>(*resources_, resources_->bundle().info());
        window->makeKeyAndOrderFrontOver(nullptr, app_.mainScreen());
        ASSERT_TRUE(until([&] {
            const auto* mirror = presenter_.mirrorFor(*window);
            return mirror && gtk_widget_get_mapped(mirror->gtkWindow());
        }));
        shot(*window, "quillon-keys-version-" + language + ".png");
        keys(*window, {"Escape"});
        EXPECT_TRUE(until([&] { return !window->isVisible(); }));
    }
}

}  // namespace
}  // namespace qn::test
