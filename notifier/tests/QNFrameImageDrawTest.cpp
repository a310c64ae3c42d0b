/*
 * Checks how a skin rule, a dictionary of source rectangles, image names and a scaling type,
 * becomes placed pieces and then pixels. The first tests cover the text forms and the rectangle
 * arithmetic with no image at all. The placement table then compares the destinations from
 * piecesInRect with numbers worked out by hand. The later tests write small pictures into a
 * SkinBundle, let the renderer look them up by part and state, and read back the pixels that
 * drawInRect leaves on a cairo surface. The last one compares whole pictures with stored ones.
 */
#include "TestPlaces.h"
#include "ui/QNFrameImageDraw.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <filesystem>

#include "orvel/plist.h"

#include "SkinBundle.h"

namespace qn::test {
namespace {

using orvel::Value;
using orvel::ui::Rect;
using QNGeometryRect::CNSRect;

TEST(QNFrameImageDrawNames, TextsAndNumbersOfPartitionsScalingsPartsAndStates) {
    const std::string horizontal = "Horizontal", vertical = "Vertical", all = "All", none = "None",
                      lower = "horizontal", center = "Center", right = "Right", odd = "Stretch";
    // The argument is a pointer so that a rule without the entry can pass null, which gives the
    // same result as "None".
    EXPECT_EQ(QNFramePartitionTypeFromString(nullptr), QNFramePartitionNone);
    EXPECT_EQ(QNFramePartitionTypeFromString(&none), QNFramePartitionNone);
    EXPECT_EQ(QNFramePartitionTypeFromString(&horizontal), QNFramePartitionHorizontal);
    EXPECT_EQ(QNFramePartitionTypeFromString(&vertical), QNFramePartitionVertical);
    EXPECT_EQ(QNFramePartitionTypeFromString(&all), QNFramePartitionAll);
    EXPECT_EQ(QNFramePartitionTypeFromString(&lower), QNFramePartitionNone);  // exact case only
    EXPECT_EQ(QNImageScalingTypeFromString(nullptr), QNImageScalingFill);
    EXPECT_EQ(QNImageScalingTypeFromString(&center), QNImageScalingCenter);
    EXPECT_EQ(QNImageScalingTypeFromString(&right), QNImageScalingRight);
    // An unknown scaling text falls back to Fill, just as an unknown partition text falls back to
    // None.
    EXPECT_EQ(QNImageScalingTypeFromString(&odd), QNImageScalingFill);
    EXPECT_EQ(QNStringFromFramePartType(QNFramePartBottomRight), "BottomRight");
    // Numbers outside the part range, above or below, give "Center" and are not used as an index.
    EXPECT_EQ(QNStringFromFramePartType(9), "Center");
    EXPECT_EQ(QNStringFromFramePartType(-1), "Center");
    EXPECT_EQ(QNSuffixStringFromFrameStateType(QNFrameStateMouseDown), "-MouseDown");
    EXPECT_EQ(QNSuffixStringFromFrameStateType(QNFrameStateDisable), "-Disable");
    // A state number without a name adds no suffix, so a key built with it is the plain part name.
    EXPECT_EQ(QNSuffixStringFromFrameStateType(4), "");
}

// One move of an edge. A positive d moves the edge outwards and a negative one moves it inwards;
// flipped means that y grows downwards, so the top edge is the one at y.
struct EdgeCase {
    bool flipped;
    bool top;
    double d;
    Rect expected;
};

TEST(QNGeometryRect, EdgeMovesKeepTheOppositeEdgeAndNeverANegativeHeight) {
    // Covers y from 20 to 60. Unflipped, moving the top by -50 would give a height of -10, so the
    // height stops at 0 and y stays 20. Moving the bottom by -50 would put y at 70, so it stops at
    // the opposite edge, 60. Flipped, the two edges change roles: the top moved by 5 gives y 15
    // and height 45.
    const Rect start{10, 20, 30, 40};
    const EdgeCase cases[] = {
        {false, true, 5, {10, 20, 30, 45}},   {false, true, -50, {10, 20, 30, 0}},
        {false, false, 5, {10, 15, 30, 45}},  {false, false, -10, {10, 30, 30, 30}},
        {false, false, -50, {10, 60, 30, 0}}, {true, true, 5, {10, 15, 30, 45}},
        {true, true, -50, {10, 60, 30, 0}},   {true, false, -10, {10, 20, 30, 30}},
    };
    for (const EdgeCase& c : cases) {
        CNSRect r{start, c.flipped};
        c.top ? r.TopResize(c.d) : r.BottomResize(c.d);
        EXPECT_EQ(r.rect, c.expected) << "flipped " << c.flipped << " top " << c.top << " d " << c.d;
    }
}

// One rule and the frame it is laid out in. The destinations stand in the order in which
// piecesInRect returns the pieces: for "All" row by row from the top left, for "Vertical" from top
// to bottom.
struct PlacementCase {
    const char* name;
    std::string partition;
    Value::Dictionary rects;
    Rect frame;
    std::vector<Rect> destinations;
};

TEST(QNFrameImageDraw, EachPartitionAndScalingPlacesItsPiecesByTheRule) {
    // Here y grows upwards, so a top piece has the larger y. An unsplit piece keeps its own size
    // only across the side it is attached to: Top gives y 5 + 40 - 8 = 37 at full width, Right
    // gives x 5 + 100 - 10 = 95 at full height. Center keeps both sizes and may stick out: (100 -
    // 120) / 2 = -10. In split frames the ends keep their size and the centre takes the rest: 100
    // - 8 - 6 = 86. If the ends don't fit, the centre shrinks to 0 and the right end stays on the
    // right edge: 10 - 8 = 2, or 5 - 8 = -3.
    const PlacementCase cases[] = {
        {"None, Fill", "None", {{"Center", Value("{{0, 0}, {10, 10}}")}}, {0, 0, 100, 40}, {{0, 0, 100, 40}}},
        {"None, Center, source larger than the frame",
         "None",
         {{"Center", Value("{{0, 0}, {120, 60}}")}, {"ScalingType", Value("Center")}},
         {0, 0, 100, 40},
         {{-10, -10, 120, 60}}},
        {"None, Top",
         "",
         {{"Center", Value("{{0, 0}, {10, 8}}")}, {"ScalingType", Value("Top")}},
         {5, 5, 100, 40},
         {{5, 37, 100, 8}}},
        {"None, Bottom",
         "None",
         {{"Center", Value("{{0, 0}, {10, 8}}")}, {"ScalingType", Value("Bottom")}},
         {5, 5, 100, 40},
         {{5, 5, 100, 8}}},
        {"None, Left",
         "None",
         {{"Center", Value("{{0, 0}, {10, 8}}")}, {"ScalingType", Value("Left")}},
         {5, 5, 100, 40},
         {{5, 5, 10, 40}}},
        {"None, Right",
         "None",
         {{"Center", Value("{{0, 0}, {10, 8}}")}, {"ScalingType", Value("Right")}},
         {5, 5, 100, 40},
         {{95, 5, 10, 40}}},
        {"None, unknown scaling is Fill",
         "Diagonal",
         {{"Center", Value("{{0, 0}, {10, 8}}")}, {"ScalingType", Value("Sideways")}},
         {5, 5, 100, 40},
         {{5, 5, 100, 40}}},
        {"Horizontal, Fill",
         "Horizontal",
         {{"Left", Value("{{0, 0}, {8, 20}}")},
          {"Center", Value("{{8, 0}, {4, 20}}")},
          {"Right", Value("{{12, 0}, {6, 20}}")}},
         {0, 0, 100, 20},
         {{0, 0, 8, 20}, {8, 0, 86, 20}, {94, 0, 6, 20}}},
        {"Horizontal, narrower than its ends",
         "Horizontal",
         {{"Left", Value("{{0, 0}, {8, 20}}")},
          {"Center", Value("{{8, 0}, {4, 20}}")},
          {"Right", Value("{{12, 0}, {8, 20}}")}},
         {0, 0, 10, 20},
         {{0, 0, 8, 20}, {8, 0, 0, 20}, {2, 0, 8, 20}}},
        {"Horizontal, narrower than its right end",
         "Horizontal",
         {{"Left", Value("{{0, 0}, {8, 20}}")},
          {"Center", Value("{{8, 0}, {4, 20}}")},
          {"Right", Value("{{12, 0}, {8, 20}}")}},
         {0, 0, 5, 20},
         {{0, 0, 8, 20}, {5, 0, 0, 20}, {-3, 0, 8, 20}}},
        {"Vertical ignores a scaling type",
         "Vertical",
         {{"Top", Value("{{0, 0}, {4, 6}}")},
          {"Center", Value("{{0, 6}, {4, 2}}")},
          {"Bottom", Value("{{0, 8}, {4, 4}}")},
          {"ScalingType", Value("Center")}},
         {0, 0, 30, 50},
         {{0, 44, 30, 6}, {0, 4, 30, 40}, {0, 0, 30, 4}}},
        {"All, nine slices",
         "All",
         {{"TopLeft", Value("{{0, 10}, {5, 5}}")},
          {"Top", Value("{{5, 10}, {5, 5}}")},
          {"TopRight", Value("{{10, 10}, {5, 5}}")},
          {"Left", Value("{{0, 5}, {5, 5}}")},
          {"Center", Value("{{5, 5}, {5, 5}}")},
          {"Right", Value("{{10, 5}, {5, 5}}")},
          {"BottomLeft", Value("{{0, 0}, {5, 5}}")},
          {"Bottom", Value("{{5, 0}, {5, 5}}")},
          {"BottomRight", Value("{{10, 0}, {5, 5}}")}},
         {0, 0, 40, 30},
         {{0, 25, 5, 5},
          {5, 25, 30, 5},
          {35, 25, 5, 5},
          {0, 5, 5, 20},
          {5, 5, 30, 20},
          {35, 5, 5, 20},
          {0, 0, 5, 5},
          {5, 0, 30, 5},
          {35, 0, 5, 5}}},
    };
    for (const PlacementCase& c : cases) {
        const Value::Dictionary rule = Rule(c.partition, c.rects, {});
        // Placing needs only the rule's rectangles, so no resources are passed.
        const QNFrameImageDraw renderer(nullptr, &rule);
        const std::vector<QNFramePiece> pieces = renderer.piecesInRect(c.frame);
        // Has to stop the test on a mismatch, because the loop below indexes both vectors with the
        // same i.
        ASSERT_EQ(pieces.size(), c.destinations.size()) << c.name;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(pieces[i].destination, c.destinations[i]) << c.name << ", piece " << i;
            // Matters for the two frames narrower than their ends, where a plain subtraction would
            // give the centre a width of -6 or -11.
            EXPECT_GE(pieces[i].destination.width(), 0) << c.name;
        }
    }
    // The scaling type is already dropped when the rule is read: the stored value is Fill although
    // the rule says Center.
    const Value::Dictionary vertical = Rule("Vertical", {{"ScalingType", Value("Center")}}, {});
    EXPECT_EQ(QNFrameImageDraw(nullptr, &vertical).rectsPointer()->scalingType, QNImageScalingFill);
}

TEST(QNFrameImageDraw, StateImagesFallBackToTheDefaultKeysAndMissingRectsToTheDefaultImage) {
    SkinBundle bundle;
    // 12 x 7 and 3 x 3 are sizes that tell the two pictures apart by their bounds and width alone.
    bundle.WriteImage("default.png", 12, 7, 0xff0000ff);
    bundle.WriteImage("center-over.png", 3, 3, 0xff00ff00);
    // Only Left has a rectangle, only Center has a picture for the mouse-over state, and Right
    // names a picture that is never written to the bundle. Each gap exercises a different
    // fallback.
    const Value::Dictionary rule = Rule("Horizontal", {{"Left", Value("{{0, 0}, {4, 7}}")}},
                                        {{"Default", Value("default.png")},
                                         {"Center-MouseOver", Value("center-over.png")},
                                         {"Right", Value("missing.png")}});
    QNFrameImageDraw renderer(&bundle.Resources(), &rule);
    const orvel::ui::Image* defaultImage = renderer.defaultImage();
    ASSERT_NE(defaultImage, nullptr);
    EXPECT_EQ(renderer.defaultImageRect(), (Rect{0, 0, 12, 7}));
    // Rectangles the rule leaves out are the default image's bounds.
    EXPECT_EQ(renderer.rectsPointer()->parts[1].rect, (Rect{0, 0, 12, 7}));
    EXPECT_EQ(renderer.rectsPointer()->parts[0].rect, (Rect{0, 0, 4, 7}));

    // Without a state suffix the search has two steps, the part's own key and then "Default".
    EXPECT_EQ(renderer.imageKeysForPart(QNFramePartCenter), (std::vector<std::string>{"Center", "Default"}));
    // The result tells whether the state changed, so setting the same state again gives false.
    EXPECT_TRUE(renderer.setStateType(QNFrameStateMouseOver));
    EXPECT_FALSE(renderer.setStateType(QNFrameStateMouseOver));
    // Keys with the state come first, and the default picture for that state goes before the
    // part's own stateless picture. A skin with "Default-MouseOver" thus replaces "Left" while the
    // mouse is over it.
    EXPECT_EQ(renderer.imageKeysForPart(QNFramePartLeft),
              (std::vector<std::string>{"Left-MouseOver", "Default-MouseOver", "Left", "Default"}));
    const orvel::ui::Image* center = renderer.imageForPart(QNFramePartCenter);
    ASSERT_NE(center, nullptr);
    // Found under the first key, "Center-MouseOver"; the default picture would be 12 wide.
    EXPECT_EQ(center->width(), 3);
    // The first three keys are not in the rule, so "Default" is reached. Comparing pointers shows
    // that the same image object is used, not a second one read from the file.
    EXPECT_EQ(renderer.imageForPart(QNFramePartLeft), defaultImage);
    // A part whose own image cannot be read takes the next key's.
    EXPECT_EQ(renderer.imageForPart(QNFramePartRight), defaultImage);
}

TEST(QNFrameImageDraw, WithoutARuleOrImagesNothingIsDrawn) {
    SkinBundle bundle;
    bundle.WriteImage("red.png", 4, 4, 0xffff0000);
    // Leaving the rule out and passing a null rule are different cases. Without the argument there
    // is no layout and no piece; with null the layout is an unsplit frame with one piece that has
    // no image.
    const QNFrameImageDraw empty(&bundle.Resources());
    EXPECT_EQ(empty.partitionType(), QNFramePartitionNoRule);
    EXPECT_EQ(empty.rectsPointer(), nullptr);
    EXPECT_TRUE(empty.piecesInRect({0, 0, 10, 10}).empty());

    const QNFrameImageDraw nullRule(&bundle.Resources(), nullptr);
    EXPECT_EQ(nullRule.partitionType(), QNFramePartitionNone);
    ASSERT_EQ(nullRule.piecesInRect({0, 0, 10, 10}).size(), 1u);
    EXPECT_EQ(nullRule.piecesInRect({0, 0, 10, 10})[0].image, nullptr);

    // Neither draws a pixel; nor does a rule whose rectangles are no numbers.
    const Value::Dictionary junk =
        Rule("None", {{"Center", Value("{{nan, 0}, {inf, 4}}")}}, {{"Default", Value("red.png")}});
    const QNFrameImageDraw junkRule(&bundle.Resources(), &junk);
    // One coordinate that is not finite discards the whole rectangle, including the 0 and the 4
    // that could be read.
    EXPECT_EQ(junkRule.rectsPointer()->parts[0].rect, Rect{});
    for (const QNFrameImageDraw* renderer : {&empty, &nullRule}) {
        // A new image is fully transparent, so a pixel that still reads 0 has not been drawn on.
        orvel::ui::Image image(10, 10);
        cairo_t* cr = cairo_create(image.surface());
        orvel::ui::Canvas canvas(cr, true);
        renderer->drawInRect(canvas, {0, 0, 10, 10});
        cairo_destroy(cr);
        EXPECT_EQ(image.pixel(5, 5), 0u);
    }
}

// A nine-slice skin whose pieces have colours of their own, drawn into an image: corners keep
// their size, edges stretch along their edge, the centre both ways.
TEST(QNFrameImageDraw, NineSlicesFillTheRectangleCornersKeptEdgesStretched) {
    SkinBundle bundle;
    bundle.WriteImage("corner.png", 4, 4, 0xffff0000);
    bundle.WriteImage("edge.png", 4, 4, 0xff00ff00);
    bundle.WriteImage("middle.png", 4, 4, 0xff0000ff);
    // The four edges have no key of their own and take "Default", so green in the result stands
    // for an edge, red for a corner and blue for the centre.
    Value::Dictionary images{{"Default", Value("edge.png")}, {"Center", Value("middle.png")}};
    for (const char* corner : {"TopLeft", "TopRight", "BottomLeft", "BottomRight"})
        images.insert_or_assign(corner, Value("corner.png"));
    // No rectangles are given, so each part uses the full bounds of the default image, 4 x 4, as
    // its source.
    const Value::Dictionary rule = Rule("All", {}, images);
    const QNFrameImageDraw renderer(&bundle.Resources(), &rule);
    // 9 x 9 is a tight case: two corners of 4 leave a single pixel between them.
    for (const auto& [width, height] : {std::pair{20, 12}, std::pair{64, 30}, std::pair{9, 9}}) {
        orvel::ui::Image image(width, height);
        cairo_t* cr = cairo_create(image.surface());
        // Moves the origin to the lower left corner and turns y upwards, to match the unflipped
        // canvas below. Cairo's own origin is at the top left, and so is that of the pixel reads
        // that follow.
        cairo_translate(cr, 0, height);
        cairo_scale(cr, 1, -1);
        orvel::ui::Canvas canvas(cr, false);
        renderer.drawInRect(canvas, {0, 0, static_cast<double>(width), static_cast<double>(height)});
        cairo_destroy(cr);
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        EXPECT_EQ(image.pixel(0, 0), 0xffff0000u) << size;
        EXPECT_EQ(image.pixel(width - 1, height - 1), 0xffff0000u) << size;
        // The last pixel inside the 4 x 4 corner. A corner squeezed along with the frame would no
        // longer reach it.
        EXPECT_EQ(image.pixel(3, 3), 0xffff0000u) << size;
        // Of the three sizes only 64 x 30 passes this condition. There (32, 1) lies on the top
        // edge, (1, 15) on the left edge and (32, 15) in the centre.
        if (width > 12 && height > 12) {
            EXPECT_EQ(image.pixel(width / 2, 1), 0xff00ff00u) << size;
            EXPECT_EQ(image.pixel(1, height / 2), 0xff00ff00u) << size;
            EXPECT_EQ(image.pixel(width / 2, height / 2), 0xff0000ffu) << size;
        }
    }
}

// The ticker background's own skin (nine slices of its 24 x 24 picture) drawn at three sizes equals
// the pictures kept beside the tests. QUILLON_WRITE_GOLDEN=1 writes them anew (look at them first).
TEST(QNFrameImageDraw, TheTickerSkinDrawsAsItsGoldenPicturesAtThreeSizes) {
    const std::filesystem::path resources =
        std::filesystem::path(orvel::test::sourceFolder()) / "notifier/Resources";
    const orvel::PlistResult constants = orvel::readPlistFile(resources / "Constants/Ticker.plist");
    // Stops the test before the result is dereferenced, in case the file can't be read or holds
    // something other than a dictionary.
    ASSERT_TRUE(constants.value && constants.value->asDictionary());
    const Value* rule = constants.value->find("Drawing-Content");
    ASSERT_TRUE(rule && rule->asDictionary());
    SkinBundle bundle;
    // The rule names its pictures relative to the bundle's resources, so the real picture is
    // copied there first.
    bundle.CopyImage(resources / "Graphics/ticker-content.png");
    const QNFrameImageDraw renderer(&bundle.Resources(), rule->asDictionary());
    for (const auto& [width, height] : {std::pair{24, 24}, std::pair{100, 40}, std::pair{320, 64}}) {
        orvel::ui::Image image(width, height);
        cairo_t* cr = cairo_create(image.surface());
        cairo_translate(cr, 0, height);
        cairo_scale(cr, 1, -1);
        orvel::ui::Canvas canvas(cr, false);
        renderer.drawInRect(canvas, {0, 0, static_cast<double>(width), static_cast<double>(height)});
        cairo_destroy(cr);
        const std::string name =
            "ticker-content-" + std::to_string(width) + "x" + std::to_string(height) + ".png";
        const std::filesystem::path golden =
            std::filesystem::path(orvel::test::sourceFolder()) / "notifier/tests/data" / name;
        // The picture is written just before it is read back, so a run with this variable set
        // compares the drawing with itself and says nothing about a change.
        if (std::getenv("QUILLON_WRITE_GOLDEN")) {
            ASSERT_TRUE(image.savePng(golden));
        }
        const std::optional<orvel::ui::Image> expected = orvel::ui::Image::fromPngFile(golden);
        ASSERT_TRUE(expected) << golden;
        // A tolerance of 2 lets small rounding differences in the blending pass, but not a single
        // pixel may lie beyond it.
        const orvel::ui::ImageDifference difference = orvel::ui::compareImages(image, *expected, 2);
        EXPECT_TRUE(difference.sameSize) << name;
        EXPECT_EQ(difference.pixelsOverTolerance, 0) << name;
    }
}

}  // namespace
}  // namespace qn::test
