// The one call on a window, its views and a menu from an interface file, against fixture
// tables in two languages: every text replaced that should be, nothing moved.
#include <gtest/gtest.h>
#include "TestPlaces.h"

#include <stdlib.h>

#include <map>
#include <set>
#include <vector>

#include "Rc2/OvRc2Additions.h"
#include "TempFolder.h"
#include "orvel/ui/box.h"
#include "orvel/ui/button.h"
#include "orvel/ui/cell.h"
#include "orvel/ui/combo_box.h"
#include "orvel/ui/interface_file.h"
#include "orvel/ui/matrix.h"
#include "orvel/ui/menu.h"
#include "orvel/ui/pop_up_button.h"
#include "orvel/ui/scroll_view.h"
#include "orvel/ui/segmented_control.h"
#include "orvel/ui/tab_view.h"
#include "orvel/ui/table_view.h"
#include "orvel/ui/text_field.h"
#include "orvel/ui/window.h"

using orvel::ui::Object;
using orvel::ui::View;

namespace {

// Loads a window and a main menu from an interface file, localises them with one call each against
// a bundle written on the spot, and compares texts and geometry before and after. The table of
// translations is the single source: it is written out as strings files and also gives the
// expected texts. Two recursive walks flatten the view tree, one into texts and one into geometry,
// so that a forgotten text or a moved view shows up without being named. The language comes from
// the LANGUAGE environment variable, which has to be set before the localising call.
struct Translation {
    const char* en;
    const char* de;
};

// The fixture tables. STR_FORM_NAME translates to another key, which a form translates again.
const std::map<std::string, Translation> kTables = {
    {"STR_WINDOW", {"Settings", "Einstellungen"}},
    {"STR_TIP_PLAIN", {"Plain", "Schlicht"}},
    {"STR_LABEL", {"Name", "Name des Adapters"}},
    {"STR_TIP_LABEL", {"The name", "Der Name"}},
    {"STR_FIELD", {"Field", "Feld"}},
    {"STR_BUTTON", {"Apply", "Übernehmen"}},
    {"STR_TIP_BUTTON", {"Applies", "Übernimmt"}},
    {"STR_IMAGE", {"Image", "Bild"}},
    {"STR_CELL_MENU", {"More", "Mehr"}},
    {"STR_CELL_ITEM", {"Reset", "Zurücksetzen"}},
    {"STR_TIP_POPUP", {"Choose", "Wählen"}},
    {"STR_ONE", {"One", "Eins"}},
    {"STR_TWO", {"Two", "Zwei"}},
    {"STR_THREE", {"Three", "Drei"}},
    {"STR_TIP_SOURCED", {"Values", "Werte"}},
    {"STR_SEG_A", {"Back", "Zurück"}},
    {"STR_SEG_B", {"Forward", "Vorwärts"}},
    {"STR_SEG_MENU", {"History", "Verlauf"}},
    {"STR_SEG_ITEM", {"Clear", "Leeren"}},
    {"STR_RADIO_A", {"Automatic", "Automatisch"}},
    {"STR_RADIO_B", {"Manual", "Manuell"}},
    {"STR_TIP_A", {"Tip A", "Hinweis A"}},
    {"STR_TIP_B", {"Tip B", "Hinweis B"}},
    {"STR_FORM_NAME", {"STR_FORM_LABEL", "STR_FORM_LABEL"}},
    {"STR_FORM_LABEL", {"Name:", "Bezeichnung:"}},
    {"STR_FORM_VALUE", {"Value", "Wert"}},
    {"STR_TIP_FORM", {"Form tip", "Formularhinweis"}},
    {"STR_COLUMN_A", {"Camera", "Kamera"}},
    {"STR_COLUMN_B", {"Address", "Adresse"}},
    {"STR_TAB_A", {"General", "Allgemein"}},
    {"STR_TAB_B", {"Network", "Netzwerk"}},
    {"STR_IN_TAB", {"In a tab", "Auf einer Seite"}},
    {"STR_BOX", {"Group", "Gruppe"}},
    {"STR_IN_BOX", {"In a box", "In einer Gruppe"}},
    {"STR_TEXT", {"Some help", "Etwas Hilfe"}},
    {"STR_MAIN", {"Main", "Haupt"}},
    {"STR_FILE", {"File", "Datei"}},
    {"STR_OPEN", {"Open", "Öffnen"}},
    {"STR_QUIT", {"Quit", "Beenden"}},
};

// Writes one line per key, such as "STR_FILE" = "Datei"; for German. Nothing is escaped, so a
// translation in the table must not contain a quote or a backslash.
std::string StringsFile(bool german) {
    std::string text;
    for (const auto& [key, translation] : kTables) {
        text += "\"" + key + "\" = \"" + (german ? translation.de : translation.en) + "\";\n";
    }
    return text;
}

// Every text an object shows or holds, through menus, cells, items, segments, columns, pages.
void CollectMenu(const orvel::ui::Menu& menu, std::vector<std::string>& texts) {
    // The order is title, then each item followed at once by its whole submenu.
    texts.push_back(menu.title());
    for (const auto& item : menu.items()) {
        texts.push_back(item->title());
        if (item->submenu()) CollectMenu(*item->submenu(), texts);
    }
}

// Lists a view's own texts before those of its children. Empty texts are pushed as well; they do
// no harm, as no key is empty.
void CollectView(View& view, std::vector<std::string>& texts) {
    texts.push_back(view.toolTip());
    // The pop-up is asked for before the plain button, because its texts are those of its menu.
    // The menu is dereferenced unchecked, so every pop-up in the fixture needs one, while a
    // button's cell may go without.
    if (auto* popUp = dynamic_cast<orvel::ui::PopUpButton*>(&view)) {
        CollectMenu(*popUp->menu(), texts);
    } else if (auto* button = dynamic_cast<orvel::ui::Button*>(&view)) {
        texts.push_back(button->title());
        if (button->cell()->menu()) CollectMenu(*button->cell()->menu(), texts);
    }
    if (auto* combo = dynamic_cast<orvel::ui::ComboBox*>(&view)) {
        // With a data source set, the items read here are the source's values, which is how an
        // untranslated STR_ONE gets into the list.
        for (std::size_t i = 0; i < combo->numberOfItems(); ++i)
            texts.push_back(combo->itemObjectValueAt(i).toString());
    }
    // From here on the checks are not chained with else, so a view that is of two kinds gives up
    // the texts of both.
    if (auto* field = dynamic_cast<orvel::ui::TextField*>(&view)) texts.push_back(field->stringValue());
    if (auto* segmented = dynamic_cast<orvel::ui::SegmentedControl*>(&view)) {
        for (std::size_t i = 0; i < segmented->segmentCount(); ++i) {
            texts.push_back(segmented->labelForSegment(i));
            if (segmented->menuForSegment(i)) CollectMenu(*segmented->menuForSegment(i), texts);
        }
    }
    if (auto* matrix = dynamic_cast<orvel::ui::Matrix*>(&view)) {
        for (const auto& cell : matrix->cells()) {
            // Title, tool tip and value are separate texts of a cell, and form entries use all
            // three. Radio cells simply add whatever value they hold.
            texts.insert(texts.end(), {cell->title(), cell->toolTip(), cell->stringValue()});
        }
    }
    if (auto* table = dynamic_cast<orvel::ui::TableView*>(&view)) {
        for (const auto& column : table->tableColumns()) texts.push_back(column->headerCell()->title());
    }
    if (auto* box = dynamic_cast<orvel::ui::Box*>(&view)) texts.push_back(box->title());
    if (auto* text = dynamic_cast<orvel::ui::TextView*>(&view)) texts.push_back(text->string());
    std::vector<View*> children;
    // Tab views and boxes keep their children in pages and in a content view, so these are walked
    // instead of the plain subviews. All pages are visited, not just the selected one.
    if (auto* tabs = dynamic_cast<orvel::ui::TabView*>(&view)) {
        for (const auto& item : tabs->items()) {
            texts.push_back(item->label());
            children.push_back(item->view().get());
        }
    } else if (auto* box = dynamic_cast<orvel::ui::Box*>(&view)) {
        for (const auto& child : box->contentView()->subviews()) children.push_back(child.get());
    } else {
        for (const auto& child : view.subviews()) children.push_back(child.get());
    }
    for (View* child : children) CollectView(*child, texts);
}

// Frame, autoresizing mask and flags of every view, in the same order as CollectView's.
struct Geometry {
    orvel::ui::Rect frame;
    unsigned mask;
    bool autoresizesSubviews;
    bool postsFrameChanges;
    // The comparison is exact, with no tolerance: a frame that was changed and put back with a
    // rounding difference counts as moved.
    bool operator==(const Geometry&) const = default;
};

// A parent comes before its children, and the branches match those of CollectView. Entry i
// therefore stands for the same view in two lists, as long as the tree itself is unchanged between
// them.
void CollectGeometry(View& view, std::vector<Geometry>& out) {
    // The mask and flags are recorded along with the frame, so a call that switches them off while
    // it works and does not restore them fails the test.
    out.push_back({view.frame(), view.autoresizingMask(), view.autoresizesSubviews(),
                   view.postsFrameChangedNotifications()});
    if (auto* tabs = dynamic_cast<orvel::ui::TabView*>(&view)) {
        for (const auto& item : tabs->items()) CollectGeometry(*item->view(), out);
    } else if (auto* box = dynamic_cast<orvel::ui::Box*>(&view)) {
        for (const auto& child : box->contentView()->subviews()) CollectGeometry(*child, out);
    } else {
        for (const auto& child : view.subviews()) CollectGeometry(*child, out);
    }
}

class LocalizeTest : public testing::Test {
protected:
    // Both languages go into one bundle under the table name Localizable, and they are on disk
    // before the bundle is opened. Passing no table names in the tests makes the call use that
    // table.
    LocalizeTest() {
        folder.file("Fixture.bundle/Contents/Resources/en.lproj/Localizable.strings", StringsFile(false));
        folder.file("Fixture.bundle/Contents/Resources/de.lproj/Localizable.strings", StringsFile(true));
        bundles = std::vector<orvel::Bundle>{*orvel::Bundle::open(folder / "Fixture.bundle")};
    }
    // Reads the file afresh on each call. Translating overwrites the keys in the objects, so a
    // second language cannot be tried on a window that was already localised.
    static orvel::ui::Interface Load() {
        auto loaded = orvel::ui::loadInterfaceFile(
            std::filesystem::path(orvel::test::testSourceFolder()) / "data/Localize.interface", nullptr);
        EXPECT_TRUE(loaded) << loaded.error;
        return std::move(*loaded.interface);
    }
    // Declared before bundles, so the folder exists when the bundle is opened and is destroyed
    // after it.
    orvel::test::TempFolder folder{"rc2-localize"};
    Rc2BundleList bundles;
};

}  // namespace

