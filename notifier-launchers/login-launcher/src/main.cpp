// Launch Orvel Quillon 2's entry: a windowless application over its own bundle.
#include <cstdio>
#include <memory>

#include "QNAppController.h"
#include "orvel/processes.h"
#include "orvel/ui/application.h"

int main() {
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
