// The panel's measurements and its layout for a text.
#include "TPYAlert.h"

#include <algorithm>

#include "InstallerLayout/ViewLayout.h"
#include "orvel/ui/class_registry.h"
#include "orvel/ui/control_metrics.h"
#include "orvel/ui/text_metrics.h"

namespace tepsy {

namespace {

namespace layout = insttools::TPYAppKitExtend;

// A little room below the message's last line, as the measured height leaves none.
constexpr double kMessageHeightFactor = 1.05;

}  // namespace

// The static's initializer runs on the first call only, so calling this again does not register
// the class twice.
void TPYAlert::registerInterfaceClass() {
    static const bool registered = [] {
        orvel::ui::ClassRegistry::shared().addSubclass("TPYAlert", "Window",
                                                       [] { return std::make_shared<TPYAlert>(); });
        return true;
    }();
    (void)registered;
}

// Must run before openAlert, which relies on these measurements. The message field and both
// buttons are dereferenced here and the title field in openAlert, so none of the four may be null.
void TPYAlert::awake(Outlets outlets) {
    outlets_ = std::move(outlets);
    const auto& message = *outlets_.messageTextField;
    const auto& defaultButton = *outlets_.defaultButton;
    const auto& alternateButton = *outlets_.alternateButton;
    messageMinimumHeight_ = layout::height(message);
    // Coordinates grow upwards: the message's bottom minus the button's top is the gap between
    // them, and the button's bottom is its distance from the panel's lower edge.
    buttonTop_ = layout::bottom(message) - layout::top(defaultButton);
    buttonBottom_ = layout::bottom(defaultButton);
    buttonRight_ = float(contentView()->frame().width()) - layout::right(defaultButton);
    buttonHorizontalSpace_ = layout::left(defaultButton) - layout::right(alternateButton);
    defaultButtonMinimumWidth_ = layout::width(defaultButton);
    alternateButtonMinimumWidth_ = layout::width(alternateButton);
    setLevel(orvel::ui::FloatingLevel);
    setHidesOnDeactivate(false);
}

orvel::ui::Size TPYAlert::messageCellSize() const {
    const auto& message = *outlets_.messageTextField;
    const double padding =
        orvel::ui::metricsFor(orvel::ui::ControlKind::Label, message.controlSize()).horizontalPadding;
    // The padding takes part of the field's width. With a field 300 wide and a padding of 4, the
    // text wraps at 296 and the reported width is at most 300.
    const double width = message.bounds().width();
    const std::string text = message.displayedText();
    // Lines are broken inside words too when a word is wider than the field, so the text never
    // needs more than the field's width.
    return {std::min(orvel::ui::measureText(text, message.font()).width + padding, width),
            orvel::ui::wrappedTextHeight(text, message.font(), width - padding)};
}

void TPYAlert::openAlert(orvel::ui::Application& application, const std::string& title,
                         const std::string& message, const std::string& defaultCaption,
                         const std::optional<std::string>& alternate) {
    auto& messageField = *outlets_.messageTextField;
    auto& defaultButton = *outlets_.defaultButton;
    auto& alternateButton = *outlets_.alternateButton;
    setTitle(title);
    outlets_.titleTextField->setStringValue(title);
    messageField.setStringValue(message);

    const float wanted = float(messageCellSize().height * kMessageHeightFactor);
    if (wanted > messageMinimumHeight_) {
        const auto content = contentView()->frame();
        // The space above the message is kept and the rest is stacked anew below it. With a
        // content height of 200, a message top at 150, a wanted height of 105, a gap of 20, a
        // button of 30 and a margin of 20, the result is 50 + 105 + 20 + 30 + 20 = 225.
        const double height = content.height() - layout::top(messageField) + wanted + buttonTop_ +
                              layout::height(defaultButton) + buttonBottom_;
        setContentSize({content.width(), height});
        layout::setHeightResizingBottom(messageField, wanted);
    }

    const float contentWidth = float(contentView()->frame().width());
    defaultButton.setTitle(defaultCaption);
    // The button is sized before it is moved, since its final width decides where its left edge
    // lies. With a content width of 400 and a right margin of 20 its right edge lands at 380; a
    // width of 90 puts the left edge at 290.
    layout::sizeToFit(defaultButton, defaultButtonMinimumWidth_);
    layout::rightMoveTo(defaultButton, contentWidth - buttonRight_);
    layout::bottomMoveTo(defaultButton, buttonBottom_);
    alternateButton.setHidden(!alternate);
    if (alternate) {
        alternateButton.setTitle(*alternate);
        layout::sizeToFit(alternateButton, alternateButtonMinimumWidth_);
        // Placed from the default button's left edge, so that button must have its final place by
        // now. A left edge at 290 and a space of 12 put this right edge at 278.
        layout::rightMoveTo(alternateButton, layout::left(defaultButton) - buttonHorizontalSpace_);
        layout::bottomMoveTo(alternateButton, buttonBottom_);
    }

    // Centred after the resizing above, as the position depends on the final size.
    center();
    makeKeyAndOrderFront();
    application.activate();
    contentView()->display();
}

}  // namespace tepsy