TEST_F(LocalizeTest, OneCallTranslatesEveryTextOfAWindowAndItsMenuAndMovesNothing) {
    for (const bool german : {false, true}) {
        SCOPED_TRACE(german ? "de" : "en");
        ::setenv("LANGUAGE", german ? "de" : "en", 1);
        const auto ui = Load();
        const auto window = ui.window();
        // The application's own values, which are no texts of the interface.
        struct Source : orvel::ui::ComboBoxDataSource {
            std::size_t numberOfItems(const orvel::ui::ComboBox&) const override { return 1; }
            // The answer is a key the tables do know. A value that stays STR_ONE was therefore
            // left alone on purpose and not for want of a translation.
            orvel::ui::PropertyValue objectValueAt(const orvel::ui::ComboBox&, std::size_t) const override {
                return orvel::ui::PropertyValue("STR_ONE");
            }
        } source;
        // The combo box is given a plain pointer, so source has to live through the localising
        // call and all the reads below.
        ui.object<orvel::ui::ComboBox>("sourced")->setDataSource(&source);
        const auto menu = ui.object<orvel::ui::Menu>("mainMenu");
        std::vector<Geometry> before;
        // Taken after the data source is set and right before the call, so any difference later
        // comes from localising.
        CollectGeometry(*window->contentView(), before);
        const orvel::ui::Rect windowFrame = window->frame();

        EXPECT_EQ(rc2KeyToValueWithOperation(*window, kRc2OperationLocalize, std::nullopt, bundles),
                  kRc2Success);
        EXPECT_EQ(rc2KeyToValueWithOperation(*menu, kRc2OperationLocalize, std::nullopt, bundles),
                  kRc2Success);

        // Uses at, which throws for a key missing from the table, so a mistyped key cannot pass as
        // an empty expected text.
        auto tr = [german](const char* key) {
            return std::string(german ? kTables.at(key).de : kTables.at(key).en);
        };
        std::vector<std::string> texts{window->title()};
        CollectView(*window->contentView(), texts);
        CollectMenu(*menu, texts);
        // What stays a key: an image-only title, and values the data source owns.
        std::multiset<std::string> kept;
        // A text that equals a key is one that was not translated, or not often enough: a form
        // title translated once would read STR_FORM_LABEL, itself a key, and be caught here.
        for (const auto& text : texts) {
            if (kTables.count(text)) kept.insert(text);
        }
        // A multiset keeps duplicates, so a second leftover STR_ONE, say from the ordinary combo
        // box, would fail although one is expected.
        EXPECT_EQ(kept, (std::multiset<std::string>{"STR_IMAGE", "STR_ONE"}));
        EXPECT_EQ(window->title(), tr("STR_WINDOW"));
        EXPECT_EQ(ui.object<orvel::ui::Button>("imageButton")->title(), "STR_IMAGE");
        // The image-only button keeps its title, but the menu of its cell is still reached.
        EXPECT_EQ(ui.object<orvel::ui::Button>("imageButton")->cell()->menu()->itemAt(0)->title(),
                  tr("STR_CELL_ITEM"));
        EXPECT_EQ(ui.object<orvel::ui::ComboBox>("sourced")->itemObjectValueAt(0).toString(), "STR_ONE");
        EXPECT_EQ(ui.object<orvel::ui::ComboBox>("sourced")->toolTip(), tr("STR_TIP_SOURCED"));
        const auto form = ui.object<orvel::ui::Form>("form");
        // Two lookups lead here: STR_FORM_NAME gives STR_FORM_LABEL, and that gives "Name:" or
        // "Bezeichnung:".
        EXPECT_EQ(form->cells()[0]->title(), tr("STR_FORM_LABEL"));
        EXPECT_EQ(form->cells()[0]->stringValue(), tr("STR_FORM_VALUE"));
        EXPECT_EQ(form->cells()[0]->toolTip(), tr("STR_TIP_FORM"));
        const auto combo = ui.object<orvel::ui::ComboBox>("combo");
        EXPECT_EQ(combo->itemObjectValueAt(2).toString(), tr("STR_THREE"));
        // The combo box's current value is a text of its own beside the items, and it has to
        // follow the translation of the item.
        EXPECT_EQ(combo->stringValue(), tr("STR_ONE"));
        EXPECT_EQ(ui.object<orvel::ui::TextView>("text")->string(), tr("STR_TEXT"));
        EXPECT_EQ(menu->itemAt(0)->submenu()->itemAt(2)->title(), tr("STR_QUIT"));

        std::vector<Geometry> after;
        CollectGeometry(*window->contentView(), after);
        // Comparing whole lists also catches a view that was added, removed or reordered.
        EXPECT_EQ(after, before);
        EXPECT_EQ(window->frame(), windowFrame);
    }
}

