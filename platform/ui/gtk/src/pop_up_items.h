// A pop-up button's items as its GTK widget lists them (a pop-up's combo box, a pull-down's menu),
// each item observed while it is among them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "binding.h"
#include "orvel/ui/pop_up_button.h"

namespace orvel::ui::gtk::detail {

struct ItemRow {
  std::string title;
  bool enabled, visible, separator;
  bool operator==(const ItemRow&) const = default;
};

class PopUpItems {
 public:
  // `changed` runs after a change of any item.
  PopUpItems(const PopUpButton& popUp, std::function<void()> changed);
  // The items' rows when they differ from those given last. Items that came since are observed
  // from now on, those that went are let go, even when the rows read the same.
  std::optional<std::vector<ItemRow>> changedRows();

 private:
  const PopUpButton& popUp_;
  ObservedObjects observed_;
  std::vector<ItemRow> rows_;
};

}  // namespace orvel::ui::gtk::detail
