/*
 * Checks the file icon view, the menu button and the icon helpers for image views without a
 * display server. The fixture supplies an application and a key window, and a driver feeds mouse
 * events straight into that window. The tests then read the outcome from the application's
 * dragging session or context menu, and from a drop target that keeps the paths it receives.
 * Positions are in window coordinates with the origin at the lower left, so the expected points
 * follow from adding up the frames. Each widget is tried both when made in code and when loaded
 * from an interface file.
 */
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <orvel/ui/application.h>
#include <orvel/ui/dragging.h>
#include <orvel/ui/interface_file.h>
#include <orvel/ui/testing.h>

#include "Borrin/FileIconView.h"
#include "Borrin/FrameworkExtensions.h"
#include "TempFolder.h"

namespace borrin {
namespace {

namespace fs = std::filesystem;
using orvel::ui::Rect;

// Keeps the files dropped on it.
class FileDropTarget : public orvel::ui::View {
public:
    // Registering for the file list type is what makes the view a candidate for the drop.
    explicit FileDropTarget(Rect frame) : View(frame) { registerForDraggedTypes({orvel::ui::kUriListType}); }
    bool performDragOperation(const orvel::ui::DraggingInfo& info) override {
        const std::string* list = info.dataForType(orvel::ui::kUriListType);
        // A drag without file data is refused and leaves dropped as it was.
        if (!list) return false;
        dropped = orvel::ui::pathsOfUriList(*list).value_or(std::vector<fs::path>{});
        return true;
    }
    std::vector<fs::path> dropped;
};

class IconWindow : public testing::Test {
protected:
    // The window is made in the body, when loop and app already exist. The loop is declared above
    // app because app is built from it.
    IconWindow() : app(loop) {
        window = std::make_shared<orvel::ui::Window>(Rect{0, 0, 320, 200});
        window->makeKeyAndOrderFront();
    }
    orvel::RunLoop loop;
    orvel::ui::Application app;
    std::shared_ptr<orvel::ui::Window> window;
    orvel::test::TempFolder folder{"borrin-icons"};
};

TEST_F(IconWindow, TwoFilesShowTheGroupIconAndADragDeliversBothPaths) {
    const fs::path one = folder.file("read me.txt", "a"), two = folder.file("list.plist", "b");
    auto icon = std::make_shared<FileIconView>(Rect{20, 20, 64, 64});
    auto target = std::make_shared<FileDropTarget>(Rect{150, 20, 150, 150});
    window->contentView()->addSubview(icon);
    window->contentView()->addSubview(target);
    // Made in code, the icon view accepts dropped files from the start; one loaded from an
    // interface file does not, as a later test shows.
    EXPECT_EQ(icon->registeredDraggedTypes(), std::vector<std::string>{orvel::ui::kUriListType});

    icon->setFile(one);
    ASSERT_TRUE(icon->image());
    // Kept so that the picture for one file can be told from the one for two.
    const auto single = icon->image();
    icon->setFiles({one, two});
    ASSERT_TRUE(icon->image());
    EXPECT_NE(icon->image(), single);
    EXPECT_EQ(icon->files(), (std::vector<fs::path>{one, two}));

    orvel::ui::testing::Driver d(*window);
    // The view starts at 20, 20, so this press lands at 32, 32 inside it, which is its middle.
    d.pressAt({52, 52});
    const orvel::ui::DraggingSession* session = app.draggingSession();
    // The press is enough to start the drag; no movement is needed first.
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->imageLocation.x, 32 - 16);  // the press in the view, 16 down and left
    EXPECT_EQ(session->imageLocation.y, 32 - 16);
    // The target covers 150 to 300 across and 20 to 170 up, so the release falls inside it.
    d.releaseAt({220, 90});
    EXPECT_EQ(target->dropped, (std::vector<fs::path>{one, two}));
}

// A relative path is taken against the current folder when it is set, and is what a drag carries.
TEST_F(IconWindow, ARelativePathIsSetAbsoluteAndDragged) {
    const fs::path one = folder.file("read me.txt", "a");
    const fs::path before = fs::current_path();
    // The current folder belongs to the whole process. It is put back before the checks, both for
    // the tests that follow and to show that the paths were made absolute when set and not when
    // read.
    fs::current_path(folder.path());
    auto icon = std::make_shared<FileIconView>(Rect{20, 20, 64, 64});
    icon->setFile("read me.txt");
    auto group = std::make_shared<FileIconView>(Rect{20, 100, 64, 64});
    group->setFiles({"./read me.txt", one});
    fs::current_path(before);
    EXPECT_EQ(icon->files(), std::vector<fs::path>{one});
    // The path is made absolute but not tidied: the "." stays in it, and path comparison goes
    // element by element, so the expected value needs it too.
    EXPECT_EQ(group->files(), (std::vector<fs::path>{folder / "./read me.txt", one}));

    auto target = std::make_shared<FileDropTarget>(Rect{150, 20, 150, 150});
    window->contentView()->addSubview(icon);
    window->contentView()->addSubview(target);
    orvel::ui::testing::Driver d(*window);
    d.pressAt({52, 52});
    d.releaseAt({220, 90});
    EXPECT_EQ(target->dropped, std::vector<fs::path>{one});
}

TEST_F(IconWindow, TheMenuButtonPopsItsMenuAtItsLowerLeftCorner) {
    // The button sits in a box that is itself offset, so its corner has to be converted through
    // two frames.
    auto box = std::make_shared<orvel::ui::View>(Rect{40, 30, 200, 100});
    auto button = std::make_shared<MenuButton>(Rect{10, 20, 80, 24}, "Actions");
    box->addSubview(button);
    window->contentView()->addSubview(box);
    orvel::ui::testing::Driver d(*window);

    d.click("Actions");  // no menu connected and none of its own: nothing shows
    EXPECT_EQ(app.contextMenu(), nullptr);
    // The button has no menu yet, and asking for one gives null.
    EXPECT_EQ(button->pulldownMenuCore(true), nullptr);

    auto menu = std::make_shared<orvel::ui::Menu>();
    auto reveal = std::make_shared<orvel::ui::MenuItem>("Reveal");
    int revealed = 0;
    reveal->setAction([&](orvel::ui::Object&) { ++revealed; });
    menu->addItem(reveal);
    button->setPulldownMenu(menu);
    EXPECT_EQ(button->pulldownMenuCore(false), menu);
    // Asking the button for its menu does not pop it up.
    EXPECT_EQ(app.contextMenu(), nullptr);
    // The button covers 50 to 130 across and 50 to 74 up in the window, so the press is inside it
    // but away from its corner.
    d.pressAt({90, 60});  // a press alone clicks it
    ASSERT_NE(app.contextMenu(), nullptr);
    EXPECT_EQ(app.contextMenu()->menu, menu);
    // 40 + 10 across and 30 + 20 up: the corner of the button in window coordinates, not the point
    // of the press at 90, 60.
    EXPECT_EQ(app.contextMenu()->location, (orvel::ui::Point{50, 50}));
    EXPECT_EQ(app.contextMenu()->view, button.get());
    d.chooseContextMenuItem("Reveal");
    EXPECT_EQ(revealed, 1);
    // Choosing an item performs its action once and closes the menu.
    EXPECT_EQ(app.contextMenu(), nullptr);
}

TEST_F(IconWindow, FromAnInterfaceFileTheIconTakesNoDropsAndTheButtonPopsItsOwnMenu) {
    // Has to come before the load, because the file names the two classes and the loader must know
    // how to make them.
    registerFileIconViewClasses();
    const fs::path file = folder.file("Icons.interface", R"(<?xml version="1.0" encoding="UTF-8"?>
<interface version="1">
  <Window id="window" title="Icons" frame="0 0 300 200">
    <FileIconView id="icon" frame="10 10 64 64"/>
    <MenuButton id="button" title="More" frame="100 10 80 24">
      <Menu title="More"><MenuItem title="First" tag="1"/></Menu>
    </MenuButton>
  </Window>
</interface>
)");
    const auto loaded = orvel::ui::loadInterfaceFile(file, nullptr);
    // Ends the test with the loader's message if the file was not accepted, since everything below
    // reads from the loaded interface.
    ASSERT_TRUE(loaded) << loaded.error;
    EXPECT_TRUE(loaded.interface->object<FileIconView>("icon")->registeredDraggedTypes().empty());
    const auto button = loaded.interface->object<MenuButton>("button");
    loaded.interface->window()->makeKeyAndOrderFront();
    orvel::ui::testing::Driver(*loaded.interface->window()).click("More");
    ASSERT_NE(app.contextMenu(), nullptr);
    // No menu was set from code here; the one nested in the button's element is what popped up.
    EXPECT_EQ(app.contextMenu()->menu->itemAt(0)->title(), "First");
}

TEST(ImageViewIcons, AFileATypeAndNothing) {
    orvel::test::TempFolder folder{"borrin-icons"};
    orvel::ui::ImageView view;
    const std::string path = folder.file("notes.txt", "a").string(), type = "text/plain", extension = "txt";
    XImageView::setIconImageForFile(view, &path);
    ASSERT_TRUE(view.image());
    const auto fileIcon = view.image();
    XImageView::setIconImageForFile(view, nullptr);
    // A null path leaves the image that was there; it does not clear it.
    EXPECT_EQ(view.image(), fileIcon);
    XImageView::setIconImageForFileType(view, &type);
    ASSERT_TRUE(view.image());
    // Compared pixel by pixel with no tolerance, so the two may be separate image objects as long
    // as they show the same picture: the icon of a .txt file is that of text/plain.
    EXPECT_EQ(orvel::ui::compareImages(*view.image(), *fileIcon, 0).pixelsOverTolerance, 0);
    // A bare extension is accepted as a type as well as a MIME name.
    XImageView::setIconImageForFileType(view, &extension);
    ASSERT_TRUE(view.image());
}

}  // namespace
}  // namespace borrin
