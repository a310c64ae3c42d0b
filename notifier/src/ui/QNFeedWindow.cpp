// The feed window.
#include "ui/QNFeedWindow.h"

#include "QNBundleResources.h"
#include "QNPreferenceKeys.h"
#include "ui/QNAppKitExtend.h"
#include "ui/QNConstants.h"

namespace qn {

QNFeedWindow::QNFeedWindow(QNBundleResources* resources) : resources_(resources) {}

void QNFeedWindow::setParts(std::shared_ptr<QNImageView> logo, std::shared_ptr<QNImageView> title,
                            std::shared_ptr<QNTableView> table, std::shared_ptr<orvel::ui::View> resizeView) {
    logo_ = std::move(logo);
    title_ = std::move(title);
    table_ = std::move(table);
    resizeView_ = std::move(resizeView);
}

void QNFeedWindow::awakeFromNib() {
    if (awakened_) return;
    awakened_ = true;
    for (const auto& [view, imageKey, placeKey] :
         {std::tuple{logo_.get(), "LogoImageFile", "LogoTopLeft"},
          std::tuple{title_.get(), "TitleImageFile", "TitleTopLeft"}}) {
        if (view == nullptr) continue;
        const std::string* name = QNConstantString(resources_, QNResource_Feed, imageKey);
        const orvel::ui::Image* picture =
            name != nullptr && resources_ != nullptr ? resources_->imageForGraphicResource(*name) : nullptr;
        if (picture != nullptr) setImageAndSize(*view, std::make_shared<orvel::ui::Image>(*picture));
        setTopLeftFromString(*view, QNConstantString(resources_, QNResource_Feed, placeKey));
    }
    if (resizeView_ == nullptr) return;
    // The resize box is as large as its skin's picture.
    if (auto* skinned = dynamic_cast<QNResizeView*>(resizeView_.get()); skinned && skinned->frameImageDraw())
        setSizeFromImage(*skinned, skinned->frameImageDraw()->defaultImage());
    setBottomRightFromString(*resizeView_,
                             QNConstantString(resources_, QNResource_Feed, "ResizeViewBottomRight"));
}

// The flag changes before the window shows or hides, so that whoever hears of it sees the new state.
void QNFeedWindow::makeKeyAndOrderFront() {
    open_ = true;
    orvel::ui::Window::makeKeyAndOrderFront();
}

void QNFeedWindow::orderFront() {
    open_ = true;
    orvel::ui::Window::orderFront();
}

void QNFeedWindow::orderOut() {
    open_ = false;
    orvel::ui::Window::orderOut();
}

// The delegate hears windowWillClose while the window still counts as open; the flag goes with the
// hiding that follows.
void QNFeedWindow::close() {
    orvel::ui::Window::close();
    open_ = false;
}

}  // namespace qn
