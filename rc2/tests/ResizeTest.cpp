// Auto-resize-and-move: each kind of control measured and grown, never narrower and never of
// another height; and the whole call with long German texts.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "GermanLayout.h"
#include "Rc2/OvRc2Additions.h"
#include "Rc2/OvRc2ContextInfo.h"
#include "Rc2/OvRc2PluginHosts.h"
#include "orvel/ui/box.h"
#include "orvel/ui/button.h"
#include "orvel/ui/combo_box.h"
#include "orvel/ui/control_metrics.h"
#include "orvel/ui/matrix.h"
#include "orvel/ui/pop_up_button.h"
#include "orvel/ui/segmented_control.h"
#include "orvel/ui/system_version.h"
#include "orvel/ui/tab_view.h"
#include "orvel/ui/text_field.h"
#include "orvel/ui/window.h"

using orvel::ui::Rect;

namespace {

// Gives the width a control of this kind should get: text width plus the kind's padding, rounded
// up to a whole point. A text of 120.3 with a padding of 28 would give 149. Expected values are
// computed this way because they depend on the font in use.
double Fitted(const std::string& text, orvel::ui::ControlKind kind) {
    const auto metrics = orvel::ui::metricsFor(kind);
    return std::ceil(orvel::ui::measureText(text, metrics.font).width + metrics.horizontalPadding);
}

class ResizeTest : public testing::Test {
protected:
    // The system version is process-wide. Tests here lower it, so it is put back after each one,
    // even when an expectation has failed.
    ~ResizeTest() override { orvel::ui::setSystemVersion(0x1070); }
    // Sends a single object to the resize host, without the walk over children or any translation.
    // The fixture keeps ownership of the record; the host gets a plain pointer.
    std::int32_t resize(orvel::ui::Object& object) {
        return OvRc2ARMPluginHost::sharedHost()->handleWithObject(object, record.get());
    }
    // The plug-ins write into this what they handled. It carries over from one resize() to the
    // next, so a test that expects nothing to be recorded has to put a fresh one in place first.
    std::unique_ptr<OvRc2ARMPluginContextInfo> record = OvRc2ARMPluginContextInfo::contextInfo();
};

}  // namespace

