// The controls the pages share: address text, the character and length formatter through a field
// as a person types and pastes, and the two alignments.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <set>

#include "LMAddressExtention.h"
#include "LMAlignment.h"
#include "LMTableView.h"
#include "LMValidationFormatter.h"
#include "orvel/ui/application.h"
#include "orvel/ui/button.h"
#include "orvel/ui/testing.h"
#include "orvel/ui/text_field.h"
#include "orvel/ui/window.h"

using namespace lumetra;
using orvel::ui::Rect;
using orvel::ui::TextField;

namespace {

// Checks the shared controls at their edges: which address texts count as a part, a beginning or a
// whole address, what a formatter lets into a field, how views move when labels grow, and how a
// table draws rows that span its columns. The formatter cases work through a real window and a
// driver, because the result depends on cursor, selection and language. The alignment cases
// compare frames before and after, measuring text growth instead of assuming a font. The table
// cases check cell frames first and then compare two rendered pictures pixel by pixel.
TEST(AddressText, PartsPartialAndCompleteAddresses) {
    struct Case {
        const char* text;
        bool part, partially, completely;
    };
    const Case cases[] = {
        {"0", true, true, false},           {"00", false, false, false},
        {"000", false, false, false},       {"01", true, true, false},
        {"010", true, true, false},         {"255", true, true, false},
        {"256", false, false, false},       {"1234", false, false, false},
        {"1a", false, false, false},        {"", false, true, false},
        {"192.", false, true, false},       {"1..2", false, true, false},
        {"1.2.3", false, true, false},      {"1.2.3.4", false, true, true},
        {"1.2.3.4.5", false, false, false}, {"192.168.0.256", false, false, false},
        {"10.0.00.1", false, false, false}, {"-1", false, false, false},
    };
    for (const auto& c : cases) {
        // Names the text in each failure; the loop's line number alone would not tell which row
        // failed.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isValidAddressPart(c.text), c.part);
        EXPECT_EQ(isValidAddressFormatPartially(c.text), c.partially);
        EXPECT_EQ(isValidAddressFormatCompletely(c.text), c.completely);
    }
}

class Formatter : public ::testing::Test {
protected:
    static constexpr int kField = 1001;
    Formatter() {
        // The admitted characters depend on the language, and LANGUAGE takes precedence over LANG
        // in gettext. Clearing it here also undoes what the Japanese case leaves in the process.
        unsetenv("LANGUAGE");
        setenv("LANG", "en_US.UTF-8", 1);
        window->contentView()->addSubview(field);
        window->makeKeyAndOrderFront();
    }
    // The body of a destructor runs before the members go, so the window closes while the
    // application object still exists.
    ~Formatter() override { window->close(); }
    void use(std::shared_ptr<LMValidationFormatter> formatter) { field->setFormatter(std::move(formatter)); }

