// Controls: measured with size-to-fit, never narrower than before and never of another height.
#include <algorithm>
#include <functional>
#include <vector>

#include "ARMPlugins.h"
#include "orvel/ui/button.h"
#include "orvel/ui/combo_box.h"
#include "orvel/ui/control_metrics.h"
#include "orvel/ui/matrix.h"
#include "orvel/ui/pop_up_button.h"
#include "orvel/ui/segmented_control.h"
#include "orvel/ui/system_version.h"
#include "orvel/ui/text_field.h"

using orvel::ui::Control;
using orvel::ui::Object;
using orvel::ui::Rect;

namespace rc2 {

namespace {

// Systems up to this version drew grown controls 16 points too tight, so they got that much more.
constexpr unsigned kLastVersionNeedingExtraWidth = 0x103F;
// Added to the measured width, not to the old one, and only where KeepWidthAndHeight is told to do
// so.
constexpr double kExtraWidth = 16;
// Segmented controls are treated from the next version on.
constexpr unsigned kLastVersionWithoutSegments = 0x102F;

// Steps 3 to 6 of the sizing pattern, after the control measured itself: the measured origin and
// width (never less than the old one, plus `extra` when it grew), the old height.
std::int32_t KeepWidthAndHeight(Control& control, const Rect& old, bool extraWhenGrown,
                                OvContextInfo* contextInfo) {
    // The caller must have noted `old` before the control measured itself and must have measured
    // it by now; otherwise both rectangles describe the same state and no growth is seen.
    const Rect measured = control.frame();
    double width = std::max(measured.width(), old.width());
    // With an old width of 80, a control that measures 90 ends at 106 on the systems that need the
    // extra and at 90 on later ones. One that measures 70 or exactly 80 stays at 80 everywhere,
    // because the test is for strict growth.
    if (extraWhenGrown && measured.width() > old.width() &&
        orvel::ui::systemVersion() <= kLastVersionNeedingExtraWidth) {
        width = measured.width() + kExtraWidth;
    }
    // The origin comes from the measured frame, so a shift made while measuring is kept, whereas
    // the height goes back to the old value.
    const Rect adjusted{measured.origin, {width, old.height()}};
    // When measuring already gave the wanted frame, the control is not set a second time.
    if (adjusted != measured) control.setFrame(adjusted);
    // Read back from the control, so that the record and the result rest on the frame it really
    // has, not on the one asked for.
    const Rect final = control.frame();
    OvRc2ARMBasePlugin::setOldFrame(old, final, &control, contextInfo);
    return final != old ? kRc2FrameChanged : kRc2Success;
}

// The frame has to be noted first, since sizeToFit overwrites it and the old width and height are
// then gone.
std::int32_t SizingPattern(Control& control, bool extraWhenGrown, OvContextInfo* contextInfo) {
    const Rect old = control.frame();
    control.sizeToFit();
    return KeepWidthAndHeight(control, old, extraWhenGrown, contextInfo);
}

// The font a control's texts are measured in, by its size.
orvel::ui::Font TextFont(const Control& control) {
    // The choice depends on the control size alone; a font set on the control itself is not looked
    // at. Sizes other than Regular and Small are measured in the label font.
    switch (control.controlSize()) {
        case orvel::ui::ControlSize::Regular:
        case orvel::ui::ControlSize::Small:
            return orvel::ui::systemFont(control.controlSize());
        default:
            return orvel::ui::metricsFor(orvel::ui::ControlKind::Label).font;
    }
}

double TextWidth(const std::string& text, const Control& control) {
    return orvel::ui::measureText(text, TextFont(control)).width;
}

// Sizes the control with its widest item chosen, then chooses the noted item again: the control
// then fits whichever item it shows.
std::int32_t WidestItem(Control& control, const std::vector<std::string>& items, int selected,
                        const std::function<void(int)>& select, OvContextInfo* contextInfo) {
    // Noted before any other item is chosen, so the comparison at the end is with the frame the
    // caller handed over.
    const Rect old = control.frame();
    int widest = 0;
    // Starting below zero lets the first item win even if its text is 0 wide. Later items must be
    // strictly wider, so ties keep the earlier one: widths 40, 65, 65 give index 1.
    double widestWidth = -1;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const double width = TextWidth(items[i], control);
        if (width > widestWidth) widestWidth = width, widest = static_cast<int>(i);
    }
    // If the chosen item is already the widest, the selection is left alone and neither `select`
    // call is made.
    const bool reselect = widest != selected;
    if (reselect) select(widest);
    // Measuring has to happen between the two `select` calls, while the widest item is the one
    // shown.
    control.sizeToFit();
    const std::int32_t result = KeepWidthAndHeight(control, old, false, contextInfo);
    // Comes after the frame is settled and recorded, and nothing measures again, so going back to
    // a shorter item does not shrink the control.
    if (reselect) select(selected);
    return result;
}

}  // namespace

