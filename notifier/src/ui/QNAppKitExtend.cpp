// Layout helpers of the notifier's windows.
#include "ui/QNAppKitExtend.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "orvel/log.h"
#include "orvel/ui/text_metrics.h"

namespace qn {
namespace {

using orvel::ui::Point;
using orvel::ui::Rect;
using orvel::ui::Size;
using orvel::ui::View;

// Padding a rounded push button needs beyond what size-to-fit gives it.
constexpr double kRoundedButtonExtraWidth = 12;
// The inset with which a table header draws its title.
constexpr double kHeaderTitleInset = 2;
// Rows of text are given a little room beyond their measured height.
constexpr double kTextHeightAllowance = 1.05;

// Keeps empty parts, so n separators give n + 1 parts and an empty text gives one empty part. The
// parts are views into the text, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// Two numbers separated by one `separator`, read as the point form "{a, b}" reads them.
std::optional<Point> TwoNumbers(const std::string* text, char separator) {
    if (text == nullptr || text->empty()) return std::nullopt;
    const std::vector<std::string_view> parts = Split(*text, separator);
    // Demands exactly one separator: with a space, "10 20" becomes "{10, 20}", but "10  20" has
    // three parts, one of them empty, and is refused.
    if (parts.size() != 2) return std::nullopt;
    std::string form = "{";
    form.append(parts[0]).append(", ").append(parts[1]).append("}");
    return orvel::ui::pointFromString(form);
}

// Without a superview both measures are 0, so a corner setter that counts from the top or right
// edge then gives a position relative to 0.
double SuperviewHeight(const View& view) { return view.superview() ? view.superview()->frame().height() : 0; }
double SuperviewWidth(const View& view) { return view.superview() ? view.superview()->frame().width() : 0; }

}  // namespace

namespace QNAppKit_CNSViewFrame {

// A view without a superview counts as lying in an unflipped one. The pointer to the view is kept,
// so the view must outlive this object.
CNSViewFrame::CNSViewFrame(orvel::ui::View& view)
    : frame(view.frame()),
      superviewIsFlipped(view.superview() && view.superview()->isFlipped()),
      view(&view) {}

}  // namespace QNAppKit_CNSViewFrame

void sizeToFitForButton(orvel::ui::Button& button) {
    button.sizeToFit();
    // Only bordered push buttons that show more than an image get the extra room: a fitted width
    // of 80 becomes 92, and the height stays.
    const bool rounded = button.buttonType() == orvel::ui::ButtonType::MomentaryPush && button.isBordered() &&
                         button.imagePosition() != orvel::ui::ImagePosition::ImageOnly;
    if (rounded) {
        const Rect frame = button.frame();
        button.setFrameSize({frame.width() + kRoundedButtonExtraWidth, frame.height()});
    }
}

// Any state but OffState reads as checked, whereas setChecked writes only OnState or OffState.
bool isChecked(const orvel::ui::Button& button) { return button.state() != orvel::ui::OffState; }

void setChecked(orvel::ui::Button& button, bool checked) {
    button.setState(checked ? orvel::ui::OnState : orvel::ui::OffState);
}

void sizeToFitForPopUpButton(orvel::ui::PopUpButton& button) { button.sizeToFit(); }

// Components are divided by 255 and not clamped: "255 128 0 255" gives about {1, 0.5, 0, 1}, and
// 510 would give 2. Fewer than four readable numbers give the spare colour as a whole, never a
// partly read one.
orvel::ui::Color colorWithRGBAString(const std::string* text, orvel::ui::Color spare) {
    if (text == nullptr || text->empty()) return spare;
    // Four integers in the way scanf's "%i %i %i %i" reads them; whatever follows is not looked at.
    long components[4];
    const char* at = text->c_str();
    for (long& component : components) {
        char* end = nullptr;
        // strtol sets errno on overflow but does not clear it on success, so a value left by an
        // earlier call would look like a failure.
        errno = 0;
        // Base 0 takes the base from the prefix: "0x10" is 16 and "010" is 8, so decimal
        // components must not be padded with zeros.
        component = std::strtol(at, &end, 0);
        // An unmoved end pointer means that no number was found. The 32-bit limits are tested
        // apart from ERANGE because a long may be wider than that.
        if (end == at || errno == ERANGE || component < INT32_MIN || component > INT32_MAX) return spare;
        at = end;
    }
    return {components[0] / 255.0, components[1] / 255.0, components[2] / 255.0, components[3] / 255.0};
}

void setSizeFromImage(orvel::ui::View& view, const orvel::ui::Image* image) {
    // Without an image the view keeps the size it has.
    if (image != nullptr) view.setFrameSize(image->size());
}

void insertNextResponder(orvel::ui::View& receiver, orvel::ui::Responder* responder) {
    receiver.insertNextResponder(responder);
}

void insertNextResponder(orvel::ui::Responder& receiver, orvel::ui::Responder* responder) {
    receiver.insertNextResponder(responder);
}

void setImageAndSize(orvel::ui::ImageView& view, std::shared_ptr<orvel::ui::Image> image) {
    // Taken before the move below, which leaves image empty; the size is then read through this
    // pointer.
    const orvel::ui::Image* shown = image.get();
    view.setImage(std::move(image));
    setSizeFromImage(view, shown);
}

// Moves the rectangle without resizing it and tells whether it moved. Each axis gets at most one
// correction: with a visible width from 0 to 1000, a rectangle at x 900 and 200 wide ends at 1100
// and is moved to x 800.
bool frameMoveToVisible(const orvel::ui::Screen& screen, orvel::ui::Rect* rect) {
    if (rect == nullptr) return false;
    const Rect visible = screen.visibleFrame;
    const Point before = rect->origin;
    if (rect->minX() < visible.minX())
        rect->origin.x = visible.minX();
    else if (rect->maxX() > visible.maxX())
        rect->origin.x = visible.maxX() - rect->width();
    // The top edge is tested first, so a window too tall for the screen that sticks out above is
    // aligned at the top and hangs over at the bottom.
    if (rect->maxY() > visible.maxY())
        rect->origin.y = visible.maxY() - rect->height();
    else if (rect->minY() < visible.minY())
        rect->origin.y = visible.minY();
    return rect->origin != before;
}

// Corrects the top edge alone; a rectangle that is too low or off to a side is left there and
// gives false.
bool frameTopMoveToVisible(const orvel::ui::Screen& screen, orvel::ui::Rect* rect) {
    if (rect == nullptr || !(rect->maxY() > screen.visibleFrame.maxY())) return false;
    rect->origin.y = screen.visibleFrame.maxY() - rect->height();
    return true;
}

// The column must have a header cell, as it is dereferenced without a test.
double calcMinimumWidth(const orvel::ui::TableColumn& column) {
    // The title with its left inset on both sides, and the room from the sort mark's left edge to
    // the column's end. Columns have no maximum width here; the sum does not depend on it.
    const orvel::ui::Cell& cell = *column.headerCell();
    const double titleWidth = orvel::ui::measureText(cell.title(), cell.font()).width;
    const auto* header = dynamic_cast<const orvel::ui::TableHeaderCell*>(&cell);
    // A plain cell has no sort mark to make room for: a title 50 wide needs 2 * 2 + 50 = 54.
    if (header == nullptr) return 2 * kHeaderTitleInset + titleWidth;
    constexpr double kMaximum = 10000;
    const Rect bounds{0, 0, kMaximum, orvel::ui::TableView::kHeaderHeight};
    // With a title 60 wide drawn from x 2 and a sort mark starting at 9985, the sum is 4 + 60 + 15
    // = 79.
    return 2 * header->titleRectForBounds(bounds).x() + titleWidth +
           (kMaximum - header->sortIndicatorRectForBounds(bounds).x());
}

int indexOfSelectedTabViewItem(const orvel::ui::TabView& tabView) { return tabView.indexOfSelectedItem(); }

double calcHeightToFit(const orvel::ui::TextField& field) {
    const std::string text = field.stringValue();
    // An empty field needs no height, so heightToFit collapses it to nothing.
    if (text.empty()) return 0;
    const double width = field.bounds().width();
    const Size needed = orvel::ui::measureText(text, field.font());
    // A single line that is too wide is only reported; its height is still returned and the width
    // is left to the caller.
    if (!field.wraps() && needed.width > width)
        orvel::logFormatted(orvel::LogLevel::Error, "<!> text field[%s] calculated unexpected width[%f]",
                            text.c_str(), needed.width);
    // Wrapping is measured at the field's present width, so the width has to be set before the
    // height is asked for.
    const double height =
        field.wraps() ? orvel::ui::wrappedTextHeight(text, field.font(), width) : needed.height;
    return height * kTextHeightAllowance;
}

void heightToFit(orvel::ui::TextField& field) {
    const Rect frame = field.frame();
    const double height = calcHeightToFit(field);
    const bool flipped = field.superview() && field.superview()->isFlipped();
    // Keeps the top edge in place. In an unflipped superview y is the bottom edge, so a field at y
    // 100 shrinking from 40 to 21 moves to y 119 and its top stays at 140; in a flipped one y
    // already is the top.
    const double y = flipped ? frame.y() : frame.y() + frame.height() - height;
    field.setFrame({frame.x(), y, frame.width(), height});
}

void setEnabledTextColor(orvel::ui::TextField& field, bool enabled) {
    field.setTextColor(enabled ? orvel::ui::Color::black() : orvel::ui::Color{0.55, 0.55, 0.55, 1});
}

orvel::UserDefaults* sharedDefaults() { return orvel::ui::Application::shared().userDefaults(); }

orvel::ui::Rect frameInWindow(const orvel::ui::View& view) {
    Rect rect = view.frame();
    const orvel::ui::Window* window = view.window();
    const View* content = window ? window->contentView().get() : nullptr;
    // The frame starts out in the superview's coordinates, and each step lifts it one level until
    // it is in those of the content view. Without a window the climb ends at the topmost view.
    for (const View* superview = view.superview();
         superview && superview != content && superview->superview(); superview = superview->superview())
        rect = superview->superview()->convertRectFromView(rect, superview);
    return rect;
}

void setFrameSizeFromString(orvel::ui::View& view, const std::string* text) {
    // Sizes of views are separated by a space, while the corner setters and setSizeFromString
    // expect a tab. A text that cannot be read changes nothing.
    if (const std::optional<Point> size = TwoNumbers(text, ' ')) view.setFrameSize({size->x, size->y});
}

// Corners are measured in the superview's unflipped coordinates: none of the notifier's laid-out
// superviews is flipped.
void setTopLeft(orvel::ui::View& view, orvel::ui::Point p) {
    // In a superview 400 high, a view 30 high with p.y 10 gets y = 400 - 10 - 30 = 360. The view's
    // present height enters the sum, so it must be sized before it is placed.
    view.setFrameOrigin({p.x, SuperviewHeight(view) - p.y - view.frame().height()});
}
void setTopRight(orvel::ui::View& view, orvel::ui::Point p) {
    const Size own = view.frame().size;
    // Here p.x is the distance between the right edges: 300 wide, p.x 10 and an own width of 50
    // give x 240.
    view.setFrameOrigin({SuperviewWidth(view) - p.x - own.width, SuperviewHeight(view) - p.y - own.height});
}
// The origin of an unflipped view is its bottom left corner, so this is the one corner that does
// not depend on either size.
void setBottomLeft(orvel::ui::View& view, orvel::ui::Point p) { view.setFrameOrigin(p); }
void setBottomRight(orvel::ui::View& view, orvel::ui::Point p) {
    view.setFrameOrigin({SuperviewWidth(view) - p.x - view.frame().width(), p.y});
}

void setTopLeftFromString(orvel::ui::View& view, const std::string* text) {
    if (const auto p = TwoNumbers(text, '\t')) setTopLeft(view, *p);
}
void setTopRightFromString(orvel::ui::View& view, const std::string* text) {
    if (const auto p = TwoNumbers(text, '\t')) setTopRight(view, *p);
}
void setBottomLeftFromString(orvel::ui::View& view, const std::string* text) {
    if (const auto p = TwoNumbers(text, '\t')) setBottomLeft(view, *p);
}
void setBottomRightFromString(orvel::ui::View& view, const std::string* text) {
    if (const auto p = TwoNumbers(text, '\t')) setBottomRight(view, *p);
}

bool frameAdjustToResizable(const orvel::ui::Window& window, orvel::ui::Rect* frame, double* dx, double* dy) {
    // Cleared before any return, so that the caller can use both values also when the result is
    // false.
    if (dx) *dx = 0;
    if (dy) *dy = 0;
    if (frame == nullptr) return false;
    Rect f = *frame;
    double changeX = 0, changeY = 0;
    // Width and height limits; a lower edge moves so that the top edge stays.
    const auto limit = [&](Size bound, bool below) {
        // A limit of 0 or less means that there is none in that direction.
        if (bound.width > 0 && (below ? f.width() < bound.width : f.width() > bound.width)) {
            changeX = bound.width - f.width();
            f.size.width = bound.width;
        }
        if (bound.height > 0 && (below ? f.height() < bound.height : f.height() > bound.height)) {
            changeY = bound.height - f.height();
            // Growing from 200 to a minimum of 250 gives changeY 50; a frame at y 100 moves to y
            // 50, and its top stays at 300.
            f.origin.y -= changeY;
            f.size.height = bound.height;
        }
    };
    // The maximum is applied last, so it wins where the two limits contradict each other.
    limit(window.minSize(), true);
    limit(window.maxSize(), false);
    if (f == *frame) return false;
    *frame = f;
    if (dx) *dx = changeX;
    if (dy) *dy = changeY;
    return true;
}

void setSizeFromString(orvel::ui::Window& window, const std::string* text) {
    // Sets the size of the content, not of the window with its frame.
    if (const auto size = TwoNumbers(text, '\t')) window.setContentSize({size->x, size->y});
}

// Grows every side by the amount around the same centre: {10, 10, 100, 50} with 5 becomes {5, 5,
// 110, 60}. A negative amount shrinks it, without a stop at zero size.
orvel::ui::Rect QNIncrementRect(const orvel::ui::Rect& rect, double amount) {
    return {rect.x() - amount, rect.y() - amount, rect.width() + 2 * amount, rect.height() + 2 * amount};
}

}  // namespace qn
