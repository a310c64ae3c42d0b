// A stand-in for the notifier in LaunchQuillon's tests: at start it takes the launch file as the
// notifier does, then serves the notifier's socket and takes it again on each notification.
// "--root <folder>", as the notifier takes it, moves every user folder below a test's root; each
// event is appended to the file FAKE_QUILLON_RECORD as "<event> <launch type>". It ends after a
// minute at most.
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "Quillon/QNLaunchFile.h"
#include "orvel/local_messages.h"
#include "orvel/paths.h"
#include "orvel/run_loop.h"

int main(int argc, char** argv) {
    const char* record = std::getenv("FAKE_QUILLON_RECORD");
    if (argc != 3 || std::string_view(argv[1]) != "--root" || !record) return 2;
    orvel::paths::setRoot(argv[2]);
    const auto note = [&](const char* event) {
        std::ofstream(record, std::ios::app)
            << event << ' ' << qn::QNStringFromLaunchType(qn::QNAppLaunchType()) << '\n';
    };
    qn::QNAppSetLaunchType(qn::QNLaunchTypeUser);
    qn::QNAppSetLaunchTypeFromFile();
    note("started");
    orvel::RunLoop& loop = orvel::RunLoop::main();
    qn::QNNotificationObserver observer;
    orvel::LocalMessageServer server(
        loop, qn::QNServiceAddress().value(),
        {{}, [&](const orvel::LocalMessage& message, const orvel::PeerCredentials&) {
             observer.observe(message);
             note("notified");
         }});
    loop.runUntil([] { return false; }, std::chrono::seconds(60));
    return 0;
}
