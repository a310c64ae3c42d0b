// Registration of the notifier's classes with the toolkit's class registry.
#include "ui/QNInterfaceClasses.h"

#include "orvel/ui/class_registry.h"
#include "ui/QNButton.h"
#include "ui/QNFeedContentView.h"
#include "ui/QNFeedWindow.h"
#include "ui/QNFrameView.h"
#include "ui/QNTickerView.h"
#include "ui/QNTickerWindow.h"

namespace qn {
namespace {

// T must be constructible from a QNBundleResources pointer alone. The factory captures that
// pointer and not a copy, so each object it makes later works on the same resources.
template <typename T>
void Register(const char* name, const char* parent, QNBundleResources* resources) {
    orvel::ui::ClassRegistry::shared().addSubclass(name, parent,
                                                   [resources] { return std::make_shared<T>(resources); });
}

}  // namespace

void QNRegisterInterfaceClasses(QNBundleResources& resources) {
    QNBundleResources* r = &resources;
    // The third argument names the toolkit family, not the direct C++ base: QNTickerContentView
    // derives from QNContentView but is registered under "View". The names are plain strings, so
    // renaming a C++ class doesn't change what the registry looks up.
    Register<QNFrameView>("QNFrameView", "View", r);
    Register<QNContentView>("QNContentView", "View", r);
    Register<QNDraggableContentView>("QNDraggableContentView", "View", r);
    Register<QNTickerContentView>("QNTickerContentView", "View", r);
    Register<QNFeedHeaderView>("QNFeedHeaderView", "View", r);
    Register<QNResizeView>("QNResizeView", "View", r);
    Register<QNTickerView>("QNTickerView", "View", r);
    Register<QNFeedContentView>("QNFeedContentView", "View", r);
    Register<QNButton>("QNButton", "Button", r);
    Register<QNCloseButton>("QNCloseButton", "Button", r);
    Register<QNFeedHeaderButton>("QNFeedHeaderButton", "Button", r);
    Register<QNFeedHeaderLeftButton>("QNFeedHeaderLeftButton", "Button", r);
    Register<QNFeedHeaderRightButton>("QNFeedHeaderRightButton", "Button", r);
    Register<QNFeedPushButton>("QNFeedPushButton", "Button", r);
    Register<QNTickerWindow>("QNTickerWindow", "Window", r);
    Register<QNFeedWindow>("QNFeedWindow", "Window", r);
    // Registered apart from the others because this class is built without arguments, while the
    // factory in Register passes the resources.
    orvel::ui::ClassRegistry::shared().addSubclass("QNImageView", "ImageView",
                                                   [] { return std::make_shared<QNImageView>(); });
}

}  // namespace qn
