// Items: the view they mirror, their geometry, margins and neighbours, and how a tree is built.
#include "Rc2/OvRc2Item.h"

#include <algorithm>

#include "Rc2/OvRc2MagicBox.h"
#include "Rc2/OvRc2MagicLine.h"
#include "ReleasePool.h"
#include "orvel/ui/box.h"
#include "orvel/ui/scroll_view.h"
#include "orvel/ui/tab_view.h"
#include "orvel/ui/view.h"

using orvel::ui::Rect;
using orvel::ui::View;

// Mirrors a view hierarchy as a tree of items and records its designed spacing: each child's
// margins to its parent, the margins around all children together, and the smallest gap to a
// sibling on each side. The items are built first and the neighbours computed afterwards, because
// that needs the frames of all siblings. While an item holds a view, the view's own autoresizing
// is switched off; the old settings come back when the item lets go. The frame and bounds setters
// write to view and item alike, and the refresh methods read the view back.
std::shared_ptr<OvRc2Item> OvRc2Item::buildTreeWithView(View* view) {
    auto root = std::make_shared<OvRc2Item>(kOvRc2ItemRoot);
    root->setView(view);
    root->buildSubtree();
    root->computeNeighborhood(true);
    rc2::ReleasePool::keep(root);
    return root;
}

// The view is held by a raw pointer and written to here, so it must still exist at this point. The
// subitems' neighbour lists are raw pointers too; they are cleared in case a subitem is shared and
// outlives its siblings.
OvRc2Item::~OvRc2Item() {
    retrieveViewInfo();
    if (subitems_) {
        for (const auto& item : *subitems_) item->releaseAllNaigbors();
    }
}

void OvRc2Item::setView(View* view) {
    // Setting the same view again must do nothing: a second backup would save the mask 0 set below
    // as if it were the original.
    if (view == view_) return;
    // The previous view gets its settings back before it is let go.
    retrieveViewInfo();
    view_ = view;
    if (view_ == nullptr) return;
    frame_ = view_->frame();
    bounds_ = view_->bounds();
    // This has to come before the two calls below, which overwrite the settings being saved.
    backupViewInfo();
    // Only the tree moves views while it lives.
    view_->setAutoresizingMask(0);
    view_->setAutoresizesSubviews(false);
}

void OvRc2Item::backupViewInfo() {
    if (view_ == nullptr) return;
    // The saved frame is the yardstick for the two offset methods below and is not written back to
    // the view.
    savedFrame_ = view_->frame();
    savedBounds_ = view_->bounds();
    savedAutoresizingMask_ = view_->autoresizingMask();
    savedPostNotificationFlag_ = view_->postsFrameChangedNotifications();
    savedAutoresizeSubviews_ = view_->autoresizesSubviews();
}

// Only the mask and the two flags are restored. Frame and bounds stay as they are, so a finished
// layout survives the tree.
void OvRc2Item::retrieveViewInfo() {
    if (view_ == nullptr) return;
    view_->setAutoresizingMask(savedAutoresizingMask_);
    view_->setPostsFrameChangedNotifications(savedPostNotificationFlag_);
    view_->setAutoresizesSubviews(savedAutoresizeSubviews_);
}

void OvRc2Item::setFrame(const Rect& frame) {
    // The view is touched only on a real change; the item's own copy is stored even without a
    // view.
    if (view_ != nullptr && view_->frame() != frame) view_->setFrame(frame);
    frame_ = frame;
}

void OvRc2Item::setBounds(const Rect& bounds) {
    if (view_ != nullptr && view_->bounds() != bounds) view_->setBounds(bounds);
    bounds_ = bounds;
}

// Needed after something other than `setFrame` has resized the view, since `frame_` would
// otherwise be out of date.
void OvRc2Item::refreshFrame() {
    if (view_ != nullptr) frame_ = view_->frame();
}

void OvRc2Item::refreshBounds() {
    if (view_ != nullptr) bounds_ = view_->bounds();
}

void OvRc2Item::moveBy(orvel::ui::Point offset) {
    setFrame({{frame_.x() + offset.x, frame_.y() + offset.y}, frame_.size});
}

// Positive when the item has grown: a saved width of 80 and a present width of 100 give 20.
float OvRc2Item::frameWidthOffsetFromSavedFrame() const {
    return static_cast<float>(frame_.width() - savedFrame_.width());
}

float OvRc2Item::frameHeightOffsetFromSavedFrame() const {
    return static_cast<float>(frame_.height() - savedFrame_.height());
}

