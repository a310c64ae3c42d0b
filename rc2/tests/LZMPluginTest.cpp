// Single objects through the localisation host: which texts each kind gives up, in which order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Rc2/OvRc2ContextInfo.h"
#include "Rc2/OvRc2PluginHosts.h"
#include "orvel/ui/cell.h"
#include "orvel/ui/combo_box.h"
#include "orvel/ui/matrix.h"
#include "orvel/ui/menu.h"
#include "orvel/ui/scroll_view.h"
#include "orvel/ui/segmented_control.h"
#include "orvel/ui/system_version.h"

namespace {

// Sends single interface objects through the shared localisation host and checks their texts
// afterwards, in places also the order in which keys were asked. The fixture swaps the string
// lookup for one that appends an exclamation mark and journals the key, so the number of marks on
// a text tells how often it was translated. Tests build an object in code, pass it to localize and
// read it back. The system version is process-wide state, so the destructor sets it to 0x1070
// after each test.
class LZMPluginTest : public testing::Test {
protected:
    ~LZMPluginTest() override { orvel::ui::setSystemVersion(0x1070); }
    std::int32_t localize(orvel::ui::Object& object) {
        return OvRc2LZMPluginHost::sharedHost()->handleWithObject(object, context.get());
    }
    // Every text translates to "<key>!", and the keys asked are journalled.
    std::vector<std::string> asked;
    // The lambda writes to asked through this. Members are destroyed in reverse order, so asked
    // has to stay declared above lookup to outlive it.
    Rc2ScopedStringLookup lookup{[this](const std::optional<std::string>& key, const char*,
                                        const orvel::Bundle*) -> std::optional<std::string> {
        // A missing key is not journalled, but an empty one would be and would come back as "!".
        // The text view test relies on that to notice a lookup of an empty tool tip.
        if (!key) return std::nullopt;
        asked.push_back(*key);
        return *key + "!";
    }};
    std::unique_ptr<OvRc2LZMPluginContextInfo> context =
        OvRc2LZMPluginContextInfo::contextInfoWithTables(std::nullopt, std::nullopt);
};

}  // namespace

TEST_F(LZMPluginTest, ComboItemsAreReplacedFromTheLastBackKeepingTheirPlaces) {
    orvel::ui::ComboBox combo;
    for (const char* value : {"STR_ONE", "STR_TWO", "STR_THREE"}) {
        combo.addItemWithObjectValue(orvel::ui::PropertyValue(value));
    }
    EXPECT_EQ(localize(combo), kRc2Success);
    // STR_THREE is asked first and yet still sits at index 2 below: the order of lookups does not
    // disturb the order of items.
    EXPECT_EQ(asked, (std::vector<std::string>{"STR_THREE", "STR_TWO", "STR_ONE"}));
    EXPECT_EQ(combo.itemObjectValueAt(0).toString(), "STR_ONE!");
    EXPECT_EQ(combo.itemObjectValueAt(2).toString(), "STR_THREE!");
}

TEST_F(LZMPluginTest, ImageCellsAreLeftAloneWithTheirMenuAndImageOnlyTextCellsKeepTheirTitle) {
    orvel::ui::Cell image("STR_IMAGE_CELL");
    image.setType(orvel::ui::CellType::Image);
    image.setMenu(std::make_shared<orvel::ui::Menu>("STR_IMAGE_MENU"));
    EXPECT_EQ(localize(image), kRc2Success);
    EXPECT_EQ(image.title(), "STR_IMAGE_CELL");
    EXPECT_EQ(image.menu()->title(), "STR_IMAGE_MENU");

    orvel::ui::Cell imageOnly("STR_TEXT_CELL");
    // Position 1 shows the image only. The title is skipped as for the image cell above, but here
    // the menu is still translated.
    imageOnly.setImagePosition(1);
    imageOnly.setMenu(std::make_shared<orvel::ui::Menu>("STR_TEXT_MENU"));
    EXPECT_EQ(localize(imageOnly), kRc2Success);
    EXPECT_EQ(imageOnly.title(), "STR_TEXT_CELL");
    EXPECT_EQ(imageOnly.menu()->title(), "STR_TEXT_MENU!");
}

