// Tepsy's panel: a title, a message and one or two buttons, laid out again for each text so that
// the message shows whole and the buttons fit their captions.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "orvel/ui/application.h"
#include "orvel/ui/button.h"
#include "orvel/ui/text_field.h"
#include "orvel/ui/window.h"

namespace tepsy {

class TPYAlert : public orvel::ui::Window {
public:
    struct Outlets {
        std::shared_ptr<orvel::ui::TextField> titleTextField;
        std::shared_ptr<orvel::ui::TextField> messageTextField;
        std::shared_ptr<orvel::ui::Button> defaultButton;
        std::shared_ptr<orvel::ui::Button> alternateButton;
    };

    // Makes the class known to interface files as "TPYAlert" (a window).
    static void registerInterfaceClass();
    std::string className() const override { return "TPYAlert"; }

    // Takes the controls and measures the interface file's layout, which the panel never shrinks
    // below; the panel floats and stays while the application is inactive.
    void awake(Outlets outlets);
    // Shows the texts (no other button when `alternate` is nothing) and brings the panel and the
    // application to the front.
    void openAlert(orvel::ui::Application& application, const std::string& title, const std::string& message,
                   const std::string& defaultCaption, const std::optional<std::string>& alternate);
    void closeAlert() { orderOut(); }
    orvel::ui::Button* defaultButton() const { return outlets_.defaultButton.get(); }
    const Outlets& outlets() const { return outlets_; }

private:
    // The message's size as its cell wraps it within the field's width.
    orvel::ui::Size messageCellSize() const;

    Outlets outlets_;
    float messageMinimumHeight_ = 0;
    float buttonTop_ = 0;
    float buttonBottom_ = 0;
    float buttonRight_ = 0;
    float buttonHorizontalSpace_ = 0;
    float defaultButtonMinimumWidth_ = 0;
    float alternateButtonMinimumWidth_ = 0;
};

}  // namespace tepsy
