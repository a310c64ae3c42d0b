// The table controller's drags: rows dragged within the table move where the delegate says, and
// the system version picks the row writer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <orvel/ui/system_version.h>
#include <orvel/ui/testing.h>

#include "Borrin/TableController.h"
#include "Borrin/TableView.h"
#include "TableWindow.h"

namespace borrin {
namespace {

using orvel::ui::TableDropOperation;
using orvel::ui::testing::Driver;
using test::Row;
using test::TableWindow;

// The writers, the drop check and the registration in the fixture must all use this same type, or
// a drag finds no data to drop.
constexpr const char* kRowsType = "application/x-borrin-rows";

// Gives a point in window coordinates, as the driver expects, at the middle of the row's width.
// `within` is the share of the row's height counted from its minimum y: in a row from 40 to 60,
// 0.9 gives 58.
orvel::ui::Point RowPoint(const TableWindow& w, std::size_t row, double within = 0.5) {
    const orvel::ui::Rect rect = w.table->rectOfRow(row);
    return w.table->convertPointToView({rect.midX(), rect.minY() + within * rect.height()}, nullptr);
}

// A delegate that drags rows as their first index and drops them by moving them.
struct RowMover {
    std::vector<std::string> writers;  // which writer the table used
    // Installs both writers, so the table's choice between them shows in `writers`. The callbacks
    // hold a pointer to this object and a reference to the controller, so both must stay in place
    // while drags can run.
    void attach(TableWindow& w) {
        TableController& controller = *w.controller;
        w.delegate.writeRowsWithIndexes = [this](orvel::ui::TableView&, const std::vector<std::size_t>& rows,
                                                 orvel::ui::DraggingPasteboard& pasteboard) {
            writers.push_back("indexes");
            pasteboard[kRowsType] = std::to_string(rows.front());
            return true;
        };
        w.delegate.writeRows = [this](orvel::ui::TableView&, const std::vector<std::int32_t>& rows,
                                      orvel::ui::DraggingPasteboard& pasteboard) {
            writers.push_back("rows");
            pasteboard[kRowsType] = std::to_string(rows.front());
            return true;
        };
        w.delegate.validateDrop = [](orvel::ui::TableView&, const orvel::ui::DraggingInfo& info, std::int32_t,
                                     TableDropOperation operation) -> std::uint64_t {
            // Accepts a drop between rows that carries this type. A drop on a row is refused,
            // which the tests use to check that nothing moves.
            return info.dataForType(kRowsType) && operation == TableDropOperation::Above ? 16
                                                                                         : kDragOperationNone;
        };
        w.delegate.acceptDrop = [&controller](orvel::ui::TableView&, const orvel::ui::DraggingInfo& info,
                                              std::int32_t row, TableDropOperation) {
            const std::int32_t from = std::stoi(*info.dataForType(kRowsType));
            // moveRows takes the indexes as raw 32 bit integers, so the index read from the
            // pasteboard text is copied into 4 bytes.
            orvel::Data indexes(sizeof from);
            std::memcpy(indexes.data(), &from, sizeof from);
            // The target row is counted before the move: with three rows, taking row 0 to position
            // 3 leaves it last, at index 2.
            controller.moveRows(&indexes, row);
            return true;
        };
    }
};

class TableControllerDragging : public ::testing::Test {
protected:
    TableControllerDragging() {
        const TableRows rows{orvel::Value(Row("Camera", true)), orvel::Value(Row("Lens", false)),
                             orvel::Value(Row("Flash", true))};
        w.controller->setDatasourceArray(&rows);
        const std::vector<std::string> types{kRowsType};
        w.controller->setDropTargetForTypes(&types);
    }
    // The system version is shared by the whole process, so it is put back here for the tests that
    // follow, even after a failed one.
    ~TableControllerDragging() override { orvel::ui::setSystemVersion(0x1070); }

    // Presses in the middle of the source row and releases at the last point dragged to. `within`
    // decides the drop: near a row's edge means between rows, 0.5 means onto the row.
    void drag(std::size_t from, std::size_t to, double within) {
        Driver d(*w.window);
        d.pressAt(RowPoint(w, from));
        d.dragTo(RowPoint(w, to, within));
        d.releaseAt(RowPoint(w, to, within));
    }

