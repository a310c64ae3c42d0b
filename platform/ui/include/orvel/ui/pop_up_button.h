// Pop-up buttons: a button showing the chosen item of its menu.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "orvel/ui/button.h"
#include "orvel/ui/menu.h"

namespace orvel::ui {

class PopUpButton : public Button {
 public:
  explicit PopUpButton(Rect frame = {});
  std::string className() const override { return "PopUpButton"; }

  const std::shared_ptr<Menu>& menu() const { return menu_; }
  void setMenu(std::shared_ptr<Menu> menu);
  void addItemWithTitle(std::string title);
  void addItemsWithTitles(const std::vector<std::string>& titles);
  void removeAllItems();
  std::size_t numberOfItems() const { return menu_->numberOfItems(); }
  std::vector<std::string> itemTitles() const;
  MenuItem* itemAt(std::size_t index) const { return menu_->itemAt(index); }
  // -1 without a selection.
  int indexOfSelectedItem() const { return selected_; }
  MenuItem* selectedItem() const;
  std::string titleOfSelectedItem() const;
  // Out of range: no selection.
  void selectItemAt(int index);
  bool selectItemWithTitle(std::string_view title);
  bool selectItemWithTag(int tag);
  bool pullsDown() const { return pullsDown_; }
  void setPullsDown(bool on) { pullsDown_ = on; }

  // A person's choice: selects the item, runs its action, then the pop-up's.
  void chooseItemAt(std::size_t index);

  PropertyValue objectValue() const override { return PropertyValue(selected_); }
  void setObjectValue(const PropertyValue& value) override {
    selectItemAt(static_cast<int>(value.toInt().value_or(-1)));
  }
  std::string stringValue() const override { return titleOfSelectedItem(); }
  // Fits the chosen item's title (and the arrows).
  void sizeToFit() override;
  void draw(Canvas& canvas, const Rect& dirty) override;
  void mouseUp(const MouseEvent&) override {}
  std::string dumpDetails() const override;
  std::string visibleTitle() const override { return titleOfSelectedItem(); }

 private:
  std::shared_ptr<Menu> menu_;
  int selected_ = -1;
  bool pullsDown_ = false;
};

}  // namespace orvel::ui
