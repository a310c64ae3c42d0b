/*
 * Lays out and shows a question panel by arithmetic on the margins of its interface file. The
 * constructor measures the layout once; openAlert then fills in the texts, works out the heights
 * they need, resizes the panel, and places the texts from the top and the buttons from the bottom.
 * Repeated calls rely on those first measures, not on the current frames, which openAlert itself
 * changes.
 */
#include "ALNAlert.h"

#include <algorithm>

#include "InstallerLayout/ViewLayout.h"
#include "orvel/log.h"
#include "orvel/ui/application.h"
#include "orvel/ui/cell.h"

namespace insttools {

namespace kit = ALNAppKitExtend;
using orvel::ui::ControlSize;

// The parameter is moved from here, so the references below go through parts_. With y pointing up,
// a content height of 150 and a title top at 130 give a top margin of 20.
ALNAlert::ALNAlert(ALNAlertOutlets outlets) : parts_(std::move(outlets)) {
    const auto& content = *parts_.panel->contentView();
    const auto& title = *parts_.titleTextField;
    const auto& message = *parts_.messageTextField;
    const auto& defaultButton = *parts_.defaultButton;
    const auto& alternateButton = *parts_.alternateButton;
    measures_.windowMinimumHeight = kit::height(content);
    measures_.windowTopMargin = kit::height(content) - kit::top(title);
    measures_.windowBottomMargin = kit::bottom(defaultButton);
    measures_.windowRightMargin = kit::width(content) - kit::right(defaultButton);
    measures_.textFieldWidth = kit::width(message);
    measures_.titleMessageSpace = kit::bottom(title) - kit::top(message);
    measures_.buttonTopMargin = kit::bottom(message) - kit::top(defaultButton);
    measures_.buttonHorizontalSpace = kit::left(defaultButton) - kit::right(alternateButton);
    measures_.defaultButtonMinimumWidth = kit::width(defaultButton);
    measures_.alternateButtonMinimumWidth = kit::width(alternateButton);
    parts_.panel->setLevel(orvel::ui::FloatingLevel);
    parts_.panel->setHidesOnDeactivate(false);
    // A panel of one button answers Escape with it, as an alert does; the alternate button, while
    // shown, takes Escape itself.
    parts_.panel->setEscapeAction([this] {
        // The action captures this, so the alert must stay at one address while its panel can call
        // it.
        if (!parts_.alternateButton->isHidden()) return false;
        parts_.defaultButton->performClick();
        return true;
    });
}

orvel::ui::Size ALNAlert::preferredSizeOfTextField(orvel::ui::TextField& field) const {
    // The height is measured at the field's present bounds and font, so openAlert sets text, size
    // and font first. An empty text gives 0, which lets openAlert drop the field and its gap.
    const orvel::ui::Size cell = field.cell()->cellSizeForBounds(field.bounds());
    const double height = field.stringValue().empty() ? 0 : static_cast<float>(cell.height * 1.05);
    // openAlert uses only the height, so a wider result is logged but does not widen the panel.
    if (cell.width > measures_.textFieldWidth) {
        orvel::logFormatted(orvel::LogLevel::Warning,
                            "<!> cellSizeForBounds of [%s] returned unexpected width [%f].",
                            field.className().c_str(), cell.width);
        return {cell.width, height};
    }
    return {measures_.textFieldWidth, height};
}

void ALNAlert::openAlert(const std::string& title, const std::string& message,
                         const std::string& defaultCaption, const std::string& alternateCaption) {
    auto& titleField = *parts_.titleTextField;
    auto& messageField = *parts_.messageTextField;
    auto& defaultButton = *parts_.defaultButton;
    auto& alternateButton = *parts_.alternateButton;
    titleField.setStringValue(title);
    messageField.setStringValue(message);
    // The title bar says what is asked; an empty one reads "Unnamed Window" under some managers.
    parts_.panel->setTitle(title);
    // Under a title the message is the smaller text; alone it is the regular one.
    const ControlSize size = titleField.stringValue().empty() ? ControlSize::Regular : ControlSize::Small;
    messageField.setControlSize(size);
    messageField.setFont(orvel::ui::systemFont(size));

    const float titleHeight = static_cast<float>(preferredSizeOfTextField(titleField).height);
    const float messageHeight = static_cast<float>(preferredSizeOfTextField(messageField).height);
    // The gap counts only between two texts. With fixed parts of 16, 32, 18, 8 and 20 the sum is
    // 94, so a panel of minimum height 150 grows once both texts need more than 56.
    const float space = titleHeight > 0 && messageHeight > 0 ? measures_.titleMessageSpace : 0;
    const float contentHeight =
        std::max(measures_.windowBottomMargin + kit::height(defaultButton) + measures_.buttonTopMargin +
                     messageHeight + space + titleHeight + measures_.windowTopMargin,
                 measures_.windowMinimumHeight);
    auto& panel = *parts_.panel;
    panel.setContentSize({panel.contentRect().width(), contentHeight});
    const float contentWidth = kit::width(*panel.contentView());

    kit::setHeightResizingBottom(titleField, titleHeight);
    kit::topMoveTo(titleField, contentHeight - measures_.windowTopMargin);
    kit::setHeightResizingBottom(messageField, messageHeight);
    // Height beyond the need ends up between message and buttons, as the texts hang from the top
    // edge.
    kit::topMoveTo(messageField, titleHeight > 0 ? kit::bottom(titleField) - measures_.titleMessageSpace
                                                 : contentHeight - measures_.windowTopMargin);

    defaultButton.setTitle(defaultCaption);
    // Fitting changes the width, so it follows the caption and precedes setting the right edge.
    kit::sizeToFit(defaultButton, measures_.defaultButtonMinimumWidth);
    kit::rightMoveTo(defaultButton, contentWidth - measures_.windowRightMargin);
    kit::bottomMoveTo(defaultButton, measures_.windowBottomMargin);
    if (!alternateCaption.empty()) {
        alternateButton.setHidden(false);
        alternateButton.setTitle(alternateCaption);
        kit::sizeToFit(alternateButton, measures_.alternateButtonMinimumWidth);
        // Measured from the default button's final left edge, so a wide default caption moves this
        // button left instead of overlapping it.
        kit::rightMoveTo(alternateButton, kit::left(defaultButton) - measures_.buttonHorizontalSpace);
        kit::bottomMoveTo(alternateButton, measures_.windowBottomMargin);
    } else {
        alternateButton.setHidden(true);
    }

    panel.center();
    panel.makeKeyAndOrderFront();
    orvel::ui::Application::shared().activateIgnoringOtherApps();
    panel.contentView()->display();
}

void ALNAlert::closeAlert() { parts_.panel->orderOut(); }

}  // namespace insttools
