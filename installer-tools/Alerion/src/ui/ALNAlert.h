// Alerion's panel: a floating panel that sizes itself to its title, message and button captions,
// keeping the margins and spaces of its interface file's layout.
#pragma once

#include <memory>
#include <string>

#include "orvel/ui/button.h"
#include "orvel/ui/text_field.h"
#include "orvel/ui/window.h"

namespace insttools {

// The panel's parts, as the interface file's outlets deliver them.
struct ALNAlertOutlets {
    std::shared_ptr<orvel::ui::Window> panel;
    std::shared_ptr<orvel::ui::TextField> titleTextField;
    std::shared_ptr<orvel::ui::TextField> messageTextField;
    std::shared_ptr<orvel::ui::Button> defaultButton;
    std::shared_ptr<orvel::ui::Button> alternateButton;
};

// Margins and spaces measured from the interface file's layout (content view coordinates, y up).
struct ALNAlertMeasures {
    float windowMinimumHeight = 0;
    float windowTopMargin = 0;
    float windowBottomMargin = 0;
    float windowRightMargin = 0;
    float textFieldWidth = 0;
    float titleMessageSpace = 0;
    float buttonTopMargin = 0;
    float buttonHorizontalSpace = 0;
    float defaultButtonMinimumWidth = 0;
    float alternateButtonMinimumWidth = 0;
};

class ALNAlert {
public:
    // Measures the layout as loaded and makes the panel float, also while Alerion is inactive.
    explicit ALNAlert(ALNAlertOutlets outlets);

    // Shows the texts (the title also in the title bar; an empty alternate caption hides that
    // button), lays the panel out, centres it, brings it to the front and activates Alerion over
    // whatever is active.
    void openAlert(const std::string& title, const std::string& message, const std::string& defaultCaption,
                   const std::string& alternateCaption);
    void closeAlert();
    const orvel::ui::Button& defaultButton() const { return *parts_.defaultButton; }
    // The field's height for its text at its width (5 % to spare; 0 for no text) and the layout's
    // text width.
    orvel::ui::Size preferredSizeOfTextField(orvel::ui::TextField& field) const;

    orvel::ui::Window& panel() const { return *parts_.panel; }
    const ALNAlertOutlets& parts() const { return parts_; }
    const ALNAlertMeasures& measures() const { return measures_; }

private:
    ALNAlertOutlets parts_;
    ALNAlertMeasures measures_;
};

}  // namespace insttools
