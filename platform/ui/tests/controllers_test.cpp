/*
 * Checks that model objects and views stay in step when an ObjectController or ArrayController
 * sits between them and is addressed by key paths such as selection.type. Changes to content or
 * selection flow out to observers and bound views, while edits and choices made in a view flow
 * back through the controller to the selected objects. When the selection has no single value, a
 * marker stands in for it. Typed text stays in the field until it is committed, and the content's
 * own validation can refuse it. Driver plays the user in the fixture's window, finding views by
 * their tags.
 */
#include "orvel/ui/controllers.h"

#include <gtest/gtest.h>

#include "orvel/ui/application.h"
#include "orvel/ui/pop_up_button.h"
#include "orvel/ui/table_view.h"
#include "orvel/ui/testing.h"
#include "orvel/ui/text_field.h"

namespace orvel::ui {
namespace {

using testing::Driver;
using testing::Refused;

// Both keys are defined at run time, so the tests reach them by name through valueForKey and
// setValueForKey. Only name has a validator: it refuses an empty string, and the text it puts in
// error is what the bound field later gives as lastError.
class Profile : public Object {
 public:
  Profile(std::string name, std::string type) {
    defineStoredProperty("name", PropertyValue(std::move(name)), [](PropertyValue& v, std::string& error) {
      if (v.toString().empty()) {
        error = "a profile needs a name";
        return false;
      }
      return true;
    });
    defineStoredProperty("type", PropertyValue(std::move(type)));
  }
};

class ControllersTest : public ::testing::Test {
 protected:
  ControllersTest() : app(loop) {
    window = std::make_shared<Window>(Rect{0, 0, 300, 100});
    field = std::make_shared<TextField>(Rect{10, 60, 200, 22});
    field->setTag(1);
    other = std::make_shared<TextField>(Rect{10, 30, 200, 22});
    other->setTag(2);
    window->contentView()->addSubview(field);
    window->contentView()->addSubview(other);
    window->makeKeyAndOrderFront();
  }
  static std::shared_ptr<Object> profile(std::string name, std::string type) {
    return std::make_shared<Profile>(std::move(name), std::move(type));
  }

