// Skin renderer: rule to source table, state to image, pieces to destinations.
#include "ui/QNFrameImageDraw.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace qn {
namespace {

using orvel::ui::Rect;
using QNGeometryRect::CNSRect;

// Indexed by QNFramePartType, not by drawing order. The same names are the keys of a rule's
// "Rects" and the stems of its image keys.
constexpr std::array<std::string_view, 9> kPartNames = {
    "Center", "Left", "Right", "Top", "Bottom", "TopLeft", "TopRight", "BottomLeft", "BottomRight"};
// Indexed by QNFrameStateType; the normal state adds nothing to a key.
constexpr std::array<std::string_view, 4> kStateSuffixes = {"", "-MouseDown", "-MouseOver", "-Disable"};
constexpr std::array<std::string_view, 6> kScalingNames = {"Fill",   "Center", "Top",
                                                           "Bottom", "Left",   "Right"};
constexpr std::string_view kDefaultImageKey = "Default";

// The parts of each partition type, in drawing order (index = partition type).
const std::vector<int>& PartsOf(int partition) {
    // The order here is a contract: setDrawingRule stores the source rectangles in it, and the
    // drawing methods pick them by position. Changing a list means changing the indexes used there
    // too.
    static const std::array<std::vector<int>, 5> kParts = {{
        {},
        {QNFramePartCenter},
        {QNFramePartLeft, QNFramePartCenter, QNFramePartRight},
        {QNFramePartTop, QNFramePartCenter, QNFramePartBottom},
        {QNFramePartTopLeft, QNFramePartTop, QNFramePartTopRight, QNFramePartLeft, QNFramePartCenter,
         QNFramePartRight, QNFramePartBottomLeft, QNFramePartBottom, QNFramePartBottomRight},
    }};
    // A number outside 0-4 gets the empty list of the renderer without a rule.
    return kParts[partition >= 0 && partition < 5 ? partition : 0];
}

bool IsFinite(const Rect& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) &&
           std::isfinite(r.height());
}

// A null dictionary or a missing key gives null, so callers can pass on the result of a failed
// lookup unchecked.
const std::string* StringIn(const orvel::Value::Dictionary* dictionary, std::string_view key) {
    if (dictionary == nullptr) return nullptr;
    const auto found = dictionary->find(key);
    return found == dictionary->end() ? nullptr : found->second.asString();
}

// Three pieces side by side in `frame` from their placed rectangles: the ends keep their source
// widths at the frame's edges and the middle takes the room between them, never a negative width.
void SplitRow(const Rect& frame, double leftSourceWidth, double rightSourceWidth, CNSRect& left,
              CNSRect& center, CNSRect& right) {
    // Fill, Top and Bottom place a piece at the frame's full width, and the trimming starts from
    // that. In a frame 100 wide with ends of 10 and 20, left becomes 100 - (100 - 10) = 10 wide,
    // right moves by 80 and keeps 20, and the middle starts at 10 and is 100 - 10 - 20 = 70 wide.
    left.rect.size.width = std::max(0.0, left.rect.width() - (frame.width() - leftSourceWidth));
    double cut = frame.width() - rightSourceWidth;
    // The cut stops at the piece's own width, so its origin cannot pass its right edge. A frame
    // narrower than the source makes the cut negative, which moves the origin left and widens the
    // piece instead.
    if (cut > 0 && cut > right.rect.width()) cut = right.rect.width();
    right.rect.origin.x += cut;
    right.rect.size.width = std::max(0.0, right.rect.width() - cut);
    cut = left.rect.width();
    if (left.rect.width() > 0 && left.rect.width() > center.rect.width()) cut = center.rect.width();
    center.rect.origin.x += cut;
    // The ends win when room is short: in a frame 25 wide with ends of 10 and 20 the middle gets
    // max(0, 15 - 20) = 0, and the ends overlap by 5.
    center.rect.size.width = std::max(0.0, std::max(0.0, center.rect.width() - cut) - right.rect.width());
}

