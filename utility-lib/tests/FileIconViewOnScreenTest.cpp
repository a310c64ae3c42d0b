// The file icon view on an X server (the test's own Xvfb) through the toolkit's GTK backend.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <orvel/ui/application.h>
#include <orvel/ui/canvas.h>
#include <orvel/ui/dragging.h>
#include <orvel/ui/gtk/presenter.h>

#include "Borrin/FileIconView.h"
#include "TempFolder.h"
#include "gtk_test_support.h"

namespace borrin {
namespace {

namespace fs = std::filesystem;
namespace support = orvel::ui::gtk::support;
using namespace std::chrono_literals;
using orvel::ui::Rect;

// A green field that keeps the files dropped on it.
class FileDropTarget : public orvel::ui::View {
public:
    // Without this registration the view would not be offered dragged files.
    explicit FileDropTarget(Rect frame) : View(frame) { registerForDraggedTypes({orvel::ui::kUriListType}); }
    bool performDragOperation(const orvel::ui::DraggingInfo& info) override {
        const std::string* list = info.dataForType(orvel::ui::kUriListType);
        if (!list) return false;
        // A list that cannot be parsed leaves dropped empty, and the drop is still reported as
        // taken.
        dropped = orvel::ui::pathsOfUriList(*list).value_or(std::vector<fs::path>{});
        return true;
    }
    void draw(orvel::ui::Canvas& canvas, const Rect&) override {
        canvas.setFillColor({0.3, 0.7, 0.3, 1});
        canvas.fillRect(bounds());
    }
    std::vector<fs::path> dropped;
};

TEST(FileIconViewOnScreen, TheIconDraggedOntoADropTargetDeliversBothPaths) {
    orvel::ui::Application app(orvel::RunLoop::main());
    // Ties GTK to the main run loop, so that app.runUntil also handles X events. The main loop
    // outlives the test, which is why the last line of the test takes the source out again.
    orvel::ui::gtk::joinRunLoop();
    app.setScreens(orvel::ui::gtk::gdkScreens());
    orvel::test::TempFolder folder{"borrin-icon-drag"};
    // One name has a space and the files lie in different folders, so the paths only survive the
    // trip if they are encoded and decoded in full.
    const fs::path one = folder.file("read me.txt", "a"), two = folder.file("Modules/list.plist", "b");

    auto window = std::make_shared<orvel::ui::Window>(Rect{100, 100, 360, 200});
    window->setTitle("Files");
    auto icon = std::make_shared<FileIconView>(Rect{30, 68, 64, 64});
    icon->setFiles({one, two});
    auto target = std::make_shared<FileDropTarget>(Rect{200, 20, 140, 160});
    window->contentView()->addSubview(icon);
    window->contentView()->addSubview(target);
    // Made before the window is ordered front, so it can give the window a GTK counterpart, which
    // mirrorFor then returns.
    orvel::ui::gtk::Presenter presenter(app);
    window->makeKeyAndOrderFront();
    orvel::ui::gtk::WindowMirror* mirror = presenter.mirrorFor(*window);
    ASSERT_NE(mirror, nullptr);
    // The positions and the picture below are taken from the screen, so the window has to be up
    // first.
    support::waitUntilShown(*mirror);
    gtk_window_present(GTK_WINDOW(mirror->gtkWindow()));
    support::screenArea(mirror->gtkWindow()).savePng(support::screensDir() / "borrin-file-icon.png");

    // The points come back as text ready for xdotool; the steps further down convert them to
    // numbers.
    const auto [iconX, iconY] = support::screenPoint(*mirror, *icon);
    const auto [targetX, targetY] = support::screenPoint(*mirror, *target);
    support::xdotool({"mousemove", "--sync", iconX, iconY, "mousedown", "1"});
    // The press alone starts the session. Waiting for it keeps the first movement from arriving
    // before there is a drag.
    ASSERT_TRUE(app.runUntil([&] { return app.draggingSession() != nullptr; }, 10s));
    // A person's drag: the pointer moves across in steps while the button is held.
    const int fromX = std::stoi(iconX), toX = std::stoi(targetX), fromY = std::stoi(iconY),
              toY = std::stoi(targetY);
    // Multiplying before dividing keeps the rounding from adding up: from 100 to 300 the first
    // step is 125 and the eighth is exactly 300.
    for (int step = 1; step <= 8; ++step) {
        support::xdotool({"mousemove", "--sync", std::to_string(fromX + (toX - fromX) * step / 8),
                          std::to_string(fromY + (toY - fromY) * step / 8)});
    }
    support::xdotool({"mouseup", "1"});
    // The drop travels through the X server and comes back as an event, so it is awaited and not
    // read at once after the release.
    EXPECT_TRUE(app.runUntil([&] { return !target->dropped.empty(); }, 10s));
    EXPECT_EQ(target->dropped, (std::vector<fs::path>{one, two}));
    EXPECT_TRUE(app.runUntil([&] { return app.draggingSession() == nullptr; }, 10s));
    orvel::RunLoop::main().setOutsidePollSource(nullptr);
}

// The GtkMenu a popped-up context menu shows, found among the top-level windows.
GtkWidget* shownPopupMenu() {
    // The list belongs to the caller but the widgets in it do not, so only the list is freed
    // below.
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* at = windows; at && !found; at = at->next) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(at->data));
        // A GtkMenu sits as the child of a top-level window of its own. One that is closed may
        // still exist there, so it also has to be mapped.
        if (child && GTK_IS_MENU(child) && gtk_widget_get_mapped(child)) found = child;
    }
    g_list_free(windows);
    return found;
}