    // Members are built in this order and destroyed in reverse: the application comes before the
    // window, and the driver last because it takes a reference to the window.
    orvel::ui::Application app;
    std::shared_ptr<orvel::ui::Window> window = std::make_shared<orvel::ui::Window>(Rect{0, 0, 300, 100});
    std::shared_ptr<TextField> field = [] {
        auto made = std::make_shared<TextField>(Rect{10, 40, 200, 22});
        // The driver addresses the field by this tag.
        made->setTag(kField);
        return made;
    }();
    orvel::ui::testing::Driver driver{*window};
};

TEST_F(Formatter, APasteLongerThanTheLimitIsCut) {
    useRomanCharacterFormatter(*field, 16);
    // Twenty characters against a limit of 16: the ten letters and "012345" stay, "6789" goes.
    driver.paste(kField, "abcdefghij0123456789");
    EXPECT_EQ(field->stringValue(), "abcdefghij012345");
    // typeKeys names no field; the key goes where the paste left the cursor, and as the
    // seventeenth character it is refused.
    driver.typeKeys("x");
    EXPECT_EQ(field->stringValue(), "abcdefghij012345");
}

TEST_F(Formatter, AnEditInTheMiddleNearTheLimitKeepsTheTextAfterIt) {
    useRomanCharacterFormatter(*field, 16);
    // Fourteen characters, so there is room for two: of "WXYZ" only "WX" goes in at position 5,
    // and "fghij0123" behind it must not be pushed off the end.
    field->setStringValue("abcdefghij0123");
    driver.placeCursor(kField, 5);
    driver.paste(kField, "WXYZ");
    EXPECT_EQ(field->stringValue(), "abcdeWXfghij0123") << "the paste is cut to the room left";
    driver.placeCursor(kField, 2);
    driver.typeKeys("q");
    EXPECT_EQ(field->stringValue(), "abcdeWXfghij0123") << "a full field refuses the keystroke";
    // Replacing a selection is two steps: "ab" is removed, then nothing of the paste is admitted,
    // which leaves 14 of the 16 characters.
    driver.selectText(kField, 0, 2);
    driver.paste(kField, "\u00e9\u00e9\u00e9");
    EXPECT_EQ(field->stringValue(), "cdeWXfghij0123") << "the selection goes, the refused characters with it";
}

TEST_F(Formatter, RefusedCharactersDisappearAsTheyAreTyped) {
    use(LMValidationFormatter::romanCharacterFormatterWithLength(16));
    driver.type(kField, "ab\\c\u00e9d\u00a5 e!");
    EXPECT_EQ(field->stringValue(), "ab\\cd e!")
        << "outside Japanese the backslash is admitted, the yen sign not";
}

TEST_F(Formatter, JapaneseAdmitsTheYenSignAndRefusesTheBackslash) {
    // Changed after the fixture has set English and before the formatter is made; the next case's
    // constructor clears it again.
    setenv("LANGUAGE", "ja", 1);
    use(LMValidationFormatter::romanCharacterFormatterWithLength(16));
    driver.type(kField, "a\\b\u00a5c");
    EXPECT_EQ(field->stringValue(), "ab\u00a5c");
}

TEST_F(Formatter, LengthsZeroAndOneMeanNoLimit) {
    for (const std::size_t length : {0u, 1u}) {
        const auto formatter = LMValidationFormatter::romanCharacterFormatterWithLength(length);
        EXPECT_FALSE(formatter->maximumLength().has_value()) << length;
        ASSERT_TRUE(formatter->validCharacterSet().has_value());
        // 95 is the number of printable ASCII characters, from the space (0x20) to the tilde
        // (0x7E).
        EXPECT_EQ(formatter->validCharacterSet()->size(), 95u);
    }
    // A limit of 1 taken literally would leave a single k; all 300 must arrive.
    use(LMValidationFormatter::romanCharacterFormatterWithLength(1));
    const std::string longText(300, 'k');
    driver.paste(kField, longText);
    EXPECT_EQ(field->stringValue(), longText);
    // Without a set and a limit every text passes.
    use(std::make_shared<LMValidationFormatter>());
    // The cursor still stands behind the previous paste, so this text is appended. It holds an
    // accented letter, which the earlier formatter would have dropped.
    driver.paste(kField, "\u00e9\\");
    EXPECT_EQ(field->stringValue(), longText + "\u00e9\\");
}

// A superview at the window's origin holding the views to line up.
struct Row {
    // Views are positioned in this superview's coordinates, and its right edge at 300 is where a
    // row gets cut.
    std::shared_ptr<orvel::ui::View> superview = std::make_shared<orvel::ui::View>(Rect{0, 0, 300, 200});
    template <typename V>
    std::shared_ptr<V> add(std::shared_ptr<V> view) {
        superview->addSubview(view);
        return view;
    }
};

TEST(Alignment, AWrappingLabelThatNeedsMoreLinesPushesTheViewsBelowDown) {
    Row row;
    auto label =
        row.add(TextField::label({10, 150, 120, 17}, "A long explanation that needs several lines here"));
    label->setWraps(true);
    auto field = row.add(std::make_shared<TextField>(Rect{10, 120, 120, 22}));
    auto shortLabel = row.add(TextField::label({10, 60, 120, 40}, "Short"));
    shortLabel->setWraps(true);
    auto below = row.add(std::make_shared<orvel::ui::Button>(Rect{10, 20, 80, 32}, "OK"));
    // The order passed is the order from top to bottom; each view moves by what the ones before it
    // have gained.
    alignmentTopToBottom({label.get(), field.get(), shortLabel.get(), below.get()});
    // The growth depends on the font, so it is measured. Were it 0, the checks below would hold
    // without anything having moved, hence the fatal assertion.
    const double grown = label->frame().height() - 17;
    ASSERT_GT(grown, 0);
    // y grows upwards, so the top edge is 150 + 17 = 167 and the label can only grow by lowering
    // its origin.
    EXPECT_DOUBLE_EQ(label->frame().maxY(), 167) << "its top edge stays";
    EXPECT_DOUBLE_EQ(field->frame().y(), 120 - grown);
    EXPECT_EQ(shortLabel->frame().size, (orvel::ui::Size{120, 40})) << "a label needing less keeps its frame";
    EXPECT_DOUBLE_EQ(shortLabel->frame().y(), 60 - grown);
    // Only the first label has grown, so this button moves by the same amount as the field; the
    // short label adds nothing.
    EXPECT_DOUBLE_EQ(below->frame().y(), 20 - grown);
}

TEST(Alignment, ARowIsShiftedByWhatItsMembersGainedAndCutAtItsSuperviewsEdge) {
    Row row;
    auto first = row.add(TextField::label({10, 10, 20, 17}, "A much longer label text"));
    auto box = row.add(std::make_shared<orvel::ui::View>(Rect{100, 10, 150, 30}));
    auto inner = std::make_shared<orvel::ui::Button>(Rect{0, 0, 60, 30}, "A button with a long title");
    box->addSubview(inner);
    // A separate label with the same text and starting width shows what sizing to fit gains,
    // independent of the font in use.
    const double firstGain = [&] {
        auto probe = TextField::label({0, 0, 20, 17}, "A much longer label text");
        probe->sizeToFit();
        return probe->frame().width() - 20;
    }();
    alignmentLeftToRight({first.get(), box.get()});
    EXPECT_DOUBLE_EQ(box->frame().x(), 100 + firstGain);
    // The box ended at 100 + 150 = 250, so the cut happens only when the first label gains more
    // than 50; the long text is there for that.
    EXPECT_DOUBLE_EQ(box->frame().maxX(), 300) << "cut to end exactly at the superview's right edge";
    // The button's frame is in the box's coordinates and has to be converted before it can be
    // compared with the superview's edge.
    EXPECT_LE(box->convertRectToView(inner->frame(), row.superview.get()).maxX(), 300.0)
        << "its subview that crossed the new edge is cut as well";
}

TEST(Alignment, SizeToFitIfWidenedOnlyEverGrows) {
    // The text needs far less than 200, so a plain size to fit would shrink the label; here the
    // width must stay.
    auto shorter = TextField::label({0, 0, 200, 17}, "Short");
    sizeToFitIfWidened(*shorter);
    EXPECT_DOUBLE_EQ(shorter->frame().width(), 200);
    auto longer = TextField::label({0, 0, 20, 17}, "A label that got a longer text");
    sizeToFitIfWidened(*longer);
    EXPECT_GT(longer->frame().width(), 20);
}

}  // namespace

