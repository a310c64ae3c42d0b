/*
 * Checks observation and bindings by key on three small Object subclasses. Their state is
 * properties defined in the constructors; setting one by key tells the observers, including those
 * on a longer key path or on a derived key, and updates the bound targets before the call returns,
 * which is why the tests can compare at once. An observation lasts as long as the Observation
 * returned for it, so each test keeps that in a variable.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "orvel/ui/object.h"

namespace orvel::ui {
namespace {

// A page-like object: observable state, one derived key.
class Page : public Object {
 public:
  Page() {
    defineStoredProperty("caption", PropertyValue("first"));
    defineStoredProperty("canNext", PropertyValue(false));
    defineStoredProperty("canBack", PropertyValue(false));
    defineStoredProperty("hasHelp", PropertyValue(false));
    // The validator receives the value by reference, so it may replace it, and refuses by filling
    // the error and returning false. "Alpha" has 5 characters and passes; "much too long" has 13
    // and does not.
    defineStoredProperty("name", PropertyValue(""), [](PropertyValue& v, std::string& error) {
      if (v.toString().size() > 8) {
        error = "at most 8 characters";
        return false;
      }
      v = PropertyValue(v.toString() + "");
      return true;
    });
    // Computed on each read and given no setter, so setting it throws. Its observers are told
    // through the dependency declared below, since nothing else announces this key.
    defineProperty("continuous", [this] {
      return PropertyValue(valueForKey("canNext").toBool() || valueForKey("canBack").toBool());
    });
    defineDependentKey("continuous", {"canNext", "canBack"});
  }
  std::string className() const override { return "Page"; }
};

class Controller : public Object {
 public:
  Controller() { defineStoredProperty("currentViewController", PropertyValue()); }
};

class Target : public Object {
 public:
  Target() {
    defineStoredProperty("enabled", PropertyValue(true));
    defineStoredProperty("hidden", PropertyValue(false));
    defineStoredProperty("value", PropertyValue());
  }
};

TEST(KeyValue, KeyPathObserverFollowsObjectsReplacedAlongThePath) {
  Controller controller;
  auto first = std::make_shared<Page>();
  controller.setValueForKey("currentViewController", PropertyValue(std::shared_ptr<Object>(first)));
  std::vector<std::string> seen;
  auto observation = controller.observe("currentViewController.caption",
                                        [&](const Change& c) { seen.push_back(c.newValue.toString()); });
  first->setValueForKey("caption", "one");
  auto second = std::make_shared<Page>();
  second->setValueForKey("caption", "two");
  // The caption was already "two" when the page was put in place, so the replacement itself is
  // reported as a change of the path's value.
  controller.setValueForKey("currentViewController", PropertyValue(std::shared_ptr<Object>(second)));
  first->setValueForKey("caption", "stale");  // the replaced page is no longer followed
  second->setValueForKey("caption", "three");
  // With no object in the middle of the path the value becomes none, which is recorded as the
  // empty string.
  controller.setValueForKey("currentViewController", PropertyValue());
  EXPECT_EQ(seen, (std::vector<std::string>{"one", "two", "three", ""}));
  EXPECT_TRUE(controller.valueForKeyPath("currentViewController.caption").isNone());

  observation.reset();
  controller.setValueForKey("currentViewController", PropertyValue(std::shared_ptr<Object>(first)));
  EXPECT_EQ(seen.size(), 4u);
}

TEST(KeyValue, ADependentKeyFiresOnceForEachChangeOfAKeyItDependsOn) {
  Page page;
  std::vector<bool> continuous;
  auto observation =
      page.observe("continuous", [&](const Change& c) { continuous.push_back(c.newValue.toBool()); });
  page.setValueForKey("canNext", true);
  page.setValueForKey("canBack", true);
  // A change bracketed twice (a setter that itself announces the key) still notifies once.
  page.willChangeValueForKey("canNext");
  page.setValueForKey("canNext", false);
  page.didChangeValueForKey("canNext");
  // True three times: the second change keeps the derived value true and is still announced, and
  // after canNext goes back to false canBack holds it true.
  EXPECT_EQ(continuous, (std::vector<bool>{true, true, true}));
  // The old value comes with the change.
  Change last;
  auto second = page.observe("caption", [&](const Change& c) { last = c; });
  page.setValueForKey("caption", "new");
  EXPECT_EQ(last.oldValue.toString(), "first");
  EXPECT_EQ(last.newValue.toString(), "new");
}

TEST(KeyValue, BindingsFollowTheSourceWithNegationAndPushBackThroughValidation) {
  Controller controller;
  auto page = std::make_shared<Page>();
  controller.setValueForKey("currentViewController", PropertyValue(std::shared_ptr<Object>(page)));
  Target next, help, field;
  next.bind("enabled", controller, "currentViewController.canNext");
  help.bind("hidden", controller, "currentViewController.hasHelp", {ValueTransformer::negateBoolean()});
  field.bind("value", *page, "name");
  // Target starts with enabled true, so false here shows that binding copies the source's value at
  // once, without waiting for a change.
  EXPECT_FALSE(next.valueForKey("enabled").toBool());
  EXPECT_TRUE(help.valueForKey("hidden").toBool());
  page->setValueForKey("canNext", true);
  page->setValueForKey("hasHelp", true);
  EXPECT_TRUE(next.valueForKey("enabled").toBool());
  EXPECT_FALSE(help.valueForKey("hidden").toBool());

  // A new page: the bindings follow it.
  controller.setValueForKey("currentViewController",
                            PropertyValue(std::shared_ptr<Object>(std::make_shared<Page>())));
  EXPECT_FALSE(next.valueForKey("enabled").toBool());
  EXPECT_TRUE(help.valueForKey("hidden").toBool());

  std::string error;
  // This goes the other way, from the bound object to the page, through the validator of "name". A
  // refused value leaves "Alpha" in place.
  EXPECT_TRUE(field.pushBoundValue("value", "Alpha", &error));
  EXPECT_EQ(page->valueForKey("name").toString(), "Alpha");
  EXPECT_FALSE(field.pushBoundValue("value", "much too long", &error));
  EXPECT_EQ(error, "at most 8 characters");
  EXPECT_EQ(page->valueForKey("name").toString(), "Alpha");

  next.unbind("enabled");
  EXPECT_EQ(next.bindingInfo("enabled"), nullptr);
  EXPECT_THROW(next.valueForKey("nonsense"), UnknownKeyError);
  EXPECT_THROW(page->setValueForKey("continuous", true), std::invalid_argument);
}

TEST(KeyValue, AnObserverThatEndsItselfOrOthersDuringANotificationIsSafe) {
  Page page;
  Observation second;
  int secondCalls = 0;
  // The function refers to the variable second, which is filled on the next line; it runs only
  // when the caption is set, so it finds the observation there.
  Observation first = page.observe("caption", [&](const Change&) { second.reset(); });
  second = page.observe("caption", [&](const Change&) { ++secondCalls; });
  page.setValueForKey("caption", "x");
  EXPECT_EQ(secondCalls, 0);  // removed by the first observer before its turn
  {
    auto gone = std::make_unique<Page>();
    Observation outliving = gone->observe("caption", [](const Change&) {});
    gone.reset();
    outliving.reset();  // ends after its object without touching it
  }
}

}  // namespace
}  // namespace orvel::ui