// A widget's point (from its top-left) on the screen.
std::pair<int, int> screenPointOf(GtkWidget* widget, int x, int y) {
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    int inTop = 0, downTop = 0, originX = 0, originY = 0;
    // Works in two steps: first the point within the top-level window, then that window's origin
    // on the screen is added.
    gtk_widget_translate_coordinates(widget, top, x, y, &inTop, &downTop);
    gdk_window_get_origin(gtk_widget_get_window(top), &originX, &originY);
    return {originX + inTop, originY + downTop};
}

TEST(MenuButtonOnScreen, AClickPopsTheMenuAtTheButtonsLowerLeftCornerAndAnItemChosenPerforms) {
    orvel::ui::Application app(orvel::RunLoop::main());
    orvel::ui::gtk::joinRunLoop();
    app.setScreens(orvel::ui::gtk::gdkScreens());
    auto window = std::make_shared<orvel::ui::Window>(Rect{100, 100, 300, 160});
    auto button = std::make_shared<MenuButton>(Rect{40, 90, 100, 32}, "Actions");
    auto menu = std::make_shared<orvel::ui::Menu>();
    int revealed = 0;
    for (const char* title : {"Reveal", "Open"}) {
        auto item = std::make_shared<orvel::ui::MenuItem>(title);
        // Counts only "Reveal", since the comparison adds 0 for "Open". Choosing the wrong item
        // therefore leaves the counter at 0 and the wait below fails.
        item->setAction(
            [&revealed, title](orvel::ui::Object&) { revealed += std::string(title) == "Reveal"; });
        menu->addItem(item);
    }
    button->setPulldownMenu(menu);
    window->contentView()->addSubview(button);
    orvel::ui::gtk::Presenter presenter(app);
    window->makeKeyAndOrderFront();
    orvel::ui::gtk::WindowMirror* mirror = presenter.mirrorFor(*window);
    ASSERT_NE(mirror, nullptr);
    support::waitUntilShown(*mirror);
    gtk_window_present(GTK_WINDOW(mirror->gtkWindow()));

    const auto [x, y] = support::screenPoint(*mirror, *button);
    support::xdotool({"mousemove", "--sync", x, y, "click", "1"});
    GtkWidget* popup = nullptr;
    // The condition also stores the menu it finds, so popup is set once the wait succeeds.
    ASSERT_TRUE(app.runUntil([&] { return (popup = shownPopupMenu()) != nullptr; }, 10s));
    ASSERT_NE(app.contextMenu(), nullptr);
    GtkWidget* buttonWidget = mirror->widgetFor(*button);
    GtkAllocation size;
    gtk_widget_get_allocation(buttonWidget, &size);
    // GTK counts y downwards from the top-left, so x 0 with y at the full height is the lower-left
    // corner.
    const auto corner = screenPointOf(buttonWidget, 0, size.height);
    const auto menuOrigin = screenPointOf(popup, 0, 0);
    EXPECT_EQ(menuOrigin, corner);
    support::screenArea(mirror->gtkWindow()).savePng(support::screensDir() / "borrin-menu-button.png");

    GList* entries = gtk_container_get_children(GTK_CONTAINER(popup));
    // The first entry is the item added first, "Reveal". The menu still owns the widget after the
    // list is freed.
    GtkWidget* reveal = static_cast<GtkWidget*>(entries->data);
    g_list_free(entries);
    GtkAllocation entry;
    gtk_widget_get_allocation(reveal, &entry);
    const auto [revealX, revealY] = screenPointOf(reveal, entry.width / 2, entry.height / 2);
    // Clicks the middle of the entry, with its position read from the screen, so the result does
    // not depend on theme or font size.
    support::xdotool({"mousemove", "--sync", std::to_string(revealX), std::to_string(revealY), "click", "1"});
    EXPECT_TRUE(app.runUntil([&] { return revealed == 1; }, 10s));
    // Choosing an item also ends the context menu in the application, not just on the screen.
    EXPECT_EQ(app.contextMenu(), nullptr);
    // Detaches GTK from the main loop before app and presenter go, so a later test does not
    // inherit the source.
    orvel::RunLoop::main().setOutsidePollSource(nullptr);
}

}  // namespace
}  // namespace borrin
