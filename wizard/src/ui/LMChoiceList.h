// A list of choices behind a pop-up: an array controller of rows with "name", "type" and "mode",
// the pop-up showing the rows' names, its selection the controller's and its enabled state the
// controller's editable state. Pages observe "selection.type" or "selection.mode".
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ProfileChoices.h"
#include "orvel/ui/controllers.h"

namespace orvel::ui {
class PopUpButton;
}

namespace lumetra {

class LMChoiceList {
public:
    LMChoiceList();
    ~LMChoiceList();
    LMChoiceList(const LMChoiceList&) = delete;
    LMChoiceList& operator=(const LMChoiceList&) = delete;

    orvel::ui::ArrayController& controller() { return *controller_; }
    // The pop-up that shows the list from now on (none: detach).
    void attach(std::shared_ptr<orvel::ui::PopUpButton> popUp);

    // Replaces the rows (names are keys, shown localised). The row of the type selected before
    // stays selected when the new list has it, else the first row.
    void setChoices(const std::vector<Choice>& choices);
    // Rows whose name is the text itself and whose type is its number (the channels).
    void setNumberTexts(const std::vector<std::string>& texts);
    void clearSelection() { controller_->setSelectionIndex(-1); }
    void select(std::optional<std::size_t> row, std::size_t fallback);

    std::size_t count() const { return controller_->arrangedObjects().size(); }
    std::optional<int> selectedType() const { return selectedNumber("type"); }
    std::optional<int> selectedMode() const { return selectedNumber("mode"); }
    std::string selectedName() const;
    std::optional<std::size_t> indexOfType(int type) const;

private:
    void setRows(std::vector<std::shared_ptr<orvel::ui::Object>> rows);
    void showInPopUp();
    std::optional<int> selectedNumber(const char* key) const;

    std::shared_ptr<orvel::ui::ArrayController> controller_;
    std::shared_ptr<orvel::ui::PopUpButton> popUp_;
};

}  // namespace lumetra
