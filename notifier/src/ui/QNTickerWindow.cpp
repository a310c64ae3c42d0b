// The ticker's window and its fades.
#include "ui/QNTickerWindow.h"

#include <chrono>

#include "orvel/log.h"
#include "orvel/ui/application.h"
#include "ui/QNAppKitExtend.h"
#include "ui/QNConstants.h"

namespace qn {
namespace {

// The image is copied because the resources hand out a bare pointer and the views take shared
// ones. Null when the resources, the name or the image is missing.
std::shared_ptr<orvel::ui::Image> GraphicNamedBy(QNBundleResources* resources, const std::string* name) {
    const orvel::ui::Image* image = resources && name ? resources->imageForGraphicResource(*name) : nullptr;
    return image ? std::make_shared<orvel::ui::Image>(*image) : nullptr;
}

}  // namespace

QNTickerWindowSettings QNTickerWindowSettings::read(QNBundleResources* resources) {
    QNTickerWindowSettings s;
    s.defaultInterval =
        QNConstantDouble(resources, "Ticker.plist", "WindowAlphaAnimationDefaultInterval", s.defaultInterval);
    s.defaultUnit =
        QNConstantDouble(resources, "Ticker.plist", "WindowAlphaAnimationDefaultUnit", s.defaultUnit);
    s.fadeoutInterval =
        QNConstantDouble(resources, "Ticker.plist", "WindowAlphaAnimationFadeoutInterval", s.fadeoutInterval);
    s.fadeoutUnit =
        QNConstantDouble(resources, "Ticker.plist", "WindowAlphaAnimationFadeoutUnit", s.fadeoutUnit);
    return s;
}

QNTickerWindow::QNTickerWindow(QNBundleResources* resources, orvel::ui::Rect contentRect)
    : QNFloatWindow(resources, contentRect), settings_(QNTickerWindowSettings::read(resources)) {
    setContentView(std::make_shared<QNTickerContentView>(resources));
}

// The timer's callback holds this window's bare address, so the timer has to be invalidated before
// the window goes.
QNTickerWindow::~QNTickerWindow() { stopAlphaAnimation(); }

void QNTickerWindow::setParts(std::shared_ptr<QNImageView> logo, std::shared_ptr<QNImageView> title,
                              std::shared_ptr<QNCloseButton> closeButton,
                              std::shared_ptr<QNTickerView> tickerView) {
    logo_ = std::move(logo);
    title_ = std::move(title);
    closeButton_ = std::move(closeButton);
    tickerView_ = std::move(tickerView);
    // A part the interface file has already put under the content view is left where it is; a null
    // part is skipped.
    for (const std::shared_ptr<orvel::ui::View>& part :
         std::initializer_list<std::shared_ptr<orvel::ui::View>>{logo_, title_, closeButton_, tickerView_})
        if (part && !part->isDescendantOf(contentView().get())) contentView()->addSubview(part);
    if (closeButton_) closeButton_->setAction([this](orvel::ui::Object&) { closeToTerminate(); });
}

void QNTickerWindow::awakeFromNib() {
    // This stands before the guard, so a repeated call still reaches the float window's set-up.
    QNFloatWindow::awakeFromNib();
    if (awakened_) return;
    awakened_ = true;
    QNBundleResources* r = resources();
    setSizeFromString(*this, QNConstantString(r, "Ticker.plist", "WindowSize"));
    if (logo_)
        setImageAndSize(*logo_, GraphicNamedBy(r, QNConstantString(r, "Ticker.plist", "LogoImageFile")));
    if (title_)
        setImageAndSize(*title_, GraphicNamedBy(r, QNConstantString(r, "Ticker.plist", "TitleImageFile")));
    if (closeButton_) setSizeFromImage(*closeButton_, closeButton_->frameImageDraw()->defaultImage());
    if (tickerView_) setFrameSizeFromString(*tickerView_, QNConstantString(r, "Ticker.plist", "TickerSize"));
    // Sizes are all set by now: with y running upwards, the origin that belongs to a top left
    // corner depends on the part's height.
    if (closeButton_)
        setTopLeftFromString(*closeButton_, QNConstantString(r, "Ticker.plist", "CloseButtonTopLeft"));
    if (logo_) setTopLeftFromString(*logo_, QNConstantString(r, "Ticker.plist", "LogoTopLeft"));
    if (tickerView_) setTopLeftFromString(*tickerView_, QNConstantString(r, "Ticker.plist", "TickerTopLeft"));
    if (title_) setTopLeftFromString(*title_, QNConstantString(r, "Ticker.plist", "TitleTopLeft"));
    // The parts wake once they have their places.
    if (closeButton_) closeButton_->awakeFromNib();
    if (tickerView_) tickerView_->awakeFromNib();
}

void QNTickerWindow::orderFront() {
    open_ = true;
    QNFloatWindow::orderFront();
}

void QNTickerWindow::orderOut() {
    open_ = false;
    QNFloatWindow::orderOut();
}

void QNTickerWindow::close() {
    // A fade still running would end the notifier once the closed window reached its end.
    stopAlphaAnimation();
    open_ = false;
    QNFloatWindow::close();
}

void QNTickerWindow::makeKeyAndOrderFront() {
    if (animationType_ == QNTickerWindowAnimationFadeIn && isAnimating()) return;
    // Taken before the base call, which may order the window front through the override and set
    // open_; a later test would then skip the fade-in.
    const bool wasOpen = open_;
    if (!wasOpen) {
        animationType_ = QNTickerWindowAnimationFadeIn;
        // Made transparent before it is shown, or the window would appear at its old alpha until
        // the first step.
        setAlphaValue(0);
    }
    QNFloatWindow::makeKeyAndOrderFront();
    if (!wasOpen) {
        // startAlphaAnimation does nothing while a timer exists, so an old one is stopped first;
        // the new one then gets the fade-in's interval.
        stopAlphaAnimation();
        startAlphaAnimation();
    }
    open_ = true;
}

void QNTickerWindow::startEnding(int type) {
    if (!open_ || (animationType_ == type && isAnimating())) return;
    animationType_ = type;
    stopAlphaAnimation();
    startAlphaAnimation();
}

void QNTickerWindow::closeToTerminate() { startEnding(QNTickerWindowAnimationCloseToTerminate); }
void QNTickerWindow::fadeoutAndTerminate() { startEnding(QNTickerWindowAnimationFadeoutToTerminate); }

double QNTickerWindow::alphaAnimationInterval() const {
    return animationType_ == QNTickerWindowAnimationFadeoutToTerminate ? settings_.fadeoutInterval
                                                                       : settings_.defaultInterval;
}

double QNTickerWindow::alphaAnimationUnit() const {
    switch (animationType_) {
        case QNTickerWindowAnimationFadeIn:
            return settings_.defaultUnit;
        case QNTickerWindowAnimationCloseToTerminate:
            return -settings_.defaultUnit;
        default:
            return -settings_.fadeoutUnit;
    }
}

// Tests a bound rather than equality, because repeated steps of 0.01 in floating point need not
// land exactly on 1 or 0.
bool QNTickerWindow::isAlphaAnimationEnd() const {
    return animationType_ == QNTickerWindowAnimationFadeIn ? alphaValue() >= 1 : alphaValue() <= 0;
}

void QNTickerWindow::startAlphaAnimation() {
    if (alphaTimer_) return;
    const orvel::Duration period = Seconds(alphaAnimationInterval());
    alphaTimer_ = orvel::ui::Application::shared().runLoop().addTimer(period, period, [this](orvel::Timer&) {
        // A std::exception from a step is logged here and does not reach the run loop; the
        // repeating timer stays in place for the next step.
        try {
            forwardAlphaAnimation();
        } catch (const std::exception& e) {
            orvel::logFormatted(orvel::LogLevel::Error, "<!> caught exception: function[%s] exception[%s])",
                                "forwardAlphaAnimation:", e.what());
        }
    });
}

void QNTickerWindow::forwardAlphaAnimation() {
    // The end is tested before the step, so the final alpha stays for one interval before the tick
    // that ends the fade.
    if (isAlphaAnimationEnd()) {
        endAlphaAnimation();
        return;
    }
    setAlphaValue(alphaValue() + alphaAnimationUnit());
}

void QNTickerWindow::stopAlphaAnimation() {
    if (!alphaTimer_) return;
    alphaTimer_->invalidate();
    alphaTimer_.reset();
}

void QNTickerWindow::endAlphaAnimation() {
    stopAlphaAnimation();
    // The type decides what follows: a finished fade-in leaves the window open, the two endings
    // close it and terminate.
    if (animationType_ == QNTickerWindowAnimationFadeIn) return;
    close();
    orvel::ui::Application::shared().terminate();
}

}  // namespace qn
