// What a screen reader is told of a view: the part it plays, the name it speaks, and the field a
// label names.
#pragma once

#include <cstddef>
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
// field its label, a list its selected row (its columns' titles without one); a scroll view is
// what it shows. A view a person cannot act on is Other and needs no name.
AccessibleFacts accessibleFacts(const View& view);

// The label that names a field: the nearest label before it on its row, else the nearest just
// above it, among the field's neighbours; null when none.
const TextField* labelOf(const View& field);

// The texts a row shows, its text columns' in order, joined by ", ".
std::string rowText(const TableView& table, std::size_t row);

}  // namespace orvel::ui
