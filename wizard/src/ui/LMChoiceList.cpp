/*
 * Fills a pop-up from rows held by an array controller and reads the selection back as a type, a
 * mode or a name. Both public setters build rows and hand them to one private method, which
 * replaces pop-up items, controller content and selection in that order. The controller holds the
 * selection; the pop-up is optional, so the list also works while none is attached.
 */
#include "LMChoiceList.h"

#include "Adapter/AppUtilities.h"
#include "orvel/ui/pop_up_button.h"

namespace lumetra {

using orvel::ui::PropertyValue;

namespace {

class ChoiceRow : public orvel::ui::Object {
public:
    ChoiceRow(std::string name, int type, int mode) {
        defineStoredProperty("name", PropertyValue(std::move(name)));
        defineStoredProperty("type", PropertyValue(type));
        defineStoredProperty("mode", PropertyValue(mode));
    }
    std::string className() const override { return "ChoiceRow"; }
};

}  // namespace

LMChoiceList::LMChoiceList() : controller_(std::make_shared<orvel::ui::ArrayController>()) {}

LMChoiceList::~LMChoiceList() { attach(nullptr); }

void LMChoiceList::attach(std::shared_ptr<orvel::ui::PopUpButton> popUp) {
    // The old pop-up is unbound before it is let go, since others may still hold it; the
    // destructor detaches through here for the same reason.
    if (popUp_) {
        popUp_->unbind("selectedIndex");
        popUp_->unbind("enabled");
    }
    popUp_ = std::move(popUp);
    if (!popUp_) return;
    // Filled before binding, so that the bound index already has an item to point at.
    showInPopUp();
    popUp_->bind("selectedIndex", *controller_, "selectionIndex");
    popUp_->bind("enabled", *controller_, "editable");
}

void LMChoiceList::setChoices(const std::vector<Choice>& choices) {
    std::vector<std::shared_ptr<orvel::ui::Object>> rows;
    for (const Choice& choice : choices)
        rows.push_back(std::make_shared<ChoiceRow>(localizedText(choice.nameKey), choice.type, choice.mode));
    setRows(std::move(rows));
}

void LMChoiceList::setNumberTexts(const std::vector<std::string>& texts) {
    std::vector<std::shared_ptr<orvel::ui::Object>> rows;
    // std::stoi throws on a text that does not start with a number; setRows has not run then, so
    // the old rows stay.
    for (const std::string& text : texts)
        rows.push_back(std::make_shared<ChoiceRow>(text, std::stoi(text), 0));
    setRows(std::move(rows));
}

void LMChoiceList::setRows(std::vector<std::shared_ptr<orvel::ui::Object>> rows) {
    // Read before the content is replaced, as the old rows give the type. With types 1 and 3 and
    // the second row selected, new types 3 and 5 select row 0 by type 3; an empty list gives -1.
    const std::optional<int> kept = selectedType();
    // The pop-up's items change first, so that the selection it is told about is one of them.
    std::vector<std::string> names;
    for (const auto& row : rows) names.push_back(row->valueForKey("name").toString());
    if (popUp_) {
        popUp_->removeAllItems();
        popUp_->addItemsWithTitles(names);
    }
    controller_->setContentArray(std::move(rows));
    const auto row = kept ? indexOfType(*kept) : std::nullopt;
    controller_->setSelectionIndex(row ? static_cast<int>(*row) : (count() ? 0 : -1));
    showInPopUp();
}

void LMChoiceList::showInPopUp() {
    if (!popUp_) return;
    // Only the counts are compared: after setRows the titles are already in, and just the
    // selection is set.
    if (popUp_->numberOfItems() != count()) {
        popUp_->removeAllItems();
        for (const auto& row : controller_->arrangedObjects())
            popUp_->addItemWithTitle(row->valueForKey("name").toString());
    }
    popUp_->selectItemAt(controller_->selectionIndex());
}

void LMChoiceList::select(std::optional<std::size_t> row, std::size_t fallback) {
    const std::size_t chosen = row.value_or(fallback);
    // A row past the end clears the selection: fallback 0 on an empty list gives -1.
    controller_->setSelectionIndex(chosen < count() ? static_cast<int>(chosen) : -1);
}

std::optional<int> LMChoiceList::selectedNumber(const char* key) const {
    const int index = controller_->selectionIndex();
    // Several selected rows count as no answer, just like none.
    if (index < 0 || static_cast<std::size_t>(index) >= count() ||
        controller_->selectionIndexes().size() != 1)
        return std::nullopt;
    const auto value =
        controller_->arrangedObjects()[static_cast<std::size_t>(index)]->valueForKey(key).toInt();
    return value ? std::optional<int>(static_cast<int>(*value)) : std::nullopt;
}

std::string LMChoiceList::selectedName() const {
    const int index = controller_->selectionIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= count()) return {};
    return controller_->arrangedObjects()[static_cast<std::size_t>(index)]->valueForKey("name").toString();
}

std::optional<std::size_t> LMChoiceList::indexOfType(int type) const {
    const auto& rows = controller_->arrangedObjects();
    // The first row wins when several share a type.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i]->valueForKey("type").toInt() == type) return i;
    return std::nullopt;
}

}  // namespace lumetra