std::string OvRc2Item::description() const {
    return "\n[OvRc2Item]:" + (view_ ? view_->className() : std::string("Null View")) + " type=(" +
           std::to_string(type_) + "), frame=(" + orvel::ui::toString(frame_) + "), has subitems=(" +
           (subitems_ ? "YES" : "NO") + ")";
}

namespace rc2 {
namespace {

// `neighborsWithDirection` returns a reference, so its empty answer needs an object that outlives
// the call.
const OvRc2Item::NeighborList kNoNeighbors;

// Each named side of the box gets the value.
void SetSides(_OvFloatBox& box, float value, std::int32_t directions) {
    if (directions & kOvDirectionLeft) box.left = value;
    if (directions & kOvDirectionTop) box.top = value;
    if (directions & kOvDirectionRight) box.right = value;
    if (directions & kOvDirectionBottom) box.bottom = value;
}

// Expects a single direction. A combination of flags matches no case and gives 0, whereas
// `SetSides` accepts combinations.
float Side(const _OvFloatBox& box, std::int32_t direction) {
    switch (direction) {
        case kOvDirectionLeft:
            return box.left;
        case kOvDirectionTop:
            return box.top;
        case kOvDirectionRight:
            return box.right;
        case kOvDirectionBottom:
            return box.bottom;
        default:
            return 0;
    }
}

}  // namespace
}  // namespace rc2

// The flags may be combined; each named side gets its own copy of the list.
void OvRc2Item::setNeighbors(const NeighborList& neighbors, std::int32_t directions) {
    if (directions & kOvDirectionLeft) leftNeighbors_ = neighbors;
    if (directions & kOvDirectionTop) topNeighbors_ = neighbors;
    if (directions & kOvDirectionRight) rightNeighbors_ = neighbors;
    if (directions & kOvDirectionBottom) bottomNeighbors_ = neighbors;
}

const OvRc2Item::NeighborList& OvRc2Item::neighborsWithDirection(std::int32_t direction) const {
    switch (direction) {
        case kOvDirectionLeft:
            return leftNeighbors_;
        case kOvDirectionTop:
            return topNeighbors_;
        case kOvDirectionRight:
            return rightNeighbors_;
        case kOvDirectionBottom:
            return bottomNeighbors_;
        default:
            return rc2::kNoNeighbors;
    }
}

// Closeness follows the order of the origins, as `computeNeighborhood` sorts them. Lists given to
// `setNeighbors` must keep that order for this to work.
OvRc2Item* OvRc2Item::closestNeighborWithDirection(std::int32_t direction) const {
    const NeighborList& list = neighborsWithDirection(direction);
    if (list.empty()) return nullptr;
    // Left and bottom lists end with the closest, top and right lists begin with it.
    const bool closestLast = direction == kOvDirectionLeft || direction == kOvDirectionBottom;
    return closestLast ? list.back() : list.front();
}

void OvRc2Item::releaseAllNaigbors() {
    leftNeighbors_.clear();
    topNeighbors_.clear();
    rightNeighbors_.clear();
    bottomNeighbors_.clear();
}

void OvRc2Item::rebuildNeighborhood() {
    if (superitem_ != nullptr) superitem_->computeNeighborhood(false);
}

void OvRc2Item::setMarginToSuper(float margin, std::int32_t directions) {
    rc2::SetSides(marginsToSuper_, margin, directions);
}
float OvRc2Item::marginToSuperWithDirection(std::int32_t direction) const {
    return rc2::Side(marginsToSuper_, direction);
}
void OvRc2Item::setMarginOfSubitems(float margin, std::int32_t directions) {
    rc2::SetSides(marginsOfSubitems_, margin, directions);
}
float OvRc2Item::marginOfSubitemsWithDirection(std::int32_t direction) const {
    return rc2::Side(marginsOfSubitems_, direction);
}
void OvRc2Item::setMarginToClosestNeighbor(float margin, std::int32_t directions) {
    rc2::SetSides(marginsToClosestNeighbor_, margin, directions);
}
float OvRc2Item::marginToClosestNeighborWithDirection(std::int32_t direction) const {
    return rc2::Side(marginsToClosestNeighbor_, direction);
}

namespace rc2 {
namespace {

// The comparison is exact, without tolerance: x values of 10 and 10.5 count as different, so y is
// not consulted.
OvComparisonResult Compare(double a, double b) {
    return a < b ? OvOrderedAscending : (a > b ? OvOrderedDescending : OvOrderedSame);
}

OvComparisonResult Then(OvComparisonResult first, OvComparisonResult second) {
    return first != OvOrderedSame ? first : second;
}

}  // namespace
}  // namespace rc2

