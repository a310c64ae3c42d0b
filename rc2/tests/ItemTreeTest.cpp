// The layout item tree: margins, bounding boxes, neighbours and gaps, tab pages, the push of
// right-hand neighbours, and the views' settings held off and given back.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "Rc2/OvRc2Item.h"
#include "orvel/ui/tab_view.h"
#include "orvel/ui/view.h"

using orvel::ui::Rect;
using orvel::ui::View;

namespace {

// A parent holding views at the given frames, in that order.
struct Layout {
    // Keeps the views in the order of the given frames, so a test can go on naming them by index
    // after the tree has sorted its subitems.
    explicit Layout(const std::vector<Rect>& frames, Rect parentFrame = {0, 0, 400, 300})
        : parent(parentFrame) {
        for (const Rect& frame : frames) {
            views.push_back(std::make_shared<View>(frame));
            parent.addSubview(views.back());
        }
    }
    // The item of the i-th view.
    OvRc2Item* item(const std::shared_ptr<OvRc2Item>& root, std::size_t i) const {
        // Matches by view pointer, as the tree's order differs from the order of the frames. The
        // root must have subitems, so the layout needs at least one view; null means that no
        // direct subitem holds the view.
        for (const auto& sub : *root->subitems()) {
            if (sub->view() == views[i].get()) return sub.get();
        }
        return nullptr;
    }
    View parent;
    std::vector<std::shared_ptr<View>> views;
};

// Translates a neighbour list into view indexes and keeps its order, so the comparisons check the
// order of neighbours as well as their presence.
std::vector<std::size_t> Indexes(const Layout& layout, const OvRc2Item::NeighborList& list) {
    std::vector<std::size_t> indexes;
    for (const OvRc2Item* item : list) {
        for (std::size_t i = 0; i < layout.views.size(); ++i) {
            if (item->view() == layout.views[i].get()) indexes.push_back(i);
        }
    }
    return indexes;
}

}  // namespace

