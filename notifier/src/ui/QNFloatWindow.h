// A borderless, transparent panel that floats above ordinary windows, can be the key window
// without a title bar and follows the pointer; "Window.plist" says when it hides and its level.
#pragma once

#include "QNBundleResources.h"
#include "orvel/ui/window.h"

namespace qn {

struct QNFloatWindowSettings {
    bool hidesOnDeactivate = false;
    bool canHide = true;
    int level = orvel::ui::FloatingLevel + 1;  // above the system's floating panels
    static QNFloatWindowSettings read(QNBundleResources* resources);
};

class QNFloatWindow : public orvel::ui::Window {
public:
    // Borderless whatever the style asks.
    QNFloatWindow(QNBundleResources* resources, orvel::ui::Rect contentRect,
                  unsigned styleMask = orvel::ui::Borderless);
    std::string className() const override { return "QNFloatWindow"; }

    bool canBecomeKeyWindow() const { return true; }
    bool acceptsMouseMovedEvents() const { return true; }
    // Once, after the window is made (an interface file may have asked for a title bar):
    // borderless, clear and not opaque, at the configured level and hiding as configured.
    virtual void awakeFromNib();

protected:
    QNBundleResources* resources() const { return resources_; }

private:
    QNBundleResources* resources_;
    bool awakened_ = false;
};

}  // namespace qn
