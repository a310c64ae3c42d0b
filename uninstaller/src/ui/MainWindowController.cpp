/*
 * Connects an uninstall session to the windows in both directions. Button actions, ticks in the
 * table and the closing of the main window go to the session; the session answers through hooks,
 * which either open a modal alert or call update(), and update() copies the whole session state
 * into the controls. The windows must be loaded before the session is begun, because loading fills
 * the parts and makes the table controller that the module list needs. In single-module mode the
 * main window is not shown and the panels stand alone.
 */
#include "MainWindowController.h"

#include <Borrin/XStringPath.h>
#include <orvel/log.h>
#include <orvel/ui/alert.h>
#include <orvel/ui/cell.h>
#include <orvel/ui/table_view.h>

namespace sweeptor {
namespace {

constexpr const char* kEnabledColumn = "Enabled";
constexpr const char* kProductColumn = "ProductName";

}  // namespace

// update() and runSelectSession() do nothing until this holds, so a change reported before the
// windows are loaded touches no control.
bool MainWindowParts::complete() const {
    return mainWindow && abstractText && moduleTable && startButton && progressPanel && productText &&
           progressIndicator && progressButton && terminatePanel && terminatingText && terminatingIndicator &&
           terminateCancelButton;
}

MainWindowController::MainWindowController(orvel::ui::Application& app, const WindowTexts& texts,
                                           SessionRequest request, std::function<void(int status)> quit)
    : app_(app), texts_(texts) {
    // The hooks hold a bare `this`, which works because the controller owns the session and so
    // outlives it.
    session_ = std::make_unique<UninstallSession>(
        std::move(request), texts, app.runLoop(),
        SessionHooks{
            .changed = [this] { update(); },
            .confirm =
                [this](const std::string& product) {
                    return ask(texts_.localizedString("CONFIRM_TITLE", {product}),
                               texts_.localizedString("CONFIRM_MESSAGE", {product}),
                               texts_.localizedString("YES"), texts_.localizedString("NO"));
                },
            .keepWaiting =
                [this](const std::string& path, const std::string& product) {
                    // localize() takes no values, so the placeholders are filled here: the product
                    // is "%1$@", the application's display name "%2$@".
                    return ask(texts_.localize("TERMINATE_APPLICATION_FAILED_TITLE"),
                               FillPlaceholders(texts_.localize("TERMINATE_APPLICATION_FAILED_MESSAGE"),
                                                {product, borrin::XStringPath::displayName(path)}),
                               texts_.localize("OK"), texts_.localize("CANCEL"));
                },
            .refused =
                [this](const std::string&) {
                    // An empty last title makes an alert with a single button, whose answer is not
                    // needed.
                    ask(texts_.localizedString("UNINSTALLING_TITLE"),
                        texts_.localizedString("UNINSTALLING_MESSAGE"), texts_.localizedString("OK"), "");
                },
            .quit = std::move(quit),
            .report = ReportOnTerminal,
            .tell =
                [this](const std::string& title, const std::string& message) {
                    ask(title, message, texts_.localizedString("OK"), "");
                },
        });
    tableDelegate_.convertSetEditedValue = [this](borrin::TableController&, const orvel::Value& value,
                                                  const std::string& column,
                                                  std::int32_t row) -> std::optional<orvel::Value> {
        // The row is checked before the cast, since -1 would turn into a huge index. A value that
        // is no boolean counts as unticked.
        if (column == kEnabledColumn && row >= 0)
            session_->setTicked(std::size_t(row), value.toBool().value_or(false));
        return value;
    };
}

MainWindowController::~MainWindowController() {
    // The table lets its view go before the windows do.
    table_.reset();
    // The window is shared and may outlive this object, so it must not keep a delegate that is
    // gone.
    if (parts_.mainWindow) parts_.mainWindow->setDelegate(nullptr);
}

// The names are those the interface file connects by; renaming one here without the file leaves
// its part empty, and complete() then fails.
std::map<std::string, orvel::ui::InterfaceOwner::Outlet> MainWindowController::outlets() {
    using orvel::ui::outletInto;
    return {{"mainWindow", outletInto(parts_.mainWindow)},
            {"abstractText", outletInto(parts_.abstractText)},
            {"moduleTable", outletInto(parts_.moduleTable)},
            {"startButton", outletInto(parts_.startButton)},
            {"progressPanel", outletInto(parts_.progressPanel)},
            {"productText", outletInto(parts_.productText)},
            {"progressIndicator", outletInto(parts_.progressIndicator)},
            {"progressButton", outletInto(parts_.progressButton)},
            {"terminatePanel", outletInto(parts_.terminatePanel)},
            {"terminatingText", outletInto(parts_.terminatingText)},
            {"terminatingIndicator", outletInto(parts_.terminatingIndicator)},
            {"terminateCancelButton", outletInto(parts_.terminateCancelButton)}};
}

// One button serves two ends: "abortUninstall:" goes to progressButton(), which stops a removal
// under way and quits once it is over.
std::map<std::string, orvel::ui::Action> MainWindowController::actions() {
    return {{"startUninstall:", [this](orvel::ui::Object&) { session_->startUninstall(); }},
            {"abortUninstall:", [this](orvel::ui::Object&) { session_->progressButton(); }},
            {"abortTerminate:", [this](orvel::ui::Object&) { session_->abortTerminate(); }}};
}

bool MainWindowController::loadMainWindow(const orvel::Bundle& bundle) {
    const auto loaded = orvel::ui::loadInterfaceNamed(bundle, "MainWindow", this);
    if (!loaded) {
        orvel::logLine(orvel::LogLevel::Error, "<!> cannot load MainWindow: " + loaded.error);
        return false;
    }
    // Only after the load, which is what fills `parts_`.
    makeWindows();
    return true;
}

void MainWindowController::makeWindows() {
    const std::string title = texts_.localizedString("SWEEPTOR");
    parts_.mainWindow->setTitle(title);
    parts_.abstractText->setStringValue(texts_.localizedString("SELECT_THE_ITEMS_TO_UNINSTALL"));
    parts_.startButton->setTitle(texts_.localizedString("UNINSTALL"));
    parts_.progressPanel->setTitle(title);
    parts_.productText->setStringValue("");
    parts_.progressButton->setTitle(texts_.localizedString("STOP"));
    parts_.terminatePanel->setTitle(title);
    parts_.terminatingText->setStringValue(texts_.localizedString("TERMINATING_PROCESSES"));
    parts_.terminateCancelButton->setTitle(texts_.localizedString("STOP"));
    // Started once and left running: update() does not touch this indicator, which is seen only
    // while its panel is shown.
    parts_.terminatingIndicator->startAnimation();

    auto check = std::make_shared<orvel::ui::Cell>();
    check->setButtonType(orvel::ui::ButtonType::CheckBox);
    for (const auto& column : parts_.moduleTable->tableColumns()) {
        if (column->identifier() == kEnabledColumn) column->setDataCell(check);
    }
    table_ = std::make_unique<borrin::TableController>(parts_.moduleTable);
    // The table keeps working with `tableDelegate_`, a member declared after `table_` and so
    // destroyed before it; the reset in the destructor makes the table go first.
    table_->setDelegate(&tableDelegate_);
}

// The rows go in in the session's order, because a tick comes back as a row number that
// setTicked() uses as its index.
void MainWindowController::showModules() {
    borrin::TableRows rows;
    for (const ModuleRow& row : session_->rows()) {
        rows.emplace_back(borrin::TableRow{{kEnabledColumn, orvel::Value(row.enabled)},
                                           {kProductColumn, orvel::Value(row.productName())}});
    }
    table_->setDatasourceArray(&rows);
    parts_.moduleTable->deselectAll();
}

void MainWindowController::runSelectSession() {
    if (!parts_.complete()) return;
    // Comes first because it fills the list showModules() reads. In single-module mode it also
    // asks and starts, so nothing more is to be done here.
    session_->begin();
    if (session_->mode() != SessionMode::Interactive) return;
    showModules();
    // Escape closes the list's window as its close button does (Return is Uninstall's).
    parts_.mainWindow->setClosesOnEscape(true);
    parts_.mainWindow->center();
    parts_.mainWindow->makeKeyAndOrderFront();
    parts_.mainWindow->makeFirstResponder(parts_.moduleTable.get());
    update();
}

// The path is captured by copy, as the caller's string may be gone when the loop gets to it.
void MainWindowController::refuseModule(const std::string& path) {
    // The second start gets its answer first; the alert follows on this loop.
    app_.runLoop().perform([this, path] { session_->refuseModule(path); });
}

// The session hears of the closing first; the window is then allowed to close whatever the
// session's state.
bool MainWindowController::windowShouldClose(orvel::ui::Window&) {
    session_->close();
    return true;
}

void MainWindowController::showPanel(orvel::ui::Window& panel, bool shown) {
    // update() comes here at every change of state, so a panel already as wanted is left alone and
    // a sheet is not begun twice.
    if (panel.isVisible() == shown) return;
    const bool asSheet =
        session_->mode() == SessionMode::Interactive && parts_.mainWindow && parts_.mainWindow->isVisible();
    if (shown && asSheet) {
        // beginSheet() is given the shared pointer, but the caller passes a reference, so the
        // owner is found again by its address.
        for (const auto& each : {parts_.progressPanel, parts_.terminatePanel}) {
            if (each && each.get() == &panel) app_.beginSheet(each, *parts_.mainWindow, nullptr);
        }
    } else if (shown) {
        panel.center();
        panel.makeKeyAndOrderFront();
    } else if (panel.sheetParent()) {
        app_.endSheet(panel, 0);
    } else {
        panel.orderOut();
    }
}

void MainWindowController::update() {
    if (!parts_.complete()) return;
    const SessionState& state = session_->state();
    parts_.startButton->setEnabled(state.startEnabled);
    parts_.productText->setStringValue(state.productText);
    // An empty title means no change: the button keeps "STOP" from makeWindows() until the session
    // names another.
    if (!state.progressButtonTitle.empty()) parts_.progressButton->setTitle(state.progressButtonTitle);
    // The maximum goes before the value, so that the new value is measured against its own range
    // and not the previous one.
    parts_.progressIndicator->setMaxValue(state.progressMaximum);
    parts_.progressIndicator->setDoubleValue(state.progressValue);
    if (state.progressAnimating) {
        parts_.progressIndicator->startAnimation();
    } else {
        parts_.progressIndicator->stopAnimation();
    }
    // One panel at a time: the one leaving first.
    showPanel(*parts_.terminatePanel, state.panel == SessionPanel::Terminating);
    showPanel(*parts_.progressPanel, state.panel == SessionPanel::Progress);
}

bool MainWindowController::ask(const std::string& title, const std::string& message, const std::string& yes,
                               const std::string& no) const {
    // The toolkit's alert, as Borrin's generic one but with Escape on the declining button
    // whatever its title in the user's language.
    orvel::ui::Alert alert;
    alert.setMessageText(title);
    alert.setInformativeText(message);
    // The accepting button must be added first: the answer below is true only for the first
    // button.
    alert.addButtonWithTitle(yes);
    if (!no.empty()) alert.addButtonWithTitle(no).setKeyEquivalent("\x1b");
    return alert.runModal() == orvel::ui::AlertFirstButtonReturn;
}

}  // namespace sweeptor
