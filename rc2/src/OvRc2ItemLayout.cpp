// Re-layout after a control was measured: the item takes its view's new frame, grows to its
// subitems, lines up tab pages and pushes its right-hand neighbours until their designed gaps
// (at most 14 points) are back. Containers only grow to the right; neighbours never move left.
#include <algorithm>
#include <map>
#include <vector>

#include "Rc2/OvRc2Item.h"
#include "orvel/ui/view.h"

using orvel::ui::Rect;

namespace rc2 {
namespace {

// The widest gap a pushed neighbour gets back.
constexpr float kMaximumRestoredGap = 14;

}  // namespace
}  // namespace rc2

void OvRc2Item::refresh() {
    refreshFrame();
    refreshBounds();
    recalculateFrameSizeWithSubitemsBounds();
    recalculateSubviewsOfMultiViewsOwner();
    refreshFrame();
    refreshBounds();
    reculculateNeighborhood();
}

void OvRc2Item::recalculateFrameSizeWithSubitemsBounds() {
    if (!subitems_) return;
    const Rect u = boundingBox(*subitems_);
    if (u == Rect{}) return;
    const Rect f = frame_;
    const float presentRightGap = static_cast<float>(f.width() - u.maxX());
    if (marginsOfSubitems_.right > presentRightGap) {
        setFrame({f.origin, {u.maxX() + marginsOfSubitems_.right, f.height()}});
        reculculateSubitemsLayoutWithAutoresizingMask();
    }
}

void OvRc2Item::reculculateSubitemsLayoutWithAutoresizingMask() {
    if (type_ == kOvRc2ItemTabView) {
        recalculateSubviewsOfMultiViewsOwner();
        return;
    }
    if (!subitems_) return;
    // Rightmost first, so that those to their left see the final positions.
    ItemList sorted = *subitems_;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return a->sortByRightBottomToLeftTopOrder(*b) == OvOrderedAscending;
    });
    for (const auto& item : sorted) {
        item->recalculateMagicBox();
        const unsigned mask = item->autoresizingMask();
        const bool grows = (mask & orvel::ui::WidthSizable) != 0;
        const bool moves = (mask & orvel::ui::MinXMargin) != 0 && (mask & orvel::ui::MaxXMargin) == 0;
        if (!grows && !moves) continue;
        const Rect s = item->frame();
        double space;
        double gap;
        if (const OvRc2Item* next = item->closestNeighborWithDirection(kOvDirectionRight)) {
            space = next->frame().x() - s.maxX();
            gap = item->marginToClosestNeighborWithDirection(kOvDirectionRight);
        } else {
            space = frame_.width() - s.maxX();
            gap = item->marginToSuperWithDirection(kOvDirectionRight);
        }
        const float excess = static_cast<float>(space - gap);
        if (!(space > gap) || !(excess > 0)) continue;
        if (grows) {
            item->setFrame({s.origin, {s.width() + excess, s.height()}});
            item->reculculateSubitemsLayoutWithAutoresizingMask();
        } else {
            item->moveBy({excess, 0});
        }
    }
}

void OvRc2Item::recalculateSubviewsOfMultiViewsOwner() {
    if (type_ != kOvRc2ItemTabView || !subitems_ || subitems_->empty()) return;
    // Every page takes the frame of the widest (the first among equals).
    const auto widest = std::max_element(
        subitems_->begin(), subitems_->end(),
        [](const auto& a, const auto& b) { return a->frame().width() < b->frame().width(); });
    const Rect frame = (*widest)->frame();
    for (const auto& item : *subitems_) {
        item->setFrame(frame);
        item->reculculateSubitemsLayoutWithAutoresizingMask();
    }
}

void OvRc2Item::reculculateNeighborhood() {
    moveNeighborsWithOffset(frameWidthOffsetFromSavedFrame(), kOvDirectionRight);
    rebuildNeighborhood();
}

float OvRc2Item::moveNeighborsWithOffset(float offset, std::int32_t direction) {
    // Every item reachable through the neighbour lists of that direction, each taken once, with
    // the items whose lists hold it. Walking every path instead is exponential in a row's length.
    std::vector<OvRc2Item*> reached;
    std::map<OvRc2Item*, std::vector<OvRc2Item*>> pushers;
    std::vector<OvRc2Item*> pending{this};
    while (!pending.empty()) {
        OvRc2Item* item = pending.back();
        pending.pop_back();
        for (OvRc2Item* next : item->neighborsWithDirection(direction)) {
            std::vector<OvRc2Item*>& into = pushers[next];
            if (into.empty()) {
                reached.push_back(next);
                pending.push_back(next);
            }
            into.push_back(item);
        }
    }
    // A neighbour lies strictly further in its direction, so ordered so before anything moves,
    // every item comes after all that can push it: each is moved once, as far as the furthest
    // push, which is where the repeated pushes of a walk along every path would leave it.
    const auto further = [direction](const OvRc2Item* a, const OvRc2Item* b) {
        switch (direction) {
            case kOvDirectionLeft:
                return a->frame_.x() > b->frame_.x();
            case kOvDirectionTop:
                return a->frame_.y() < b->frame_.y();
            case kOvDirectionBottom:
                return a->frame_.y() > b->frame_.y();
            default:
                return a->frame_.x() < b->frame_.x();
        }
    };
    std::stable_sort(reached.begin(), reached.end(), further);
    for (OvRc2Item* next : reached)
        for (const OvRc2Item* pusher : pushers[next])
            next->moveBy({pusher->calculateBestOffsetWithNextItem(*next, offset, direction), 0});
    return 0;
}

float OvRc2Item::calculateBestOffsetWithNextItem(const OvRc2Item& next, float, std::int32_t direction) const {
    if (direction != kOvDirectionRight) return 0;
    const OvRc2Item* left = next.closestNeighborWithDirection(kOvDirectionLeft);
    Rect r = left ? left->frame() : Rect{};
    if (frame_.maxX() > r.maxX()) r = frame_;
    if (r == Rect{}) return 0;
    const float nx = static_cast<float>(next.frame().x());
    const float rr = static_cast<float>(r.maxX());
    const float m =
        std::min(next.marginToClosestNeighborWithDirection(kOvDirectionLeft), rc2::kMaximumRestoredGap);
    return m > nx - rr ? rr + m - nx : 0;
}

void OvRc2Item::recalculateMagicBox() {
    if (type_ == kOvRc2ItemMagicView && view_ != nullptr) view_->sizeToFit();
}
