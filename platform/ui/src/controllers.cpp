/*
 * Stand between model objects and the interface: one controller holds a single content object, the
 * other a list with a set of selected indexes. Both publish a "selection" to bind to; for a list
 * it is the selected object itself or, with none or several, a proxy that merges reads and spreads
 * writes. Changes to the list are wrapped in will and did calls for both list and selection, so
 * objects and indexes are already consistent when the did calls go out. Editors register while
 * they edit so that their work can be committed or discarded together.
 */
#include "orvel/ui/controllers.h"

#include <algorithm>

namespace orvel::ui {

namespace {

// Stands for an empty or multiple selection: reads give a marker or the shared value, writes go
// to every selected object.
class SelectionProxy : public Object {
 public:
  // The proxy keeps the objects selected when it was made and does not follow later changes. It
  // refers to its controller without owning it, so the controller must outlive it.
  SelectionProxy(std::vector<std::shared_ptr<Object>> selected, const ObjectController& owner)
      : selected_(std::move(selected)), owner_(owner) {}
  std::string className() const override { return "SelectionProxy"; }

 protected:
  std::optional<PropertyValue> valueForUndefinedKey(std::string_view key) const override {
    if (selected_.empty()) return PropertyValue(Marker::NoSelection);
    PropertyValue first = selected_.front()->valueForKey(key);
    for (const auto& object : selected_) {
      // Two objects that both give "red" read as "red"; "red" and "blue" read as the multiple
      // values marker.
      if (!(object->valueForKey(key) == first)) return PropertyValue(Marker::MultipleValues);
    }
    return first;
  }
  bool setValueForUndefinedKey(std::string_view key, const PropertyValue& value) override {
    // Returning true marks the key as handled, so a write to an empty or read-only selection is
    // dropped quietly and not treated as an unknown key.
    if (selected_.empty() || !owner_.isEditable()) return true;  // nothing to change
    for (const auto& object : selected_) object->setValueForKey(key, value);
    return true;
  }