// The lower x comes first and y only breaks ties, so an item at (0, 50) stands before one at (10,
// 0).
OvComparisonResult OvRc2Item::sortByLeftBottomToRightTopOrder(const OvRc2Item& other) const {
    return rc2::Then(rc2::Compare(frame_.x(), other.frame_.x()), rc2::Compare(frame_.y(), other.frame_.y()));
}

OvComparisonResult OvRc2Item::sortByBottomLeftToTopRightOrder(const OvRc2Item& other) const {
    return rc2::Then(rc2::Compare(frame_.y(), other.frame_.y()), rc2::Compare(frame_.x(), other.frame_.x()));
}

// The operands for x are swapped to make x descending while y stays ascending: (100, 0), then
// (100, 20), then (50, 0).
OvComparisonResult OvRc2Item::sortByRightBottomToLeftTopOrder(const OvRc2Item& other) const {
    return rc2::Then(rc2::Compare(other.frame_.x(), frame_.x()), rc2::Compare(frame_.y(), other.frame_.y()));
}

Rect OvRc2Item::boundingBox(const ItemList& items) {
    if (items.empty()) return {};
    // Starting from the first item, not from zero, keeps the box from being stretched to the
    // origin. Items at x 10 with width 30 and at x 50 with width 20 give x 10 and width 60.
    double minX = items.front()->frame().x(), minY = items.front()->frame().y();
    double maxRight = items.front()->frame().maxX(), maxTop = items.front()->frame().maxY();
    for (const auto& item : items) {
        minX = std::min(minX, item->frame().x());
        minY = std::min(minY, item->frame().y());
        maxRight = std::max(maxRight, item->frame().maxX());
        maxTop = std::max(maxTop, item->frame().maxY());
    }
    return {minX, minY, maxRight - minX, maxTop - minY};
}

void OvRc2Item::buildSubtree() {
    // Without a view the item keeps the type it was constructed with and gets no subitems.
    if (view_ == nullptr) return;
    std::vector<View*> children;
    // The special kinds are tested before the plain case, because their children are taken from
    // pages, a content view or a document view instead of from `subviews`.
    if (auto* tabView = dynamic_cast<orvel::ui::TabView*>(view_)) {
        type_ = kOvRc2ItemTabView;
        // Every page, not only the one shown.
        for (const auto& item : tabView->items()) {
            if (item->view()) children.push_back(item->view().get());
        }
    } else if (auto* box = dynamic_cast<orvel::ui::Box*>(view_)) {
        // The magic type makes `recalculateMagicBox` size the view to fit later on; its children
        // are collected as for other boxes.
        type_ = dynamic_cast<OvRc2MagicBox*>(box) || dynamic_cast<OvRc2MagicLine*>(box)
                    ? kOvRc2ItemMagicView
                    : kOvRc2ItemContentViewOwner;
        if (box->contentView()) {
            for (const auto& child : box->contentView()->subviews()) children.push_back(child.get());
        }
    } else if (auto* scrollView = dynamic_cast<orvel::ui::ScrollView*>(view_)) {
        type_ = kOvRc2ItemContentViewOwner;
        if (scrollView->documentView()) children.push_back(scrollView->documentView().get());
    } else {
        type_ = kOvRc2ItemPlainView;
        for (const auto& child : view_->subviews()) children.push_back(child.get());
    }
    // `subitems_` stays unset here, so a list made by this method holds at least one item.
    if (children.empty()) return;

    // A box's children lie in its content view, yet their margins are taken to the box's frame.
    const orvel::ui::Size parent = view_->frame().size;
    ItemList items;
    for (View* child : children) {
        auto item = std::make_shared<OvRc2Item>(kOvRc2ItemNew);
        // This saves and switches off the child's autoresizing and fills its frame, on which the
        // sorting and the bounding box below depend.
        item->setView(child);
        item->setSuperitem(this);
        const Rect c = child->frame();
        // The order is left, top, right, bottom, with y counted upwards. A child at (10, 20) sized
        // 50 by 30 in a parent of 200 by 100 gets 10, 50, 140 and 20. These margins may be
        // negative if the child sticks out.
        item->marginsToSuper_ = {static_cast<float>(c.x()), static_cast<float>(parent.height - c.maxY()),
                                 static_cast<float>(parent.width - c.maxX()), static_cast<float>(c.y())};
        item->buildSubtree();
        items.push_back(std::move(item));
    }
    // A stable sort keeps the view order of children that share an origin.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        return a->sortByLeftBottomToRightTopOrder(*b) == OvOrderedAscending;
    });
    const Rect u = boundingBox(items);
    const Rect f = frame_;
    // Children that stick out count as margin 0: if they reach to 220 in a frame 200 wide, the
    // right margin is 0, not -20, and a later `refresh` widens the frame to 220.
    auto nonNegative = [](double value) { return static_cast<float>(std::max(0.0, value)); };
    marginsOfSubitems_ = {nonNegative(u.x()), nonNegative(f.height() - u.maxY()),
                          nonNegative(f.width() - u.maxX()), nonNegative(u.y())};
    subitems_ = std::move(items);
}

