/*
 * Loads a two-tab window from XML held in the test and checks who may change the selected tab. A
 * choice made through the driver passes through the delegate, which counts the question and can
 * refuse it. Selection by the program skips that question.
 */
#include "orvel/ui/tab_view.h"

#include <gtest/gtest.h>

#include <string>

#include "orvel/ui/application.h"
#include "orvel/ui/interface_file.h"
#include "orvel/ui/testing.h"
#include "orvel/ui/window.h"

namespace orvel::ui {
namespace {

// Keeps a person on the "form" tab while its form is not complete.
struct FormGuard : InterfaceOwner, TabViewDelegate {
  std::shared_ptr<Window> window;
  std::shared_ptr<TabView> tabs;
  bool complete = false;
  int asked = 0;
  std::map<std::string, Outlet> outlets() override {
    return {{"window", [this](const auto& o) { window = std::dynamic_pointer_cast<Window>(o); }},
            {"tabs", [this](const auto& o) { tabs = std::dynamic_pointer_cast<TabView>(o); }}};
  }
  // Counts before deciding, so refusals count too. The tab being left decides, not the one asked
  // for: with "form" selected and complete false the answer is false, while leaving "other" is
  // allowed.
  bool shouldSelectItem(TabView& view, TabViewItem&) override {
    ++asked;
    return complete || view.selectedItem()->identifier() != "form";
  }
};

constexpr std::string_view kTabs = R"(<?xml version="1.0" encoding="UTF-8"?>
<interface version="1">
  <Window id="window" outlet="window" title="T" frame="0 0 300 200">
    <TabView outlet="tabs" tag="7" frame="10 10 280 180" delegate="owner">
      <TabViewItem label="Form" identifier="form"/>
      <TabViewItem label="Other" identifier="other"/>
    </TabView>
  </Window>
</interface>)";

TEST(TabViewDelegate, APersonsChoiceIsAskedForAndMayBeRefused) {
  RunLoop loop;
  Application app(loop);
  FormGuard owner;
  // The span views the literal's bytes without a copy.
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(kTabs.data()), kTabs.size());
  const auto loaded = loadInterface(bytes, "Tabs.interface", &owner);
  ASSERT_TRUE(loaded) << loaded.error;
  ASSERT_EQ(owner.tabs->delegate(), &owner);
  EXPECT_EQ(owner.tabs->indexOfItemWithIdentifier("other"), 1);
  EXPECT_EQ(owner.tabs->indexOfItemWithIdentifier("none"), -1);
  owner.window->makeKeyAndOrderFront();
  testing::Driver d(*owner.window);

  // 7 is the TabView's tag in the XML. The form is incomplete, so index 0 stays selected.
  d.choose(7, "Other");
  EXPECT_EQ(owner.tabs->indexOfSelectedItem(), 0);
  EXPECT_EQ(owner.asked, 1);
  owner.complete = true;
  d.choose(7, "Other");
  EXPECT_EQ(owner.tabs->indexOfSelectedItem(), 1);
  // The program's own selection is not a person's choice: nobody is asked.
  owner.tabs->selectItemAt(0);
  // Still two: one refused choice and one granted.
  EXPECT_EQ(owner.asked, 2);
  // The tabs have indexes 0 and 1, so 2 is out of range.
  EXPECT_FALSE(owner.tabs->chooseItemAt(2));
}

}  // namespace
}  // namespace orvel::ui