TEST_F(ResizeTest, APushButtonGrowsToALongerTitleOnlyAndKeepsItsHeight) {
    const std::string longTitle = "Verbindungseinstellungen übernehmen";
    const struct {
        const char* name;
        std::string title;
        unsigned version;
        // The expected width. 200 in the first row is the starting width: a fitted width below the
        // present one does not shrink the button.
        double width;
        std::int32_t result;
    } cases[] = {
        {"a shorter title keeps the width", "OK", 0x1070, 200, kRc2Success},
        {"a longer title grows by the fitted amount", longTitle, 0x1070,
         Fitted(longTitle, orvel::ui::ControlKind::PushButton), kRc2FrameChanged},
        {"on an old system 16 points more", longTitle, 0x103F,
         Fitted(longTitle, orvel::ui::ControlKind::PushButton) + 16, kRc2FrameChanged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the resize, because the 16 extra points depend on the version in force at
        // that moment.
        orvel::ui::setSystemVersion(c.version);
        orvel::ui::Button button({10, 10, 200, 40}, c.title);
        EXPECT_EQ(resize(button), c.result);
        EXPECT_EQ(button.frame(), Rect(10, 10, c.width, 40));
        // The record names the button even when it kept its size. In that row the old and the new
        // frame are equal and the result is kRc2Success.
        EXPECT_EQ(record->who(), &button);
        EXPECT_EQ(record->oldFrame(), Rect(10, 10, 200, 40));
        EXPECT_EQ(record->newFrame(), button.frame());
    }
}

TEST_F(ResizeTest, ImageOnlyButtonsAndPopUpsAreNeitherResizedNorRecorded) {
    // The title is far wider than 20 points, so the button would grow if its text were measured;
    // the image position alone keeps it as it is.
    orvel::ui::Button button({10, 10, 20, 20}, "Ein sehr langer Titel");
    button.setImagePosition(orvel::ui::ImagePosition::ImageOnly);
    orvel::ui::PopUpButton popUp({10, 10, 20, 20});
    popUp.addItemWithTitle("Ein sehr langer Eintrag");
    popUp.setImagePosition(orvel::ui::ImagePosition::ImageOnly);
    for (orvel::ui::Control* control :
         {static_cast<orvel::ui::Control*>(&button), static_cast<orvel::ui::Control*>(&popUp)}) {
        // Renewed for each control, so that a null who() proves this very call recorded nothing.
        record = OvRc2ARMPluginContextInfo::contextInfo();
        EXPECT_EQ(resize(*control), kRc2Success);
        EXPECT_EQ(control->frame(), Rect(10, 10, 20, 20));
        EXPECT_EQ(record->who(), nullptr);
    }
}

TEST_F(ResizeTest, APopUpIsSizedForItsWidestItemAndShowsItsOwnAgain) {
    orvel::ui::PopUpButton popUp({10, 10, 60, 26});
    popUp.addItemsWithTitles({"Mittel lang", "Kurz", "Der allerlängste Eintrag"});
    // Selects the short second item. Measuring has to look at the third one, so a selection that
    // was not put back would show up as an index other than 1.
    popUp.selectItemAt(1);
    EXPECT_EQ(resize(popUp), kRc2FrameChanged);
    // The width comes from the widest item, not from the selected "Kurz", so the frame does not
    // have to change when the user picks another entry.
    EXPECT_EQ(popUp.frame().width(), Fitted("Der allerlängste Eintrag", orvel::ui::ControlKind::PopUpButton));
    EXPECT_EQ(popUp.indexOfSelectedItem(), 1);
}

TEST_F(ResizeTest, AComboBoxWithoutSelectionCountsAsShowingItsFirstValue) {
    const std::string widest = "Dreihundertdreiunddreißig";
    const struct {
        const char* name;
        std::vector<std::string> values;
        double width;
        // The index expected after the call; -1 means that no value is selected. Both rows start
        // without a selection.
        int selectedAfter;
    } cases[] = {
        {"measured with the widest third value, then the first is selected",
         {"Eins", "Zwei", widest},
         Fitted(widest, orvel::ui::ControlKind::ComboBox),
         0},
        // The first value counts as shown, so nothing is chosen and the empty field is measured.
        {"the widest first value leaves no selection", {widest, "Zwei", "Drei"}, 50, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        orvel::ui::ComboBox combo({10, 10, 50, 26});
        for (const auto& value : c.values) combo.addItemWithObjectValue(orvel::ui::PropertyValue(value));
        // The result is left unchecked here because the rows differ: the first widens the box and
        // the second leaves it at 50.
        resize(combo);
        EXPECT_EQ(combo.frame(), Rect(10, 10, c.width, 26));
        EXPECT_EQ(combo.indexOfSelectedItem(), c.selectedAfter);
    }
    // Offers one value much wider than the box. If values from a data source were measured, the
    // width would not stay at 50.
    struct Source : orvel::ui::ComboBoxDataSource {
        std::size_t numberOfItems(const orvel::ui::ComboBox&) const override { return 1; }
        orvel::ui::PropertyValue objectValueAt(const orvel::ui::ComboBox&, std::size_t) const override {
            return orvel::ui::PropertyValue("Dreihundertdreiunddreißig");
        }
    } source;
    orvel::ui::ComboBox sourced({10, 10, 50, 26});
    sourced.setUsesDataSource(true);
    sourced.setDataSource(&source);
    // The loop above has already written into the old record, which would hide whether the
    // data-source box was recorded.
    record = OvRc2ARMPluginContextInfo::contextInfo();
    EXPECT_EQ(resize(sourced), kRc2Success);
    EXPECT_EQ(sourced.frame().width(), 50);
    EXPECT_EQ(record->who(), nullptr);
}

TEST_F(ResizeTest, SelfSizingSegmentsGrowByTheirLabelsWidths) {
    orvel::ui::SegmentedControl segmented({10, 10, 30, 24});
    // Three segments but only two labels, so the third shows what happens to an empty one.
    segmented.setSegmentCount(3);
    segmented.setLabel("Vorwärts", 0);
    segmented.setLabel("Zurückspulen", 1);
    const auto font = orvel::ui::systemFont();
    // Narrowed to float because the segment widths are compared as float. The comparisons below
    // are exact, so the sum has to be built from the same rounded values.
    const float first = static_cast<float>(orvel::ui::measureText("Vorwärts", font).width);
    const float second = static_cast<float>(orvel::ui::measureText("Zurückspulen", font).width);
    EXPECT_EQ(resize(segmented), kRc2FrameChanged);
    // The labels' widths are added to the present 30 points; they do not replace them.
    EXPECT_EQ(segmented.frame().width(), 30 + static_cast<double>(first) + static_cast<double>(second));
    EXPECT_EQ(segmented.widthForSegment(0), first);
    EXPECT_EQ(segmented.widthForSegment(1), second);
    // A segment without a label adds nothing and keeps the width 0.
    EXPECT_EQ(segmented.widthForSegment(2), 0.0f);
    EXPECT_EQ(segmented.frame().height(), 24);

    // An older system knows no segment sizing: the control plug-in fits it as a whole.
    orvel::ui::setSystemVersion(0x102F);
    // Built after the version was lowered. Its segment width stays 0 and the frame gets the drawn
    // width plus 16, the same extra that a push button gets at 0x103F.
    orvel::ui::SegmentedControl old({10, 10, 30, 24});
    old.setSegmentCount(1);
    old.setLabel("Vorwärts", 0);
    EXPECT_EQ(resize(old), kRc2FrameChanged);
    EXPECT_EQ(old.widthForSegment(0), 0.0f);
    EXPECT_EQ(old.frame().width(), old.drawnWidth(0) + 16);
}

TEST_F(ResizeTest, TabViewsWithTopTabsTakeTheirLabelsPlus60) {
    // Both kinds get the same labels and the same 100 points, so the tab position is the sole
    // cause of the different outcome.
    for (const auto type : {orvel::ui::TabViewType::TopTabs, orvel::ui::TabViewType::LeftTabs}) {
        orvel::ui::TabView tabs({0, 0, 100, 200});
        tabs.setTabViewType(type);
        double labels = 0;
        for (const char* label : {"Allgemein", "Erweiterte Einstellungen", "Netzwerk"}) {
            auto item = std::make_shared<orvel::ui::TabViewItem>(label, label);
            tabs.addTabViewItem(item);
            // Summed with the tab view's own label measure, so the expected width follows its
            // font.
            labels += tabs.sizeOfLabel(*item).width;
        }
        const bool top = type == orvel::ui::TabViewType::TopTabs;
        EXPECT_EQ(resize(tabs), top ? kRc2FrameChanged : kRc2Success);
        EXPECT_EQ(tabs.frame().width(), top ? labels + 60 : 100);
        // Left tabs are recorded although nothing was resized, unlike image-only buttons, for
        // which the record stays empty.
        EXPECT_EQ(record->who(), &tabs);
    }
}

TEST_F(ResizeTest, ATitledBoxIsWidenedToItsTitleAndASeparatorNever) {
    orvel::ui::Box titled({0, 0, 40, 100});
    titled.setTitle("Drahtlose Netzwerkeinstellungen");
    EXPECT_EQ(resize(titled), kRc2FrameChanged);
    // The title's left inset counts twice, once for each side. With an inset of 10 and a title of
    // 180 the box would become 200 wide.
    EXPECT_EQ(titled.frame().width(),
              orvel::ui::measureText(titled.title(), titled.titleFont()).width + 2 * titled.titleRect().x());
    orvel::ui::Box separator({0, 0, 40, 1});
    separator.setBoxType(orvel::ui::BoxType::Separator);
    // Given the same long title as the box above, so that only the box type can be what keeps it
    // at 40.
    separator.setTitle("Drahtlose Netzwerkeinstellungen");
    EXPECT_EQ(resize(separator), kRc2Success);
    EXPECT_EQ(separator.frame().width(), 40);
    EXPECT_EQ(record->who(), &separator);
}

TEST_F(ResizeTest, AMatrixSizesItsCellsForTheMeasureOnly) {
    orvel::ui::Matrix matrix({0, 0, 40, 40});
    matrix.addCell(std::make_shared<orvel::ui::Cell>("Automatisch verbinden"));
    // Checked before and after the call: cell autosizing may be on while the matrix is measured,
    // but the setting has to be given back.
    EXPECT_FALSE(matrix.autosizesCells());
    EXPECT_EQ(resize(matrix), kRc2FrameChanged);
    // Just a lower bound, whereas the height is pinned exactly: growing sideways must not touch
    // it.
    EXPECT_GT(matrix.frame().width(), 40);
    EXPECT_EQ(matrix.frame().height(), 40);
    EXPECT_FALSE(matrix.autosizesCells());
}

// Runs translation, resizing and moving together over a whole window. Positions are mostly checked
// as gaps between neighbours, because absolute values would change with the font.
TEST_F(ResizeTest, OperationThreeGrowsControlsPushesNeighboursAndGrowsContainersAndTheWindow) {
    const auto lookup = rc2::test::GermanLookup();
    const auto ui = rc2::test::LoadSettingsWindow();
    const auto window = ui.window();
    // The starting frames are copied now, since the call changes the views in place.
    const Rect windowBefore = window->frame();
    const double contentBefore = window->contentView()->frame().width();
    // Looks the view up by id on each use, so every expectation reads the frame as it is after the
    // call.
    auto view = [&ui](const char* id) { return ui.object<orvel::ui::View>(id); };
    const Rect fieldBefore = view("field")->frame();

    // With both operations the answer is kRc2Success even though frames changed. A caller cannot
    // tell from this code whether anything grew.
    EXPECT_EQ(rc2KeyToValue(*window), kRc2Success);

    // The label fits its text and pushes the field to its gap of 8.
    const auto name = ui.object<orvel::ui::TextField>("name");
    EXPECT_EQ(name->stringValue(), "Name des Verbindungsprofils");
    EXPECT_GE(name->frame().width(), orvel::ui::measureText(name->stringValue(), name->font()).width);
    EXPECT_EQ(name->frame().height(), 17);
    EXPECT_EQ(view("field")->frame().x(), name->frame().maxX() + 8);
    EXPECT_EQ(view("field")->frame().y(), fieldBefore.y());
    EXPECT_EQ(view("field")->frame().height(), 22);
    // The group grew to its title and content and pushed the segments beside it to their gap of 10.
    const auto group = ui.object<orvel::ui::Box>("group");
    EXPECT_GE(group->frame().width(), view("check")->frame().maxX());
    EXPECT_EQ(view("mode")->frame().x(), group->frame().maxX() + 10);
    // Inside the box the pop-up follows its label, showing its own item again.
    EXPECT_EQ(view("speeds")->frame().x(), view("speed")->frame().maxX() + 8);
    EXPECT_EQ(ui.object<orvel::ui::PopUpButton>("speeds")->indexOfSelectedItem(), 0);
    // The content grew to hold everything with the designed right margin; the right-anchored
    // button followed the new edge, and the width-sizable field stretched to keep its gap of 12.
    const double content = window->contentView()->frame().width();
    // The equality holds for the button, whose right margin fixes the edge. The segments below get
    // a lower bound of 30, as they may end up with more room than that.
    EXPECT_EQ(content, view("apply")->frame().maxX() + 40);
    EXPECT_GE(content, view("mode")->frame().maxX() + 30);
    EXPECT_EQ(view("apply")->frame().x(), view("field")->frame().maxX() + 12);
    EXPECT_GT(view("field")->frame().width(), fieldBefore.width());
    EXPECT_EQ(view("apply")->frame().height(), 32);
    // The window grew by as much, its origin kept; the self-aligning box went to the new corner.
    EXPECT_EQ(window->frame(), Rect(windowBefore.origin, {windowBefore.width() + (content - contentBefore),
                                                          windowBefore.height()}));
    EXPECT_EQ(view("corner")->frame().maxX(), content);
    EXPECT_EQ(view("corner")->frame().y(), 0);
    // No view keeps its settings switched off.
    EXPECT_EQ(view("field")->autoresizingMask(), orvel::ui::WidthSizable);
    EXPECT_EQ(view("apply")->autoresizingMask(), orvel::ui::MinXMargin);
}
