// The file icon view and the pull-down menu button.
#include "Borrin/FileIconView.h"

#include <orvel/ui/application.h>
#include <orvel/ui/cell.h>
#include <orvel/ui/class_registry.h>
#include <orvel/ui/dragging.h>
#include <orvel/ui/window.h>

#include "FileIcons.h"

namespace borrin {

namespace {

// How far down and left of the press the dragged icon starts.
constexpr double kDragImageInset = 16;

// A drag carries file URLs, which name absolute paths only: a relative path is taken against the
// current folder when it is set, as the caller meant it then.
std::filesystem::path AbsoluteNow(const std::filesystem::path& path) {
    std::error_code error;
    auto absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute;
}

}  // namespace

FileIconView::FileIconView(orvel::ui::Rect frame, bool fromInterfaceFile) : ImageView(frame) {
    if (!fromInterfaceFile) registerForDraggedTypes({orvel::ui::kUriListType});
}

void FileIconView::setFile(const std::filesystem::path& path) {
    files_ = {AbsoluteNow(path)};
    setImage(IconForFile(files_.front()));
}

void FileIconView::setFiles(std::vector<std::filesystem::path> paths) {
    for (auto& path : paths) path = AbsoluteNow(path);
    files_ = std::move(paths);
    setImage(IconForFiles(files_));
}

void FileIconView::mouseDown(const orvel::ui::MouseEvent& event) {
    orvel::ui::Point at = convertPointFromView(event.locationInWindow, nullptr);
    at.x -= kDragImageInset;
    at.y -= kDragImageInset;
    dragImage(IconForFiles(files_), at, {{orvel::ui::kUriListType, orvel::ui::uriListOfPaths(files_)}}, true);
}

MenuButton::MenuButton(orvel::ui::Rect frame, std::string title) : Button(frame, std::move(title)) {
    setAction([this](orvel::ui::Object&) { popPulldownMenu(); });
}

void MenuButton::mouseDown(const orvel::ui::MouseEvent&) { performClick(); }

std::shared_ptr<orvel::ui::Menu> MenuButton::pulldownMenuCore(bool pop) {
    // The frame's lower-left corner, from the superview's coordinates to the window's.
    const orvel::ui::Point anchor =
        superview() ? superview()->convertPointToView(frame().origin, nullptr) : frame().origin;
    std::shared_ptr<orvel::ui::Menu> menu = pulldownMenu_.lock();
    if (!menu && cell()) menu = cell()->menu();
    if (pop && menu && window())
        orvel::ui::Application::shared().popUpContextMenu(menu, *window(), anchor, this);
    return menu;
}

void registerFileIconViewClasses() {
    auto& registry = orvel::ui::ClassRegistry::shared();
    if (registry.find("FileIconView")) return;
    registry.addSubclass("FileIconView", "ImageView",
                         [] { return std::make_shared<FileIconView>(orvel::ui::Rect{}, true); });
    registry.addSubclass("MenuButton", "Button", [] { return std::make_shared<MenuButton>(); });
}

}  // namespace borrin