cairo_operator_t CairoOperator(unsigned operation) {
    switch (operation) {
        case 0:
            return CAIRO_OPERATOR_CLEAR;
        case 1:
            return CAIRO_OPERATOR_SOURCE;
        case 3:
            return CAIRO_OPERATOR_IN;
        case 4:
            return CAIRO_OPERATOR_OUT;
        case 5:
            return CAIRO_OPERATOR_ATOP;
        case 6:
            return CAIRO_OPERATOR_DEST_OVER;
        case 7:
            return CAIRO_OPERATOR_DEST_IN;
        case 8:
            return CAIRO_OPERATOR_DEST_OUT;
        case 9:
            return CAIRO_OPERATOR_DEST_ATOP;
        case 10:
            return CAIRO_OPERATOR_XOR;
        case 13:
            return CAIRO_OPERATOR_ADD;
        default:
            // kQNCompositeSourceOver (2) has no case of its own and is served here, together with
            // the numbers not listed, such as 11 or 12.
            return CAIRO_OPERATOR_OVER;
    }
}

}  // namespace

// The match is exact, and the result is never QNFramePartitionNoRule: that value belongs to a
// renderer whose rule was never set.
int QNFramePartitionTypeFromString(const std::string* text) {
    if (text == nullptr) return QNFramePartitionNone;
    if (*text == "Horizontal") return QNFramePartitionHorizontal;
    if (*text == "Vertical") return QNFramePartitionVertical;
    if (*text == "All") return QNFramePartitionAll;
    return QNFramePartitionNone;
}

int QNImageScalingTypeFromString(const std::string* text) {
    if (text == nullptr) return QNImageScalingFill;
    // The position in the table is the returned number, so kScalingNames has to keep the order of
    // QNImageScalingType.
    for (std::size_t i = 0; i < kScalingNames.size(); ++i)
        if (*text == kScalingNames[i]) return static_cast<int>(i);
    return QNImageScalingFill;
}

std::string QNStringFromFramePartType(int part) {
    return std::string(kPartNames[part >= 1 && part <= 8 ? part : QNFramePartCenter]);
}

std::string QNSuffixStringFromFrameStateType(int state) {
    return state >= 0 && state < static_cast<int>(kStateSuffixes.size()) ? std::string(kStateSuffixes[state])
                                                                         : "";
}

QNFrameImageDraw::QNFrameImageDraw(QNBundleResources* resources, const orvel::Value::Dictionary* rule)
    : resources_(resources) {
    // resources_ is already set here, which matters because reading the rule may look up the
    // default image's size.
    setDrawingRule(rule);
}

// Replaces the partition, image keys and rectangles together, so the number of rectangles matches
// the partition. State, operation and fraction stay as they were. The image keys are copied.
void QNFrameImageDraw::setDrawingRule(const orvel::Value::Dictionary* rule) {
    partitionType_ = QNFramePartitionTypeFromString(rule ? StringIn(rule, "_PartitionType") : nullptr);
    // The image keys come before the rectangles: a part without a rectangle text takes the default
    // image's bounds, which are found through these keys. Filled later, they would give the bounds
    // of the previous rule's image or none.
    imageKeys_.clear();
    if (rule != nullptr)
        if (const auto found = rule->find("Images"); found != rule->end() && found->second.asDictionary())
            imageKeys_ = *found->second.asDictionary();
    const orvel::Value::Dictionary* sources = nullptr;
    if (rule != nullptr)
        if (const auto found = rule->find("Rects"); found != rule->end())
            sources = found->second.asDictionary();
    // The reset also puts the scaling type back to Fill, where it stays for the Vertical and All
    // partitions.
    rects_ = {};
    for (int part : PartsOf(partitionType_))
        rects_.parts.push_back(rectFromString(StringIn(sources, kPartNames[part])));
    if (partitionType_ == QNFramePartitionNone || partitionType_ == QNFramePartitionHorizontal)
        rects_.scalingType = QNImageScalingTypeFromString(StringIn(sources, "ScalingType"));
}

// The number is stored unchecked; an unknown state has no suffix and so gets the normal state's
// images.
bool QNFrameImageDraw::setStateType(int state) {
    if (state == stateType_) return false;
    stateType_ = state;
    return true;
}

std::vector<std::string> QNFrameImageDraw::imageKeysForPart(int part) const {
    const std::string name = QNStringFromFramePartType(part);
    const std::string suffix = QNSuffixStringFromFrameStateType(stateType_);
    if (suffix.empty()) return {name, std::string(kDefaultImageKey)};
    // A state's default image goes before the part's normal one. For Left with the mouse down the
    // order is "Left-MouseDown", "Default-MouseDown", "Left", "Default".
    return {name + suffix, std::string(kDefaultImageKey) + suffix, name, std::string(kDefaultImageKey)};
}