    TableWindow w;
    RowMover mover;
};

TEST_F(TableControllerDragging, ARowDraggedBetweenOthersMovesThere) {
    mover.attach(w);
    drag(0, 2, 0.9);  // below the last row's middle: after it
    EXPECT_EQ(w.names(), (std::vector<std::string>{"Lens", "Flash", "Camera"}));
    drag(2, 1, 0.5);  // onto a row: the delegate refuses
    EXPECT_EQ(w.names(), (std::vector<std::string>{"Lens", "Flash", "Camera"}));
    EXPECT_FALSE(w.app.draggingSession());
    // The second drag also asked the writer, since the refusal comes at the drop and not at the
    // start.
    EXPECT_EQ(mover.writers, (std::vector<std::string>{"indexes", "indexes"}));
}

TEST_F(TableControllerDragging, BeforeRowIndexesTheOlderWriterIsUsed) {
    // Both writers are installed afterwards, so the version alone explains why the older one is
    // used.
    orvel::ui::setSystemVersion(0x1039);
    mover.attach(w);
    // A tenth into the first row counts as above it, so Flash moves to the front and the other two
    // shift down.
    drag(2, 0, 0.1);
    EXPECT_EQ(w.names(), (std::vector<std::string>{"Flash", "Camera", "Lens"}));
    EXPECT_EQ(mover.writers, std::vector<std::string>{"rows"});
}

TEST_F(TableControllerDragging, WithoutTheDelegatesMethodsNothingIsDraggedOrDropped) {
    // No callbacks were attached, so no writer supplies data and the drag does not begin.
    drag(0, 2, 0.9);
    EXPECT_FALSE(w.app.draggingSession());
    EXPECT_EQ(w.names(), (std::vector<std::string>{"Camera", "Lens", "Flash"}));
    orvel::ui::DraggingPasteboard pasteboard;
    // The drag above never reached a drop, so the controller's methods are called directly to
    // cover those paths too.
    EXPECT_FALSE(w.controller->writeRows(*w.table, {0}, pasteboard));
    // Carries the right type and a valid index, so the refusals below come from the missing
    // callbacks and not from the data.
    const orvel::ui::DraggingInfo info{{{kRowsType, "0"}}, {}, nullptr};
    EXPECT_FALSE(w.controller->validateDrop(*w.table, info, 1, TableDropOperation::Above));
    EXPECT_FALSE(w.controller->acceptDrop(*w.table, info, 1, TableDropOperation::Above));
}

// Which drag selectors the controller answers: the delegate's, with the writer of the system
// version; without a delegate none.
TEST_F(TableControllerDragging, TheDragSelectorsAreAnsweredByTheDelegateAndTheVersion) {
    struct Case {
        unsigned version;
        bool delegated;
        std::vector<bool> answers;  // writeRows, writeRowsWithIndexes, validateDrop, acceptDrop
    };
    // The order must match that of `answers`, because the loop pairs the two by index.
    const char* selectors[] = {
        "tableView:writeRows:toPasteboard:", "tableView:writeRowsWithIndexes:toPasteboard:",
        "tableView:validateDrop:proposedRow:proposedDropOperation:",
        "tableView:acceptDrop:row:dropOperation:"};
    // With all the callbacks present, a writer that is not answered for is hidden by the version,
    // not by a gap in the delegate.
    mover.attach(w);
    for (const Case& c :
         {Case{0x1070, true, {false, true, true, true}}, Case{0x1039, true, {true, false, true, true}},
          Case{0x1070, false, {false, false, false, false}}}) {
        orvel::ui::setSystemVersion(c.version);
        // The last case takes the delegate away under the same version as the first, so its four
        // refusals come from the missing delegate.
        w.controller->setDelegate(c.delegated ? &w.delegate : nullptr);
        for (std::size_t i = 0; i < std::size(selectors); ++i)
            EXPECT_EQ(w.controller->respondsTo(selectors[i]), c.answers[i])
                << selectors[i] << " " << c.version;
    }
}

}  // namespace
}  // namespace borrin
