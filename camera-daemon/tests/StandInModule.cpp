// A stand-in for the Image Capture module, for the daemon's module commands:
// serves the module's local messages under its own executable's name and
// writes each one it receives as a line "<name> <body>" to a record file.
// Usage: nimbrel-stand-in-module <root> <record file> <ready file>
// The ready file appears once the messages are served; SIGTERM ends it.
#include "orvel/local_messages.h"
#include "orvel/paths.h"
#include "orvel/processes.h"

#include <unistd.h>

#include <fstream>

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    orvel::paths::setRoot(argv[1]);
    const std::string record = argv[2];
    orvel::RunLoop& loop = orvel::RunLoop::main();
    orvel::LocalMessageServer server(
        loop, orvel::localMessageAddress(orvel::ownExecutable().filename().string(), getuid(), getpid()),
        {{}, [&](const orvel::LocalMessage& message, const orvel::PeerCredentials&) {
             std::ofstream(record, std::ios::app) << message.name << " " << message.body << "\n";
         }});
    std::ofstream(argv[3]) << getpid() << "\n";
    loop.run();
    return 0;
}
