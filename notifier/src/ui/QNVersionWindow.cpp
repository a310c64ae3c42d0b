// The about box.
#include "QNVersionWindow.h"

#include "QNAppKitExtend.h"
#include "QNPreferenceKeys.h"
#include "ValueFields.h"

#include "orvel/ui/canvas.h"
#include "orvel/ui/geometry.h"

namespace qn {
namespace {

using orvel::Value;
using orvel::ui::Rect;

// A missing key, a boolean and a value that gives no number all count as 0; the boolean is ruled
// out before the conversion.
double NumberOf(const Value::Dictionary& line, std::string_view key) {
    const auto found = line.find(key);
    if (found == line.end() || found->second.asBool() != nullptr) return 0;
    return found->second.toDouble().value_or(0);
}

}  // namespace

const orvel::ui::Image* QNVersionView::image() {
    const std::string* name = resources_.constantString(QNResource_Version, "WindowImageFile");
    return name != nullptr ? resources_.imageForGraphicResource(*name) : nullptr;
}

void QNVersionView::draw(orvel::ui::Canvas& canvas, const Rect&) {
    if (const orvel::ui::Image* picture = image()) {
        canvas.drawImage(*picture, {{0, 0}, picture->size()}, frame());
    }
}

void QNVersionView::keyDown(const orvel::ui::KeyEvent&) {
    if (orvel::ui::Window* shown = window()) shown->orderOut();
}

void QNVersionView::mouseDown(const orvel::ui::MouseEvent&) {
    if (orvel::ui::Window* shown = window()) shown->orderOut();
}

QNVersionWindow::QNVersionWindow(QNBundleResources& resources, const Value::Dictionary& info)
    : orvel::ui::Window({0, 0, 300, 200}, orvel::ui::Borderless), resources_(resources), info_(info) {
    view_ = std::make_shared<QNVersionView>(resources_);
    setContentView(view_);
    // Three lines, tagged 1 to 3 to match the keys Description1 to Description3; without bezel or
    // background the picture shows through behind them.
    for (int i = 0; i < 3; ++i) {
        auto field = std::make_shared<orvel::ui::TextField>(Rect{0, 0, 300, 17});
        field->setEditable(false);
        field->setBezeled(false);
        field->setDrawsBackground(false);
        field->setTag(i + 1);
        view_->addSubview(field);
        descriptions_.push_back(field);
    }
}

void QNVersionWindow::awakeFromNib() {
    if (awakened_) return;
    awakened_ = true;
    setDelegate(this);
    setLevel(orvel::ui::FloatingLevel);
    setBackgroundColor(orvel::ui::Color::clear());
    setOpaque(false);
    // The size has to be settled before the lines are filled, as setDescriptionView places them by
    // the content view's width and height.
    if (const orvel::ui::Image* picture = view_->image()) setContentSize(picture->size());
    for (std::size_t i = 0; i < descriptions_.size(); ++i) {
        const std::string key = "Description" + std::to_string(i + 1);
        setDescriptionView(*descriptions_[i], resources_.constantDictionary(QNResource_Version, key));
    }
}

void QNVersionWindow::setDescriptionView(orvel::ui::TextField& field, const Value::Dictionary* line) {
    // A line without a dictionary is handled as an empty one, so it still goes through the same
    // steps and ends up with empty text.
    static const Value::Dictionary kNone;
    const Value::Dictionary& values = line != nullptr ? *line : kNone;
    std::string text;
    const std::string* infoKey = Text(values, "StringValueKey");
    // The info value named by StringValueKey wins if it is a non-empty string; otherwise
    // StringValue is used, and without that the text stays empty.
    const auto infoValue = infoKey != nullptr && !infoKey->empty() ? info_.find(*infoKey) : info_.end();
    if (infoValue != info_.end() && infoValue->second.asString() != nullptr &&
        !infoValue->second.asString()->empty()) {
        text = *infoValue->second.asString();
    } else if (const std::string* plain = Text(values, "StringValue")) {
        text = *plain;
    }
    field.setStringValue(text);
    field.setTextColor(colorWithRGBAString(Text(values, "StringColor"), orvel::ui::Color::black()));
    // The system font; a size of 0 keeps its own.
    if (const double size = NumberOf(values, "FontSize"); size > 0) {
        field.setFont(orvel::ui::Font{"Sans " + orvel::ui::formatNumber(size)});
    }
    field.setAlignment(orvel::ui::TextAlignment::Center);
    // Needed for the height, once text and font are known; the width is then replaced by the whole
    // content width, so the text is centred in the window.
    field.sizeToFit();
    const double width = contentView()->frame().width();
    const double height = field.frame().height();
    // Top counts down from the upper edge while y runs upwards: in a content view 200 high, a Top
    // of 20 and a field 17 high give y = 163.
    field.setFrame({0, contentView()->frame().height() - NumberOf(values, "Top") - height, width, height});
}

void QNVersionWindow::makeKeyAndOrderFrontOver(const orvel::ui::Window* sender,
                                               const orvel::ui::Screen& screen) {
    // Comes first because it may change the window's size, on which the centring below depends.
    awakeFromNib();
    Rect frame = this->frame();
    if (sender != nullptr) {
        const Rect over = sender->frame();
        // Centres over the sender: one at x 100 and 500 wide puts a box 300 wide at 100 + 250 -
        // 150 = 200.
        frame.origin = {over.x() + over.width() / 2 - frame.width() / 2,
                        over.y() + over.height() / 2 - frame.height() / 2};
        setFrame(frame);
        // frameMoveToVisible works on the local copy, so the window follows only through the
        // second setFrame.
        if (frameMoveToVisible(screen, &frame)) setFrame(frame);
    } else {
        center();
    }
    makeKeyAndOrderFront();
}

}  // namespace qn
