// The generic alert, open and save panels as sheets, and windows as sheets with callbacks.
#include <orvel/ui/alert.h>
#include <orvel/ui/application.h>

#include "Borrin/FrameworkExtensions.h"
#include "UnexpectedException.h"

namespace borrin {

namespace {

// The toolkit's answers (first, second, third button) as the generic alert's.
int AlertReturnOf(int response) {
    switch (response) {
        case orvel::ui::AlertFirstButtonReturn:
            return NSAlertDefaultReturn;
        case orvel::ui::AlertSecondButtonReturn:
            return NSAlertAlternateReturn;
        case orvel::ui::AlertThirdButtonReturn:
            return NSAlertOtherReturn;
        // A response that is none of the three buttons ends up here, so a caller sees only these
        // four answers.
        default:
            return NSAlertErrorReturn;
    }
}

// The window a sheet goes on when the caller names none: the key window, else the first in the
// application's list. With no windows at all it gives null, and both panel functions then stop
// before a sheet is begun.
orvel::ui::Window* MainWindow() {
    orvel::ui::Application& application = orvel::ui::Application::shared();
    if (orvel::ui::Window* key = application.keyWindow()) return key;
    return application.windows().empty() ? nullptr : application.windows().front().get();
}

template <class PanelKind>
std::shared_ptr<PanelKind> PanelOrShared(std::shared_ptr<PanelKind> panel) {
    if (panel) return panel;
    // One panel per PanelKind is made at the first call that needs it and kept until the program
    // ends. It carries its settings from one use to the next, so an option that a later call skips
    // keeps its earlier value.
    static const std::shared_ptr<PanelKind> shared = std::make_shared<PanelKind>();
    return shared;
}

void BeginPanelSheet(const std::shared_ptr<orvel::ui::Panel>& panel, orvel::ui::Window& window,
                     const std::string* directory, XPanelFunction didEnd, void* contextInfo) {
    if (directory) panel->setDirectory(*directory);
    // The completion holds the panel until it ran.
    panel->beginSheetModal(window, [panel, didEnd = std::move(didEnd), contextInfo](int response) {
        // contextInfo is handed back untouched, so whatever it points to must last until the sheet
        // ends, not just until the call that began it returns.
        if (didEnd) didEnd(*panel, response, contextInfo);
    });
}

}  // namespace

namespace XOpenPanel {

bool beginSheetWithSetting(std::shared_ptr<orvel::ui::OpenPanel> panel, const std::string* prompt,
                           bool canChooseDirectories, bool canChooseFiles, bool /*allowsMultipleSelection*/,
                           bool /*treatsFilePackagesAsDirectories*/, bool canCreateDirectories,
                           const std::string* message, orvel::ui::Window* window,
                           const std::string* directory, const std::string* /*file*/,
                           const std::vector<std::string>* types, XPanelFunction didEnd, void* contextInfo) {
    BORRIN_LOG_INFO(info);
    return Guarded(info, false, [&] {
        const auto chosen = PanelOrShared(std::move(panel));
        if (prompt) chosen->setPrompt(*prompt);
        chosen->setCanChooseDirectories(canChooseDirectories);
        chosen->setCanChooseFiles(canChooseFiles);
        chosen->setCanCreateDirectories(canCreateDirectories);
        if (message) chosen->setMessage(*message);
        // The list is set even when types is null, as an empty one, so that a filter from an
        // earlier use of the shared panel does not stay in force.
        chosen->setAllowedFileTypes(types ? *types : std::vector<std::string>{});
        orvel::ui::Window* parent = window ? window : MainWindow();
        // Without a parent no sheet is begun and didEnd is not called, although the panel already
        // has its new settings.
        if (!parent) return false;
        BeginPanelSheet(chosen, *parent, directory, std::move(didEnd), contextInfo);
        // True says only that the sheet was begun; the user's choice arrives later through didEnd.
        return true;
    });
}

}  // namespace XOpenPanel

namespace XSavePanel {

bool beginSheetWithSetting(std::shared_ptr<orvel::ui::SavePanel> panel, const std::string* requiredFileType,
                           bool canCreateDirectories, bool /*canSelectHiddenExtension*/,
                           bool /*extensionHidden*/, bool /*treatsFilePackagesAsDirectories*/,
                           const std::string* prompt, const std::string* title,
                           const std::string* /*nameFieldLabel*/, const std::string* message,
                           orvel::ui::Window* window, const std::string* directory, const std::string* file,
                           XPanelFunction didEnd, void* contextInfo) {
    BORRIN_LOG_INFO(info);
    return Guarded(info, false, [&] {
        const auto chosen = PanelOrShared(std::move(panel));
        if (requiredFileType) chosen->setAllowedFileTypes({*requiredFileType});
        chosen->setCanCreateDirectories(canCreateDirectories);
        if (prompt) chosen->setPrompt(*prompt);
        if (title) chosen->setTitle(*title);
        if (message) chosen->setMessage(*message);
        orvel::ui::Window* parent = window ? window : MainWindow();
        // As with the open panel, false here means that there was no window to attach to and that
        // didEnd will not run.
        if (!parent) return false;
        if (file) chosen->setNameFieldStringValue(*file);
        BeginPanelSheet(chosen, *parent, directory, std::move(didEnd), contextInfo);
        return true;
    });
}

}  // namespace XSavePanel

namespace XPanel {

std::int32_t runGenericAlert(std::int32_t kind, orvel::ui::Window* parent, XSheetFunction didEnd,
                             XSheetFunction didDismiss, void* contextInfo, const std::string* title,
                             const std::string* message, const std::string* defaultButton,
                             const std::string* alternateButton, const std::string* otherButton) {
    // The cast further down turns kind straight into an AlertStyle, so any other number has to
    // stop here, before an alert exists or a callback can run.
    if (kind != XAlertOrdinary && kind != XAlertInformational && kind != XAlertCritical)
        return NSAlertErrorReturn;
    BORRIN_LOG_INFO(info);
    return Guarded(info, std::int32_t{NSAlertErrorReturn}, [&]() -> std::int32_t {
        orvel::ui::Alert alert;
        alert.setAlertStyle(static_cast<orvel::ui::AlertStyle>(kind));
        if (title) alert.setMessageText(*title);
        if (message) alert.setInformativeText(*message);
        // There is at least one button, titled "OK" when no title came. AlertReturnOf tells
        // buttons apart by position, so the default button must be added first.
        alert.addButtonWithTitle(defaultButton ? *defaultButton : "OK");
        if (alternateButton) alert.addButtonWithTitle(*alternateButton);
        if (otherButton) alert.addButtonWithTitle(*otherButton);
        // With no parent the alert runs modally and the answer is the return value itself; didEnd
        // and didDismiss are not called on this path.
        if (!parent) return AlertReturnOf(alert.runModal());
        // The local alert goes away when this function returns, before the sheet is answered. The
        // completion therefore owns the callbacks and has its own hold of the window instead of
        // referring to locals.
        alert.beginSheetModal(*parent, [window = alert.window(), didEnd = std::move(didEnd),
                                        didDismiss = std::move(didDismiss), contextInfo](int response) {
            const int answer = AlertReturnOf(response);
            // Both callbacks are optional and get the same translated answer, didEnd first.
            if (didEnd) didEnd(*window, answer, contextInfo);
            if (didDismiss) didDismiss(*window, answer, contextInfo);
        });
        // The 1 stands for a sheet that was begun and is not the user's answer, which reaches the
        // callbacks.
        return 1;
    });
}

}  // namespace XPanel

namespace XWindowSheet {

void beginSheetForWindow(const std::shared_ptr<orvel::ui::Window>& sheet, orvel::ui::Window& window,
                         XSheetFunction didEnd, void* contextInfo) {
    BORRIN_LOG_INFO(info);
    Guarded(info, false, [&] {
        // With a null sheet nothing is shown and didEnd is not called; as the function returns
        // nothing, the caller is not told.
        if (!sheet) return false;
        // The copy in shown keeps the sheet alive until the completion has run, even if the caller
        // drops its own pointer. Unlike the alert's answer, the response goes to didEnd
        // untranslated.
        orvel::ui::Application::shared().beginSheet(
            sheet, window, [shown = sheet, didEnd = std::move(didEnd), contextInfo](int response) {
                if (didEnd) didEnd(*shown, response, contextInfo);
            });
        return true;
    });
}

void closeSheet(orvel::ui::Window& sheet) { closeSheetWithReturnCode(sheet, orvel::ui::ModalResponseStop); }

void closeSheetWithReturnCode(orvel::ui::Window& sheet, std::int32_t returnCode) {
    // The session is ended first and the window closed after it, so the caller must keep the sheet
    // alive across both calls.
    orvel::ui::Application::shared().endSheet(sheet, returnCode);
    sheet.close();
}

}  // namespace XWindowSheet

}  // namespace borrin
