// Float windows.
#include "ui/QNFloatWindow.h"

#include "ui/QNConstants.h"

namespace qn {

// Each lookup hands over the struct's own default for its key, so the defaults are kept in one
// place, the member initialisers in the header.
QNFloatWindowSettings QNFloatWindowSettings::read(QNBundleResources* resources) {
    QNFloatWindowSettings settings;
    settings.hidesOnDeactivate =
        QNConstantBool(resources, "Window.plist", "FloatWindowHidesOnDeactivate", settings.hidesOnDeactivate);
    settings.canHide = QNConstantBool(resources, "Window.plist", "FloatWindowCanHide", settings.canHide);
    settings.level = QNConstantInt(resources, "Window.plist", "FloatWindowLevel", settings.level);
    return settings;
}

// Only the Titled bit is taken out; the other bits asked for reach the base window.
QNFloatWindow::QNFloatWindow(QNBundleResources* resources, orvel::ui::Rect contentRect, unsigned styleMask)
    : orvel::ui::Window(contentRect, styleMask & ~orvel::ui::Titled), resources_(resources) {}

void QNFloatWindow::awakeFromNib() {
    // Later calls do nothing, so a level or hiding choice made on the window after the first call
    // is not overwritten.
    if (awakened_) return;
    awakened_ = true;
    setStyleMask(styleMask() & ~orvel::ui::Titled);
    const QNFloatWindowSettings settings = QNFloatWindowSettings::read(resources_);
    setHidesOnDeactivate(settings.hidesOnDeactivate);
    setCanHide(settings.canHide);
    setBackgroundColor(orvel::ui::Color::clear());
    setOpaque(false);
    setLevel(settings.level);
}

}  // namespace qn
