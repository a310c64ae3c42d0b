// Nimbrel's configuration file Pirrow.ini, read by the daemon from its own
// folder and by the Image Capture module from the folder beside its bundle.
#pragma once

#include <cstdint>
#include <string>

struct NimbrelConfig {
    std::string TransportFramework;   // absolute path of the transport bundle
    std::string IcaModule;            // absolute path of the Image Capture module bundle
    std::string DeviceList;           // absolute path of the paired-device list file
    std::string pidFile;              // <run folder>/Nimbrel-<StackGuid>.pid
    std::string portFile;             // <run folder>/Nimbrel-<StackGuid>.port
    std::string StackGuid;            // this daemon's identifier
    uint32_t ProtocolVersion = 0;     // highest (or the only) device protocol version accepted
    int32_t RequireExactVersion = 0;  // non-zero: accept exactly ProtocolVersion
    int32_t port = 0;                 // control port from the port file; 0 when there is none or
                                      // the pid file names no live process
    // Tests and demos run the daemon unprivileged below this folder (key
    // RootFolder): the daemon moves its places under it at its start (the
    // run files above are already there). Empty for the system's own places.
    std::string RootFolder;
    std::string handlerFolder;  // where the handler registration files lie
};

// Longest value a text field holds (the record's fields are 256 bytes).
constexpr size_t kNimbrelConfigFieldMax = 255;

// Reads a configuration file into `config`; false (and `config` cleared) when
// the file is missing, a required key is missing or a value does not fit.
bool ParseDriverConfig(const std::string& path, NimbrelConfig& config);
// Makes a relative `value` absolute against `folder`; false when it would not fit.
bool ResolveConfigPath(std::string& value, const std::string& folder);

// The process-wide configuration: LoadDriverConfig reads <folder>/Pirrow.ini
// into it once, before any other thread starts. It moves no place of this
// process (orvel::paths): a program that runs below RootFolder sets that itself.
bool LoadDriverConfig(const char* folder);
const NimbrelConfig& NimbrelConfiguration();

namespace nimbrel {
// Reads the port a running daemon wrote; 0 when there is none or it is not a port.
int32_t ReadPortFile(const std::string& path);
}  // namespace nimbrel