 private:
  std::vector<std::shared_ptr<Object>> selected_;
  const ObjectController& owner_;
};

}  // namespace

ObjectController::ObjectController() {
  defineProperty(
      "content", [this] { return PropertyValue(content_); },
      [this](const PropertyValue& v) { content_ = v.objectPtr(); });
  defineProperty("selection", [this] { return selection(); });
  // The selection is computed, so its observers have to be told through the key it is derived
  // from.
  defineDependentKey("selection", {"content"});
  defineProperty(
      "editable", [this] { return PropertyValue(editable_); },
      [this](const PropertyValue& v) { editable_ = v.toBool(); });
}

void ObjectController::setContent(std::shared_ptr<Object> content) {
  // Goes through the property by key, as a write from outside does, instead of assigning content_
  // directly.
  setValueForKey("content", PropertyValue(std::move(content)));
}

void ObjectController::objectDidBeginEditing(Editor& editor) {
  // Registering twice has no effect. Only the address is kept, so an editor must end its editing
  // before it is destroyed.
  if (std::find(editors_.begin(), editors_.end(), &editor) == editors_.end()) editors_.push_back(&editor);
}

void ObjectController::objectDidEndEditing(Editor& editor) { std::erase(editors_, &editor); }

bool ObjectController::commitEditing() {
  // Walks a copy because an editor may call objectDidEndEditing while it commits, which erases
  // from editors_. The first refusal stops the walk; editors before it have already committed.
  for (const auto editors = editors_; Editor * editor : editors) {
    if (!editor->commitEditing()) return false;
  }
  return true;
}

void ObjectController::discardEditing() {
  for (const auto editors = editors_; Editor * editor : editors) editor->discardEditing();
  // Drops editors that did not sign off by themselves.
  editors_.clear();
}

ArrayController::ArrayController() {
  defineProperty("arrangedObjects", [this] { return PropertyValue(PropertyValue::Objects(objects_)); });
  defineProperty(
      "selectionIndex", [this] { return PropertyValue(selectionIndex()); },
      [this](const PropertyValue& v) { setSelectionIndex(static_cast<int>(v.toInt().value_or(-1))); });
  defineDependentKey("selection", {"selectionIndex", "arrangedObjects"});
}

PropertyValue ArrayController::selection() const {
  // With exactly one object selected its own properties are bound directly, with no proxy between.
  if (selection_.size() == 1) return PropertyValue(objects_[selection_.front()]);
  return PropertyValue(std::shared_ptr<Object>(std::make_shared<SelectionProxy>(selectedObjects(), *this)));
}

std::vector<std::shared_ptr<Object>> ArrayController::selectedObjects() const {
  std::vector<std::shared_ptr<Object>> out;
  // Not checked here: every method that changes the list or the selection keeps the indexes below
  // objects_.size().
  for (const auto i : selection_) out.push_back(objects_[i]);
  return out;
}

void ArrayController::setContentArray(std::vector<std::shared_ptr<Object>> objects) {
  willChangeValueForKey("selectionIndex");
  willChangeValueForKey("arrangedObjects");
  objects_ = std::move(objects);
  // The selection is kept by position, not by object: {1, 4} with three new objects becomes {1}.
  // If nothing is left, the first object is selected.
  std::erase_if(selection_, [&](std::size_t i) { return i >= objects_.size(); });
  if (selection_.empty() && !objects_.empty()) selection_ = {0};
  didChangeValueForKey("arrangedObjects");
  didChangeValueForKey("selectionIndex");
}

void ArrayController::addObject(std::shared_ptr<Object> object) {
  insertObject(std::move(object), objects_.size());
}

void ArrayController::insertObject(std::shared_ptr<Object> object, std::size_t index) {
  if (!object) return;
  index = std::min(index, objects_.size());
  willChangeValueForKey("selectionIndex");
  willChangeValueForKey("arrangedObjects");
  objects_.insert(objects_.begin() + static_cast<std::ptrdiff_t>(index), std::move(object));
  // Indexes at or after the new place move up with their objects: inserting at 1 turns {0, 2} into
  // {0, 3}. When inserted objects are to be selected, the next line replaces that with {1}.
  for (auto& i : selection_) i += i >= index ? 1 : 0;
  if (selectsInserted_) selection_ = {index};
  didChangeValueForKey("arrangedObjects");
  didChangeValueForKey("selectionIndex");
}

void ArrayController::removeObjectAt(std::size_t index) {
  if (index >= objects_.size()) return;
  willChangeValueForKey("selectionIndex");
  willChangeValueForKey("arrangedObjects");
  objects_.erase(objects_.begin() + static_cast<std::ptrdiff_t>(index));
  std::vector<std::size_t> kept;
  // Removing 1 from {1, 3} leaves {2}, as the later object moves down one place.
  for (const auto i : selection_) {
    if (i < index)
      kept.push_back(i);
    else if (i > index)
      kept.push_back(i - 1);
  }
  // The selection moves to the neighbour of a removed selected object.
  if (kept.empty() && !selection_.empty() && !objects_.empty()) kept = {std::min(index, objects_.size() - 1)};
  selection_ = std::move(kept);
  didChangeValueForKey("arrangedObjects");
  didChangeValueForKey("selectionIndex");
}

void ArrayController::setSelectionIndexes(std::vector<std::size_t> indexes) {
  std::erase_if(indexes, [&](std::size_t i) { return i >= objects_.size(); });
  // Sorted and without duplicates, equal selections compare equal below and send no notices. With
  // three objects {5, 1, 1} becomes {1}.
  std::sort(indexes.begin(), indexes.end());
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
  if (indexes == selection_) return;
  willChangeValueForKey("selectionIndex");
  selection_ = std::move(indexes);
  didChangeValueForKey("selectionIndex");
}

bool ArrayController::setSelectionIndex(int index) {
  // An index past the end is refused and the selection stays, while a negative one clears it and
  // counts as success. The cast keeps the comparison signed; otherwise -1 would turn into a huge
  // number and be refused.
  if (index >= static_cast<int>(objects_.size())) return false;
  setSelectionIndexes(index < 0 ? std::vector<std::size_t>{} : std::vector<std::size_t>{std::size_t(index)});
  return true;
}

}  // namespace orvel::ui
