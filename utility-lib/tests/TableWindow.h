// A window with one table of three columns (a check box "Enabled", a text "Name", both editable, a
// text column without identifier) under a table controller, and an Edit menu whose items go to the focused
// view.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <orvel/run_loop.h>
#include <orvel/ui/application.h>
#include <orvel/ui/button.h>
#include <orvel/ui/menu.h>
#include <orvel/ui/window.h>

#include "Borrin/TableController.h"
#include "Borrin/TableView.h"

namespace borrin::test {

inline constexpr int kTableTag = 7;

inline std::shared_ptr<orvel::ui::Menu> EditMenu() {
    auto main = std::make_shared<orvel::ui::Menu>("Main");
    auto edit = std::make_shared<orvel::ui::MenuItem>("Edit");
    edit->setSubmenu(std::make_shared<orvel::ui::Menu>("Edit"));
    const std::pair<const char*, const char*> items[] = {{"Add", "addNewRow:"},
                                                         {"Cut", "cut:"},
                                                         {"Copy", "copy:"},
                                                         {"Paste", "paste:"},
                                                         {"Delete", "delete:"},
                                                         {"Sort", "sortAll:"},
                                                         {"Sort Selection", "sortSelection:"}};
    for (const auto& [title, action] : items) {
        auto item = std::make_shared<orvel::ui::MenuItem>(title);
        item->setResponderAction(action);
        edit->submenu()->addItem(item);
    }
    main->addItem(edit);
    return main;
}

inline TableRow Row(const std::string& name, bool enabled) {
    return TableRow{{"Name", orvel::Value(name)}, {"Enabled", orvel::Value(enabled)}};
}

class TableWindow {
public:
    // `defaults`: the application's user defaults (null: the process's); `key`: where the rows live;
    // `loop`: the run loop the application turns (null: one of its own).
    explicit TableWindow(std::unique_ptr<orvel::UserDefaults> defaults = nullptr,
                         const std::string* key = nullptr, orvel::RunLoop* loop = nullptr)
        : app(loop ? *loop : ownLoop) {
        if (defaults) app.setUserDefaults(std::move(defaults));
        app.setMainMenu(EditMenu());
        window = std::make_shared<orvel::ui::Window>(orvel::ui::Rect{100, 100, 420, 220});
        window->setTitle("Modules");
        table = std::make_shared<TableView>(orvel::ui::Rect{10, 10, 400, 200});
        table->setTag(kTableTag);
        table->setAllowsMultipleSelection(true);
        auto check = std::make_shared<orvel::ui::Cell>();
        check->setButtonType(orvel::ui::ButtonType::CheckBox);
        const std::pair<const char*, double> columns[] = {{"Enabled", 60}, {"Name", 200}, {"", 120}};
        for (const auto& [identifier, width] : columns) {
            auto column = std::make_shared<orvel::ui::TableColumn>(identifier, width);
            column->headerCell()->setTitle(*identifier ? identifier : "Note");
            column->setEditable(*identifier != '\0');  // the note column only where a test says so
            table->addTableColumn(column);
        }
        table->tableColumns()[0]->setDataCell(check);
        window->contentView()->addSubview(table);
        window->makeKeyAndOrderFront();
        window->makeFirstResponder(table.get());
        controller = std::make_unique<TableController>(table, key);
        controller->setAutosetWindowEdited(true);
        window->setDocumentEdited(false);
        controller->setDelegate(&delegate);
    }

    // The names of the rows in order.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& row : controller->datasourceArray()) {
            const orvel::Value* name = row.find("Name");
            out.push_back(name && name->asString() ? *name->asString() : "-");
        }
        return out;
    }

    orvel::RunLoop ownLoop;
    orvel::ui::Application app;
    std::shared_ptr<orvel::ui::Window> window;
    std::shared_ptr<TableView> table;
    TableControllerDelegate delegate;
    std::unique_ptr<TableController> controller;  // last, so it ends first
};

}  // namespace borrin::test
