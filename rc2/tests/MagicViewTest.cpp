// The self-aligning box and line: placement codes, the line's pull, settings given back, and
// how interface files describe them.
#include <cairo.h>
#include <gtest/gtest.h>

#include <vector>

#include "Placement.h"
#include "Rc2/OvRc2MagicBox.h"
#include "Rc2/OvRc2MagicLine.h"
#include "Rc2/Rc2InterfaceClasses.h"
#include "orvel/ui/application.h"
#include "orvel/ui/canvas.h"
#include "orvel/ui/class_registry.h"
#include "orvel/ui/interface_file.h"

using orvel::ui::Point;
using orvel::ui::Rect;
using orvel::ui::View;

// Checks two views that arrange by number codes when sizeToFit is called: a box that places itself
// in its parent and its children in itself, and a line that pulls neighbouring views to its ends.
// Placement is tested as a plain function and through real views, which must agree. The later
// tests take the same views through interface files, archiving and drawing. Views made in code
// start with a fixed look and defaults, while views read from a file hold just what the file
// gives, and many expectations turn on that difference.
TEST(MagicBox, PlacesItselfInItsParentByEachPositionCode) {
    const Rect frame{10, 20, 100, 50};
    const Rect parent{0, 0, 400, 300};
    const struct {
        // The codes add up from bits: 1 is x 0, 2 is y 300 - 50 = 250, 4 is x 400 - 100 = 300, 8
        // is y 0, 16 centres x at (400 - 100) / 2 = 150 and 32 centres y at (300 - 50) / 2 = 125.
        // Codes 5 and 7 ask for both left and right, and nothing moves: 7 contains bit 2, yet y
        // stays 20.
        std::int32_t code;
        Point origin;
    } cases[] = {
        {1, {0, 20}},     {2, {10, 250}}, {3, {0, 250}},  {4, {300, 20}},  {6, {300, 250}},
        {8, {10, 0}},     {9, {0, 0}},    {12, {300, 0}}, {16, {150, 20}}, {32, {10, 125}},
        {48, {150, 125}}, {5, {10, 20}},  {7, {10, 20}},  {0, {10, 20}},   {64, {10, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The function and a real box must give the same origin, and the box keeps its size.
        EXPECT_EQ(rc2::PlacedOrigin(frame, parent, c.code), c.origin);
        View superview(parent);
        auto box = std::make_shared<OvRc2MagicBox>(frame);
        superview.addSubview(box);
        box->setOutfitType(c.code);
        box->sizeToFit();
        EXPECT_EQ(box->frame(), Rect(c.origin, frame.size));
    }
    // Only the centre codes add the container's origin.
    EXPECT_EQ(rc2::PlacedOrigin(frame, {50, 60, 400, 300}, 48), (Point{200, 185}));
    // With the container at (50, 60), code 48 gives 50 + 150 and 60 + 125, whereas code 9 gives
    // the plain (0, 0).
    EXPECT_EQ(rc2::PlacedOrigin(frame, {50, 60, 400, 300}, 9), (Point{0, 0}));
}

TEST(MagicBox, OutfitsOnlyWithACodeAndAParentAndAlwaysInfits) {
    View parent({0, 0, 400, 300});
    // The parent's redraw flag serves as the sign that the box placed itself. It has to stay off
    // through addSubview and a sizeToFit with code 0, and come on once a code is set.
    parent.setNeedsDisplay(false);
    auto box = std::make_shared<OvRc2MagicBox>(Rect{10, 20, 100, 50});
    parent.addSubview(box);
    box->sizeToFit();
    EXPECT_FALSE(parent.needsDisplay());
    box->setOutfitType(4);
    box->sizeToFit();
    EXPECT_TRUE(parent.needsDisplay());

    // Without a parent the outfit code has nothing to work against and the frame stays, but the
    // infit code still places the children.
    OvRc2MagicBox alone({10, 20, 100, 50});
    alone.setOutfitType(4);
    alone.setInfitType(12);
    auto child = std::make_shared<View>(Rect{5, 5, 20, 10});
    // Unusual settings, so that a sizeToFit which put back defaults instead of the former values
    // would be noticed.
    child->setAutoresizingMask(orvel::ui::MinXMargin | orvel::ui::HeightSizable);
    child->setAutoresizesSubviews(false);
    alone.contentView()->addSubview(child);
    alone.sizeToFit();
    EXPECT_EQ(alone.frame(), Rect(10, 20, 100, 50));
    // Code 12 is 4 + 8: the child goes to the right end of the content view, at its width less 20,
    // and to y 0.
    EXPECT_EQ(child->frame(), Rect(alone.contentView()->bounds().width() - 20, 0, 20, 10));
    EXPECT_EQ(child->autoresizingMask(), orvel::ui::MinXMargin | orvel::ui::HeightSizable);
    EXPECT_FALSE(child->autoresizesSubviews());
    EXPECT_TRUE(child->postsFrameChangedNotifications());
}

TEST(MagicBox, ItsLookStaysAsMadeAndItsSettingsComeBack) {
    View parent({0, 0, 400, 300});
    auto box = std::make_shared<OvRc2MagicBox>(Rect{10, 20, 100, 50});
    parent.addSubview(box);
    // On a box these setters have no effect, so its look cannot be changed from code. Values from
    // an interface file do reach it, as the loading tests check.
    box->setBoxType(orvel::ui::BoxType::Primary);
    box->setBorderType(orvel::ui::BorderType::Line);
    box->setTitlePosition(orvel::ui::TitlePosition::AtTop);
    EXPECT_EQ(box->boxType(), orvel::ui::BoxType::OldStyle);
    EXPECT_EQ(box->borderType(), orvel::ui::BorderType::None);
    EXPECT_EQ(box->titlePosition(), orvel::ui::TitlePosition::NoTitle);
    // Both settings differ from a new view's, and sizeToFit has to leave them so even though it
    // moves the box.
    box->setAutoresizingMask(orvel::ui::WidthSizable);
    box->setPostsFrameChangedNotifications(false);
    box->setOutfitType(48);
    box->sizeToFit();
    EXPECT_EQ(box->frame(), Rect(150, 125, 100, 50));
    EXPECT_EQ(box->autoresizingMask(), orvel::ui::WidthSizable);
    EXPECT_FALSE(box->postsFrameChangedNotifications());
    EXPECT_TRUE(box->autoresizesSubviews());
}

TEST(MagicLine, PullsTheViewsInItsBandToItsEnds) {
    // A view is pulled if it shares the line's height range, 50 to 52, and lies wholly to one
    // side. At y 45 and 17 high it reaches to 62 and qualifies; at y 60 it starts above the line.
    // The view from x 90 to 150 crosses the left end at 100, so it is on neither side.
    struct Case {
        const char* name;
        std::int32_t fitType;
        Rect view;
        // The expected left edge. A left view's right edge goes to 100 + 9 = 109, so x is 109 - 60
        // = 49. A right view's left edge goes to the line's end, 100 + 200 = 300, with no offset
        // added.
        double x;
    };
    // The line lies at x 100 to 300, y 50, 2 high.
    const Case cases[] = {
        {"a label on the left ends offset points right of the line's left end", 1, {20, 45, 60, 17}, 49},
        {"without bit 1 the left one stays", 4, {20, 45, 60, 17}, 20},
        {"a view on the right moves to the right end with bit 4", 5, {320, 45, 60, 17}, 300},
        {"without bit 4 the right one stays", 1, {320, 45, 60, 17}, 320},
        {"a view above the band is not moved", 5, {20, 60, 60, 17}, 20},
        {"a view overlapping the line is not moved", 5, {90, 45, 60, 17}, 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        View parent({0, 0, 400, 300});
        auto line = std::make_shared<OvRc2MagicLine>(Rect{100, 50, 200, 2});
        auto view = std::make_shared<View>(c.view);
        view->setAutoresizingMask(orvel::ui::MaxXMargin);
        // The line works on the other children of its parent, so both views have to be in the same
        // parent before sizeToFit.
        parent.addSubview(view);
        parent.addSubview(line);
        line->setFitType(c.fitType);
        line->sizeToFit();
        EXPECT_EQ(view->frame(), Rect(c.x, c.view.y(), c.view.width(), c.view.height()));
        EXPECT_EQ(view->autoresizingMask(), orvel::ui::MaxXMargin);
        EXPECT_EQ(line->frame(), Rect(100, 50, 200, 2));
    }
    // The cases above never set an offset, so the first one depends on this default of 9.
    OvRc2MagicLine made({0, 0, 10, 1});
    EXPECT_EQ(made.lineType(), 1);
    EXPECT_EQ(made.fitType(), 1);
    EXPECT_EQ(made.offset(), 9.0f);
    EXPECT_EQ(made.boxType(), orvel::ui::BoxType::Separator);
}

TEST(MagicViews, InterfaceFilesReadTheirFieldsAndApplyNoDefaults) {
    // The loader finds classes by element name, so they have to be registered before the first
    // load.
    Rc2RegisterInterfaceClasses();
    const std::string text =
        "<interface>"
        "<OvRc2MagicBox id='box' frame='10 20 100 50' outfitType='4' infitType='12' boxType='primary'/>"
        "<OvRc2MagicLine id='line' frame='0 0 10 1' fitType='5' offset='2.5'/>"
        "<OvRc2MagicLine id='bare' frame='0 0 10 1'/>"
        "</interface>";
    const auto loaded = orvel::ui::loadInterface(
        {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, "magic.interface", nullptr);
    ASSERT_TRUE(loaded) << loaded.error;
    const auto box = loaded.interface->object<OvRc2MagicBox>("box");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->outfitType(), 4);
    EXPECT_EQ(box->infitType(), 12);
    // The file's box type is kept, although the setter is ignored on a box made in code.
    EXPECT_EQ(box->boxType(), orvel::ui::BoxType::Primary);
    const auto line = loaded.interface->object<OvRc2MagicLine>("line");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->fitType(), 5);
    EXPECT_EQ(line->offset(), 2.5f);
    // The file gives no line type, so it stays 0 and does not take the 1 of a line made in code.
    EXPECT_EQ(line->lineType(), 0);
    const auto bare = loaded.interface->object<OvRc2MagicLine>("bare");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->fitType(), 0);
    EXPECT_EQ(bare->offset(), 0.0f);

    // The three refusals are a word instead of a number, an integer beyond 32 bits and a number
    // beyond the range of a float. None may be cut down to something that fits.
    for (const char* bad : {"<interface><OvRc2MagicBox outfitType='left'/></interface>",
                            "<interface><OvRc2MagicBox outfitType='99999999999'/></interface>",
                            "<interface><OvRc2MagicLine offset='1e300'/></interface>"}) {
        SCOPED_TRACE(bad);
        const std::string text = bad;
        const auto refused = orvel::ui::loadInterface(
            {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, "bad.interface", nullptr);
        EXPECT_FALSE(refused);
        EXPECT_NE(refused.error.find("expected a"), std::string::npos) << refused.error;
    }
}

TEST(MagicViews, InitAddedPropertiesGivesTheLookAndDefaultsOfViewsMadeInCode) {
    // The Archived tag picks the constructor that file loading uses, which sets no look or
    // defaults.
    OvRc2MagicBox box(OvRc2MagicBox::Archived{});
    box.setOutfitType(4);
    box.setInfitType(12);
    // Overwrites what was set before, here the codes 4 and 12. Calling it on a view loaded from a
    // file would therefore lose the file's values.
    box.initAddedProperties();
    EXPECT_EQ(box.boxType(), orvel::ui::BoxType::OldStyle);
    EXPECT_EQ(box.borderType(), orvel::ui::BorderType::None);
    EXPECT_EQ(box.titlePosition(), orvel::ui::TitlePosition::NoTitle);
    EXPECT_EQ(box.outfitType(), 0);
    EXPECT_EQ(box.infitType(), 0);

    OvRc2MagicLine line(OvRc2MagicLine::Archived{});
    line.initAddedProperties();
    EXPECT_EQ(line.boxType(), orvel::ui::BoxType::Separator);
    EXPECT_EQ(line.lineType(), 1);
    EXPECT_EQ(line.fitType(), 1);
    EXPECT_EQ(line.offset(), 9.0f);
}

namespace {

// Fatal assertions work only in functions that return void, so a failed load is recorded here and
// an empty interface returned. The callers' own ASSERT lines then stop the test.
orvel::ui::Interface Loaded(const std::string& text) {
    const auto loaded = orvel::ui::loadInterface(
        {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, "archived.interface", nullptr);
    EXPECT_TRUE(loaded) << loaded.error << "\n" << text;
    return loaded ? *loaded.interface : orvel::ui::Interface {};
}

}  // namespace

TEST(MagicViews, AnArchivedViewReadsBackAsItWas) {
    Rc2RegisterInterfaceClasses();
    // The title holds characters that XML escapes, and the fractions 10.25 and 2.75 are exact in
    // binary, so a round trip through text can be compared for equality.
    const orvel::ui::Interface made = Loaded(
        "<interface>"
        "<OvRc2MagicBox id='box' frame='10.25 20 100 50' title='A &lt;&amp;&quot; b' boxType='primary'"
        " borderType='groove' titlePosition='atBottom' outfitType='48' infitType='12'/>"
        "<OvRc2MagicLine id='line' frame='0 5 300 1' boxType='separator' lineType='3' fitType='5' "
        "offset='2.75'/>"
        "</interface>");
    const auto box = made.object<OvRc2MagicBox>("box");
    const auto line = made.object<OvRc2MagicLine>("line");
    ASSERT_TRUE(box && line);
    // Each archived view is one bare element without the enclosing interface element, which is
    // added here.
    const orvel::ui::Interface again =
        Loaded("<interface>" + Rc2ArchivedElement(*box) + Rc2ArchivedElement(*line) + "</interface>");
    ASSERT_EQ(again.topLevel.size(), 2u);
    // The views are matched by position, in the order they were joined above, so the ids need not
    // survive archiving.
    const auto box2 = std::dynamic_pointer_cast<OvRc2MagicBox>(again.topLevel[0]);
    const auto line2 = std::dynamic_pointer_cast<OvRc2MagicLine>(again.topLevel[1]);
    ASSERT_TRUE(box2 && line2);
    EXPECT_EQ(box2->frame(), box->frame());
    EXPECT_EQ(box2->title(), "A <&\" b");
    EXPECT_EQ(box2->boxType(), orvel::ui::BoxType::Primary);
    EXPECT_EQ(box2->borderType(), orvel::ui::BorderType::Groove);
    EXPECT_EQ(box2->titlePosition(), orvel::ui::TitlePosition::AtBottom);
    EXPECT_EQ(box2->outfitType(), 48);
    EXPECT_EQ(box2->infitType(), 12);
    EXPECT_EQ(line2->frame(), line->frame());
    EXPECT_EQ(line2->boxType(), orvel::ui::BoxType::Separator);
    EXPECT_EQ(line2->lineType(), 3);
    EXPECT_EQ(line2->fitType(), 5);
    EXPECT_EQ(line2->offset(), 2.75f);
}

namespace {

// The view's picture at its own size, as bytes.
std::vector<unsigned char> Picture(View& view) {
    const int width = static_cast<int>(view.bounds().width()),
              height = static_cast<int>(view.bounds().height());
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    {
        // The inner scope ends the canvas before the surface is flushed and the cairo context it
        // draws on is destroyed.
        orvel::ui::Canvas canvas(cr, false);
        view.draw(canvas, view.bounds());
    }
    // Cairo wants pending drawing flushed before the pixels are read directly.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // A row takes up the stride, not simply four bytes per pixel. The bytes are copied because the
    // data belongs to the surface, which is destroyed below.
    std::vector<unsigned char> bytes(data, data + cairo_image_surface_get_stride(surface) * height);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return bytes;
}

// An interface editor: its application answers that it tests no interface.
struct InterfaceEditor : orvel::ui::Application {
    InterfaceEditor() { defineStoredProperty("isTestingInterface", orvel::ui::PropertyValue(false)); }
};

}  // namespace

TEST(MagicViews, DrawAsPlainBoxesInARunningApplicationAndOutlinedWhileDesigned) {
    OvRc2MagicBox box({0, 0, 120, 40});
    orvel::ui::Box plainBox({0, 0, 120, 40});
    plainBox.setBoxType(orvel::ui::BoxType::OldStyle);
    plainBox.setBorderType(orvel::ui::BorderType::None);
    plainBox.setTitlePosition(orvel::ui::TitlePosition::NoTitle);
    OvRc2MagicLine line({0, 0, 120, 8});
    orvel::ui::Box plainLine({0, 0, 120, 8});
    plainLine.setBoxType(orvel::ui::BoxType::Separator);
    plainLine.setBorderType(orvel::ui::BorderType::None);
    plainLine.setTitlePosition(orvel::ui::TitlePosition::NoTitle);

    // These two comparisons have to come before the editor is made, since its mere existence
    // changes how the views draw.
    EXPECT_EQ(Picture(box), Picture(plainBox));
    EXPECT_EQ(Picture(line), Picture(plainLine));

    // Constructing the application object is enough; the box is not told about it and finds out
    // when it draws.
    InterfaceEditor editor;
    const std::vector<unsigned char> designed = Picture(box);
    EXPECT_NE(designed, Picture(plainBox));
    // A corner inside the outline is red at alpha 0.2 (premultiplied BGRA in memory).
    const size_t stride = static_cast<size_t>(cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, 120));
    // Row 5, column 5, at four bytes a pixel.
    const unsigned char* pixel = &designed[5 * stride + 5 * 4];
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 0);
    // 0.2 of 255 is 51. Premultiplied full red has the same value as its alpha, so both bytes are
    // 51, give or take one for rounding.
    EXPECT_NEAR(pixel[2], 51, 1);
    EXPECT_NEAR(pixel[3], 51, 1);
    EXPECT_NE(Picture(line), Picture(plainLine));
}

// The magic views of a program's own that do something in awakeFromNib hear it once, after the
// file's views are in place.
class AwakenedBox : public OvRc2MagicBox {
public:
    using OvRc2MagicBox::OvRc2MagicBox;
    void awakeFromNib() override {
        // Each call adds one entry holding the number of children present, so the list tells both
        // how often and how late the call came.
        awakenedWith.push_back(contentView() ? contentView()->subviews().size() : 0);
    }
    std::vector<std::size_t> awakenedWith;
};

class AwakenedLine : public OvRc2MagicLine {
public:
    using OvRc2MagicLine::OvRc2MagicLine;
    void awakeFromNib() override { ++awakened; }
    int awakened = 0;
};

TEST(MagicViews, AwakeFromNibRunsOnceTheFileIsLoaded) {
    Rc2RegisterInterfaceClasses();
    auto& registry = orvel::ui::ClassRegistry::shared();
    // The new class is registered under the name of its base, so the base classes are registered
    // first. The factory passes Archived, as a view from a file must not start with the defaults
    // of one made in code.
    registry.addSubclass("AwakenedBox", "OvRc2MagicBox",
                         [] { return std::make_shared<AwakenedBox>(OvRc2MagicBox::Archived{}); });
    registry.addSubclass("AwakenedLine", "OvRc2MagicLine",
                         [] { return std::make_shared<AwakenedLine>(OvRc2MagicLine::Archived{}); });
    const std::string text =
        "<interface><AwakenedBox id='box' frame='0 0 100 50'><View frame='1 1 5 5'/><View frame='9 1 5 5'/>"
        "</AwakenedBox><AwakenedLine id='line' frame='0 0 10 1'/></interface>";
    const auto loaded = orvel::ui::loadInterface(
        {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, "awake.interface", nullptr);
    ASSERT_TRUE(loaded) << loaded.error;
    // A single entry with the value 2: one call, made when both child views were already in the
    // box.
    EXPECT_EQ(loaded.interface->object<AwakenedBox>("box")->awakenedWith, std::vector<std::size_t>{2});
    EXPECT_EQ(loaded.interface->object<AwakenedLine>("line")->awakened, 1);
    // Made in code, nobody calls it.
    AwakenedLine made({0, 0, 10, 1});
    EXPECT_EQ(made.awakened, 0);
}
