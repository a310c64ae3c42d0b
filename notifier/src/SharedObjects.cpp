// The process-wide bundle resources, application and cache objects: the entry takes them and hands
// them on; other code reaches them here.
#include <unistd.h>

#include <memory>

#include "QNApplication.h"
#include "QNFoundationHolders.h"
#include "QNRSSCache.h"
#include "orvel/bundle.h"
#include "orvel/log.h"
#include "orvel/paths.h"
#include "orvel/processes.h"
#include "orvel/standard_user_defaults.h"

namespace qn {

// The holder is filled only on success, so a call that found no bundle is not remembered and the
// next one tries again. The holder keeps the object; callers must not delete the pointer.
QNBundleResources* QNBundleResources::mainBundleResources() {
    static QNFoundation::CAutoNSObject<QNBundleResources> shared;
    if (shared) return shared.Get();
    auto bundle = orvel::bundleOfExecutable(orvel::ownExecutable());
    if (!bundle) {
        orvel::logLine(orvel::LogLevel::Error, "<!> no main bundle: this program lies in no bundle");
        return nullptr;
    }
    shared.Set(std::make_shared<QNBundleResources>(std::move(*bundle)));
    return shared.Get();
}

// Null can mean either that there is no bundle or that the lookup gave nothing; callers can't tell
// the two apart.
const orvel::Value::Dictionary* QNBundleResources::mainConstantDictionary(std::string_view name) {
    QNBundleResources* resources = mainBundleResources();
    return resources != nullptr ? resources->dictionaryForConstantResource(name) : nullptr;
}

const orvel::ui::Image* QNBundleResources::mainImageForGraphicResource(std::string_view name) {
    QNBundleResources* resources = mainBundleResources();
    return resources != nullptr ? resources->imageForGraphicResource(name) : nullptr;
}

QNApplication* QNApplication::sharedApplication() {
    // Both are made before the holder, so that they outlive the application object at exit.
    QNBundleResources* resources = QNBundleResources::mainBundleResources();
    orvel::UserDefaults* defaults = orvel::standardUserDefaults();
    static QNFoundation::CAutoNSObject<QNApplication> shared;
    if (shared) return shared.Get();
    // Both objects are required, and a missing bundle is the one reported when both are absent.
    if (resources == nullptr || defaults == nullptr) {
        orvel::logLine(orvel::LogLevel::Error,
                       resources ? "<!> no shared application: this user's folders are unknown"
                                 : "<!> no shared application: this program lies in no bundle");
        return nullptr;
    }
    // The environment is gathered at this point, so a later change of LANG does not reach the
    // application object through here.
    shared.Set(std::make_shared<QNApplication>(*resources, *defaults, CurrentSystemEnvironment()));
    return shared.Get();
}

// The application is asked for before the static holder below is constructed. Statics are
// destroyed in reverse order, so the cache goes first at exit and the application's resources and
// defaults are still there for it.
QNRSSCache* QNRSSCache::sharedRSSCache() {
    QNApplication* application = QNApplication::sharedApplication();
    static QNFoundation::CAutoNSObject<QNRSSCache> shared;
    if (shared || application == nullptr) return shared.Get();
    // The effective user id chooses the folders. Failure leaves the holder empty, and a later call
    // tries again.
    const auto folders = orvel::paths::userFolders(::geteuid());
    if (!folders) {
        orvel::logLine(orvel::LogLevel::Error, "<!> no shared cache: this user's folders are unknown");
        return nullptr;
    }
    shared.Set(std::make_shared<QNRSSCache>(application->resources(), application->userDefaults(),
                                            folders->cache, folders->temporary));
    return shared.Get();
}

}  // namespace qn