TEST_F(LZMPluginTest, SegmentLabelsAreTranslatedOnlyOnSystemsThatKnowThem) {
    // The loop ends on 0x102F, so without the destructor's reset later tests would run on the
    // older version.
    for (const unsigned version : {0x1070u, 0x102Fu}) {
        SCOPED_TRACE(version);
        orvel::ui::setSystemVersion(version);
        orvel::ui::SegmentedControl segmented;
        segmented.setSegmentCount(1);
        segmented.setLabel("STR_SEGMENT", 0);
        segmented.setToolTip("STR_TIP");
        EXPECT_EQ(localize(segmented), kRc2Success);
        EXPECT_EQ(segmented.toolTip(), "STR_TIP!");
        // 0x102F itself still counts as too old, so there the label stays a key although the tool
        // tip above is translated.
        EXPECT_EQ(segmented.labelForSegment(0), version > 0x102F ? "STR_SEGMENT!" : "STR_SEGMENT");
    }
}

TEST_F(LZMPluginTest, MatrixCellsAndTheirToolTipsFormsTwice) {
    orvel::ui::Matrix matrix;
    auto cell = std::make_shared<orvel::ui::Cell>("STR_RADIO");
    cell->setToolTip("STR_TIP");
    matrix.addCell(cell);
    EXPECT_EQ(localize(matrix), kRc2Success);
    EXPECT_EQ(cell->title(), "STR_RADIO!");
    EXPECT_EQ(cell->toolTip(), "STR_TIP!");

    orvel::ui::Form form;
    // The reference is still read after the second addEntry, so entries must not move when the
    // form grows.
    auto& entry = form.addEntry("STR_NAME");
    entry.setObjectValue(orvel::ui::PropertyValue("STR_VALUE"));
    entry.setToolTip("STR_TIP");
    auto& empty = form.addEntry("STR_EMPTY");
    EXPECT_EQ(localize(form), kRc2Success);
    // STR_NAME becomes "STR_NAME!" and that is looked up again as a key. The value further down
    // gets one mark only, so just one of the two passes touches it.
    EXPECT_EQ(entry.title(), "STR_NAME!!");
    EXPECT_EQ(entry.toolTip(), "STR_TIP!!");
    EXPECT_EQ(entry.stringValue(), "STR_VALUE!");
    // A cell without a value keeps none.
    EXPECT_TRUE(empty.objectValue().isNone());
}

TEST_F(LZMPluginTest, ATextViewIsOneKeyAndEmptyTextsAreNoKeys) {
    orvel::ui::TextView text({0, 0, 100, 100});
    text.setString("STR_HELP");
    EXPECT_EQ(localize(text), kRc2Success);
    EXPECT_EQ(text.string(), "STR_HELP!");
    // The text view's empty tool tip was not looked up.
    EXPECT_EQ(asked, (std::vector<std::string>{"STR_HELP"}));
}

namespace {

// A menu whose title its owner draws.
class DrawnMenu : public orvel::ui::Menu {
public:
    using Menu::Menu;
    // The host has to ask this before using the title; a false answer leaves the title alone and
    // decides the result code.
    bool respondsToTitleAccessors() const override { return false; }
};

}  // namespace

TEST_F(LZMPluginTest, AMenuWithoutTitleAccessorsAnswers4100AfterItsItemsAndSubmenus) {
    DrawnMenu menu("STR_MENU");
    auto item = std::make_shared<orvel::ui::MenuItem>("STR_ITEM");
    item->setSubmenu(std::make_shared<orvel::ui::Menu>("STR_SUBMENU"));
    item->submenu()->addItem(std::make_shared<orvel::ui::MenuItem>("STR_SUBITEM"));
    menu.addItem(item);
    // This code does not mean that nothing happened: the items and submenus are translated by the
    // time it is returned.
    EXPECT_EQ(localize(menu), kRc2NoTitleAccessors);
    // Submenus come before the item that holds them, the menu's own title last.
    EXPECT_EQ(asked, (std::vector<std::string>{"STR_SUBITEM", "STR_SUBMENU", "STR_ITEM"}));
    EXPECT_EQ(item->title(), "STR_ITEM!");
    EXPECT_EQ(menu.title(), "STR_MENU");
}
