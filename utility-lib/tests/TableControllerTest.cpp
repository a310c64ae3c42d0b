/*
 * Drives a table controller through a window, a table and an Edit menu with simulated clicks and
 * keys, then checks row names, stored values, selection and the window's edited mark. A
 * TableWindow joins the controller to its table, and a Delegation, where attached, supplies the
 * lambdas the controller calls for edits, sorting and the clipboard. Tests fill the rows first and
 * set the selection afterwards, because menu actions work on the rows selected at that moment. The
 * last two tests load rows from user defaults under a key, one of them after an earlier controller
 * has stored them there.
 */
#include "Borrin/TableController.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <orvel/plist.h>
#include <orvel/ui/testing.h>
#include <orvel/user_defaults.h>

#include "FileText.h"
#include "RunProgram.h"
#include "TableWindow.h"
#include "TempFolder.h"

namespace borrin {
namespace {

using orvel::ui::testing::Driver;
using test::kTableTag;
using test::Row;
using test::TableWindow;

// These follow the order in which TableWindow adds its columns. The note column has an empty
// identifier and refuses edits until a test makes it editable.
constexpr std::size_t kEnabledColumn = 0;
constexpr std::size_t kNameColumn = 1;
constexpr std::size_t kNoteColumn = 2;

// Packs row numbers as raw 32-bit integers in the machine's byte order, the form moveRows takes
// and selectedRowArray returns. {1, 2} becomes 8 bytes.
orvel::Data Indexes(const std::vector<std::int32_t>& rows) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(rows.data());
    return orvel::Data(bytes, bytes + rows.size() * sizeof(std::int32_t));
}

// A delegate as the uninstaller's: an empty name refuses the edit, names order the rows, copies
// and pastes go through a clipboard of its own.
struct Delegation {
    // Text of the last copy. While it is empty, paste names its row "Pasted".
    std::string clipboard;
    std::vector<std::string> heard;

