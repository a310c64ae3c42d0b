// Menus and their items: titles, key equivalents, states, submenus and actions.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "orvel/ui/control.h"
#include "orvel/ui/object.h"

namespace orvel::ui {

class Menu;

class MenuItem : public Object {
 public:
  explicit MenuItem(std::string title = {}, std::string keyEquivalent = {});
  static std::shared_ptr<MenuItem> separator();
  std::string className() const override { return "MenuItem"; }

  const std::string& title() const { return title_; }
  void setTitle(std::string title) { changeMember("title", title_, std::move(title)); }
  // Whether the title getter and setter are meant to be used: an item whose owner draws it and
  // keeps no text of its own answers false, and code that translates titles leaves it alone.
  virtual bool respondsToTitleAccessors() const { return true; }
  const std::string& keyEquivalent() const { return keyEquivalent_; }
  void setKeyEquivalent(std::string key) { keyEquivalent_ = std::move(key); }
  // The modifier keys (ModifierFlags) the key equivalent is pressed with: Command unless set.
  unsigned keyEquivalentModifierMask() const { return keyModifiers_; }
  void setKeyEquivalentModifierMask(unsigned mask) { keyModifiers_ = mask; }
  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }
  int state() const { return state_; }
  void setState(int state) { changeMember("state", state_, state); }
  // An item sending a responder action is enabled only while the key window's focused view takes it.
  bool isEnabled() const;
  void setEnabled(bool on) { changeMember("enabled", enabled_, on); }
  bool isHidden() const { return hidden_; }
  void setHidden(bool on) { changeMember("hidden", hidden_, on); }
  bool isSeparator() const { return separator_; }
  const PropertyValue& representedObject() const { return represented_; }
  void setRepresentedObject(PropertyValue v) { represented_ = std::move(v); }

  const std::shared_ptr<Menu>& submenu() const { return submenu_; }
  void setSubmenu(std::shared_ptr<Menu> menu);
  Menu* menu() const { return menu_; }

  void setAction(Action action) { action_ = std::move(action); }
  // The item sends `action` to the focused view of the key window (cut:, copy:, paste:,
  // selectAll:) instead of an action of its own.
  const std::string& responderAction() const { return responderAction_; }
  void setResponderAction(std::string action) { responderAction_ = std::move(action); }
  bool hasAction() const { return static_cast<bool>(action_); }
  // Runs the action through the application's dispatch; false when disabled, hidden or without one.
  bool perform();

 private:
  friend class Menu;
  std::string title_;
  std::string keyEquivalent_;
  unsigned keyModifiers_ = CommandKeyMask;
  int tag_ = 0;
  int state_ = 0;
  bool enabled_ = true;
  bool hidden_ = false;
  bool separator_ = false;
  PropertyValue represented_;
  std::shared_ptr<Menu> submenu_;
  Menu* menu_ = nullptr;
  Action action_;
  std::string responderAction_;
};

class Menu : public Object {
 public:
  explicit Menu(std::string title = {});
  std::string className() const override { return "Menu"; }

  const std::string& title() const { return title_; }
  void setTitle(std::string title) { changeMember("title", title_, std::move(title)); }
  // As for items: false for a menu that keeps no title of its own.
  virtual bool respondsToTitleAccessors() const { return true; }
  const std::vector<std::shared_ptr<MenuItem>>& items() const { return items_; }
  std::size_t numberOfItems() const { return items_.size(); }
  MenuItem* itemAt(std::size_t index) const { return index < items_.size() ? items_[index].get() : nullptr; }
  void addItem(std::shared_ptr<MenuItem> item);
  void insertItem(std::shared_ptr<MenuItem> item, std::size_t index);
  void removeItemAt(std::size_t index);
  void removeAllItems();
  // -1 when absent.
  int indexOfItem(const MenuItem* item) const;
  int indexOfItemWithTitle(std::string_view title) const;
  int indexOfItemWithTag(int tag) const;
  // The item (here or in a submenu) whose key equivalent is `key` with these modifiers performs;
  // true when one did.
  bool performKeyEquivalent(std::string_view key, unsigned modifiers = CommandKeyMask);
  Menu* supermenu() const { return supermenu_; }

 private:
  friend class MenuItem;
  std::string title_;
  std::vector<std::shared_ptr<MenuItem>> items_;
  Menu* supermenu_ = nullptr;
};

}  // namespace orvel::ui