const orvel::ui::Image* QNFrameImageDraw::imageForPart(int part) const {
    if (resources_ == nullptr) return nullptr;
    // A key that is present but whose image cannot be had does not end the search; the next key is
    // tried.
    for (const std::string& key : imageKeysForPart(part))
        if (const std::string* name = StringIn(&imageKeys_, key))
            if (const orvel::ui::Image* image = resources_->imageForGraphicResource(*name)) return image;
    return nullptr;
}

// Looks at the plain "Default" key whatever the state, so sizes taken from it do not change with
// the mouse.
const orvel::ui::Image* QNFrameImageDraw::defaultImage() const {
    const std::string* name = StringIn(&imageKeys_, kDefaultImageKey);
    return name && resources_ ? resources_->imageForGraphicResource(*name) : nullptr;
}

orvel::ui::Rect QNFrameImageDraw::defaultImageRect() const {
    const orvel::ui::Image* image = defaultImage();
    return image ? Rect{{0, 0}, image->size()} : Rect{};
}

QNGeometryRect::CNSRect QNFrameImageDraw::rectFromString(const std::string* text) const {
    // A missing text means the whole default image, or an empty rectangle when there is none.
    if (text == nullptr || text->empty()) return {defaultImageRect(), false};
    // A text that is no rectangle, or holds numbers that are not finite, gives the zero rectangle.
    const std::optional<Rect> read = orvel::ui::rectFromString(*text);
    return {read && IsFinite(*read) ? *read : Rect{}, false};
}

void QNFrameImageDraw::setDrawRect(CNSRect& destination, int scaling, const CNSRect& frame,
                                   const CNSRect& source) {
    const Rect& f = frame.rect;
    const Rect& s = source.rect;
    // Center replaces this with the source's flag below; the other cases change only the rectangle
    // and keep the frame's.
    destination.flipped = frame.flipped;
    switch (scaling) {
        case QNImageScalingCenter:
            // A 20 by 10 source in a 100 by 40 frame at the origin lands at x = 50 - 10 = 40, y =
            // 20 - 5 = 15, at its own size.
            destination = {{f.x() + f.width() / 2 - s.width() / 2, f.y() + f.height() / 2 - s.height() / 2,
                            s.width(), s.height()},
                           source.flipped};
            break;
        case QNImageScalingTop:
            // Unflipped, y grows upwards and the top edge is maxY: a source 10 high in a frame 40
            // high at 0 starts at y = 30. Flipped, it starts at 0. Bottom mirrors this.
            destination.rect = {f.x(), frame.flipped ? f.y() : f.maxY() - s.height(), f.width(), s.height()};
            break;
        case QNImageScalingBottom:
            destination.rect = {f.x(), frame.flipped ? f.maxY() - s.height() : f.y(), f.width(), s.height()};
            break;
        case QNImageScalingLeft:
            destination.rect = {f.x(), f.y(), s.width(), f.height()};
            break;
        case QNImageScalingRight:
            destination.rect = {f.maxX() - s.width(), f.y(), s.width(), f.height()};
            break;
        default:
            destination.rect = f;
    }
}

// `index` is the part's place in drawing order and `part` its number; they differ, as Left is
// number 1 but comes first, at index 0, in a row of three.
QNFramePiece QNFrameImageDraw::Piece(int part, std::size_t index, const CNSRect& destination) const {
    return {part, imageForPart(part), rects_.parts[index].rect, destination.rect};
}

std::vector<QNFramePiece> QNFrameImageDraw::drawInRect_PartitionNone(const Rect& frame) const {
    CNSRect center;
    setDrawRect(center, rects_.scalingType, {frame, false}, rects_.parts[0]);
    return {Piece(QNFramePartCenter, 0, center)};
}

