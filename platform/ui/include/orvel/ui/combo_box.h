// Combo boxes: a text field with a list of values to choose from, its own or a data source's.
#pragma once

#include <string>
#include <vector>

#include "orvel/ui/text_field.h"

namespace orvel::ui {

class ComboBox;

class ComboBoxDataSource {
 public:
  virtual ~ComboBoxDataSource() = default;
  virtual std::size_t numberOfItems(const ComboBox&) const = 0;
  virtual PropertyValue objectValueAt(const ComboBox&, std::size_t index) const = 0;
};

class ComboBox : public TextField {
 public:
  explicit ComboBox(Rect frame = {});
  std::string className() const override { return "ComboBox"; }

  bool usesDataSource() const { return usesDataSource_; }
  void setUsesDataSource(bool on) { usesDataSource_ = on; }
  void setDataSource(ComboBoxDataSource* source) { dataSource_ = source; }
  std::size_t numberOfItems() const;
  PropertyValue itemObjectValueAt(std::size_t index) const;
  void addItemWithObjectValue(PropertyValue value);
  void insertItemWithObjectValue(PropertyValue value, std::size_t index);
  void removeItemAt(std::size_t index);
  void removeAllItems();
  // -1 without a selection.
  int indexOfSelectedItem() const { return selected_; }
  // Shows the item's value in the field (out of range: no selection, text kept).
  void selectItemAt(int index);
  // A person's choice from the list: selected, shown, committed, action sent.
  void chooseItemAt(std::size_t index);

  void sizeToFit() override;
  void draw(Canvas& canvas, const Rect& dirty) override;
  std::string dumpDetails() const override;

 private:
  bool usesDataSource_ = false;
  ComboBoxDataSource* dataSource_ = nullptr;
  std::vector<PropertyValue> items_;
  int selected_ = -1;
};

}  // namespace orvel::ui