namespace {

// Spans the rows it is given.
struct Spans : orvel::ui::TableDelegate, LMTableViewSpanDelegate {
    std::set<std::size_t> rows;
    bool isColumnSpanRow(const LMTableView&, std::size_t row) const override { return rows.contains(row); }
};

struct Rows : orvel::ui::TableDataSource {
    std::size_t numberOfRows(const orvel::ui::TableView&) const override { return 3; }
    orvel::ui::PropertyValue objectValue(const orvel::ui::TableView&, const orvel::ui::TableColumn&,
                                         std::size_t row) const override {
        return orvel::ui::PropertyValue(static_cast<int>(row));
    }
};

TEST(SpanningTable, ASpanningRowsCellCoversEveryColumn) {
    LMTableView table(Rect{0, 0, 300, 100});
    Rows rows;
    table.setDataSource(&rows);
    // Asked before any column exists, where there is no first or last cell to join.
    EXPECT_EQ(table.frameOfCellAtColumnRow(0, 1), table.frameOfCellAt(0, 1))
        << "no columns: the inherited frame";
    for (const char* id : {"a", "b", "c"})
        table.addTableColumn(std::make_shared<orvel::ui::TableColumn>(id, 90));
    Spans spans;
    spans.rows = {1};
    // Row 1 is already marked in spans, but the table has not been given the delegate, so the mark
    // has no effect yet.
    EXPECT_EQ(table.frameOfCellAtColumnRow(1, 1), table.frameOfCellAt(1, 1)) << "no delegate: inherited";
    table.setDelegate(&spans);
    const Rect spanned = table.frameOfCellAtColumnRow(1, 1);
    // The union of the first and last cells also takes in the middle column and any spacing
    // between them.
    EXPECT_EQ(spanned, orvel::ui::unionOf(table.frameOfCellAt(0, 1), table.frameOfCellAt(2, 1)));
    EXPECT_EQ(table.frameOfCellAtColumnRow(0, 1), spanned) << "every column of the row answers the whole row";
    EXPECT_EQ(table.frameOfCellAtColumnRow(1, 0), table.frameOfCellAt(1, 0)) << "other rows keep their cells";
    EXPECT_EQ(table.frameOfCellAtColumnRow(2, 2), table.frameOfCellAt(2, 2));
}

}  // namespace