    // The copy, delete and paste lambdas hold a pointer to this object, so it must stay alive and
    // in place as long as the window can call them.
    void attach(TableWindow& w) {
        w.delegate.convertSetEditedValue = [](TableController&, const orvel::Value& value,
                                              const std::string& column,
                                              std::int32_t) -> std::optional<orvel::Value> {
            // Only an empty string in the Name column is refused. A check box value has no string,
            // so it passes through unchanged.
            if (column == "Name" && value.asString() && value.asString()->empty()) return std::nullopt;
            return value;
        };
        w.delegate.makeInitialRowForIndex = [](TableController&, std::int32_t) { return Row("", true); };
        w.delegate.compareRows = [](TableController&, const orvel::Value& a, const orvel::Value& b) {
            // Both finds are dereferenced unchecked, so each row that gets sorted needs a string
            // under "Name".
            return a.find("Name")->asString()->compare(*b.find("Name")->asString());
        };
        // Row fields are joined by tabs, so Lens copies as "false\tLens\t": its note is missing
        // and leaves an empty last field.
        w.delegate.copy = [this](TableController& c, orvel::ui::Object&) {
            const std::string tab = "\t";
            clipboard = c.selectedDatasourceString(&tab).value_or("?");
        };
        // Agrees to the cut without touching the clipboard. The text a later paste yields comes
        // from the copy lambda, which the controller runs as part of the cut.
        w.delegate.cut = [](TableController&, orvel::ui::Object&) { return true; };
        // Only notes the call; taking the rows out is the controller's work.
        w.delegate.deleteRows = [this](TableController&, orvel::ui::Object&) { heard.push_back("delete"); };
        w.delegate.paste = [this](TableController&, orvel::ui::Object&) -> std::optional<TableRows> {
            return TableRows{orvel::Value(Row(clipboard.empty() ? "Pasted" : clipboard, false))};
        };
    }
};

// One act on a fresh three-row window, with the row names and the edited mark expected after it.
struct Case {
    const char* name;
    std::function<void(TableWindow&, Driver&)> act;
    std::vector<std::string> names;
    bool edited;
};

TEST(TableController, APersonsEditsThroughTheTableAndItsMenu) {
    // Row numbers in the acts count from 0 in the starting order Camera, Lens, Flash.
    const Case cases[] = {
        {"a check box edit is stored and marks the window",
         [](TableWindow&, Driver& d) { d.clickCell(kTableTag, kEnabledColumn, 1); },
         {"Camera", "Lens", "Flash"},
         true},
        {"a refused (nil) conversion removes the edited row",
         [](TableWindow& w, Driver& d) {
             // Editing starts with the whole name selected, so a single backward delete empties
             // "Camera". Return then gives the empty name to the delegate, which refuses it, and
             // row 0 goes without marking the window.
             w.table->editColumn(kNameColumn, 0, true);
             d.deleteBackward(kTableTag);
             d.pressReturn();
         },
         {"Lens", "Flash"},
         false},
        {"an equal value leaves no edited mark",
         [](TableWindow& w, Driver& d) {
             // Typing replaces the selected text with the same word, so the value given equals the
             // stored one and nothing counts as changed.
             w.table->editColumn(kNameColumn, 1, true);
             d.typeKeys("Lens");
             d.pressReturn();
         },
         {"Camera", "Lens", "Flash"},
         false},
        {"Add with the last row selected appends a row in editing",
         [](TableWindow&, Driver& d) {
             // The new row lands at index 3 with its name already in editing, so the typed keys
             // need no click first.
             d.selectRow(kTableTag, 2);
             d.chooseMenuItem("Edit/Add");
             d.typeKeys("Strap");
             d.pressReturn();
         },
         {"Camera", "Lens", "Flash", "Strap"},
         true},
        {"Add without a selection puts the row on top",
         [](TableWindow& w, Driver& d) {
             // With nothing selected the row goes to index 0. Escape ends the editing but keeps
             // the row, whose name stays the empty one from makeInitialRowForIndex.
             w.table->selectRowIndexes({}, false);
             d.chooseMenuItem("Edit/Add");
             d.pressEscape();
         },
         {"", "Camera", "Lens", "Flash"},
         true},
        {"Paste adds after the selected row",
         [](TableWindow&, Driver& d) {
             // Nothing was copied yet, so the row is named "Pasted"; it goes in at index 1, right
             // after Camera.
             d.selectRow(kTableTag, 0);
             d.chooseMenuItem("Edit/Paste");
         },
         {"Camera", "Pasted", "Lens", "Flash"},
         true},
        {"Cut copies, then removes",
         [](TableWindow&, Driver& d) {
             // After the cut, index 1 is Flash. Selecting it puts the pasted row at index 2, named
             // with the whole copied line.
             d.selectRow(kTableTag, 1);
             d.chooseMenuItem("Edit/Cut");
             d.selectRow(kTableTag, 1);
             d.chooseMenuItem("Edit/Paste");
         },
         {"Camera", "Flash", "false\tLens\t"},
         true},
        {"Sort orders all rows",
         [](TableWindow&, Driver& d) { d.chooseMenuItem("Edit/Sort"); },
         {"Camera", "Flash", "Lens"},
         true},
        {"Sort Selection orders the selected rows among their places",
         [](TableWindow&, Driver& d) {
             // Lens and Flash trade places 1 and 2, while Camera, outside the selection, keeps
             // place 0.
             d.selectRows(kTableTag, {1, 2});
             d.chooseMenuItem("Edit/Sort Selection");
         },
         {"Camera", "Flash", "Lens"},
         true},
        {"Delete removes the selected rows",
         [](TableWindow&, Driver& d) {
             d.selectRows(kTableTag, {0, 2});
             d.chooseMenuItem("Edit/Delete");
         },
         {"Lens"},
         true},
        {"a move takes the rows to the destination",
         [](TableWindow& w, Driver&) {
             // The moved rows keep their order among themselves: Lens then Flash, ahead of Camera.
             const orvel::Data rows = Indexes({1, 2});
             w.controller->moveRows(&rows, 0);
         },
         {"Lens", "Flash", "Camera"},
         true},
        {"a move of unsorted, repeated or outside indexes moves nothing",
         [](TableWindow& w, Driver&) {
             // In turn: descending, repeated, one past the last of three rows, and negative. Each
             // list is refused as a whole, and the edited mark stays off too.
             for (const auto& list : {Indexes({2, 1}), Indexes({1, 1}), Indexes({0, 3}), Indexes({-1})})
                 w.controller->moveRows(&list, 0);
         },
         {"Camera", "Lens", "Flash"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case keeps one act's rows and selection out of the next.
        TableWindow w;
        Delegation delegation;
        delegation.attach(w);
        const TableRows rows{orvel::Value(Row("Camera", true)), orvel::Value(Row("Lens", false)),
                             orvel::Value(Row("Flash", true))};
        w.controller->setDatasourceArray(&rows);
        // Selection and edited mark are cleared after the rows are set, so whatever filling did to
        // them cannot pass for the result of the act.
        w.table->selectRowIndexes({}, false);
        w.window->setDocumentEdited(false);
        Driver d(*w.window);
        c.act(w, d);
        EXPECT_EQ(w.names(), c.names);
        EXPECT_EQ(w.window->isDocumentEdited(), c.edited);
    }
}

TEST(TableController, ACheckBoxEditStoresTheOtherStateAndAMoveSelectsTheMovedRows) {
    TableWindow w;
    const TableRows rows{orvel::Value(Row("Camera", true)), orvel::Value(Row("Lens", false))};
    w.controller->setDatasourceArray(&rows);
    Driver d(*w.window);
    d.clickCell(kTableTag, kEnabledColumn, 1);
    // Lens began as false, so one click must store true in the row itself, not just redraw the
    // cell.
    EXPECT_EQ(*w.controller->datasourceArray()[1].find("Enabled"), orvel::Value(true));
    const orvel::Data moved = Indexes({1});
    w.controller->moveRows(&moved, 0);
    EXPECT_EQ(w.names(), (std::vector<std::string>{"Lens", "Camera"}));
    // The selection follows the moved row from index 1 to its new index 0.
    EXPECT_EQ(w.table->selectedRowIndexes(), (std::set<std::size_t>{0}));
}

TEST(TableController, TheEditMenuFollowsTheSelectionAndWhatTheDelegateDoes) {
    TableWindow w;
    const TableRows rows{orvel::Value(Row("Camera", true))};
    w.controller->setDatasourceArray(&rows);
    w.table->selectRowIndexes({}, false);
    Driver d(*w.window);
    d.selectRow(kTableTag, 0);
    // Looks the item up by title in the Edit submenu. The title must exist there, since the index
    // found is cast to unsigned without a check.
    const auto item = [&w](const char* title) {
        const orvel::ui::Menu& edit = *w.app.mainMenu()->itemAt(0)->submenu();
        return edit.itemAt(static_cast<std::size_t>(edit.indexOfItemWithTitle(title)));
    };
    const char* titles[] = {"Cut", "Copy", "Paste", "Delete", "Sort Selection", "Add", "Sort"};
    // Add and Sort are enabled in each situation. Paste needs only the delegate's handler; Cut,
    // Copy, Delete and Sort Selection need a handler and a selected row.
    const struct {
        const char* situation;
        bool delegated;
        bool selected;
        std::vector<bool> enabled;  // in the order of `titles`
    } cases[] = {
        {"nothing implemented, a row selected", false, true, {false, false, false, false, false, true, true}},
        {"all implemented, no row selected", true, false, {false, false, true, false, false, true, true}},
        {"all implemented, a row selected", true, true, {true, true, true, true, true, true, true}},
    };
    // Declared outside the loop so that the lambdas attached in one round still point to a live
    // object in the next.
    Delegation delegation;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        // Drops the handlers of the previous situation. The controller was given the address of
        // this delegate, so changing it in place is enough.
        w.delegate = {};
        if (c.delegated) delegation.attach(w);
        w.table->selectRowIndexes(c.selected ? std::set<std::size_t>{0} : std::set<std::size_t>{}, false);
        for (std::size_t i = 0; i < std::size(titles); ++i)
            EXPECT_EQ(item(titles[i])->isEnabled(), c.enabled[i]) << titles[i];
    }
}

TEST(TableController, AnEditLeftForTheLastRowAfterItsRowWentStartsNothingPastTheEnd) {
    TableWindow w;
    Delegation delegation;
    delegation.attach(w);
    const TableRows rows{orvel::Value(Row("Camera", true)), orvel::Value(Row("Lens", false))};
    w.controller->setDatasourceArray(&rows);
    Driver d(*w.window);
    ASSERT_TRUE(w.table->editColumn(kNameColumn, 0, true));
    d.deleteBackward(kTableTag);  // an empty name: the row goes when the edit is given
    // Starting a new edit first gives the open one. That removes Camera, Lens moves up to index 0,
    // and row 1 no longer exists, so no edit may start there.
    EXPECT_FALSE(w.table->editColumn(kNameColumn, 1, true));
    EXPECT_EQ(w.names(), (std::vector<std::string>{"Lens"}));
    EXPECT_FALSE(w.table->cellEdit());
}

TEST(TableController, AColumnWithoutIdentifierKeepsItsValuesUnderDefault) {
    TableWindow w;
    const TableRows rows{orvel::Value(Row("Camera", true))};
    w.controller->setDatasourceArray(&rows);
    Driver d(*w.window);
    // The column built with an empty identifier is listed as "<default>", and the same word is its
    // key in each row.
    EXPECT_EQ(XTableView::tableColumnIdentifiers(*w.table),
              (std::vector<std::string>{"Enabled", "Name", "<default>"}));
    w.table->tableColumns()[kNoteColumn]->setEditable(true);
    ASSERT_TRUE(w.table->editColumn(kNoteColumn, 0, true));
    d.typeKeys("spare");
    d.pressReturn();
    EXPECT_EQ(*w.controller->datasourceArray()[0].find("<default>"), orvel::Value("spare"));
    // The dump shows the checked box as 1, so all three columns are seen as drawn.
    EXPECT_NE(d.dump().find("[1 | Camera | spare]"), std::string::npos) << d.dump();
    const orvel::Value::Array expected{orvel::Value("spare")};
    // A null identifier stands for the column without one, so it reads the values under
    // "<default>".
    EXPECT_EQ(w.controller->datasourceOfColumn(nullptr, false), expected);
    const std::string name = "Name";
    EXPECT_EQ(w.controller->datasourceOfColumn(&name, false), (orvel::Value::Array{orvel::Value("Camera")}));
    const std::string missing = "Size";
    EXPECT_FALSE(w.controller->datasourceOfColumn(&missing, false)) << "a row lacks the column";
}

TEST(TableController, TheSelectedRowsAsTextHaveALinePerRowAndEmptyMissingFields) {
    TableWindow w;
    TableRow noName = Row("", false);
    // Erasing the key makes the field missing, which is a different case from a name that is an
    // empty string.
    noName.erase("Name");
    const TableRows rows{orvel::Value(Row("Camera", true)), orvel::Value(Row("Lens", false)),
                         orvel::Value(noName)};
    w.controller->setDatasourceArray(&rows);
    w.table->selectRowIndexes({0, 2}, false);
    const std::vector<std::string> identifiers{"Name", "Enabled"};
    const std::string tab = "\t";
    // Fields come in the order of the identifiers, not of the columns, with no line break after
    // the last row. Row 2 has no name, so its line starts with the tab.
    EXPECT_EQ(w.controller->selectedDatasourceStringForIdentifiers(&identifiers, &tab),
              "Camera\ttrue\n\tfalse");
    // Both the identifiers and the separator are required; without either there is no text at all.
    EXPECT_FALSE(w.controller->selectedDatasourceStringForIdentifiers(nullptr, &tab));
    EXPECT_FALSE(w.controller->selectedDatasourceStringForIdentifiers(&identifiers, nullptr));
    const orvel::Data indexes = w.controller->selectedRowArray();
    EXPECT_EQ(indexes, Indexes({0, 2}));
}

TEST(TableController, AReplacementTouchesOnlyTheRowsSelectedBeforeIt) {
    const struct {
        const char* situation;
        std::vector<std::string> given;
        std::vector<std::string> names;
    } cases[] = {
        {"as many rows as selected replace them in order", {"X", "Y"}, {"X", "Lens", "Y", "Strap"}},
        {"more rows: the rest added after the last selected row",
         {"X", "Y", "Z"},
         {"X", "Lens", "Y", "Z", "Strap"}},
        {"fewer rows: the rest of the selection removed", {"X"}, {"X", "Lens", "Strap"}},
    };
    // Rows 0 and 2 of four are selected. X and Y take those places, Z goes in at 3 ahead of Strap,
    // and with X alone row 2 is removed. Lens, between them, is never touched.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        TableWindow w;
        const TableRows rows{orvel::Value(Row("Camera", true)), orvel::Value(Row("Lens", false)),
                             orvel::Value(Row("Flash", true)), orvel::Value(Row("Strap", true))};
        w.controller->setDatasourceArray(&rows);
        w.table->selectRowIndexes({0, 2}, false);
        TableRows given;
        for (const auto& name : c.given) given.push_back(orvel::Value(Row(name, true)));
        w.controller->replaceSelectionWithDatasourceArray(&given);
        EXPECT_EQ(w.names(), c.names);

        // Selected afresh because the replacement changed the rows. Index 2 exists in each case,
        // as the shortest result still has three rows.
        w.table->selectRowIndexes({0, 2}, false);
        orvel::Value::Array values;
        // This second form replaces one column's values instead of whole rows; the "!" tells a new
        // name from the one given before.
        for (const auto& name : c.given) values.push_back(orvel::Value(name + "!"));
        const std::string name = "Name";
        EXPECT_TRUE(w.controller->replaceSelectionWithDatasourceArray(&values, &name, true));
        EXPECT_EQ(w.controller->datasourceArray()[0].find("Name")->asString()->back(), '!');
    }
}

TEST(TableController, EnumeratingSelectedRowsOffersOnlyThoseUntilTheDelegateStops) {
    TableWindow w;
    const TableRows rows{orvel::Value(Row("Camera", true)), orvel::Value(Row("Lens", false)),
                         orvel::Value(Row("Flash", true)), orvel::Value(Row("Strap", true))};
    w.controller->setDatasourceArray(&rows);
    w.table->selectRowIndexes({1, 2, 3}, false);
    std::vector<std::string> offered;
    w.delegate.enumerateSelectedRows = [&offered](TableController&, const orvel::Value& row) {
        offered.push_back(*row.find("Name")->asString());
        // False stops the run after the row just offered: Lens gives 1 < 2 and goes on, Flash
        // gives 2 < 2 and stops, so Strap is not offered.
        return offered.size() < 2;
    };
    w.delegate.enumerateRows = [&offered](TableController&, const orvel::Value& row) {
        offered.push_back(*row.find("Name")->asString());
        return true;
    };
    w.controller->enumerateSelectedRows();
    EXPECT_EQ(offered, (std::vector<std::string>{"Lens", "Flash"}));
    offered.clear();
    // The selection plays no part here, so all four rows come, including the unselected Camera.
    w.controller->enumerateRows();
    EXPECT_EQ(offered.size(), 4U);
}

TEST(TableController, RowsAreKeptInTheUserDefaultsAcrossTwoRuns) {
    orvel::test::TempFolder folder{"borrin-table-rows"};
    const std::string key = "ModuleRows";
    // Each call opens separate defaults on the same folder and name, so the second window can
    // learn the rows only from what was stored there.
    const auto defaultsOf = [&folder] {
        return std::make_unique<orvel::UserDefaults>(folder.path(), "com.orvel.tabletest");
    };
    {
        TableWindow first(defaultsOf(), &key);
        Delegation delegation;
        delegation.attach(first);
        Driver d(*first.window);
        // The table starts empty, so Camera becomes row 0 and the paste adds "Pasted" after it as
        // row 1, unchecked. The click then sets row 1 to true, which the second window must read
        // back.
        d.chooseMenuItem("Edit/Add");
        d.typeKeys("Camera");
        d.pressReturn();
        d.chooseMenuItem("Edit/Paste");
        d.clickCell(kTableTag, kEnabledColumn, 1);
        first.controller.reset();  // the rows are written as the controller ends
        // Comes after the controller's end, as its rows reach the defaults only then;
        // synchronizing earlier would miss them.
        ASSERT_TRUE(first.app.userDefaults()->synchronize());
    }
    const auto file = folder.path() / "com.orvel.tabletest.plist";
    const auto xml = folder.path() / "rows.xml";
    // Converts the stored file to XML with the plistutil program, so its keys and strings can be
    // searched as plain text.
    ASSERT_EQ(orvel::test::runProgram({"plistutil", "-i", file.string(), "-o", xml.string(), "-f", "xml"}),
              0);
    const std::string text = orvel::test::fileText(xml);
    EXPECT_NE(text.find("<key>ModuleRows</key>"), std::string::npos) << text;
    EXPECT_NE(text.find("<string>Camera</string>"), std::string::npos) << text;
    EXPECT_NE(text.find("<string>Pasted</string>"), std::string::npos) << text;

    // No rows are set here: the controller loads them from the key while it is constructed.
    TableWindow second(defaultsOf(), &key);
    EXPECT_EQ(second.names(), (std::vector<std::string>{"Camera", "Pasted"}));
    EXPECT_EQ(*second.controller->datasourceArray()[1].find("Enabled"), orvel::Value(true));
    EXPECT_EQ(second.table->numberOfRows(), 2U);
}

TEST(TableController, StoredRowsThatAreNoListOfDictionariesReadAsNone) {
    orvel::test::TempFolder folder{"borrin-table-bad"};
    const std::string key = "ModuleRows";
    auto defaults = std::make_unique<orvel::UserDefaults>(folder.path(), "com.orvel.tabletest");
    // A list holding a bare string beside a dictionary: the string is dropped and Camera is kept.
    defaults->set(
        key, orvel::Value(orvel::Value::Array{orvel::Value("loose"), orvel::Value(Row("Camera", true))}));
    TableWindow w(std::move(defaults), &key);
    EXPECT_EQ(w.names(), (std::vector<std::string>{"Camera"}));
    // Now the key holds no list at all. Setting the key again loads from it, and the earlier rows
    // must not remain.
    w.app.userDefaults()->set(key, orvel::Value("text"));
    w.controller->setUserDefaultKey(&key, true);
    EXPECT_TRUE(w.names().empty());
    EXPECT_TRUE(w.window->isDocumentEdited()) << "loading marks the window when marking is on";
}

}  // namespace
}  // namespace borrin
