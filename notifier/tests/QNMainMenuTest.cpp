/*
 * Loads the main menu and checks its titles in two languages and that its items and keys run the
 * right actions. The fixture hands the menu five callbacks, each of which appends a word to
 * called_, so a test can compare both the choice and the order of calls as one list.
 */
#include "../src/ui/QNMainMenu.h"
#include "QuillonFixture.h"

namespace qn::test {
namespace {

class QNMainMenuTest : public QuillonFixture {
protected:
    // MakeApplication() has to come first, since *application_ is dereferenced for the menu. The
    // callbacks are told apart by position alone, and their order here is not that of the items in
    // the bar.
    QNMainMenuTest() {
        MakeApplication();
        menu_ = std::make_unique<QNMainMenu>(*application_,
                                             QNMainMenuActions{[this] { called_.push_back("version"); },
                                                               [this] { called_.push_back("preferences"); },
                                                               [this] { called_.push_back("help"); },
                                                               [this] { called_.push_back("terminate"); },
                                                               [this] { called_.push_back("close"); }});
    }
    // "menu title: item, item | menu title: item" with "-" for a separator.
    static std::string Outline(const orvel::ui::Menu& bar) {
        std::string text;
        for (const auto& top : bar.items()) {
            if (!text.empty()) text += " | ";
            // The submenu is used unchecked, so each item of the bar itself must have one.
            text += top->submenu()->title() + ":";
            for (const auto& item : top->submenu()->items())
                text += " " + (item->isSeparator() ? std::string("-") : item->title());
        }
        return text;
    }
    std::unique_ptr<QNMainMenu> menu_;
    std::vector<std::string> called_;
};

TEST_F(QNMainMenuTest, TitledInTheDisplayLanguageAndAgainWhenItChanges) {
    std::string error;
    const auto bar = menu_->load(&error);
    ASSERT_TRUE(bar) << error;
    EXPECT_EQ(Outline(*bar),
              "Orvel Quillon 2: About Orvel Quillon 2 - Preferences… - Close Window Quit Orvel Quillon 2 | "
              "Help: Orvel Quillon 2 Help");
    const std::string german = "DE";
    // The bar is not loaded a second time: the change of language has to retitle the items that
    // already exist.
    application_->setPreferenceLanguage(&german);
    EXPECT_EQ(Outline(*bar),
              "Orvel Quillon 2: Über Orvel Quillon 2 - Einstellungen… - Fenster schließen Orvel Quillon 2 "
              "beenden | "
              "Hilfe: Orvel Quillon 2-Hilfe");
}

TEST_F(QNMainMenuTest, ItemsAndKeyEquivalentsReachTheirActions) {
    // The error text is optional; a caller that does not want it passes null.
    const auto bar = menu_->load(nullptr);
    ASSERT_TRUE(bar);
    for (const auto& top : bar->items()) {
        for (const auto& item : top->submenu()->items()) {
            if (!item->isSeparator()) {
                EXPECT_TRUE(item->perform()) << item->title();
            }
        }
    }
    // This is the order of the bar, the application menu from top to bottom and then Help, so
    // "close" comes before "terminate" and "help" is last.
    EXPECT_EQ(called_, (std::vector<std::string>{"version", "preferences", "close", "terminate", "help"}));
    called_.clear();
    // The keys go to the bar, not to an item, so the bar has to find the matching item in its
    // submenus.
    for (const char* key : {"q", ",", "?", "w"}) EXPECT_TRUE(bar->performKeyEquivalent(key)) << key;
    EXPECT_EQ(called_, (std::vector<std::string>{"terminate", "preferences", "help", "close"}));
}

}  // namespace
}  // namespace qn::test
