// Launch Orvel Quillon 2's entry: a windowless application over its own bundle.
#include <cstdio>
#include <memory>
#include <string_view>

#include "QNAppController.h"
#include "orvel/paths.h"
#include "orvel/processes.h"
#include "orvel/ui/application.h"

int main(int argc, char** argv) {
    // "--root <folder>", as the notifier writes it into its login item under a moved root (tests
    // and demos), is handed on to the program it runs.
    if (argc > 1 && std::string_view(argv[1]) == "--root") {
        if (argc < 3 || *argv[2] == '\0') {
            std::fprintf(stderr, "Launch Orvel Quillon 2: --root needs a folder\n");
            return 2;
        }
        orvel::paths::setRoot(argv[2]);
    }
    try {
        // <bundle>/Contents/MacOS/<program>, found from the system rather than argv[0].
        const auto bundle =
            orvel::Bundle::open(orvel::ownExecutable().parent_path().parent_path().parent_path());
        if (!bundle) {
            std::fprintf(stderr, "Launch Orvel Quillon 2: cannot find its own bundle\n");
            return 1;
        }
        orvel::ui::Application application;
        application.setMainBundle(*bundle);
        application.setDelegate(std::make_shared<qnlogin::QNAppController>(*bundle));
        application.run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Launch Orvel Quillon 2: %s\n", error.what());
        return 1;
    }
    return 0;
}
