// ptpip-camera-sim: a PTP/IP camera for tests, demos and benchmarks.
#include <csignal>
#include <iostream>
#include <optional>

#include "Announcer.h"
#include "Camera.h"
#include "CommandLine.h"
#include "OperationLog.h"
#include "Server.h"

// Sets up in a fixed order: options, object tree, log, faults, camera, listening socket,
// announcement, then the serving loop. Bad arguments end with status 2, a failure up to listening
// with 1, help with 0.
int main(int argc, char** argv) {
    using namespace camsim;
    std::string error;
    const auto options = parseCommandLine({argv + 1, argv + argc}, error);
    if (!options) {
        // No options and no error text means help was asked for, so the usage goes to standard
        // output as a success.
        if (error.empty()) {
            std::cout << usageText();
            return 0;
        }
        std::cerr << "ptpip-camera-sim: " << error << "\n" << usageText();
        return 2;
    }

    std::optional<ObjectTree> tree = ObjectTree();
    if (options->objects) tree = ObjectTree::load(*options->objects, error);
    if (!tree) {
        std::cerr << "ptpip-camera-sim: " << error << "\n";
        return 1;
    }
    OperationLog log;
    if (options->logFile && !log.open(*options->logFile, error)) {
        std::cerr << "ptpip-camera-sim: " << error << "\n";
        return 1;
    }

    FaultPlan faults;
    for (const Fault& fault : options->faults) faults.add(fault);
    std::string serial = ptpip::guidToText(options->guid);
    // Drops the braces that guidToText() puts around the GUID: 38 characters become 36.
    serial = serial.substr(1, serial.size() - 2);
    if (options->captureSample && !std::filesystem::is_regular_file(*options->captureSample)) {
        std::cerr << "ptpip-camera-sim: --capture-sample: no such file: " << options->captureSample->string()
                  << "\n";
        return 1;
    }
    // The tree is moved from here, so nothing below may read it.
    Camera camera(std::move(*tree), {"Orvel", options->name, "1.0", serial}, faults,
                  {options->objects, options->writable, options->captureSample, options->capacity},
                  options->properties);

    // A vanished initiator must end its session, not the simulator.
    std::signal(SIGPIPE, SIG_IGN);
    Server server(camera, *options, log);
    if (!server.listen(error)) {
        std::cerr << "ptpip-camera-sim: " << error << "\n";
        return 1;
    }
    // With port 0 the system chooses, so the real port is known only after listen(); endl flushes
    // it to a waiting parent process.
    if (options->port == 0) std::cout << server.port() << std::endl;

    Announcer announcer;
    // A failed announcement is just a warning: the server runs all the same.
    if (options->announce && !announcer.start(*options, server.port(), error))
        std::cerr << "ptpip-camera-sim: not announced: " << error << "\n";

    server.run();
    return 0;
}
