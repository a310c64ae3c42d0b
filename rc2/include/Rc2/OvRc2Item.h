// The layout item tree: one item per view, holding the geometry the designer gave it (margins
// to its parent, its children's bounding box, its neighbours and the gaps to them). It orders the
// walk and turns a control's growth into the movement of its neighbours and the growth of its
// containers. While it lives, its views' own autoresizing is off; destroying it gives each view
// its autoresizing mask, frame-change and subview-autoresizing flags back.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orvel/ui/geometry.h"

namespace orvel::ui {
class View;
}

struct _OvFloatBox {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
    bool operator==(const _OvFloatBox&) const = default;
};

// Kinds of items.
inline constexpr std::int32_t kOvRc2ItemNew = 0;
inline constexpr std::int32_t kOvRc2ItemPlainView = 1;
inline constexpr std::int32_t kOvRc2ItemContentViewOwner = 2;
inline constexpr std::int32_t kOvRc2ItemTabView = 3;
inline constexpr std::int32_t kOvRc2ItemMagicView = 4;
inline constexpr std::int32_t kOvRc2ItemRoot = 5;

// Directions, usable as bits (y grows upwards: top is the side of the larger y).
inline constexpr std::int32_t kOvDirectionLeft = 1;
inline constexpr std::int32_t kOvDirectionTop = 2;
inline constexpr std::int32_t kOvDirectionRight = 4;
inline constexpr std::int32_t kOvDirectionBottom = 8;

enum OvComparisonResult { OvOrderedAscending = -1, OvOrderedSame = 0, OvOrderedDescending = 1 };

class OvRc2Item {
public:
    using ItemList = std::vector<std::shared_ptr<OvRc2Item>>;
    // Siblings: the parent's subitems own them.
    using NeighborList = std::vector<OvRc2Item*>;

    // The root of the view's tree (type 5 until its view is classified), kept until the current
    // localisation call ends, or only by the caller outside one. The view must outlive the tree.
    static std::shared_ptr<OvRc2Item> buildTreeWithView(orvel::ui::View* view);

    explicit OvRc2Item(std::int32_t type = kOvRc2ItemNew) : type_(type) {}
    ~OvRc2Item();
    OvRc2Item(const OvRc2Item&) = delete;
    OvRc2Item& operator=(const OvRc2Item&) = delete;

    orvel::ui::View* view() const { return view_; }
    // Gives the old view its settings back, saves the new one's and switches its autoresizing off.
    void setView(orvel::ui::View* view);
    void backupViewInfo();
    void retrieveViewInfo();
    std::int32_t type() const { return type_; }
    void setType(std::int32_t type) { type_ = type; }
    OvRc2Item* superitem() const { return superitem_; }
    void setSuperitem(OvRc2Item* item) { superitem_ = item; }
    // None when the view has no child views.
    const std::optional<ItemList>& subitems() const { return subitems_; }
    void setSubitems(std::optional<ItemList> items) { subitems_ = std::move(items); }
    const std::optional<ItemList>& contentItems() const { return subitems_; }

    const orvel::ui::Rect& frame() const { return frame_; }
    void setFrame(const orvel::ui::Rect& frame);
    const orvel::ui::Rect& bounds() const { return bounds_; }
    void setBounds(const orvel::ui::Rect& bounds);
    void refreshFrame();
    void refreshBounds();
    void moveBy(orvel::ui::Point offset);
    // The mask saved when attached (the view's own is 0 while the tree lives).
    unsigned autoresizingMask() const { return savedAutoresizingMask_; }
    float frameWidthOffsetFromSavedFrame() const;
    float frameHeightOffsetFromSavedFrame() const;
    const orvel::ui::Rect& savedFrame() const { return savedFrame_; }
    std::string description() const;

    void setNeighbors(const NeighborList& neighbors, std::int32_t directions);
    // Empty for another code than one direction.
    const NeighborList& neighborsWithDirection(std::int32_t direction) const;
    // Left: the last of the left list; top: the first of the top list; right: the first of the
    // right list; bottom: the last of the bottom list.
    OvRc2Item* closestNeighborWithDirection(std::int32_t direction) const;
    void releaseAllNaigbors();
    void rebuildNeighborhood();

    void setMarginToSuper(float margin, std::int32_t directions);
    float marginToSuperWithDirection(std::int32_t direction) const;
    const _OvFloatBox& marginsToSuper() const { return marginsToSuper_; }
    void setMarginsToSuper(const _OvFloatBox& box) { marginsToSuper_ = box; }
    void setMarginOfSubitems(float margin, std::int32_t directions);
    float marginOfSubitemsWithDirection(std::int32_t direction) const;
    const _OvFloatBox& marginsOfSubitems() const { return marginsOfSubitems_; }
    void setMarginsOfSubitems(const _OvFloatBox& box) { marginsOfSubitems_ = box; }
    void setMarginToClosestNeighbor(float margin, std::int32_t directions);
    float marginToClosestNeighborWithDirection(std::int32_t direction) const;
    const _OvFloatBox& marginsToClosestNeighbor() const { return marginsToClosestNeighbor_; }
    void setMarginsToClosestNeighbor(const _OvFloatBox& box) { marginsToClosestNeighbor_ = box; }

    // Smaller x first, then smaller y.
    OvComparisonResult sortByLeftBottomToRightTopOrder(const OvRc2Item& other) const;
    // Smaller y first, then smaller x.
    OvComparisonResult sortByBottomLeftToTopRightOrder(const OvRc2Item& other) const;
    // Larger x first, then smaller y.
    OvComparisonResult sortByRightBottomToLeftTopOrder(const OvRc2Item& other) const;

    // Re-layout after the item's view was measured: takes the view's new frame, grows the item
    // to its subitems, lines up tab pages and pushes the right-hand neighbours aside.
    void refresh();
    void recalculateFrameSizeWithSubitemsBounds();
    void reculculateSubitemsLayoutWithAutoresizingMask();
    void recalculateSubviewsOfMultiViewsOwner();
    void reculculateNeighborhood();
    float moveNeighborsWithOffset(float offset, std::int32_t direction);
    float calculateBestOffsetWithNextItem(const OvRc2Item& next, float offset, std::int32_t direction) const;
    void recalculateMagicBox();

    // The bounding box of the items; the zero rectangle for none.
    static orvel::ui::Rect boundingBox(const ItemList& items);
    // The neighbours of this item among its superitem's subitems; with `recursive` also of every
    // item below it.
    void computeNeighborhood(bool recursive);

private:
    void buildSubtree();

    std::int32_t type_;
    orvel::ui::Rect frame_;
    orvel::ui::Rect bounds_;
    OvRc2Item* superitem_ = nullptr;
    std::optional<ItemList> subitems_;
    NeighborList leftNeighbors_, topNeighbors_, rightNeighbors_, bottomNeighbors_;
    _OvFloatBox marginsToSuper_;
    _OvFloatBox marginsOfSubitems_;
    _OvFloatBox marginsToClosestNeighbor_;
    orvel::ui::View* view_ = nullptr;
    orvel::ui::Rect savedFrame_;
    orvel::ui::Rect savedBounds_;
    unsigned savedAutoresizingMask_ = 0;
    bool savedPostNotificationFlag_ = false;
    bool savedAutoresizeSubviews_ = false;
};
