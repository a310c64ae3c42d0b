// The owner of tests/data/Sample.interface, shared by the tests that load the sample window.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "orvel/ui/interface_file.h"
#include "orvel/ui/table_view.h"
#include "orvel/ui/text_field.h"
#include "orvel/ui/window.h"

namespace orvel::ui::test {

// The owner of the sample window: outlets, actions, bound state, the fields' delegate and the
// table's rows.
class SampleOwner : public Object, public InterfaceOwner, public TextFieldDelegate, public TableDataSource {
 public:
  std::string className() const override { return "SampleOwner"; }
  SampleOwner() {
    defineStoredProperty("canNext", PropertyValue(false));
    defineStoredProperty("hasHelp", PropertyValue(false));
  }
  // Each entry pairs an outlet name with a setter that captures this, so the map must not be used
  // after the owner is gone. The cast yields null for an object of another type, which leaves the
  // member empty instead of raising an error.
  std::map<std::string, Outlet> outlets() override {
    return {{"window",
             [this](const std::shared_ptr<Object>& o) { window = std::dynamic_pointer_cast<Window>(o); }},
            {"codeField",
             [this](const std::shared_ptr<Object>& o) { code = std::dynamic_pointer_cast<TextField>(o); }}};
  }
  std::map<std::string, Action> actions() override {
    // The inner lambda copies both this and name, because it is called after note and its argument
    // have gone. The sender is ignored.
    const auto note = [this](std::string name) { return [this, name](Object&) { sent.push_back(name); }; };
    return {{"next:", note("next")},
            {"cancel:", note("cancel")},
            {"help:", note("help")},
            {"modeChanged:", note("mode")},
            {"export:", note("export")}};
  }
  void controlTextDidChange(TextField& field) override { changes.push_back(field.stringValue()); }
  // Folds each movement but Tab into one word: a field with tag 3 left by Tab adds "3 Tab",
  // otherwise "3 other".
  void controlTextDidEndEditing(TextField& field, TextMovement movement) override {
    ends.push_back(std::to_string(field.tag()) + (movement == TextMovement::Tab ? " Tab" : " other"));
  }
  std::size_t numberOfRows(const TableView&) const override { return 2; }
  // Rows count from zero, so a column "name" shows "name0" and "name1".
  PropertyValue objectValue(const TableView&, const TableColumn& column, std::size_t row) const override {
    return PropertyValue(column.identifier() + std::to_string(row));
  }

  std::shared_ptr<Window> window;
  std::shared_ptr<TextField> code;
  // Entries stay in call order and are not cleared here, so repeated calls add up.
  std::vector<std::string> sent, changes, ends;
};

}  // namespace orvel::ui::test
