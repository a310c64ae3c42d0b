/*
 * Checks the rectangle arithmetic and the text forms of points, sizes and rectangles. Overlap
 * needs shared area, and text that is malformed or holds numbers that are not finite is refused as
 * a whole.
 */
#include "orvel/ui/geometry.h"

#include <gtest/gtest.h>

namespace orvel::ui {
namespace {

TEST(Geometry, OnlyRectanglesOfPositiveSizeThatOverlapInAreaIntersect) {
  struct Case {
    Rect a, b;
    bool meet;
  } cases[] = {
      {{0, 0, 10, 10}, {5, 5, 10, 10}, true},   {{0, 0, 10, 10}, {10, 0, 10, 10}, false},  // touching edges
      {{0, 0, 10, 10}, {0, 10, 10, 10}, false}, {{0, 0, 10, 10}, {2, 2, 0, 5}, false},  // zero width inside
      {{0, 0, 10, 10}, {2, 2, 5, 0}, false},    {{0, 0, 10, 10}, {-5, -5, 30, 30}, true},  // containing
      {{0, 0, 10, 10}, {11, 11, 2, 2}, false},                                             // diagonal
      {{0, 0, -4, 10}, {-2, 0, 1, 1}, false},                                              // negative width
  };
  for (const auto& c : cases) {
    EXPECT_EQ(intersects(c.a, c.b), c.meet) << toString(c.a) << " " << toString(c.b);
    // Swapping the arguments must not change the answer, and intersection must be empty exactly
    // when the two do not meet.
    EXPECT_EQ(intersects(c.b, c.a), c.meet);
    EXPECT_EQ(intersection(c.a, c.b).isEmpty(), !c.meet);
  }
  EXPECT_EQ(intersection({0, 0, 10, 10}, {5, 4, 10, 10}), Rect(5, 4, 5, 6));
  // The union spans x 10 to 280 and y 5 to 60, hence 270 by 55.
  EXPECT_EQ(unionOf({10, 5, 50, 10}, {200, 40, 80, 20}), Rect(10, 5, 270, 55));
  // An empty rectangle adds nothing; counting its origin would have given {0, 0, 4, 6}.
  EXPECT_EQ(unionOf({}, {1, 2, 3, 4}), Rect(1, 2, 3, 4));
}

TEST(Geometry, TextFormsReadBackAndRefuseOtherText) {
  EXPECT_EQ(toString(Point{10, -2.5}), "{10, -2.5}");
  EXPECT_EQ(toString(Size{0.1, 3}), "{0.1, 3}");
  EXPECT_EQ(toString(Rect{1, 2, 300, 40.25}), "{{1, 2}, {300, 40.25}}");
  // Negative zero is written without its sign.
  EXPECT_EQ(toString(Rect{-0.0, 0, 0, 0}), "{{0, 0}, {0, 0}}");

  EXPECT_EQ(rectFromString("{{1,2},{300, 40.25}}"), Rect(1, 2, 300, 40.25));
  EXPECT_EQ(rectFromString(" { {1, 2} , {3, 4} } "), Rect(1, 2, 3, 4));
  EXPECT_EQ(pointFromString("{-7, 1e2}"), (Point{-7, 100}));
  EXPECT_EQ(sizeFromString("{5, 6}"), (Size{5, 6}));
  for (const char* bad : {"", "{1, 2}", "{{1, 2}, {3}}", "{{1, 2}, {3, 4}} x", "{{a, 2}, {3, 4}}",
                          "{{1, 2}, {3, nan}}", "{{1, 2}, {3, inf}}", "{{1, 2} {3, 4}}"}) {
    EXPECT_FALSE(rectFromString(bad)) << bad;
  }
  EXPECT_FALSE(pointFromString("{1 2}"));
  // One third has no exact decimal form, so toString must write enough digits to recover the same
  // double.
  for (const Rect r : {Rect{0.5, -3, 1e-3, 12345.678}, Rect{1.0 / 3, 2, 3, 4}}) {
    EXPECT_EQ(rectFromString(toString(r)), r);  // shortest form still reads back exactly
  }
}

}  // namespace
}  // namespace orvel::ui