std::vector<QNFramePiece> QNFrameImageDraw::drawInRect_PartitionHorizontal(const Rect& frame) const {
    const CNSRect f{frame, false};
    CNSRect left, center, right;
    // All three start from the same frame and overlap until SplitRow trims them.
    setDrawRect(left, rects_.scalingType, f, rects_.parts[0]);
    setDrawRect(center, rects_.scalingType, f, rects_.parts[1]);
    setDrawRect(right, rects_.scalingType, f, rects_.parts[2]);
    SplitRow(frame, rects_.parts[0].rect.width(), rects_.parts[2].rect.width(), left, center, right);
    return {Piece(QNFramePartLeft, 0, left), Piece(QNFramePartCenter, 1, center),
            Piece(QNFramePartRight, 2, right)};
}

std::vector<QNFramePiece> QNFrameImageDraw::drawInRect_PartitionVertical(const Rect& frame) const {
    CNSRect top{frame, false}, center{frame, false}, bottom{frame, false};
    top.BottomResize(-(frame.height() - rects_.parts[0].rect.height()));
    bottom.TopResize(-(frame.height() - rects_.parts[2].rect.height()));
    // The middle is cut by the heights the ends have now, so both ends must be resized first.
    center.TopResize(-top.rect.height());
    center.BottomResize(-bottom.rect.height());
    return {Piece(QNFramePartTop, 0, top), Piece(QNFramePartCenter, 1, center),
            Piece(QNFramePartBottom, 2, bottom)};
}

std::vector<QNFramePiece> QNFrameImageDraw::drawInRect_PartitionAll(const Rect& frame) const {
    // Sources in drawing order: TopLeft, Top, TopRight, Left, Center, Right, BottomLeft, Bottom, BottomRight.
    const auto& s = rects_.parts;
    std::array<CNSRect, 9> d;
    d.fill(CNSRect{frame, false});
    // Each row is split by the widths of its own end pieces, so the middles of the three rows may
    // differ in width.
    for (std::size_t row = 0; row < 3; ++row)
        SplitRow(frame, s[row * 3].rect.width(), s[row * 3 + 2].rect.width(), d[row * 3], d[row * 3 + 1],
                 d[row * 3 + 2]);
    // Column by column, the top row (0-2) and bottom row (6-8) are cut by the frame's height less
    // their source height: 90 for a frame of 100 and a source of 10.
    for (std::size_t i = 0; i < 3; ++i) {
        d[i].BottomResize(-(frame.height() - s[i].rect.height()));
        d[6 + i].TopResize(-(frame.height() - s[6 + i].rect.height()));
    }
    // The middle row takes its cuts from the finished pieces above (i - 3) and below (i + 3), so
    // this loop must follow the one before.
    for (std::size_t i = 3; i < 6; ++i) {
        d[i].TopResize(-d[i - 3].rect.height());
        d[i].BottomResize(-d[i + 3].rect.height());
    }
    std::vector<QNFramePiece> pieces;
    const std::vector<int>& parts = PartsOf(QNFramePartitionAll);
    for (std::size_t i = 0; i < parts.size(); ++i) pieces.push_back(Piece(parts[i], i, d[i]));
    return pieces;
}

// The drawing methods index the rectangles without a check. That holds because setDrawingRule sets
// partition and rectangles together, and a renderer without a rule, which has no rectangles, ends
// in the default case.
std::vector<QNFramePiece> QNFrameImageDraw::piecesInRect(const Rect& rect) const {
    switch (partitionType_) {
        case QNFramePartitionNone:
            return drawInRect_PartitionNone(rect);
        case QNFramePartitionHorizontal:
            return drawInRect_PartitionHorizontal(rect);
        case QNFramePartitionVertical:
            return drawInRect_PartitionVertical(rect);
        case QNFramePartitionAll:
            return drawInRect_PartitionAll(rect);
        default:
            return {};
    }
}

void QNFrameImageDraw::drawInRect(orvel::ui::Canvas& canvas, const Rect& rect) const {
    if (!IsFinite(rect)) return;
    for (const QNFramePiece& piece : piecesInRect(rect)) {
        // Pieces without an image still appear in piecesInRect and are skipped only here; after a
        // null rule that is the single Center piece.
        if (piece.image == nullptr) continue;
        // Saving and restoring around each piece keeps the operator from leaking into whatever is
        // drawn on the canvas next.
        cairo_save(canvas.cairo());
        cairo_set_operator(canvas.cairo(), CairoOperator(compositingOperation_));
        canvas.drawImage(*piece.image, piece.source, piece.destination, fraction_);
        cairo_restore(canvas.cairo());
    }
}

}  // namespace qn
