// Views that paint themselves from a skin: backgrounds, the ticker's and feed window's surfaces,
// the resize box, and an image view that lets a press move its window.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "QNBundleResources.h"
#include "orvel/ui/scroll_view.h"
#include "orvel/ui/view.h"
#include "ui/QNFrameImageDrawIncluding.h"

namespace qn {

// The drawing rule under `key` of the constant list `file`; null when either is missing.
const orvel::Value::Dictionary* QNSkinRule(QNBundleResources* resources, std::string_view file,
                                           std::string_view key);

class QNFrameView : public orvel::ui::View, public QNFrameImageDrawIncluding {
public:
    QNFrameView(QNBundleResources* resources, orvel::ui::Rect frame = {})
        : orvel::ui::View(frame), resources_(resources) {}
    std::string className() const override { return "QNFrameView"; }

    // The class's drawing rule; a plain frame view has none and draws nothing.
    virtual const orvel::Value::Dictionary* frameImageDrawRule() { return nullptr; }
    QNFrameImageDraw* frameImageDraw() override;
    void setFrameImageDraw(std::shared_ptr<QNFrameImageDraw> renderer) override;
    void setFrameImageDrawStateType(int state) override;
    void setFrameImageDrawFraction(float fraction) override;

    void draw(orvel::ui::Canvas& canvas, const orvel::ui::Rect& dirty) override;
    // Presses stay with the view: they neither move the window nor go further.
    bool mouseDownCanMoveWindow() const override { return false; }

protected:
    QNBundleResources* resources() const { return resources_; }

private:
    QNBundleResources* resources_;
    std::shared_ptr<QNFrameImageDraw> renderer_;
};

// A window's background: a press on it may move the window.
class QNContentView : public QNFrameView {
public:
    using QNFrameView::QNFrameView;
    std::string className() const override { return "QNContentView"; }
    bool mouseDownCanMoveWindow() const override { return true; }
};

// A background that hands its presses, drags and releases to its owner.
class QNDraggableContentView : public QNContentView {
public:
    using Handler = std::function<void(const orvel::ui::MouseEvent&)>;
    using QNContentView::QNContentView;
    std::string className() const override { return "QNDraggableContentView"; }

    void setMouseDownSelector(Handler handler) { mouseDown_ = std::move(handler); }
    void setMouseUpSelector(Handler handler) { mouseUp_ = std::move(handler); }
    void setMouseDraggedSelector(Handler handler) { mouseDragged_ = std::move(handler); }
    void setMouseDownCanMoveWindow(bool can) { canMoveWindow_ = can; }
    bool mouseDownCanMoveWindow() const override { return canMoveWindow_; }

    void mouseDown(const orvel::ui::MouseEvent& event) override;
    void mouseUp(const orvel::ui::MouseEvent& event) override;
    void mouseDragged(const orvel::ui::MouseEvent& event) override;

private:
    Handler mouseDown_, mouseUp_, mouseDragged_;
    bool canMoveWindow_ = false;
};

class QNTickerContentView : public QNContentView {
public:
    using QNContentView::QNContentView;
    std::string className() const override { return "QNTickerContentView"; }
    const orvel::Value::Dictionary* frameImageDrawRule() override {
        return QNSkinRule(resources(), "Ticker.plist", "Drawing-Content");
    }
};

class QNFeedHeaderView : public QNFrameView {
public:
    using QNFrameView::QNFrameView;
    std::string className() const override { return "QNFeedHeaderView"; }
    const orvel::Value::Dictionary* frameImageDrawRule() override {
        return QNSkinRule(resources(), "Feed.plist", "Drawing-Header");
    }
};

class QNResizeView : public QNFrameView {
public:
    using QNFrameView::QNFrameView;
    std::string className() const override { return "QNResizeView"; }
    const orvel::Value::Dictionary* frameImageDrawRule() override {
        return QNSkinRule(resources(), "Window.plist", "Drawing-ResizeBox");
    }
    bool mouseDownCanMoveWindow() const override { return true; }
};

// A picture on the skin (logo, title): a press on it may move the window.
class QNImageView : public orvel::ui::ImageView {
public:
    using orvel::ui::ImageView::ImageView;
    std::string className() const override { return "QNImageView"; }
    bool mouseDownCanMoveWindow() const override { return true; }
};

}  // namespace qn
