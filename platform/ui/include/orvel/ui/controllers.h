// Controllers between interface objects and the objects they show: an object controller (with
// the edits in progress it can commit or discard) and an array controller (arranged objects and
// a selection whose keys read as one value, a no-selection marker or a multiple-values marker).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "orvel/ui/object.h"

namespace orvel::ui {

// Something editing a value bound through a controller (a text field being edited).
class Editor {
 public:
  virtual ~Editor() = default;
  // Ends the edit, sending the value on; false when it does not validate (the edit goes on).
  virtual bool commitEditing() = 0;
  // Drops the edit; the bound value shows again.
  virtual void discardEditing() = 0;
};

class ObjectController : public Object {
 public:
  ObjectController();
  std::string className() const override { return "ObjectController"; }

  const std::shared_ptr<Object>& content() const { return content_; }
  void setContent(std::shared_ptr<Object> content);
  // Controls bound through a non-editable controller take no edits.
  bool isEditable() const { return editable_; }
  void setEditable(bool on) { changeMember("editable", editable_, on); }

  void objectDidBeginEditing(Editor& editor);
  void objectDidEndEditing(Editor& editor);
  bool isEditing() const { return !editors_.empty(); }
  // Every edit in progress ends and reaches the content; false (with the rest still editing)
  // when one does not validate.
  bool commitEditing();
  void discardEditing();

 protected:
  // What "selection" answers: the content itself here.
  virtual PropertyValue selection() const { return PropertyValue(content_); }
  void selectionWillChange() { willChangeValueForKey("selection"); }
  void selectionDidChange() { didChangeValueForKey("selection"); }

 private:
  std::shared_ptr<Object> content_;
  bool editable_ = true;
  std::vector<Editor*> editors_;
};

class ArrayController : public ObjectController {
 public:
  ArrayController();
  std::string className() const override { return "ArrayController"; }

  const std::vector<std::shared_ptr<Object>>& arrangedObjects() const { return objects_; }
  void setContentArray(std::vector<std::shared_ptr<Object>> objects);
  void addObject(std::shared_ptr<Object> object);
  void insertObject(std::shared_ptr<Object> object, std::size_t index);
  void removeObjectAt(std::size_t index);
  // Selects objects as they are added.
  void setSelectsInsertedObjects(bool on) { selectsInserted_ = on; }

  const std::vector<std::size_t>& selectionIndexes() const { return selection_; }
  // Indexes out of range are dropped; the list is kept sorted and unique.
  void setSelectionIndexes(std::vector<std::size_t> indexes);
  // -1 when nothing is selected.
  int selectionIndex() const { return selection_.empty() ? -1 : static_cast<int>(selection_.front()); }
  bool setSelectionIndex(int index);
  std::vector<std::shared_ptr<Object>> selectedObjects() const;

 protected:
  // One object: that object (so its changes are followed); none or several: a proxy answering
  // every key with a marker or the value they share, and setting it on all of them.
  PropertyValue selection() const override;

 private:
  std::vector<std::shared_ptr<Object>> objects_;
  std::vector<std::size_t> selection_;
  bool selectsInserted_ = true;
  std::shared_ptr<Object> proxy_;
};

}  // namespace orvel::ui
