// The feed window: the notifier's main window, holding its logo and title pictures, the feed table
// and the resize box, which it lays out from "Feed.plist" once its interface file is loaded. It
// knows whether it is open: showing it opens it, closing or hiding it does not count as open.
#pragma once

#include <memory>

#include "orvel/ui/window.h"
#include "ui/QNFrameView.h"
#include "ui/QNTableView.h"

namespace qn {

class QNBundleResources;

class QNFeedWindow : public orvel::ui::Window {
public:
    explicit QNFeedWindow(QNBundleResources* resources);
    std::string className() const override { return "QNFeedWindow"; }

    // The parts the interface file makes, as its outlets name them.
    void setParts(std::shared_ptr<QNImageView> logo, std::shared_ptr<QNImageView> title,
                  std::shared_ptr<QNTableView> table, std::shared_ptr<orvel::ui::View> resizeView);
    QNImageView* logoImageView() const { return logo_.get(); }
    QNImageView* titleImageView() const { return title_.get(); }
    QNTableView* feedTableView() const { return table_.get(); }
    orvel::ui::View* resizeView() const { return resizeView_.get(); }

    // Once: the pictures of "LogoImageFile" and "TitleImageFile" at their sizes, the resize box at
    // its skin's size, and the places "LogoTopLeft", "TitleTopLeft" and "ResizeViewBottomRight".
    void awakeFromNib();

    bool isOpen() const { return open_; }
    void makeKeyAndOrderFront() override;
    void orderFront() override;
    void orderFrontRegardless() { orderFront(); }
    void orderOut() override;
    void close() override;

private:
    QNBundleResources* resources_;
    std::shared_ptr<QNImageView> logo_, title_;
    std::shared_ptr<QNTableView> table_;
    std::shared_ptr<orvel::ui::View> resizeView_;
    bool open_ = false;
    bool awakened_ = false;
};

}  // namespace qn
