// What a screen reader is told of a view: the part it plays, the name it speaks, and the field a
// label names.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace orvel::ui {

class TableView;
class TextField;
class View;

enum class AccessibleRole {
  Other,
  PushButton,
  ToggleButton,
  CheckBox,
  RadioButton,
  ComboBox,
  Text,
  PasswordText,
  List
};

struct AccessibleFacts {
  AccessibleRole role = AccessibleRole::Other;
  std::string name;
  // Tab reaches it, and a person acts on it (presses it, types into it, chooses in it).
  bool usable = false;
  bool checked = false;
};

// A view as a person meets it. A button speaks its title (its tool tip when it shows none), a
// field or pop-up its label (a pop-up without one its chosen item), a list its selected row
// (without one its label, else its columns' titles); a scroll view is what it shows. Another view
// that takes the keys, and a list with nothing else to say, speaks its tool tip, else its window's
// title. A view a person cannot act on
// is Other and needs no name.
AccessibleFacts accessibleFacts(const View& view);

// The label that names a field (or a pop-up, a list): the nearest label (or check box) of its
// window before it on its row, else the nearest just above it; null when none.
const View* labelOf(const View& field);

// The texts a row shows, its text columns' and its check boxes' titles for it in order, joined by
// ", ".
std::string rowText(const TableView& table, std::size_t row);
// Whether the row's check box (its first column of them) is ticked; none without such a column or
// past the end.
std::optional<bool> rowChecked(const TableView& table, std::size_t row);

}  // namespace orvel::ui