namespace {

TEST(SpanningTable, ColumnLinesAreLeftOutOfSpanningRowsOnly) {
    orvel::ui::Application app;
    // Builds the same table afresh for each picture, so that the set of spanning rows is the only
    // difference between the two.
    const auto render = [&](std::set<std::size_t> spanned) {
        auto window = std::make_shared<orvel::ui::Window>(Rect{0, 0, 300, 100});
        auto table = std::make_shared<LMTableView>(Rect{0, 0, 300, 100});
        Rows rows;
        Spans spans;
        spans.rows = std::move(spanned);
        table->setDataSource(&rows);
        table->setDelegate(&spans);
        table->setUsesGrid(true);
        for (const char* id : {"a", "b", "c"})
            table->addTableColumn(std::make_shared<orvel::ui::TableColumn>(id, 90));
        window->contentView()->addSubview(table);
        // Drawn while the data source and delegate, both local to this lambda, still exist; only
        // the picture and the row's rectangle leave it.
        auto image = window->render();
        return std::pair{std::move(image), table->convertRectToView(table->rectOfRow(1), nullptr)};
    };
    const auto [plain, rowInWindow] = render({});
    // The row's rectangle from the first picture serves for both, since spanning does not alter
    // the row's position.
    const auto [spanning, unused] = render({1});
    (void)unused;
    int differing = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 300; ++x) {
            if (plain.pixel(x, y) == spanning.pixel(x, y)) continue;
            ++differing;
            // Picture rows count down from the top. The half takes the pixel's centre: y = 0
            // becomes 99.5 and y = 99 becomes 0.5.
            const double up = 100 - y - 0.5;  // the window's y grows upwards
            EXPECT_TRUE(up >= rowInWindow.y() && up <= rowInWindow.maxY())
                << x << "," << y << " lies outside row 1";
        }
    }
    // Two identical pictures would pass the loop without a single check, so at least one pixel has
    // to differ.
    EXPECT_GT(differing, 0) << "the column lines through row 1 are gone";
}

}  // namespace