TEST(ItemTree, NeighboursAndGapsOfEachDirection) {
    using Ids = std::vector<std::size_t>;
    // The gaps follow the same order as the lists: left, top, right, bottom. A gap of 0 stands for
    // a touching neighbour and also for no neighbour on that side.
    struct Expect {
        Ids left, top, right, bottom;
        _OvFloatBox gaps;
    };
    // Only the views listed in `expected` are checked; the others are there to be neighbours or to
    // be passed over.
    struct Case {
        const char* name;
        std::vector<Rect> frames;
        std::map<std::size_t, Expect> expected;  // by view index
    };
    // Gaps run from edge to edge: in the first case the left view ends at 10 + 50 = 60 and the
    // next starts at 68, which gives 8. In the third, view 0 spans 100 to 120 both ways, and the
    // closest view on each side lies 30 away. The y axis points up, so the views at y 150 and 200
    // are top neighbours.
    const std::vector<Case> cases = {
        {"side by side with a gap of 8",
         {{10, 100, 50, 20}, {68, 100, 40, 20}},
         {{0, {{}, {}, {1}, {}, {0, 0, 8, 0}}}, {1, {{0}, {}, {}, {}, {8, 0, 0, 0}}}}},
        {"touching views are neighbours with gap 0 whatever lies farther",
         {{10, 100, 50, 20}, {60, 100, 40, 20}, {200, 105, 10, 10}},
         {{0, {{}, {}, {1, 2}, {}, {0, 0, 0, 0}}}, {1, {{0}, {}, {2}, {}, {0, 0, 100, 0}}}}},
        {"closest left and bottom last, closest right and top first",
         {{100, 100, 20, 20},
          {10, 100, 20, 20},
          {50, 100, 20, 20},
          {100, 200, 20, 20},
          {100, 150, 20, 20},
          {100, 10, 20, 20},
          {100, 50, 20, 20},
          {150, 100, 20, 20}},
         {{0, {{1, 2}, {4, 3}, {7}, {5, 6}, {30, 30, 30, 30}}}}},
        {"a view diagonally off is nobody's neighbour",
         {{10, 10, 20, 20}, {40, 40, 20, 20}},
         {{0, {{}, {}, {}, {}, {0, 0, 0, 0}}}, {1, {{}, {}, {}, {}, {0, 0, 0, 0}}}}},
        {"overlapping views are not neighbours",
         {{10, 10, 50, 20}, {40, 15, 50, 20}},
         {{0, {{}, {}, {}, {}, {0, 0, 0, 0}}}}},
        {"a view of zero width is nobody's neighbour",
         {{10, 10, 50, 20}, {70, 10, 0, 20}, {90, 10, 10, 20}},
         {{0, {{}, {}, {2}, {}, {0, 0, 30, 0}}}, {1, {{}, {}, {}, {}, {0, 0, 0, 0}}}}},
        {"above and below in the same column",
         {{10, 10, 50, 20}, {20, 40, 10, 10}},
         {{0, {{}, {1}, {}, {}, {0, 10, 0, 0}}}, {1, {{}, {}, {}, {0}, {0, 0, 0, 10}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Layout layout(c.frames);
        const auto root = OvRc2Item::buildTreeWithView(&const_cast<View&>(layout.parent));
        for (const auto& [index, expect] : c.expected) {
            SCOPED_TRACE(index);
            const OvRc2Item* item = layout.item(root, index);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(Indexes(layout, item->neighborsWithDirection(kOvDirectionLeft)), expect.left);
            EXPECT_EQ(Indexes(layout, item->neighborsWithDirection(kOvDirectionTop)), expect.top);
            EXPECT_EQ(Indexes(layout, item->neighborsWithDirection(kOvDirectionRight)), expect.right);
            EXPECT_EQ(Indexes(layout, item->neighborsWithDirection(kOvDirectionBottom)), expect.bottom);
            EXPECT_EQ(item->marginsToClosestNeighbor(), expect.gaps);
        }
    }
}

TEST(ItemTree, ClosestNeighbourPerDirection) {
    const Layout layout({{100, 100, 20, 20},
                         {10, 100, 20, 20},
                         {50, 100, 20, 20},
                         {100, 200, 20, 20},
                         {100, 150, 20, 20},
                         {100, 10, 20, 20},
                         {100, 50, 20, 20}});
    const auto root = OvRc2Item::buildTreeWithView(const_cast<View*>(&layout.parent));
    const OvRc2Item* item = layout.item(root, 0);
    // The two views on the left end at 30 and 70, so the one ending at 70, index 2, is the closest
    // to x 100.
    EXPECT_EQ(item->closestNeighborWithDirection(kOvDirectionLeft), layout.item(root, 2));
    EXPECT_EQ(item->closestNeighborWithDirection(kOvDirectionTop), layout.item(root, 4));
    EXPECT_EQ(item->closestNeighborWithDirection(kOvDirectionBottom), layout.item(root, 6));
    // No view lies to the right, and the answer for that is null.
    EXPECT_EQ(item->closestNeighborWithDirection(kOvDirectionRight), nullptr);
    // Two directions joined together give null, although each of them alone has a closest
    // neighbour.
    EXPECT_EQ(item->closestNeighborWithDirection(kOvDirectionLeft | kOvDirectionTop), nullptr);
}

TEST(ItemTree, MarginsSubitemOrderAndBoundingBox) {
    Layout layout({{200, 40, 80, 20}, {10, 5, 50, 10}, {10, 2, 5, 5}});
    const auto root = OvRc2Item::buildTreeWithView(&layout.parent);
    EXPECT_EQ(root->type(), kOvRc2ItemPlainView);
    ASSERT_TRUE(root->subitems());
    // Left to right, then bottom to top.
    const auto& subitems = *root->subitems();
    ASSERT_EQ(subitems.size(), 3u);
    // Views 1 and 2 share x 10, so their y decides: 2 comes before 5, and the view at x 200
    // follows last.
    EXPECT_EQ(subitems[0]->view(), layout.views[2].get());
    EXPECT_EQ(subitems[1]->view(), layout.views[1].get());
    EXPECT_EQ(subitems[2]->view(), layout.views[0].get());
    // For the frame 200, 40, 80, 20 in a parent of 400 by 300, the top margin is 300 - 60 = 240
    // and the right margin is 400 - 280 = 120.
    EXPECT_EQ(subitems[2]->marginsToSuper(), (_OvFloatBox{200, 240, 120, 40}));
    EXPECT_EQ(subitems[2]->superitem(), root.get());
    // The union runs from x 10 to 280 and from y 5 to 60, hence 270 by 55; an empty list gives an
    // empty rectangle.
    EXPECT_EQ(OvRc2Item::boundingBox({subitems[1], subitems[2]}), Rect(10, 5, 270, 55));
    EXPECT_EQ(OvRc2Item::boundingBox({}), Rect());
    // Each side takes the smallest margin of any subitem: left 10 and bottom 2 come from the small
    // view, top 240 and right 120 from the wide one.
    EXPECT_EQ(root->marginsOfSubitems(), (_OvFloatBox{10, 240, 120, 2}));

    View lone({0, 0, 50, 50});
    const auto single = OvRc2Item::buildTreeWithView(&lone);
    // A view without subviews has no subitem list at all, rather than an empty one, and its
    // margins are zero.
    EXPECT_FALSE(single->subitems());
    EXPECT_EQ(single->marginsOfSubitems(), _OvFloatBox{});
    // A null view still yields an item, one of the root kind, so the result can be used without a
    // null check.
    EXPECT_EQ(OvRc2Item::buildTreeWithView(nullptr)->type(), kOvRc2ItemRoot);
}

TEST(ItemTree, TabPagesAllBecomeSubitemsAndTakeTheWidestPagesFrame) {
    orvel::ui::TabView tabs({0, 0, 500, 300});
    for (int page = 0; page < 3; ++page) {
        auto item = std::make_shared<orvel::ui::TabViewItem>();
        item->setView(std::make_shared<View>());
        tabs.addTabViewItem(item);
    }
    tabs.items()[0]->view()->setFrame({0, 0, 300, 200});
    tabs.items()[1]->view()->setFrame({0, 0, 420, 150});
    tabs.items()[2]->view()->setFrame({0, 0, 420, 200});
    const auto root = OvRc2Item::buildTreeWithView(&tabs);
    EXPECT_EQ(root->type(), kOvRc2ItemTabView);
    ASSERT_TRUE(root->subitems());
    ASSERT_EQ(root->subitems()->size(), 3u);
    root->recalculateSubviewsOfMultiViewsOwner();
    // Two pages tie at a width of 420, and the first of them decides, so all three end 150 high
    // and not 200.
    for (const auto& item : tabs.items()) EXPECT_EQ(item->view()->frame(), Rect(0, 0, 420, 150));
}

// The label grows from 50 to 80 and so ends at 90. Designed gaps of 8 and 20 put the field at 98
// and 104, the second one capped at 14. With a gap of 50 the field already stands at 110, beyond
// 104, and stays where it is.
TEST(ItemTree, AGrownViewPushesItsRightNeighboursToTheirDesignedGapAtMost14) {
    struct Case {
        double gap;
        double expectedX;
    } cases[] = {{8, 10 + 80 + 8}, {20, 10 + 80 + 14}, {50, 60 + 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gap);
        // A label 50 wide, a field beside it, and one more beyond that field.
        Layout layout({{10, 100, 50, 20}, {60 + c.gap, 100, 60, 20}, {60 + c.gap + 60 + 5, 100, 30, 20}});
        const auto root = OvRc2Item::buildTreeWithView(&layout.parent);
        layout.views[0]->setFrameSize({80, 20});
        // Setting the frame alone pushes nothing; the refresh of the label's item has to follow
        // it.
        layout.item(root, 0)->refresh();
        EXPECT_EQ(layout.views[1]->frame().x(), c.expectedX);
        // The next one keeps its own gap of 5 to the pushed field.
        EXPECT_EQ(layout.views[2]->frame().x(), std::max(c.expectedX + 60 + 5, 60 + c.gap + 65));
        // Nothing moves vertically, and nothing moves left.
        EXPECT_EQ(layout.views[1]->frame().y(), 100);
    }
}

namespace {

// The push as first written: every neighbour of every neighbour again, each time it is reached.
void pushRecursively(OvRc2Item& item, float offset) {
    // A copy made before any move, so the loop covers the neighbours as they were on entry.
    const OvRc2Item::NeighborList neighbors = item.neighborsWithDirection(kOvDirectionRight);
    for (OvRc2Item* next : neighbors) {
        next->moveBy({item.calculateBestOffsetWithNextItem(*next, offset, kOvDirectionRight), 0});
        // The original offset is handed down unchanged at each depth, not the distance that the
        // neighbour has just moved.
        pushRecursively(*next, offset);
    }
}

// Frames of a small row: up to seven views in two overlapping bands, whole-point positions.
std::vector<Rect> smallRow(unsigned seed) {
    std::vector<Rect> frames;
    double x = 5;
    // Gives two to seven views.
    const std::size_t count = 2 + seed % 6;
    for (std::size_t i = 0; i < count; ++i) {
        // A linear congruential step; unsigned arithmetic wraps by definition, so a seed gives the
        // same row on each run and a failure can be repeated from its traced seed.
        seed = seed * 1103515245u + 12345u;
        const double width = 10 + (seed >> 8) % 40;
        // The bands span 100 to 120 and 110 to 130, so views from different bands still overlap
        // vertically and can be neighbours.
        const double y = (seed >> 16) % 3 == 0 ? 110 : 100;
        frames.push_back({x, y, width, 20});
        x += width + (seed >> 20) % 25;             // touching, close and far gaps
        if ((seed >> 24) % 4 == 0) x -= width / 2;  // now and then one overlapping the last
    }
    return frames;
}

}  // namespace

// Builds the same random row twice, grows the same view in both, and pushes one through
// moveNeighborsWithOffset and the other through the recursive reference. The final frames must
// agree for each of the 300 seeds.
TEST(ItemTree, PushingNeighboursVisitsEachOnceWithTheRecursiveFormsResult) {
    for (unsigned seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        const std::vector<Rect> frames = smallRow(seed);
        Layout once(frames), recursive(frames);
        const auto onceRoot = OvRc2Item::buildTreeWithView(&once.parent);
        const auto recursiveRoot = OvRc2Item::buildTreeWithView(&recursive.parent);
        // Taking the index from the seed varies which view grows, so the last view, with nothing
        // after it, gets its turn too.
        const std::size_t grown = seed % frames.size();
        for (Layout* layout : {&once, &recursive})
            layout->views[grown]->setFrameSize({frames[grown].width() + 30, 20});
        OvRc2Item* onceItem = once.item(onceRoot, grown);
        OvRc2Item* recursiveItem = recursive.item(recursiveRoot, grown);
        // The frame is refreshed on its own, and the push is then called by hand, so that the two
        // forms of the push are the only difference between the layouts.
        onceItem->refreshFrame();
        recursiveItem->refreshFrame();
        onceItem->moveNeighborsWithOffset(onceItem->frameWidthOffsetFromSavedFrame(), kOvDirectionRight);
        pushRecursively(*recursiveItem, recursiveItem->frameWidthOffsetFromSavedFrame());
        for (std::size_t i = 0; i < frames.size(); ++i)
            EXPECT_EQ(once.views[i]->frame(), recursive.views[i]->frame()) << i;
    }
}

TEST(ItemTree, ALongRowOfNeighboursIsPushedInOnePass) {
    // Forty views in one band: each has every view further right as a neighbour, which the
    // recursive form walks 2^39 times.
    std::vector<Rect> frames;
    for (int i = 0; i < 40; ++i) frames.push_back({5.0 + 20 * i, 100, 12, 20});
    // The default parent is 400 wide, while this row ends at 827 once pushed.
    Layout layout(frames, {0, 0, 1000, 300});
    const auto root = OvRc2Item::buildTreeWithView(&layout.parent);
    layout.views[0]->setFrameSize({42, 20});
    layout.item(root, 0)->refresh();
    // The first view grows from 12 to 42 and ends at 47; keeping the gap of 8 puts the second at
    // 55, which is 30 further right, and the same shift passes down the whole row.
    for (int i = 1; i < 40; ++i) EXPECT_EQ(layout.views[i]->frame().x(), 5.0 + 20 * i + 30) << i;
}

TEST(ItemTree, ViewsHaveTheirSettingsOffWhileTheTreeLivesAndBackAfter) {
    Layout layout({{10, 10, 50, 20}});
    layout.parent.setAutoresizingMask(orvel::ui::WidthSizable | orvel::ui::MinYMargin);
    layout.views[0]->setAutoresizingMask(orvel::ui::MinXMargin);
    // These two are set to false beforehand, so the checks at the end can tell a restored value
    // from one that was simply switched on again.
    layout.views[0]->setAutoresizesSubviews(false);
    layout.views[0]->setPostsFrameChangedNotifications(false);
    {
        const auto root = OvRc2Item::buildTreeWithView(&layout.parent);
        EXPECT_EQ(layout.parent.autoresizingMask(), 0u);
        EXPECT_FALSE(layout.parent.autoresizesSubviews());
        EXPECT_EQ(layout.views[0]->autoresizingMask(), 0u);
        // The item still reports the designed mask while the view itself shows 0.
        EXPECT_EQ(layout.item(root, 0)->autoresizingMask(), orvel::ui::MinXMargin);
        // A change made while the tree lives does not last: the value saved when the tree was
        // built is put back, as the final check shows.
        layout.views[0]->setPostsFrameChangedNotifications(true);
    }
    EXPECT_EQ(layout.parent.autoresizingMask(), orvel::ui::WidthSizable | orvel::ui::MinYMargin);
    EXPECT_TRUE(layout.parent.autoresizesSubviews());
    EXPECT_EQ(layout.views[0]->autoresizingMask(), orvel::ui::MinXMargin);
    EXPECT_FALSE(layout.views[0]->autoresizesSubviews());
    EXPECT_FALSE(layout.views[0]->postsFrameChangedNotifications());
}

TEST(ItemTree, AContainerGrowsToItsSubitemsAndItsRightAnchoredChildrenFollow) {
    // A box-like container: a label, a field beside it, and a right-anchored button.
    Layout layout({{10, 50, 100, 20}, {120, 50, 100, 20}, {300, 10, 80, 30}}, {0, 0, 400, 100});
    // The button stands lower than the labels, at y 10 to 40, so the growing field does not push
    // it; only its anchor to the right edge moves it.
    layout.views[2]->setAutoresizingMask(orvel::ui::MinXMargin);
    const auto root = OvRc2Item::buildTreeWithView(&layout.parent);
    layout.views[1]->setFrameSize({300, 20});
    // The child's refresh comes before the root's, since the container's new width follows from
    // where its subitems end.
    layout.item(root, 1)->refresh();
    root->refresh();
    // The children's right margin was 20 (to the button's edge): the container keeps it.
    EXPECT_EQ(layout.parent.frame(), Rect(0, 0, 440, 100));
    // The grown field ends at 120 + 300 = 420, and the margin of 20 makes the container 440 wide.
    // The button moves by the same 40 that the container gained, from 300 to 340.
    EXPECT_EQ(layout.views[2]->frame(), Rect(340, 10, 80, 30));
    EXPECT_NE(root->description().find(
                  "[OvRc2Item]:View type=(1), frame=({{0, 0}, {440, 100}}), has subitems=(YES)"),
              std::string::npos);
}
