// Skinned buttons.
#include "ui/QNButton.h"

#include <cmath>

#include "orvel/ui/text_metrics.h"
#include "ui/QNConstants.h"
#include "ui/QNFrameView.h"

namespace qn {
namespace {

// A title is given a little more room than Pango measures, so that it is never cut.
constexpr double kTitleWidthAllowance = 1.05;

}  // namespace

// The px suffix makes Pango read the size as device pixels instead of points, so text keeps its
// proportion to the skin images whatever the screen's resolution.
orvel::ui::Font QNSystemFontOfSize(double size) {
    return orvel::ui::Font{"Sans " + orvel::ui::formatNumber(size) + "px"};
}

// Paints the skin over the whole bounds first and the title centred on top; an empty title leaves
// the skin alone. The title comes from the virtual attributedTitle(), which is how titled buttons
// bring in their own font and state colour.
void QNButtonCell::drawWithFrame(orvel::ui::Canvas& canvas, QNButton& view) const {
    if (QNFrameImageDraw* renderer = view.frameImageDraw()) renderer->drawInRect(canvas, view.bounds());
    const QNAttributedTitle title = view.attributedTitle();
    if (title.text.empty()) return;
    const orvel::ui::Size measured = orvel::ui::measureText(title.text, title.style.font);
    // The widened box is what gets centred, and the text is left-aligned in it. A title measured
    // 100 wide in a button 200 wide gets a box of 105 starting at 47.5, so the text begins 2.5
    // left of its exact centre.
    const orvel::ui::Size size{measured.width * kTitleWidthAllowance, measured.height};
    const orvel::ui::Size frame = view.frame().size;
    canvas.drawText(title.text,
                    orvel::ui::Rect{frame.width / 2 - size.width / 2, frame.height / 2 - size.height / 2,
                                    size.width, size.height},
                    title.style);
}

// The resources are kept as a plain pointer and read later, when the skin or the title settings
// are first needed, so they must outlive the button.
QNButton::QNButton(QNBundleResources* resources, orvel::ui::Rect frame)
    : orvel::ui::Button(frame), resources_(resources) {}

QNButton::~QNButton() { removeTrackingRect(); }

void QNButton::awakeFromNib() {
    // A second run would wipe a title set since the first one, so titles have to be set after this
    // call.
    if (awakened_) return;
    awakened_ = true;
    setBordered(false);
    setTitle("");
    setTrackingRect();
}

// Replaces the tracked area with the present bounds. The area does not follow the view by itself,
// which is why setFrame calls this again.
void QNButton::setTrackingRect() {
    removeTrackingRect();
    trackingTag_ = addTrackingRect(bounds());
}

void QNButton::removeTrackingRect() {
    if (trackingTag_ == 0) return;
    // The qualifier is needed because this class's method without arguments hides the inherited
    // one that takes a tag. Tag 0 stands for no tracking, so repeated calls do nothing.
    View::removeTrackingRect(trackingTag_);
    trackingTag_ = 0;
}

void QNButton::resetMouseStatus() {
    mouseOver_ = false;
    cell_.setNowMouseDown(false);
}

// Made on first use and not in the constructor, where the virtual frameImageDrawRule() would still
// resolve to the base version that returns null. The button keeps a share of the renderer; the
// returned pointer is only borrowed.
QNFrameImageDraw* QNButton::frameImageDraw() {
    if (!renderer_) renderer_ = std::make_shared<QNFrameImageDraw>(resources_, frameImageDrawRule());
    return renderer_.get();
}

void QNButton::setFrameImageDraw(std::shared_ptr<QNFrameImageDraw> renderer) {
    if (renderer != renderer_) renderer_ = std::move(renderer);
}

void QNButton::setFrameImageDrawStateType(int state) {
    // Asks for a redraw only when setStateType returns true. draw() comes through here each time,
    // so an unconditional display() would have every drawing request another.
    if (QNFrameImageDraw* renderer = frameImageDraw(); renderer && renderer->setStateType(state)) display();
}

// The order of the tests is the precedence: disabled hides a press, and a press hides the
// pointer's place, so a button held down with the pointer dragged outside still shows as pressed.
int QNButton::currentStateType() const {
    if (!isEnabled()) return QNFrameStateDisable;
    if (cell_.nowMouseDown()) return QNFrameStateMouseDown;
    if (mouseOver_) return QNFrameStateMouseOver;
    return QNFrameStateNormal;
}

QNAttributedTitle QNButton::attributedTitle() const {
    return {title(), orvel::ui::TextStyle{font(), orvel::ui::Color::black(), false,
                                          orvel::ui::TextAlignment::Left, false}};
}

void QNButton::setFrame(const orvel::ui::Rect& frame) {
    // An unchanged frame keeps the existing tracking area; any other frame registers a new one.
    if (frame == this->frame()) return;
    Button::setFrame(frame);
    setTrackingRect();
}

void QNButton::setHidden(bool hidden) {
    // Dropping the press here also means that a release arriving later is ignored by mouseUp.
    resetMouseStatus();
    Button::setHidden(hidden);
}

void QNButton::draw(orvel::ui::Canvas& canvas, const orvel::ui::Rect&) {
    // The state is worked out at each drawing, so the mouse handlers only set their flags and call
    // display().
    setFrameImageDrawStateType(currentStateType());
    cell_.drawWithFrame(canvas, *this);
}

void QNButton::mouseEntered(const orvel::ui::MouseEvent&) {
    mouseOver_ = true;
    display();
}

void QNButton::mouseExited(const orvel::ui::MouseEvent&) {
    mouseOver_ = false;
    display();
}

// A press is tracked until the release, wherever the pointer goes meanwhile: the skin shows it
// pressed until then.
void QNButton::mouseDown(const orvel::ui::MouseEvent&) {
    if (!isEnabled()) return;
    cell_.setNowMouseDown(true);
    display();
}

void QNButton::mouseUp(const orvel::ui::MouseEvent& event) {
    // Only a press accepted by mouseDown gets further; a release on a button that was disabled
    // when pressed never reaches Button::mouseUp.
    if (!cell_.nowMouseDown()) return;
    cell_.setNowMouseDown(false);
    // After the tracking the pointer's place decides between over and normal.
    mouseOver_ = trackingTag_ != 0 &&
                 orvel::ui::containsPoint(bounds(), convertPointFromView(event.locationInWindow, nullptr));
    display();
    // Comes last, when the flags already describe the released button and the redraw has been
    // requested, so whatever the base handler sets off finds a settled state.
    Button::mouseUp(event);
}

const orvel::Value::Dictionary* QNCloseButton::frameImageDrawRule() {
    return QNSkinRule(resources(), "Ticker.plist", "Drawing-CloseButton");
}

// Keys are the prefix joined to a fixed ending: "PushButton" gives "PushButtonTitleFontSize" and
// "PushButtonStringColorMO". Each missing or unusable value falls back on its own, colours to
// black.
QNButtonTitleSettings QNButtonTitleSettings::read(QNBundleResources* resources, std::string_view prefix,
                                                  double defaultFontSize) {
    const std::string p(prefix);
    QNButtonTitleSettings settings;
    settings.sideSpace = QNConstantDouble(resources, "Feed.plist", p + "TitleSideSpace", 20);
    settings.fontSize = QNConstantDouble(resources, "Feed.plist", p + "TitleFontSize", defaultFontSize);
    // The order must match the indices used in foregroundColor(): 0 normal, 1 over, 2 pressed, 3
    // disabled.
    static constexpr const char* kSuffixes[] = {"StringColor", "StringColorMO", "StringColorMD",
                                                "StringColorDisable"};
    for (std::size_t i = 0; i < settings.colors.size(); ++i)
        settings.colors[i] =
            QNConstantColor(resources, "Feed.plist", p + kSuffixes[i], orvel::ui::Color::black());
    return settings;
}

const QNButtonTitleSettings& QNTitledSkinButton::settings() const {
    // Read once per button and then kept, so later changes to the list do not show in a button
    // that has already used its settings.
    if (!settings_) settings_ = QNButtonTitleSettings::read(resources(), prefix_, defaultFontSize_);
    return *settings_;
}

// Tests in the same order as currentStateType(), which keeps the title's colour in step with the
// skin's state.
orvel::ui::Color QNTitledSkinButton::foregroundColor() const {
    const auto& colors = settings().colors;
    if (!isEnabled()) return colors[3];
    if (buttonCell().nowMouseDown()) return colors[2];
    if (isMouseOver()) return colors[1];
    return colors[0];
}

QNAttributedTitle QNTitledSkinButton::attributedTitle() const {
    return {title(), orvel::ui::TextStyle{QNSystemFontOfSize(settings().fontSize), foregroundColor(), false,
                                          orvel::ui::TextAlignment::Left, false}};
}

void QNTitledSkinButton::sizeToFit() {
    const QNFrameImageDraw* renderer = frameImageDraw();
    const orvel::ui::Image* image = renderer ? renderer->defaultImage() : nullptr;
    const QNAttributedTitle title = attributedTitle();
    // With side spaces of 20 and a title measured 61.3 wide, 40 + 61.3 rounds to 101. The extra
    // width that drawing gives the title is not counted here; the side spaces take it up. Without
    // a default image the height becomes 0.
    const double width =
        std::round(2 * settings().sideSpace + orvel::ui::measureText(title.text, title.style.font).width);
    setFrameSize({width, image ? image->size().height : 0});
}

const orvel::Value::Dictionary* QNFeedHeaderButton::frameImageDrawRule() {
    return QNSkinRule(resources(), "Feed.plist", "Drawing-HeaderButton");
}
// Only the drawing rule differs from the plain header button; title size and colours still come
// from the "HeaderButton" keys.
const orvel::Value::Dictionary* QNFeedHeaderLeftButton::frameImageDrawRule() {
    return QNSkinRule(resources(), "Feed.plist", "Drawing-HeaderLeftButton");
}
const orvel::Value::Dictionary* QNFeedHeaderRightButton::frameImageDrawRule() {
    return QNSkinRule(resources(), "Feed.plist", "Drawing-HeaderRightButton");
}
const orvel::Value::Dictionary* QNFeedPushButton::frameImageDrawRule() {
    return QNSkinRule(resources(), "Feed.plist", "Drawing-PushButton");
}

}  // namespace qn
