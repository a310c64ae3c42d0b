// The skin renderer: a drawing rule of the bundle's constant lists names bitmap pieces and their
// source rectangles; the renderer picks each piece's image by the surface's state and draws the
// pieces into a rectangle as one image, three slices or nine slices.
#pragma once

#include <string>
#include <vector>

#include "QNBundleResources.h"
#include "orvel/ui/canvas.h"
#include "orvel/ui/geometry.h"
#include "orvel/ui/image.h"
#include "orvel/value.h"
#include "ui/QNGeometryRect.h"

namespace qn {

// Partition types; 0 is a renderer without a rule, which draws nothing.
enum QNFramePartitionType : int {
    QNFramePartitionNoRule = 0,
    QNFramePartitionNone = 1,
    QNFramePartitionHorizontal = 2,
    QNFramePartitionVertical = 3,
    QNFramePartitionAll = 4,
};

enum QNFramePartType : int {
    QNFramePartCenter = 0,
    QNFramePartLeft = 1,
    QNFramePartRight = 2,
    QNFramePartTop = 3,
    QNFramePartBottom = 4,
    QNFramePartTopLeft = 5,
    QNFramePartTopRight = 6,
    QNFramePartBottomLeft = 7,
    QNFramePartBottomRight = 8,
};

enum QNFrameStateType : int {
    QNFrameStateNormal = 0,
    QNFrameStateMouseDown = 1,
    QNFrameStateMouseOver = 2,
    QNFrameStateDisable = 3,
};

enum QNImageScalingType : int {
    QNImageScalingFill = 0,
    QNImageScalingCenter = 1,
    QNImageScalingTop = 2,
    QNImageScalingBottom = 3,
    QNImageScalingLeft = 4,
    QNImageScalingRight = 5,
};

// The source-over operation, with which pieces are drawn unless the owner asks otherwise.
inline constexpr unsigned kQNCompositeSourceOver = 2;

// Text to number: no text or an unknown one gives None and Fill.
int QNFramePartitionTypeFromString(const std::string* text);
int QNImageScalingTypeFromString(const std::string* text);
// "Center" for any number outside 1-8; "" for an unknown state.
std::string QNStringFromFramePartType(int part);
std::string QNSuffixStringFromFrameStateType(int state);

// Source rectangles of a rule's parts, in drawing order; the scaling type counts for the None
// and Horizontal partitions only.
struct QNFrameRects {
    int scalingType = QNImageScalingFill;
    std::vector<QNGeometryRect::CNSRect> parts;
};

// One piece as it is drawn: which part, its image (null: not drawn), from where, to where.
struct QNFramePiece {
    int part;
    const orvel::ui::Image* image;
    orvel::ui::Rect source;
    orvel::ui::Rect destination;
};

class QNFrameImageDraw {
public:
    // Without a rule: draws nothing. The images come from `resources` (none without it).
    explicit QNFrameImageDraw(QNBundleResources* resources = nullptr) : resources_(resources) {}
    QNFrameImageDraw(QNBundleResources* resources, const orvel::Value::Dictionary* rule);

    // A null rule gives the None partition with no images: nothing is drawn.
    void setDrawingRule(const orvel::Value::Dictionary* rule);
    int partitionType() const { return partitionType_; }
    const QNFrameRects* rectsPointer() const {
        return partitionType_ == QNFramePartitionNoRule ? nullptr : &rects_;
    }

    int stateType() const { return stateType_; }
    // True when the state changed: the owner redraws only then.
    bool setStateType(int state);
    unsigned compositingOperation() const { return compositingOperation_; }
    void setCompositingOperation(unsigned operation) { compositingOperation_ = operation; }
    double fraction() const { return fraction_; }
    void setFraction(double fraction) { fraction_ = fraction; }

    // Image keys tried for a part in the current state, most particular first.
    std::vector<std::string> imageKeysForPart(int part) const;
    const orvel::ui::Image* imageForPart(int part) const;
    const orvel::ui::Image* defaultImage() const;
    orvel::ui::Rect defaultImageRect() const;
    // The rectangle in the text; the default image's bounds for no text.
    QNGeometryRect::CNSRect rectFromString(const std::string* text) const;

    // Places one piece in `frame` by the scaling type.
    static void setDrawRect(QNGeometryRect::CNSRect& destination, int scaling,
                            const QNGeometryRect::CNSRect& frame, const QNGeometryRect::CNSRect& source);

    // Where every piece of the rule goes when the surface fills `rect`, in drawing order.
    std::vector<QNFramePiece> piecesInRect(const orvel::ui::Rect& rect) const;
    void drawInRect(orvel::ui::Canvas& canvas, const orvel::ui::Rect& rect) const;

private:
    std::vector<QNFramePiece> drawInRect_PartitionNone(const orvel::ui::Rect& frame) const;
    std::vector<QNFramePiece> drawInRect_PartitionHorizontal(const orvel::ui::Rect& frame) const;
    std::vector<QNFramePiece> drawInRect_PartitionVertical(const orvel::ui::Rect& frame) const;
    std::vector<QNFramePiece> drawInRect_PartitionAll(const orvel::ui::Rect& frame) const;
    QNFramePiece Piece(int part, std::size_t index, const QNGeometryRect::CNSRect& destination) const;

    QNBundleResources* resources_;
    int stateType_ = QNFrameStateNormal;
    int partitionType_ = QNFramePartitionNoRule;
    QNFrameRects rects_;
    orvel::Value::Dictionary imageKeys_;
    unsigned compositingOperation_ = kQNCompositeSourceOver;
    double fraction_ = 1.0;
};

}  // namespace qn
