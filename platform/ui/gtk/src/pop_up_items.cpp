/*
 * Turns the menu's items into comparable rows and reports them only when they changed, while
 * keeping the set of observed items current.
 */
#include "pop_up_items.h"

#include <utility>

namespace orvel::ui::gtk::detail {

PopUpItems::PopUpItems(const PopUpButton& popUp, std::function<void()> changed)
    : popUp_(popUp), observed_(std::move(changed)) {}

std::optional<std::vector<ItemRow>> PopUpItems::changedRows() {
  const auto& items = popUp_.menu()->items();
  observed_.follow(std::vector<std::shared_ptr<Object>>(items.begin(), items.end()));
  std::vector<ItemRow> rows;
  for (const auto& item : items)
    rows.push_back({item->title(), item->isEnabled(), !item->isHidden(), item->isSeparator()});
  // rows_ starts empty, so a menu without items reports no change.
  if (rows == rows_) return std::nullopt;
  rows_ = rows;
  return rows;
}

}  // namespace orvel::ui::gtk::detail