  // app is built from loop, and members are initialised in declaration order, so loop must stay
  // ahead of app. Destruction runs the other way, which keeps the loop alive until app is gone.
  RunLoop loop;
  Application app;
  std::shared_ptr<Window> window;
  std::shared_ptr<TextField> field, other;
};

TEST_F(ControllersTest, SelectionKeysAnswerTheValueOrAMarkerAndFollowTheSelection) {
  ArrayController profiles;
  std::vector<std::string> seen;
  auto observation =
      profiles.observe("selection.type", [&](const Change& c) { seen.push_back(c.newValue.description()); });
  // Without content the key path still answers, but with a marker in place of a value.
  EXPECT_EQ(profiles.valueForKeyPath("selection.type").marker(), Marker::NoSelection);
  profiles.setContentArray({profile("Home", "FTP"), profile("Studio", "FTP"), profile("Field", "PTP")});
  EXPECT_EQ(profiles.valueForKeyPath("selection.type").toString(), "FTP");  // the first is selected
  profiles.setSelectionIndexes({0, 1});
  EXPECT_EQ(profiles.valueForKeyPath("selection.type").toString(), "FTP");  // both share it
  profiles.setSelectionIndexes({0, 2});
  EXPECT_EQ(profiles.valueForKeyPath("selection.type").marker(), Marker::MultipleValues);
  profiles.setSelectionIndex(2);
  profiles.arrangedObjects()[2]->setValueForKey("type", "FTP");  // the selected object itself is followed
  // Five steps give five entries, even where the value stays the same: FTP when the content
  // arrives, FTP again for {0, 1}, the marker for {0, 2}, PTP once index 2 is selected alone, and
  // FTP after that object's own type is set.
  EXPECT_EQ(seen, (std::vector<std::string>{"FTP", "FTP", "<multiple values>", "PTP", "FTP"}));

  // Setting through a multiple selection changes every selected object.
  profiles.setSelectionIndexes({0, 1});
  profiles.setValueForKeyPath("selection.type", "PTP");
  EXPECT_EQ(profiles.arrangedObjects()[1]->valueForKey("type").toString(), "PTP");
  // Indexes 0 and 1 are both selected here. Removing 0 takes it out of the selection and shifts
  // the old 1 down to 0, so Studio stays selected under a new index.
  profiles.removeObjectAt(0);
  EXPECT_EQ(profiles.selectionIndexes(), std::vector<std::size_t>{0});
}

TEST_F(ControllersTest, AFieldBoundThroughAControllerCommitsOrDiscardsItsEdit) {
  ObjectController controller;
  auto content = profile("Home", "FTP");
  controller.setContent(content);
  field->bind("value", controller, "selection.name");
  EXPECT_EQ(field->stringValue(), "Home");
  Driver d(*window);
  // Typing adds to the text already there, so the field reads HomeOffice while the content still
  // holds Home.
  d.type(1, "Office");
  EXPECT_TRUE(controller.isEditing());
  EXPECT_EQ(content->valueForKey("name").toString(), "Home");  // not sent until the edit ends
  EXPECT_TRUE(controller.commitEditing());
  EXPECT_EQ(content->valueForKey("name").toString(), "HomeOffice");
  EXPECT_FALSE(controller.isEditing());

  d.type(1, "X");
  // Discarding goes back to the last committed name, not to the Home that the field showed when it
  // was bound.
  controller.discardEditing();
  EXPECT_EQ(field->stringValue(), "HomeOffice");
  EXPECT_EQ(content->valueForKey("name").toString(), "HomeOffice");

  // The content's validation refuses an empty name: the edit goes on.
  d.deleteBackward(1, 40);
  // Forty deletions are more than the ten characters of HomeOffice, so the field is empty by now.
  EXPECT_FALSE(controller.commitEditing());
  EXPECT_EQ(field->lastError(), "a profile needs a name");
  d.pressTab();
  EXPECT_EQ(window->firstResponder(), field.get());  // the focus stays with the refused edit
  controller.discardEditing();

  // A controller that takes no edits, or a selection marker, leaves the field read-only.
  controller.setEditable(false);
  EXPECT_THROW(d.type(1, "Y"), Refused);
  controller.setEditable(true);
  ArrayController empty;
  other->bind("value", empty, "selection.name");
  EXPECT_EQ(other->stringValue(), "");
  EXPECT_THROW(d.type(2, "Z"), Refused);
}

// Rows from the controller's arranged objects.
class ProfileRows : public TableDataSource {
 public:
  explicit ProfileRows(const ArrayController& c) : controller(c) {}
  std::size_t numberOfRows(const TableView&) const override { return controller.arrangedObjects().size(); }
  // The column's identifier doubles as the property key, so the column called name shows the value
  // under the key name.
  PropertyValue objectValue(const TableView&, const TableColumn& column, std::size_t row) const override {
    return controller.arrangedObjects()[row]->valueForKey(column.identifier());
  }
  const ArrayController& controller;
};

TEST_F(ControllersTest, ATableAndAPopUpFollowAndSetTheControllersSelection) {
  ArrayController profiles;
  profiles.setContentArray({profile("Home", "FTP"), profile("Studio", "PTP")});
  ProfileRows rows(profiles);
  auto table = std::make_shared<TableView>(Rect{10, 0, 200, 60});
  table->setTag(3);
  table->addTableColumn(std::make_shared<TableColumn>("name", 100));
  table->setDataSource(&rows);
  table->bind("selectedIndex", profiles, "selectionIndex");
  auto types = std::make_shared<PopUpButton>(Rect{220, 0, 70, 26});
  types->setTag(4);
  orvel::Value::Array names{orvel::Value("FTP"), orvel::Value("PTP")};
  types->setValueForKey("contentValues", PropertyValue(orvel::Value(names)));
  types->bind("selectedValue", profiles, "selection.type");
  window->contentView()->addSubview(table);
  window->contentView()->addSubview(types);
  EXPECT_EQ(table->selectedRow(), 0);
  EXPECT_EQ(types->titleOfSelectedItem(), "FTP");

  Driver d(*window);
  d.selectRow(3, 1);
  EXPECT_EQ(profiles.selectionIndex(), 1);
  EXPECT_EQ(types->titleOfSelectedItem(), "PTP");  // the pop-up follows the new selection
  // Studio at index 1 is selected, so the choice is written to that profile's type; the next step
  // tests the opposite direction, from controller to table.
  d.choose(4, "FTP");
  EXPECT_EQ(profiles.arrangedObjects()[1]->valueForKey("type").toString(), "FTP");
  profiles.setSelectionIndex(0);
  EXPECT_EQ(table->selectedRow(), 0);
}

}  // namespace
}  // namespace orvel::ui
