#include <cairo.h>
#include <gtest/gtest.h>
#include "TestPlaces.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "TempFolder.h"
#include "orvel/ui/application.h"
#include "orvel/ui/canvas.h"
#include "orvel/ui/window.h"

namespace orvel::ui {
namespace {

const Color kRed{1, 0, 0, 1}, kGreen{0, 0.6, 0, 1}, kBlue{0, 0, 1, 1}, kYellow{1, 0.85, 0, 1};

// A 40x40 picture of four coloured quadrants: red lower left, green lower right, blue upper
// left, yellow upper right (y up, as views count).
Image quadrants() {
  Image picture(40, 40);
  cairo_t* cr = cairo_create(picture.surface());
  cairo_translate(cr, 0, 40);
  cairo_scale(cr, 1, -1);
  Canvas canvas(cr, false);
  const std::pair<Rect, Color> parts[] = {{{0, 0, 20, 20}, kRed},
                                          {{20, 0, 20, 20}, kGreen},
                                          {{0, 20, 20, 20}, kBlue},
                                          {{20, 20, 20, 20}, kYellow}};
  for (const auto& [r, c] : parts) {
    canvas.setFillColor(c);
    canvas.fillRect(r);
  }
  cairo_destroy(cr);
  return picture;
}

// Draws an image slice, a grid clipped to a ring (even-odd), and underlined text.
class SampleDrawing : public View {
 public:
  SampleDrawing(Rect frame, Image slice) : View(frame), slice_(std::move(slice)) {}
  void draw(Canvas& canvas, const Rect&) override {
    canvas.setFillColor(Color::white());
    canvas.fillRect(bounds());
    // The upper right quadrant (yellow) fills 60x60, at 80% opacity.
    canvas.drawImage(slice_, {20, 20, 20, 20}, {10, 10, 60, 60}, 0.8);
    canvas.save();
    canvas.clip(Path().rect({90, 10, 60, 60}).rect({105, 25, 30, 30}), true);
    canvas.setAntialiasing(false);
    canvas.setStrokeColor({0.2, 0.2, 0.2, 1});
    for (double x = 90; x <= 150; x += 10) canvas.stroke(Path().moveTo({x + 0.5, 10}).lineTo({x + 0.5, 70}));
    for (double y = 10; y <= 70; y += 10) canvas.stroke(Path().moveTo({90, y + 0.5}).lineTo({150, y + 0.5}));
    canvas.restore();
    canvas.setStrokeColor(kBlue);
    canvas.setLineWidth(2);
    canvas.stroke(Path().oval({160, 10, 30, 30}));
    canvas.drawText("Orvel", Point{154, 50},
                    TextStyle{Font{"Sans 12"}, kBlue, true, TextAlignment::Left, false});
  }

 private:
  Image slice_;
};

class DrawingTest : public ::testing::Test {
 protected:
  RunLoop loop;
  Application app{loop};
};

TEST_F(DrawingTest, ACustomViewRendersHeadlessLikeItsGoldenPicture) {
  // The source comes from a PNG file, as a program's resources do.
  std::optional<Image> slice;
  {
    const orvel::test::TempFolder folder("orvel-ui-drawing");
    const std::filesystem::path source = folder / "quadrants.png";
    ASSERT_TRUE(quadrants().savePng(source));
    slice = Image::fromPngFile(source);
  }
  ASSERT_TRUE(slice);

  auto window = std::make_shared<Window>(Rect{0, 0, 200, 100}, Borderless);
  window->contentView()->addSubview(std::make_shared<SampleDrawing>(Rect{0, 0, 200, 100}, *slice));
  const Image rendered = window->render();

  // Rows count from the top: the slice covers y 10-70 from the bottom, so rows 30-90.
  const std::uint32_t sliceColour = rendered.pixel(40, 60);
  EXPECT_EQ(sliceColour >> 24, 0xffu);
  EXPECT_NEAR(int((sliceColour >> 16) & 0xff), 255, 2);  // yellow over white at 80%
  EXPECT_NEAR(int((sliceColour >> 8) & 0xff), int(0.8 * 217 + 0.2 * 255), 3);
  EXPECT_NEAR(int(sliceColour & 0xff), int(0.2 * 255), 3);
  EXPECT_EQ(rendered.pixel(120, 60), 0xffffffffu);  // inside the ring's hole: no grid
  EXPECT_EQ(rendered.pixel(90, 89), 0xff333333u);   // a grid line, not antialiased

  const auto golden = std::filesystem::path(orvel::test::testSourceFolder()) / "data/custom_view.png";
  if (std::getenv("ORVEL_UPDATE_GOLDEN")) {
    ASSERT_TRUE(rendered.savePng(golden));
  }
  const auto expected = Image::fromPngFile(golden);
  ASSERT_TRUE(expected) << golden;
  const ImageDifference difference = compareImages(rendered, *expected, 16);
  EXPECT_TRUE(difference.sameSize);
  // Font versions may move a few antialiased text pixels; nothing else may change.
  EXPECT_LE(difference.pixelsOverTolerance, 40)
      << "largest difference " << difference.largestChannelDifference;
}

TEST_F(DrawingTest, FlippedAndPlainViewsDrawUprightAtTheirFrames) {
  // The same drawing in a flipped and a plain view shows the same picture.
  class Marked : public View {
   public:
    Marked(Rect frame, bool flipped) : View(frame) { setFlipped(flipped); }
    void draw(Canvas& canvas, const Rect&) override {
      // A red band at the view's top edge, whichever way its y axis runs.
      canvas.setFillColor(kRed);
      canvas.fillRect({0, isFlipped() ? 0 : bounds().height() - 5, bounds().width(), 5});
    }
  };
  auto window = std::make_shared<Window>(Rect{0, 0, 100, 100}, Borderless);
  window->contentView()->addSubview(std::make_shared<Marked>(Rect{0, 50, 50, 50}, false));
  window->contentView()->addSubview(std::make_shared<Marked>(Rect{50, 50, 50, 50}, true));
  const Image rendered = window->render();
  EXPECT_EQ(rendered.pixel(25, 2), 0xffff0000u);
  EXPECT_EQ(rendered.pixel(75, 2), 0xffff0000u);
  EXPECT_NE(rendered.pixel(75, 47), 0xffff0000u);
}

}  // namespace
}  // namespace orvel::ui