TEST_F(LocalizeTest, ObjectsAndTextsNoTableKnowsAreLeftAlone) {
    ::setenv("LANGUAGE", "en", 1);
    // The tables do know STR_BUTTON, so an unchanged title shows that the cell was not touched,
    // not that its lookup failed.
    orvel::ui::Cell cell("STR_BUTTON");
    // An image cell is left alone together with its menu.
    cell.setType(orvel::ui::CellType::Image);
    cell.setMenu(std::make_shared<orvel::ui::Menu>("STR_MAIN"));
    orvel::ui::TabViewItem notAView("tab", "STR_TAB_A");
    // The opposite case: a button is translated when it stands alone, but this key is in no table
    // and comes back as itself.
    orvel::ui::Button unknown({0, 0, 10, 10}, "NOT_A_KEY");

    // Cells and tab items are reached only through their owners; alone they are no one's.
    EXPECT_EQ(rc2KeyToValueWithOperation(cell, kRc2OperationLocalize, std::nullopt, bundles), kRc2Success);
    // An object the call has nothing to do for is no error; it answers success like any other.
    EXPECT_EQ(rc2KeyToValueWithOperation(notAView, kRc2OperationLocalize, std::nullopt, bundles),
              kRc2Success);
    EXPECT_EQ(rc2KeyToValueWithOperation(unknown, kRc2OperationLocalize, std::nullopt, bundles), kRc2Success);
    EXPECT_EQ(cell.title(), "STR_BUTTON");
    EXPECT_EQ(notAView.label(), "STR_TAB_A");
    EXPECT_EQ(unknown.title(), "NOT_A_KEY");

    // A missing table reads as empty: every key shows as itself.
    orvel::ui::Button button({0, 0, 10, 10}, "STR_BUTTON");
    // The bundle opened here is the temporary folder itself. The tables lie deeper, inside
    // Fixture.bundle, so a table named Missing is not found and the known key STR_BUTTON stays.
    EXPECT_EQ(rc2KeyToValueWithOperation(button, kRc2OperationLocalize, std::vector<std::string>{"Missing"},
                                         std::vector<orvel::Bundle>{*orvel::Bundle::open(folder.path())}),
              kRc2Success);
    EXPECT_EQ(button.title(), "STR_BUTTON");
}
