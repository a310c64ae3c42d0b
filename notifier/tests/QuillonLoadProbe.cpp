// One load of the notifier engine in a process of its own, as the application runs it: the real
// download module, feed library, rule engine and Specula (from the Frameworks folder beside it),
// settings and cache saved at the end. Prints what the load found, one fact a line.
// Usage: QuillonLoadProbe <notifier bundle> <state folder> <load type>
#include <chrono>
#include <cstdio>
#include <string>

#include "QNApplication.h"
#include "QNRSSCache.h"
#include "QNRSSProcessController.h"
#include "orvel/log.h"
#include "orvel/paths.h"
#include "orvel/run_loop.h"

namespace {

std::string Text(const orvel::Value::Dictionary& item, const char* key) {
    const auto found = item.find(key);
    return found == item.end() || found->second.asString() == nullptr ? "-" : *found->second.asString();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: QuillonLoadProbe <bundle> <state folder> <load type>\n");
        return 2;
    }
    orvel::setLogSink([](orvel::LogLevel, std::string_view text) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    });
    const std::filesystem::path state = argv[2];
    // The records, the system facts and the user's folders of this run.
    orvel::paths::setRoot(state / "root");
    orvel::UserDefaults defaults(state / "defaults", "com.orvel.quillon2");
    auto bundle = orvel::Bundle::open(argv[1]);
    if (!bundle) {
        std::fprintf(stderr, "no notifier bundle at %s\n", argv[1]);
        return 3;
    }
    qn::QNBundleResources resources(std::move(*bundle));
    qn::QNApplication application(resources, defaults, qn::CurrentSystemEnvironment());
    qn::QNRSSCache cache(resources, defaults, state / "cache-home", state / "run");
    qn::QNRSSProcessController controller(application, cache);
    bool ended = false;
    orvel::Connection endConnection = controller.notices().didEndLoadItems.connect([&] { ended = true; });

    controller.startLoadItems(std::stoi(argv[3]));
    if (!orvel::RunLoop::main().runUntil([&] { return ended; }, std::chrono::seconds(60))) return 4;
    endConnection.disconnect();

    std::printf("error %d\n", static_cast<int>(controller.errorMessage()));
    std::printf("opml %s\n",
                qn::QNStringFromRSSProcessResult(controller.OPMLResults()->totalResultBits).c_str());
    std::printf("rss %s\n",
                qn::QNStringFromRSSProcessResult(controller.RSSResults()->totalResultBits).c_str());
    for (const auto& item : controller.loadedItems()) {
        std::printf("item %s|%s|%s|%s\n", Text(item, "Title").c_str(), Text(item, "Region").c_str(),
                    Text(item, "Language").c_str(), Text(item, "product-version").c_str());
    }
    std::printf("self %d\n", controller.hasSelfFeed() ? 1 : 0);
    application.savePreferences();
    cache.saveToFile();
    cache.finishSaving();
    // Whatever the load left for a later pass goes while the objects it names exist.
    orvel::RunLoop::main().runUntilIdle();
    return 0;
}
