// The sliding ticker strip.
#include "ui/QNTickerView.h"

#include <chrono>

#include "orvel/log.h"
#include "orvel/ui/application.h"
#include "orvel/ui/text_metrics.h"
#include "ui/QNAppKitExtend.h"
#include "ui/QNConstants.h"

namespace qn {
namespace {

// A title's row is given a little room beyond its measured height.
constexpr double kTitleHeightAllowance = 1.05;
// The inset at which a label draws its text.
constexpr double kLabelInset = 2;

// A press on the title or its strip is the ticker's.
void PassToSuperview(orvel::ui::View& view, void (orvel::ui::View::*handler)(const orvel::ui::MouseEvent&),
                     const orvel::ui::MouseEvent& event) {
    // The call through the member pointer is virtual, so the superview's own override runs. A
    // press on the title thus climbs from text field to slide view to ticker; a view without a
    // superview drops it.
    if (orvel::ui::View* superview = view.superview()) (superview->*handler)(event);
}

}  // namespace

void QNTickerSlideView::mouseDown(const orvel::ui::MouseEvent& e) {
    PassToSuperview(*this, &View::mouseDown, e);
}
void QNTickerSlideView::mouseDragged(const orvel::ui::MouseEvent& e) {
    PassToSuperview(*this, &View::mouseDragged, e);
}
void QNTickerSlideView::mouseUp(const orvel::ui::MouseEvent& e) { PassToSuperview(*this, &View::mouseUp, e); }
void QNTickerTextField::mouseDown(const orvel::ui::MouseEvent& e) {
    PassToSuperview(*this, &View::mouseDown, e);
}
void QNTickerTextField::mouseDragged(const orvel::ui::MouseEvent& e) {
    PassToSuperview(*this, &View::mouseDragged, e);
}
void QNTickerTextField::mouseUp(const orvel::ui::MouseEvent& e) { PassToSuperview(*this, &View::mouseUp, e); }

// Set up as a bare label: no editing, selection, bezel or background, so only the text drawn in
// draw() shows.
QNTickerTextField::QNTickerTextField(orvel::ui::Rect frame) : orvel::ui::TextField(frame) {
    setEditable(false);
    setSelectable(false);
    setBezeled(false);
    setDrawsBackground(false);
    defineProperty("underlined", [this] { return orvel::ui::PropertyValue(underlined_); });
}

void QNTickerTextField::draw(orvel::ui::Canvas& canvas, const orvel::ui::Rect&) {
    const orvel::ui::Rect b = bounds();
    // The sample has a capital and a descender, so the line height does not hang on which letters
    // the title contains.
    const double lineHeight = orvel::ui::measureText("Xg", font()).height;
    // Centres one line in the field. With a height of 21 and a line height of 17, the text starts
    // at 10.5 - 8.5 = 2; a width of 100 leaves 96 between the insets.
    canvas.drawText(
        displayedText(),
        orvel::ui::Rect{kLabelInset, b.midY() - lineHeight / 2, b.width() - 2 * kLabelInset, lineHeight},
        orvel::ui::TextStyle{font(), textColor(), underlined_, orvel::ui::TextAlignment::Left, false});
}

// Each lookup is handed the member's initial value along with its key, so the defaults live in the
// struct alone.
QNTickerViewSettings QNTickerViewSettings::read(QNBundleResources* resources) {
    QNTickerViewSettings s;
    s.slideInterval = QNConstantDouble(resources, "Ticker.plist", "TickerSlideInterval", s.slideInterval);
    s.slideUnit = QNConstantDouble(resources, "Ticker.plist", "TickerSlideUnit", s.slideUnit);
    s.frameMargin = QNConstantDouble(resources, "Ticker.plist", "TickerFrameMargin", s.frameMargin);
    s.hasUnderline = QNConstantBool(resources, "Ticker.plist", "TickerStringHasUnderline", s.hasUnderline);
    s.hasUnderlineMO =
        QNConstantBool(resources, "Ticker.plist", "TickerStringHasUnderlineMO", s.hasUnderlineMO);
    return s;
}

QNTickerView::QNTickerView(QNBundleResources* resources, orvel::ui::Rect frame)
    : QNFrameView(resources, frame),
      settings_(QNTickerViewSettings::read(resources)),
      textField_(std::make_shared<QNTickerTextField>()),
      slideView_(std::make_shared<QNTickerSlideView>()) {
    // The title's frame is set by hand on each step, so automatic resizing must not move it.
    slideView_->setAutoresizesSubviews(false);
    slideView_->addSubview(textField_);
    addSubview(slideView_);
}

QNTickerView::~QNTickerView() {
    // The timer's callback holds a plain this, so the timer must be stopped before the view goes
    // away.
    removeTrackingRect();
    stopSliding();
}

void QNTickerView::awakeFromNib() {
    if (awakened_) return;
    // Guards against a second run, and tells setFrame that the tracking area may now be kept up to
    // date.
    awakened_ = true;
    normalColor_ = QNConstantColor(resources(), "Ticker.plist", "TickerStringColor", normalColor_);
    mouseOverColor_ = QNConstantColor(resources(), "Ticker.plist", "TickerStringColorMO", mouseOverColor_);
    const double margin = settings_.frameMargin;
    // Must come before setTextFieldString, which places the title from this frame. A 200 by 24
    // view with a margin of 2 gives a strip of 196 by 20 at (2, 2).
    slideView_->setFrame({margin, margin, frame().width() - 2 * margin, frame().height() - 2 * margin});
    textField_->setTextColor(normalColor_);
    setTextFieldString("");
    setTrackingRect();
}

void QNTickerView::startSliding() {
    if (slideTimer_) return;
    // Fetches the first title before any timer exists; without a delegate it fails and no timer is
    // started.
    if (!changeSlideString()) {
        orvel::logLine(orvel::LogLevel::Error,
                       "<!> can't start sliding: delegate is nil or does not respond");
        return;
    }
    const orvel::Duration period = Seconds(settings_.slideInterval);
    slideTimer_ = orvel::ui::Application::shared().runLoop().addTimer(period, period, [this](orvel::Timer&) {
        // Keeps an exception thrown by a step or by the delegate from escaping into the run loop.
        // The timer is not cancelled, so the next tick tries again.
        try {
            forwardSliding();
        } catch (const std::exception& e) {
            orvel::logFormatted(orvel::LogLevel::Error, "<!> caught exception: function[%s] exception[%s])",
                                "forwardSliding:", e.what());
        }
    });
}

void QNTickerView::stopSliding() {
    if (!slideTimer_) return;
    // Invalidated before the pointer is dropped, since the run loop may hold the timer too. The
    // empty pointer lets startSliding run again, which asks for a new title rather than resuming
    // the old one.
    slideTimer_->invalidate();
    slideTimer_.reset();
}

bool QNTickerView::changeSlideString() {
    if (delegate_ == nullptr) return false;
    // Forgets the previous title's colour; if the delegate leaves the new one unset, the normal
    // colour applies.
    delegateColor_.reset();
    std::optional<orvel::ui::Color> color;
    const std::string title = delegate_->tickerViewWillStartSlideStringWithColor(*this, color);
    setTextFieldString(title);
    // Stored before setTextFieldStyle, which reads it.
    delegateColor_ = color;
    setTextFieldStyle();
    return true;
}

void QNTickerView::forwardSliding() {
    const orvel::ui::Rect field = textField_->frame();
    // The title has left past the strip's left edge. With the strip above and a title 150 wide, it
    // starts at x = 198; at 1 unit per tick, 348 ticks bring it to -150, and the next tick swaps
    // the title.
    if (field.maxX() <= 0) {
        const std::string title = textField_->stringValue();
        if (delegate_) delegate_->tickerViewDidEndSlideString(*this, title);
        changeSlideString();
        return;
    }
    // Hovering pauses the movement. The test comes after the end check, so a title already out of
    // sight is still replaced.
    if (mouseOver_) return;
    textField_->setFrameOrigin({field.x() - settings_.slideUnit, field.y()});
    display();
}

void QNTickerView::setTextFieldString(const std::string& text) {
    textField_->setStringValue(text);
    // Sizes the field to the new text first, as the height and width used below are read from the
    // result.
    textField_->sizeToFit();
    const double height = textField_->frame().height() * kTitleHeightAllowance;
    const orvel::ui::Rect slide = slideView_->frame();
    // Puts the title just beyond the right edge and centres it vertically. A measured height of 20
    // becomes 21, so in a strip 25 high y is (25 - 21) / 2 = 2.
    textField_->setFrame(
        {slide.x() + slide.width(), (slide.height() - height) / 2, textField_->frame().width(), height});
    display();
}

orvel::ui::TextStyle QNTickerView::defaultAttributes() const {
    return {textField_->font(), normalColor_, settings_.hasUnderline, orvel::ui::TextAlignment::Left, false};
}

orvel::ui::TextStyle QNTickerView::mouseOverAttributes() const {
    return {textField_->font(), mouseOverColor_, settings_.hasUnderlineMO, orvel::ui::TextAlignment::Left,
            false};
}

void QNTickerView::setTextFieldStyle() {
    orvel::ui::TextStyle style = mouseOver_ ? mouseOverAttributes() : defaultAttributes();
    // The delegate's colour replaces only the normal one; under the mouse the hover colour wins,
    // and the delegate's returns on exit.
    if (!mouseOver_ && delegateColor_) style.color = *delegateColor_;
    textField_->setUnderlined(style.underline);
    textField_->setTextColor(style.color);
    display();
}

void QNTickerView::setTrackingRect() {
    // Drops the old area first, so repeated calls leave one tracking rectangle, not several.
    removeTrackingRect();
    trackingTag_ = addTrackingRect(bounds());
    discardCursorRects();
    addCursorRect(bounds(), orvel::ui::Cursor::PointingHand);
}

void QNTickerView::removeTrackingRect() {
    // Tag 0 means that nothing is registered, which makes repeated calls harmless, including the
    // one from the destructor.
    if (trackingTag_ == 0) return;
    // Names the base class explicitly because this class's method of the same name, which takes no
    // tag, hides it.
    View::removeTrackingRect(trackingTag_);
    trackingTag_ = 0;
}

void QNTickerView::setFrame(const orvel::ui::Rect& frame) {
    if (frame == this->frame()) return;
    QNFrameView::setFrame(frame);
    // Tracking follows the bounds, so a new frame needs a new area. Before awakeFromNib there is
    // none to renew, as that method sets the first one.
    if (awakened_) setTrackingRect();
}

void QNTickerView::mouseEntered(const orvel::ui::MouseEvent&) {
    // The flag selects the hover style and also makes forwardSliding hold the title still.
    mouseOver_ = true;
    setTextFieldStyle();
}

void QNTickerView::mouseExited(const orvel::ui::MouseEvent&) {
    mouseOver_ = false;
    setTextFieldStyle();
}

void QNTickerView::mouseUp(const orvel::ui::MouseEvent& event) {
    // Counts as a click only if the button comes up inside the ticker. Both the frame and the
    // event location are in window coordinates, so releases passed up from the title or strip need
    // no conversion.
    if (delegate_ && orvel::ui::containsPoint(frameInWindow(*this), event.locationInWindow))
        delegate_->tickerViewClicked(*this);
}

}  // namespace qn
