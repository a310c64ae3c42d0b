// The ticker's window: a skinned float window holding a logo, a title picture, the ticker strip and
// a close button, laid out from "Ticker.plist". It fades in when shown and ends the application
// through a fade-out: slowly after the ticker's passes, quickly from the close button.
#pragma once

#include <memory>

#include "orvel/run_loop.h"
#include "ui/QNButton.h"
#include "ui/QNFloatWindow.h"
#include "ui/QNFrameView.h"
#include "ui/QNTickerView.h"

namespace qn {

enum QNTickerWindowAnimationType : int {
    QNTickerWindowAnimationFadeIn = 0,
    QNTickerWindowAnimationCloseToTerminate = 1,
    QNTickerWindowAnimationFadeoutToTerminate = 2,
};

struct QNTickerWindowSettings {
    double defaultInterval = 0.0013;  // seconds a step
    double defaultUnit = 0.01;        // alpha a step
    double fadeoutInterval = 0.0255;
    double fadeoutUnit = 0.01;
    static QNTickerWindowSettings read(QNBundleResources* resources);
};

class QNTickerWindow : public QNFloatWindow {
public:
    // Its content view is the skinned ticker background.
    QNTickerWindow(QNBundleResources* resources, orvel::ui::Rect contentRect = {0, 0, 320, 64});
    ~QNTickerWindow() override;
    std::string className() const override { return "QNTickerWindow"; }

    // The parts, as the interface file names them.
    void setParts(std::shared_ptr<QNImageView> logo, std::shared_ptr<QNImageView> title,
                  std::shared_ptr<QNCloseButton> closeButton, std::shared_ptr<QNTickerView> tickerView);
    QNImageView* logoImageView() const { return logo_.get(); }
    QNImageView* titleImageView() const { return title_.get(); }
    QNCloseButton* closeButton() const { return closeButton_.get(); }
    QNTickerView* tickerView() const { return tickerView_.get(); }

    // Once: the float window's set-up, then sizes, pictures and places from "Ticker.plist".
    void awakeFromNib() override;

    bool isOpen() const { return open_; }
    void orderFront() override;
    void orderFrontRegardless() { orderFront(); }
    void orderOut() override;
    void close() override;
    // Shows the window, fading in when it was not open; ignored during a fade-in.
    void makeKeyAndOrderFront() override;
    // The close button's action: a quick fade to nothing, then the application ends.
    void closeToTerminate();
    // After the ticker's last pass: a slow fade, then the application ends.
    void fadeoutAndTerminate();

    int animationType() const { return animationType_; }
    bool isAnimating() const { return alphaTimer_ != nullptr; }
    double alphaAnimationInterval() const;
    double alphaAnimationUnit() const;
    bool isAlphaAnimationEnd() const;
    void startAlphaAnimation();
    void forwardAlphaAnimation();
    void endAlphaAnimation();
    void stopAlphaAnimation();

private:
    void startEnding(int type);

    QNTickerWindowSettings settings_;
    std::shared_ptr<QNImageView> logo_, title_;
    std::shared_ptr<QNCloseButton> closeButton_;
    std::shared_ptr<QNTickerView> tickerView_;
    int animationType_ = QNTickerWindowAnimationFadeIn;
    std::shared_ptr<orvel::Timer> alphaTimer_;
    bool open_ = false;
    bool awakened_ = false;
};

}  // namespace qn
