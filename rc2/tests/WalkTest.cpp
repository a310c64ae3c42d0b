// The walk as a plug-in registered before the standard ones sees it: order, stops at failures,
// operations, and the views' settings given back whatever happens.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "KeyToValue.h"
#include "Rc2/OvRc2Additions.h"
#include "Rc2/OvRc2PluginHosts.h"
#include "Rc2/Rc2PluginClasses.h"
#include "orvel/ui/cell.h"
#include "orvel/ui/menu.h"
#include "orvel/ui/pop_up_button.h"
#include "orvel/ui/text_field.h"
#include "orvel/ui/window.h"

using orvel::ui::Object;
using orvel::ui::Rect;
using orvel::ui::View;

namespace {

// Names an object for the journal. Views are told apart by their tag, the other kinds by their
// title at the moment of the call; so "window STR_WINDOW" means the recorder saw the window before
// its title was translated.
std::string Label(Object& object) {
    if (auto* window = dynamic_cast<orvel::ui::Window*>(&object)) return "window " + window->title();
    if (auto* view = dynamic_cast<View*>(&object)) return "view " + std::to_string(view->tag());
    if (auto* menu = dynamic_cast<orvel::ui::Menu*>(&object)) return "menu " + menu->title();
    if (auto* item = dynamic_cast<orvel::ui::MenuItem*>(&object)) return "item " + item->title();
    if (auto* cell = dynamic_cast<orvel::ui::Cell*>(&object)) return "cell " + cell->title();
    return object.className();
}

// While a test records, the recorder sees every dispatch of its host first; it takes over only
// the object `intercept` chooses, and answers with `act`.
struct Recording {
    std::vector<std::string> journal;
    // The defaults take over nothing: the recorder notes the object, refuses it, and the standard
    // plug-ins do their work as usual.
    std::function<bool(Object&)> intercept = [](Object&) { return false; };
    std::function<std::int32_t(Object&)> act = [](Object&) { return kRc2Success; };
};
// Null while no WalkTest is running. Recorder then refuses every object, so other tests that use
// the same hosts are not affected.
Recording* g_recording = nullptr;

template <const char* Type>
class Recorder : public OvPluginClient {
public:
    std::string pluginType() const override { return Type; }
    // The entry is made whatever the answer will be, so the journal also holds objects that the
    // standard plug-ins go on to handle.
    bool isTarget(Object& object) override {
        if (g_recording == nullptr) return false;
        g_recording->journal.push_back(Label(object));
        return g_recording->intercept(object);
    }
    std::int32_t executeWithObject(Object& object, OvPluginHost&, OvContextInfo*) override {
        // Needs no null check, because a recorder is executed after its isTarget() returned true,
        // which requires a recording.
        return g_recording->act(object);
    }
};

// Named arrays, because a string literal cannot be a template argument. The texts have to equal
// the types of the two hosts below: a plug-in of another type is not asked at all.
constexpr char kLZM[] = "LZM Plugin";
constexpr char kARM[] = "ARM Plugin";

// Registered before any host is made, so before the standard plug-ins.
const bool g_recordersRegistered = [] {
    // The names given here must match those registered below. A name without a class is skipped
    // silently, which would leave the journals empty.
    Rc2DefinePluginClass<Recorder<kLZM>>("Rc2TestLZMRecorder");
    Rc2DefinePluginClass<Recorder<kARM>>("Rc2TestARMRecorder");
    OvRc2LZMPluginHost::registerPluginByName("Rc2TestLZMRecorder");
    OvRc2ARMPluginHost::registerPluginByName("Rc2TestARMRecorder");
    return true;
}();

// A menu item its owner draws: no title of its own to translate.
class DrawnItem : public orvel::ui::MenuItem {
public:
    using MenuItem::MenuItem;
    // Makes the item refuse translation, which the walk reports as kRc2NoTitleAccessors.
    bool respondsToTitleAccessors() const override { return false; }
};

// Sets up a 400 by 300 window whose title is a key and whose content view has tag 1. Tests add
// views with other tags and read the journal.
class WalkTest : public testing::Test {
protected:
    WalkTest() {
        g_recording = &recording;
        window->setTitle("STR_WINDOW");
        window->contentView()->setTag(1);
    }
    // The recorders outlive the test, so the pointer has to be cleared before `recording` is
    // destroyed.
    ~WalkTest() override { g_recording = nullptr; }
    template <typename V>
    std::shared_ptr<V> add(std::shared_ptr<V> view, int tag, View* parent = nullptr) {
        // The tag is the view's name in the journal, so it should be unique within a test.
        view->setTag(tag);
        (parent ? parent : window->contentView().get())->addSubview(view);
        return view;
    }
    // Only the views and windows of the journal, in order.
    std::vector<std::string> viewsAndWindows() const {
        // Leaves out cells and menus, which would clutter a test about the order of views.
        std::vector<std::string> out;
        for (const auto& entry : recording.journal) {
            if (entry.rfind("view ", 0) == 0 || entry.rfind("window ", 0) == 0) out.push_back(entry);
        }
        return out;
    }

