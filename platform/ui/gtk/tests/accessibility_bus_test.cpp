// A screen reader's walk of a window over the accessibility bus (AT-SPI), as Orca makes it: a
// private bus of the accessibility kind with its registry, a program showing the sample window with
// GTK's bridge on, and this test as the screen reader. Every control a person can use is found
// with its role and name, a skinned button's press reaches the program, and a list's rows are read
// and chosen.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "WaitFor.h"
#include "screen_reader.h"

namespace orvel::ui::gtk {
namespace {

using namespace std::chrono_literals;
using support::Found;

class AccessibilityBus : public ::testing::Test {
 protected:
  AccessibilityBus() { EXPECT_EQ(probe_.line(20s), "shown"); }

  support::ScreenReaderBus bus_;
  support::ProbeProgram probe_{bus_, ORVEL_ACCESSIBILITY_PROBE};
};

TEST_F(AccessibilityBus, AScreenReaderFindsEveryControlNamedAndPressesASkinnedButton) {
  AtspiAccessible* application = bus_.applicationOf(probe_.pid());
  ASSERT_NE(application, nullptr) << "the probe never joined the accessibility bus";
  std::vector<Found> found;
  AtspiAccessible* reload = nullptr;
  support::walk(application, [&](AtspiAccessible* accessible) {
    found.push_back(support::foundOf(accessible));
    if (!reload && found.back().name == "Reload")
      reload = static_cast<AtspiAccessible*>(g_object_ref(accessible));
  });
  std::vector<Found> unnamed;
  for (const auto& f : found)
    if (f.usable && f.name.empty() && f.role != "label" && f.role != "filler" && f.role != "panel" &&
        f.role != "scroll bar")
      unnamed.push_back(f);
  EXPECT_EQ(unnamed, std::vector<Found>{});
  for (const Found& wanted : {Found{"password text", "Password:", true}, Found{"push button", "Reload", true},
                              Found{"check box", "Remember", true}, Found{"push button", "Help", true},
                              Found{"list", "Title", true}})
    EXPECT_NE(std::find(found.begin(), found.end(), wanted), found.end()) << wanted;

  // The screen reader presses the skinned Reload button through its action.
  ASSERT_NE(reload, nullptr);
  AtspiAction* action = atspi_accessible_get_action_iface(reload);
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(support::taken(atspi_action_get_action_name(action, 0, nullptr)), "click");
  EXPECT_TRUE(atspi_action_do_action(action, 0, nullptr));
  EXPECT_EQ(probe_.line(10s), "pressed Reload");
  g_object_unref(action);
  g_object_unref(reload);
  g_object_unref(application);
}

// The list's rows are its children, named by their texts; the screen reader chooses one through
// the list's selection, and reads it back as the selection and as the row's state.
TEST_F(AccessibilityBus, AScreenReaderReadsAListsRowsAndChoosesOne) {
  AtspiAccessible* application = bus_.applicationOf(probe_.pid());
  ASSERT_NE(application, nullptr) << "the probe never joined the accessibility bus";
  AtspiAccessible* list = support::firstOfRole(application, "list");
  ASSERT_NE(list, nullptr);
  support::ListRead read = support::readList(list);
  EXPECT_EQ(read.count, 3);
  EXPECT_EQ(read.rows, (std::vector<Found>{{"list item", "Firmware 1.1", true},
                                           {"list item", "Manual", true},
                                           {"list item", "Lens update", true}}));
  EXPECT_EQ(read.selection, std::vector<std::string>{});

  AtspiSelection* selection = atspi_accessible_get_selection_iface(list);
  ASSERT_NE(selection, nullptr);
  EXPECT_TRUE(atspi_selection_select_child(selection, 1, nullptr));
  EXPECT_FALSE(atspi_selection_select_child(selection, 3, nullptr));
  g_object_unref(selection);
  read = support::readList(list);
  EXPECT_EQ(read.selection, std::vector<std::string>{"Manual"});
  EXPECT_EQ(read.markedSelected, std::vector<std::string>{"Manual"});
  // The list speaks its chosen row once the change showed.
  EXPECT_TRUE(::waitFor([&] { return support::readList(list).name == "Manual"; }));
  g_object_unref(list);
  g_object_unref(application);
}

}  // namespace
}  // namespace orvel::ui::gtk