bool OvRc2ARMControlPlugin::isTarget(Object& object) { return dynamic_cast<Control*>(&object) != nullptr; }

// The `true` asks for the extra width on older systems. Text fields and buttons arrive here too
// and get it, while pop-up buttons and combo boxes go through WidestItem, which passes false. The
// reference cast throws for an object that is not a control, so isTarget must have accepted it.
std::int32_t OvRc2ARMControlPlugin::executeWithObject(Object& object, OvPluginHost&,
                                                      OvContextInfo* contextInfo) {
    return SizingPattern(dynamic_cast<Control&>(object), true, contextInfo);
}

bool OvRc2ARMTextFieldPlugin::isTarget(Object& object) {
    return dynamic_cast<orvel::ui::TextField*>(&object) != nullptr;
}

std::int32_t OvRc2ARMTextFieldPlugin::executeWithObject(Object& object, OvPluginHost& sender,
                                                        OvContextInfo* contextInfo) {
    return OvRc2ARMControlPlugin::executeWithObject(object, sender, contextInfo);
}

bool OvRc2ARMButtonPlugin::isTarget(Object& object) {
    return dynamic_cast<orvel::ui::Button*>(&object) != nullptr;
}

std::int32_t OvRc2ARMButtonPlugin::executeWithObject(Object& object, OvPluginHost& sender,
                                                     OvContextInfo* contextInfo) {
    // An image-only button has no text to fit.
    if (dynamic_cast<orvel::ui::Button&>(object).imagePosition() == orvel::ui::ImagePosition::ImageOnly) {
        // Leaves without measuring and without calling setOldFrame, so this visit records no frame
        // for the button.
        return kRc2Success;
    }
    return OvRc2ARMControlPlugin::executeWithObject(object, sender, contextInfo);
}

bool OvRc2ARMMatrixPlugin::isTarget(Object& object) {
    return dynamic_cast<orvel::ui::Matrix*>(&object) != nullptr;
}

// Repeats the sizing steps instead of calling SizingPattern, because cell autosizing has to be
// switched on around them. The extra width for older systems is not added here.
std::int32_t OvRc2ARMMatrixPlugin::executeWithObject(Object& object, OvPluginHost&,
                                                     OvContextInfo* contextInfo) {
    auto& matrix = dynamic_cast<orvel::ui::Matrix&>(object);
    // The matrix's own setting, put back once the sizing is done.
    const bool autosized = matrix.autosizesCells();
    matrix.setAutosizesCells(true);
    const Rect old = matrix.frame();
    matrix.sizeToFit();
    const Rect measured = matrix.frame();
    const Rect adjusted{measured.origin, {std::max(measured.width(), old.width()), old.height()}};
    if (adjusted != measured) matrix.setFrame(adjusted);
    // Restored only after the corrected frame is set, so the cells also follow a width that was
    // raised back to the old one.
    matrix.setAutosizesCells(autosized);
    // Read after the setting is restored, so the record holds the frame the matrix is left with.
    const Rect final = matrix.frame();
    setOldFrame(old, final, &matrix, contextInfo);
    return final != old ? kRc2FrameChanged : kRc2Success;
}