    Recording recording;
    // Every text translates to "<key>!": what was not reached keeps its key.
    Rc2ScopedStringLookup lookup{
        [](const std::optional<std::string>& key, const char*, const orvel::Bundle*) {
            // A second pass over the same text adds a second mark, so the number of marks tells
            // how often it was translated.
            return key ? std::optional<std::string>(*key + "!") : std::nullopt;
        }};
    std::shared_ptr<orvel::ui::Window> window = std::make_shared<orvel::ui::Window>(Rect{0, 0, 400, 300});
};

}  // namespace

TEST_F(WalkTest, ChildrenComeBeforeParentsLeftToRightThenBottomToTop) {
    // Added out of order on purpose. Views 10 and 20 share the left edge 10 and are ordered by
    // their bottom edges, 10 before 50; view 30 follows with its left edge at 100.
    add(std::make_shared<View>(Rect{100, 10, 50, 50}), 30);
    add(std::make_shared<View>(Rect{10, 50, 50, 20}), 20);
    add(std::make_shared<View>(Rect{10, 10, 50, 20}), 10);
    // The first subview is view 30. View 31 has the smallest left edge of all, 5, but it competes
    // just with its siblings, so it comes right before its parent and not first.
    add(std::make_shared<View>(Rect{5, 5, 10, 10}), 31, window->contentView()->subviews()[0].get());
    EXPECT_EQ(rc2KeyToValueWithOperation(*window, kRc2OperationLocalize), kRc2Success);
    EXPECT_EQ(viewsAndWindows(), (std::vector<std::string>{"view 10", "view 20", "view 31", "view 30",
                                                           "view 1", "window STR_WINDOW"}));
    EXPECT_EQ(window->title(), "STR_WINDOW!");

    recording.journal.clear();
    // A view can be the root itself. Without children, a window or menus, the journal holds that
    // one entry.
    View lone({0, 0, 10, 10});
    lone.setTag(5);
    EXPECT_EQ(rc2KeyToValueWithOperation(lone, kRc2OperationLocalize), kRc2Success);
    EXPECT_EQ(recording.journal, (std::vector<std::string>{"view 5"}));
}

