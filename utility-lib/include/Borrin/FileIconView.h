// Two controls of the earlier edition: an image view showing the icon of one file or a group of
// files that drags those files out (as text/uri-list), and a button that pops a menu under itself.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include <orvel/ui/button.h>
#include <orvel/ui/menu.h>
#include <orvel/ui/scroll_view.h>

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace borrin {

class FileIconView : public orvel::ui::ImageView {
public:
    // Made in code, the view is a drop target for file lists; from an interface file it is not.
    explicit FileIconView(orvel::ui::Rect frame = {}, bool fromInterfaceFile = false);
    std::string className() const override { return "FileIconView"; }

    // The list always exists here.
    bool makeMembers() const { return true; }
    const std::vector<std::filesystem::path>& files() const { return files_; }
    // A relative path is made absolute against the current folder as it is set (kept as given
    // only when there is no current folder, and then it drags nothing).
    void setFile(const std::filesystem::path& path);
    void setFiles(std::vector<std::filesystem::path> paths);
    // Drags the files, the group's icon 16 points down and left of the press.
    void mouseDown(const orvel::ui::MouseEvent& event) override;

private:
    std::vector<std::filesystem::path> files_;
};

class MenuButton : public orvel::ui::Button {
public:
    // Its own target, with popPulldownMenu as its action.
    explicit MenuButton(orvel::ui::Rect frame = {}, std::string title = {});
    std::string className() const override { return "MenuButton"; }

    // A press clicks the button, so its action runs.
    void mouseDown(const orvel::ui::MouseEvent& event) override;
    void popPulldownMenu() { pulldownMenuCore(true); }
    // The connected menu, else the button's own; shown (when asked) as a context menu at the
    // button's lower-left corner in window coordinates. Null when there is no menu.
    std::shared_ptr<orvel::ui::Menu> pulldownMenuCore(bool pop);
    // Not owned, as an interface-file connection.
    void setPulldownMenu(const std::shared_ptr<orvel::ui::Menu>& menu) { pulldownMenu_ = menu; }

private:
    std::weak_ptr<orvel::ui::Menu> pulldownMenu_;
};

// Adds FileIconView (as an ImageView) and MenuButton (as a Button) to the interface files' classes.
void registerFileIconViewClasses();

}  // namespace borrin

#pragma GCC visibility pop