// Sorts the siblings into left, top, right and bottom neighbours by frame and keeps the smallest
// gap per side. An item without a superitem, such as the root, skips this part and only passes the
// call on to its subitems.
void OvRc2Item::computeNeighborhood(bool recursive) {
    if (superitem_ != nullptr && superitem_->subitems_) {
        NeighborList left, top, right, bottom;
        // An unset gap means that no neighbour was found yet, which differs from a gap of 0.
        std::optional<double> leftGap, topGap, rightGap, bottomGap;
        auto keepSmallest = [](std::optional<double>& gap, double value) {
            if (!gap || value < *gap) gap = value;
        };
        const Rect f = frame_;
        for (const auto& sibling : *superitem_->subitems_) {
            if (sibling.get() == this) continue;
            const Rect s = sibling->frame();
            // A sibling that already overlaps this item is a neighbour on no side.
            if (orvel::ui::intersects(s, f)) continue;
            // Beside in the same band: moved onto this item's x it would overlap.
            if (orvel::ui::intersects(Rect{{f.x(), s.y()}, s.size}, f)) {
                // With this item at x 0 to 50 and y 0 to 20, a sibling at x 60 to 90 and y 10 to
                // 30 shares the band and becomes a right neighbour with gap 10.
                if (s.x() > f.x()) {
                    const double gap = s.x() - f.maxX();
                    if (gap >= 0) right.push_back(sibling.get()), keepSmallest(rightGap, gap);
                } else {
                    const double gap = f.x() - s.maxX();
                    if (gap >= 0) left.push_back(sibling.get()), keepSmallest(leftGap, gap);
                }
            }
            // The same test for above and below, with the sibling moved onto this item's y. A
            // purely diagonal sibling, say at x 60 to 90 and y 40 to 60 for the item above, fails
            // both tests and enters no list.
            if (orvel::ui::intersects(Rect{{s.x(), f.y()}, s.size}, f)) {
                if (s.y() > f.y()) {
                    const double gap = s.y() - f.maxY();
                    if (gap >= 0) top.push_back(sibling.get()), keepSmallest(topGap, gap);
                } else {
                    const double gap = f.y() - s.maxY();
                    if (gap >= 0) bottom.push_back(sibling.get()), keepSmallest(bottomGap, gap);
                }
            }
        }
        auto sortBy = [](NeighborList& list, OvComparisonResult (OvRc2Item::*order)(const OvRc2Item&) const) {
            std::stable_sort(list.begin(), list.end(), [order](OvRc2Item* a, OvRc2Item* b) {
                return (a->*order)(*b) == OvOrderedAscending;
            });
        };
        // All four lists are sorted by ascending origin, which is why
        // `closestNeighborWithDirection` reads the left and bottom lists from the back.
        sortBy(left, &OvRc2Item::sortByLeftBottomToRightTopOrder);
        sortBy(right, &OvRc2Item::sortByLeftBottomToRightTopOrder);
        sortBy(top, &OvRc2Item::sortByBottomLeftToTopRightOrder);
        sortBy(bottom, &OvRc2Item::sortByBottomLeftToTopRightOrder);
        leftNeighbors_ = std::move(left);
        topNeighbors_ = std::move(top);
        rightNeighbors_ = std::move(right);
        bottomNeighbors_ = std::move(bottom);
        // A side without neighbours is stored as 0, so the margin alone cannot tell an empty side
        // from a gap of 0; the neighbour list can.
        marginsToClosestNeighbor_ = {
            static_cast<float>(leftGap.value_or(0)), static_cast<float>(topGap.value_or(0)),
            static_cast<float>(rightGap.value_or(0)), static_cast<float>(bottomGap.value_or(0))};
    }
    // Parents come before children here, which is harmless because the calculation reads only the
    // frames of one sibling group and moves nothing.
    if (recursive && subitems_) {
        for (const auto& item : *subitems_) item->computeNeighborhood(true);
    }
}