TEST_F(WalkTest, AMenuItemWithoutTitleAccessorsStopsTheWalkAtOnce) {
    window->contentView()->setToolTip("STR_CONTENT");
    const auto first = add(orvel::ui::TextField::label({10, 10, 80, 17}, "STR_FIRST"), 10);
    auto popUp = std::make_shared<orvel::ui::PopUpButton>(Rect{100, 10, 80, 26});
    popUp->menu()->setTitle("STR_POPUP_MENU");
    popUp->menu()->addItem(std::make_shared<orvel::ui::MenuItem>("STR_A"));
    // Sits between two ordinary items, so the test sees both what came before the failure and what
    // should come after it.
    popUp->menu()->addItem(std::make_shared<DrawnItem>("STR_B"));
    popUp->menu()->addItem(std::make_shared<orvel::ui::MenuItem>("STR_C"));
    popUp->setToolTip("STR_POPUP_TIP");
    add(popUp, 20);
    const auto last = add(orvel::ui::TextField::label({200, 10, 80, 17}, "STR_LAST"), 30);

    // The code of the failing item comes out unchanged as the result of the whole walk.
    EXPECT_EQ(rc2KeyToValueWithOperation(*window, kRc2OperationLocalize), kRc2NoTitleAccessors);
    // What was replaced stays replaced; the rest is untouched.
    EXPECT_EQ(first->stringValue(), "STR_FIRST!");
    // The tool tip is already translated, so it is handled before the menu.
    EXPECT_EQ(popUp->toolTip(), "STR_POPUP_TIP!");
    EXPECT_EQ(popUp->menu()->itemAt(0)->title(), "STR_A!");
    EXPECT_EQ(popUp->menu()->itemAt(1)->title(), "STR_B");
    EXPECT_EQ(popUp->menu()->itemAt(2)->title(), "STR_C");
    // The menu's own title follows its items, and the failure in the second item keeps the walk
    // from getting there.
    EXPECT_EQ(popUp->menu()->title(), "STR_POPUP_MENU");
    EXPECT_EQ(last->stringValue(), "STR_LAST");
    // The content view and the window come after all subviews, so an early stop leaves both with
    // their keys.
    EXPECT_EQ(window->contentView()->toolTip(), "STR_CONTENT");
    EXPECT_EQ(window->title(), "STR_WINDOW");
    // The pop-up's menu went to the host, its cell did not.
    EXPECT_EQ(recording.journal,
              (std::vector<std::string>{"view 10", "cell STR_FIRST", "view 20", "menu STR_POPUP_MENU"}));
}

TEST_F(WalkTest, OperationsDecideWhatHappensToMenusViewsAndWindows) {
    orvel::ui::Menu menu("STR_MENU");
    menu.addItem(std::make_shared<orvel::ui::MenuItem>("STR_ITEM"));
    // A menu has no frame to resize. Asking for that alone gives a code of its own, and the menu
    // is left alone before any host is asked.
    EXPECT_EQ(rc2KeyToValueWithOperation(menu, kRc2OperationAutoResizeAndMove), kRc2MenuNeedsLocalise);
    EXPECT_EQ(menu.title(), "STR_MENU");
    EXPECT_TRUE(recording.journal.empty());

    // Operation 0 succeeds for menu, window and view alike and sends nothing to a host.
    for (Object* object : std::initializer_list<Object*>{&menu, window.get(), window->contentView().get()}) {
        EXPECT_EQ(rc2KeyToValueWithOperation(*object, 0), kRc2Success);
    }
    EXPECT_TRUE(recording.journal.empty());

    EXPECT_EQ(rc2KeyToValueWithOperation(*menu.itemAt(0), kRc2OperationLocalize), kRc2Success);
    EXPECT_EQ(menu.itemAt(0)->title(), "STR_ITEM!");
    // The item was translated once on its own above, so this pass over the whole menu gives it a
    // second mark while the title gets its first.
    EXPECT_EQ(rc2KeyToValue(menu), kRc2Success);
    EXPECT_EQ(menu.title(), "STR_MENU!");
    EXPECT_EQ(menu.itemAt(0)->title(), "STR_ITEM!!");

    orvel::ui::Cell cell("STR_CELL");
    // A bare cell as root is accepted without an error, yet its title stays as it was.
    EXPECT_EQ(rc2KeyToValue(cell), kRc2Success);
    EXPECT_EQ(cell.title(), "STR_CELL");
}

TEST_F(WalkTest, WithoutAControllerHostNothingIsTouched) {
    // OvPluginHost has no shared host, so as the template argument it produces the case of a
    // missing controller host. The walk has to give up before changing anything.
    EXPECT_EQ(
        rc2::KeyToValueThrough<OvPluginHost>(*window, kRc2OperationLocalize, std::nullopt, std::nullopt),
        kRc2NoControllerHost);
    EXPECT_EQ(window->title(), "STR_WINDOW");
    EXPECT_TRUE(recording.journal.empty());
}

TEST_F(WalkTest, AWindowWithoutContentStillHasItsDrawersAndTitleTreated) {
    window->setContentView(nullptr);
    auto drawer = std::make_shared<orvel::ui::Drawer>(orvel::ui::Size{100, 200});
    auto content = std::make_shared<View>(Rect{0, 0, 100, 200});
    content->setTag(7);
    content->setToolTip("STR_DRAWER");
    drawer->setContentView(content);
    window->addDrawer(drawer);
    EXPECT_EQ(rc2KeyToValueWithOperation(*window, kRc2OperationLocalize), kRc2Success);
    // There is no "view 1", since the tagged content view was removed above. The drawer's content
    // is treated before the window's own title.
    EXPECT_EQ(viewsAndWindows(), (std::vector<std::string>{"view 7", "window STR_WINDOW"}));
    EXPECT_EQ(content->toolTip(), "STR_DRAWER!");
    EXPECT_EQ(window->title(), "STR_WINDOW!");
}

