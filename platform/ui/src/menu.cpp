/*
 * Keeps menus as trees of items and runs the item whose key is pressed or that is performed
 * directly. An item carries its own action or the name of a responder action; the name is resolved
 * from the focused view of the key window, both when the item is asked whether it is enabled and
 * when it performs. A key press enters at Menu::performKeyEquivalent, goes down through submenus
 * and ends in MenuItem::perform, which hands the call to Application::dispatch. Menus own their
 * items, while the links back up are plain pointers set by hand.
 */
#include "orvel/ui/menu.h"

#include "orvel/ui/application.h"
#include "orvel/ui/responder.h"
#include "orvel/ui/window.h"

namespace orvel::ui {

MenuItem::MenuItem(std::string title, std::string keyEquivalent)
    : title_(std::move(title)), keyEquivalent_(std::move(keyEquivalent)) {
  defineProperty(
      "title", [this] { return PropertyValue(title_); },
      [this](const PropertyValue& v) { title_ = v.toString(); });
  defineProperty(
      "enabled", [this] { return PropertyValue(enabled_); },
      [this](const PropertyValue& v) { enabled_ = v.toBool(); });
  defineProperty(
      "hidden", [this] { return PropertyValue(hidden_); },
      [this](const PropertyValue& v) { hidden_ = v.toBool(); });
  defineProperty(
      "state", [this] { return PropertyValue(state_); },
      [this](const PropertyValue& v) { state_ = static_cast<int>(v.toInt().value_or(0)); });
}

std::shared_ptr<MenuItem> MenuItem::separator() {
  auto item = std::make_shared<MenuItem>();
  item->separator_ = true;
  // Disabled as well as marked, so that isEnabled answers false and perform refuses it.
  item->enabled_ = false;
  return item;
}

void MenuItem::setSubmenu(std::shared_ptr<Menu> menu) {
  // Detached before the new menu is stored, so that setting the same menu again ends with its link
  // in place.
  if (submenu_) submenu_->supermenu_ = nullptr;
  submenu_ = std::move(menu);
  if (submenu_) submenu_->supermenu_ = menu_;
}

namespace {

View* focusedViewOfKeyWindow() {
  Window* key = Application::shared().keyWindow();
  return key ? key->firstResponder() : nullptr;
}

// Who takes a responder action: the focused view or a view above it, or a responder chained after
// one of them (a chain is followed for a bounded number of links, so a loop in it ends).
struct ActionTarget {
  View* view = nullptr;
  Responder* responder = nullptr;
  explicit operator bool() const { return view || responder; }
};

ActionTarget targetOf(std::string_view action) {
  // The count starts anew for each view, so a long chain behind one view does not stop the search
  // further up.
  constexpr int kMaxChainLinks = 64;
  for (View* view = focusedViewOfKeyWindow(); view; view = view->superview()) {
    if (view->canPerformResponderAction(action)) return {view, nullptr};
    int links = 0;
    for (Responder* r = view->nextResponder(); r && links < kMaxChainLinks; r = r->nextResponder(), ++links) {
      if (r->respondsTo(action)) return {nullptr, r};
    }
  }
  return {};
}

}  // namespace

// The lookup runs on each call, so the answer follows the focus: with no focused view, an item
// with a responder action counts as disabled.
bool MenuItem::isEnabled() const {
  if (!enabled_) return false;
  if (responderAction_.empty()) return true;
  return static_cast<bool>(targetOf(responderAction_));
}

// True means that the action was handed to dispatch, not that it had an effect. On false,
// performKeyEquivalent goes on searching.
bool MenuItem::perform() {
  if (!responderAction_.empty()) {
    if (!enabled_ || hidden_) return false;
    const ActionTarget target = targetOf(responderAction_);
    if (!target) return false;
    // Sent, as any action: a refusal (an edit the formatter refuses) is the responder's to show.
    Application::shared().dispatch([this, target] {
      if (target.view)
        target.view->performResponderAction(responderAction_);
      else
        target.responder->perform(responderAction_, *this);
    });
    return true;
  }
  if (!enabled_ || hidden_ || separator_ || !action_) return false;
  // Copied, so that an action that replaces action_ does not destroy the function that is running.
  const Action action = action_;
  Application::shared().dispatch([this, action] { action(*this); });
  return true;
}

Menu::Menu(std::string title) : title_(std::move(title)) {
  defineProperty(
      "title", [this] { return PropertyValue(title_); },
      [this](const PropertyValue& v) { title_ = v.toString(); });
}

void Menu::addItem(std::shared_ptr<MenuItem> item) { insertItem(std::move(item), items_.size()); }

// An item sits in one menu at a time, so it leaves its old one first. Within the same menu the
// index counts after that removal: adding A again to A, B, C asks for 3, is cut to the new size 2
// and gives B, C, A.
void Menu::insertItem(std::shared_ptr<MenuItem> item, std::size_t index) {
  if (!item) return;
  if (item->menu_) {
    if (const int old = item->menu_->indexOfItem(item.get()); old >= 0)
      item->menu_->removeItemAt(std::size_t(old));
  }
  item->menu_ = this;
  if (item->submenu_) item->submenu_->supermenu_ = this;
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(std::min(index, items_.size())),
                std::move(item));
}

void Menu::removeItemAt(std::size_t index) {
  if (index >= items_.size()) return;
  items_[index]->menu_ = nullptr;
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

void Menu::removeAllItems() {
  for (auto& item : items_) item->menu_ = nullptr;
  items_.clear();
}

int Menu::indexOfItem(const MenuItem* item) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].get() == item) return static_cast<int>(i);
  }
  return -1;
}

int Menu::indexOfItemWithTitle(std::string_view title) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i]->title() == title) return static_cast<int>(i);
  }
  return -1;
}

int Menu::indexOfItemWithTag(int tag) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i]->tag() == tag) return static_cast<int>(i);
  }
  return -1;
}

bool Menu::performKeyEquivalent(std::string_view key, unsigned modifiers) {
  if (key.empty()) return false;
  // Runs over a copy of the list, as an action may add or remove items. A submenu is tried before
  // the item that holds it, and a matching item that refuses does not end the search.
  for (const auto items = items_; const auto& item : items) {
    if (item->submenu() && item->submenu()->performKeyEquivalent(key, modifiers)) return true;
    if (item->keyEquivalent() == key && item->keyEquivalentModifierMask() == modifiers && item->perform())
      return true;
  }
  return false;
}

}  // namespace orvel::ui
