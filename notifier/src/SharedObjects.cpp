// The process-wide application and cache objects, for code that has no other way to reach them.
#include <unistd.h>

#include <memory>

#include "Quillon/QNApplication.h"
#include "Quillon/QNFoundationHolders.h"
#include "Quillon/QNRSSCache.h"
#include "orvel/bundle.h"
#include "orvel/log.h"
#include "orvel/paths.h"
#include "orvel/processes.h"
#include "orvel/standard_user_defaults.h"

namespace qn {
namespace {

// The application object with the resources it reads, ended together.
struct SharedApplication {
    SharedApplication(orvel::Bundle bundle, orvel::UserDefaults& defaults)
        : resources(std::move(bundle)), application(resources, defaults, CurrentSystemEnvironment()) {}
    QNBundleResources resources;
    QNApplication application;
};

}  // namespace

QNApplication* QNApplication::sharedApplication() {
    // Made before the holder, so that the defaults outlive the application object at exit.
    orvel::UserDefaults* defaults = orvel::standardUserDefaults();
    static QNFoundation::CAutoNSObject<QNApplication> shared;
    if (shared) return shared.Get();
    auto bundle = orvel::bundleOfExecutable(orvel::ownExecutable());
    if (!bundle || defaults == nullptr) {
        orvel::logLine(orvel::LogLevel::Error,
                       bundle ? "<!> no shared application: this user's folders are unknown"
                              : "<!> no shared application: this program lies in no bundle");
        return nullptr;
    }
    auto parts = std::make_shared<SharedApplication>(std::move(*bundle), *defaults);
    shared.Set(std::shared_ptr<QNApplication>(parts, &parts->application));
    return shared.Get();
}

QNRSSCache* QNRSSCache::sharedRSSCache() {
    QNApplication* application = QNApplication::sharedApplication();
    static QNFoundation::CAutoNSObject<QNRSSCache> shared;
    if (shared || application == nullptr) return shared.Get();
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