TEST_F(WalkTest, TheWindowFollowsItsContentsGrowthWithItsOriginKept) {
    const Rect before = window->frame();
    // Used to recognise the object by its address; the window keeps owning the view.
    View* contentView = window->contentView().get();
    recording.intercept = [contentView](Object& object) { return &object == contentView; };
    recording.act = [contentView](Object&) {
        const Rect frame = contentView->frame();
        // Grows in one direction and shrinks in the other, so the test catches a window that
        // follows just growth, or just one dimension: 400 by 300 becomes 440 by 298.
        contentView->setFrame({frame.origin, {frame.width() + 40, frame.height() - 2}});
        return kRc2FrameChanged;
    };
    // With bit 2 alone the result is the last tree's.
    EXPECT_EQ(rc2KeyToValueWithOperation(*window, kRc2OperationAutoResizeAndMove), kRc2FrameChanged);
    EXPECT_EQ(window->frame(), Rect(before.origin, {before.width() + 40, before.height() - 2}));
    EXPECT_EQ(window->contentView()->frame().size, (orvel::ui::Size{440, 298}));
}

TEST_F(WalkTest, AThrowingPluginLeavesEveryViewItsOwnSettings) {
    const auto view = add(std::make_shared<View>(Rect{10, 10, 50, 20}), 10);
    // Masks other than the default, and a different one for each view, so that a lost or mixed-up
    // setting is noticed.
    view->setAutoresizingMask(orvel::ui::MinXMargin | orvel::ui::MaxYMargin);
    window->contentView()->setAutoresizingMask(orvel::ui::WidthSizable);
    // The content view comes after its subview, so the exception strikes when view 10 has already
    // been treated.
    recording.intercept = [](Object& object) { return Label(object) == "view 1"; };
    recording.act = [](Object&) -> std::int32_t { throw std::runtime_error("out of memory"); };
    // The exception reaches the caller as it is and is not turned into a result code, so the
    // settings have to be restored while it passes through.
    EXPECT_THROW(rc2KeyToValueWithOperation(*window, kRc2OperationLocalize), std::runtime_error);
    EXPECT_EQ(view->autoresizingMask(), orvel::ui::MinXMargin | orvel::ui::MaxYMargin);
    EXPECT_EQ(window->contentView()->autoresizingMask(), orvel::ui::WidthSizable);
    EXPECT_TRUE(window->contentView()->autoresizesSubviews());
}

TEST_F(WalkTest, ADrawerWhoseContentGrewGetsTheLargerContentAndMaximumSizes) {
    auto drawer = std::make_shared<orvel::ui::Drawer>(orvel::ui::Size{100, 200});
    // The maximum width of 120 lies below the 150 that the content will grow to, so the drawer
    // cannot fit unless its maximum changes too.
    drawer->setMaxContentSize({120, 400});
    auto content = std::make_shared<View>(Rect{0, 0, 100, 200});
    content->setTag(7);
    drawer->setContentView(content);
    window->addDrawer(drawer);
    recording.intercept = [](Object& object) { return Label(object) == "view 7"; };
    recording.act = [&content](Object&) {
        content->setFrameSize({150, 200});
        return kRc2FrameChanged;
    };
    // The window's own content did not change, so this code comes from the drawer's content, the
    // last tree handled.
    EXPECT_EQ(rc2KeyToValueWithOperation(*window, kRc2OperationAutoResizeAndMove), kRc2FrameChanged);
    // The maximum takes on the content's whole size: its width rises from 120 to 150, while its
    // height falls from 400 to 200.
    EXPECT_EQ(drawer->maxContentSize(), (orvel::ui::Size{150, 200}));
    EXPECT_EQ(drawer->contentSize(), (orvel::ui::Size{150, 200}));
}