// 0x1030 is the first version accepted; at 0x102F the answer is false even for a segmented
// control.
bool OvRc2ARMSegmentedControlPlugin::isTarget(Object& object) {
    return dynamic_cast<orvel::ui::SegmentedControl*>(&object) != nullptr &&
           orvel::ui::systemVersion() > kLastVersionWithoutSegments;
}

// The control never measures itself here. Each label is compared with its own segment, and the
// control widens by the sum of the shortfalls; origin and height are not touched.
std::int32_t OvRc2ARMSegmentedControlPlugin::executeWithObject(Object& object, OvPluginHost&,
                                                               OvContextInfo* contextInfo) {
    auto& segmented = dynamic_cast<orvel::ui::SegmentedControl&>(object);
    const Rect old = segmented.frame();
    // A running frame that carries the growth from one segment to the next, while `old` stays
    // fixed for the final comparison.
    Rect working = old;
    for (std::size_t i = 0; i < segmented.segmentCount(); ++i) {
        const std::string& label = segmented.labelForSegment(i);
        if (label.empty()) continue;
        const float labelWidth = static_cast<float>(TextWidth(label, segmented));
        // 0 for a segment that sizes itself.
        const float segmentWidth = segmented.widthForSegment(i);
        if (labelWidth > segmentWidth) {
            // In a control 120 wide with segments of 50 and 60 and labels of 70 and 40, the first
            // segment lacks 20: the control goes to 140 and the segment to 70. The second has room
            // and keeps its 60.
            working.size.width += labelWidth - segmentWidth;
            segmented.setFrame(working);
            segmented.setWidth(labelWidth, i);
        }
    }
    const Rect final = segmented.frame();
    setOldFrame(old, final, &segmented, contextInfo);
    return final != old ? kRc2FrameChanged : kRc2Success;
}

bool OvRc2ARMPopUpButtonPlugin::isTarget(Object& object) {
    return dynamic_cast<orvel::ui::PopUpButton*>(&object) != nullptr;
}

// Calls WidestItem directly instead of the button plug-in it derives from, so it needs its own
// test for image-only buttons.
std::int32_t OvRc2ARMPopUpButtonPlugin::executeWithObject(Object& object, OvPluginHost&,
                                                          OvContextInfo* contextInfo) {
    auto& popUp = dynamic_cast<orvel::ui::PopUpButton&>(object);
    if (popUp.imagePosition() == orvel::ui::ImagePosition::ImageOnly) return kRc2Success;
    return WidestItem(
        popUp, popUp.itemTitles(), popUp.indexOfSelectedItem(),
        [&popUp](int index) { popUp.selectItemAt(index); }, contextInfo);
}

bool OvRc2ARMComboBoxPlugin::isTarget(Object& object) {
    return dynamic_cast<orvel::ui::ComboBox*>(&object) != nullptr;
}

std::int32_t OvRc2ARMComboBoxPlugin::executeWithObject(Object& object, OvPluginHost&,
                                                       OvContextInfo* contextInfo) {
    auto& combo = dynamic_cast<orvel::ui::ComboBox&>(object);
    // A data source's values may change at any time; the designer sized the box for them.
    if (combo.usesDataSource()) return kRc2Success;
    // Collected in item order, so an index into this list is also the index given to selectItemAt.
    std::vector<std::string> values;
    for (std::size_t i = 0; i < combo.numberOfItems(); ++i)
        values.push_back(combo.itemObjectValueAt(i).toString());
    // No selection counts as the first item.
    return WidestItem(
        combo, values, std::max(0, combo.indexOfSelectedItem()),
        [&combo](int index) { combo.selectItemAt(index); }, contextInfo);
}

}  // namespace rc2
