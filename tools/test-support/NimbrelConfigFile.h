// The enumeration daemon Nimbrel's configuration as a test lays the suite out.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace orvel::test {

// Writes <folder>/Pirrow.ini: the staged transport and imaging module, the paired-device list at
// `deviceList`, the daemon's `stackGuid` and `root` below which it keeps its state.
inline void writeNimbrelConfig(const std::filesystem::path& folder, const std::filesystem::path& deviceList,
                               const std::string& stackGuid, const std::filesystem::path& root) {
    std::ofstream(folder / "Pirrow.ini")
        << "TransportFramework Ptpsock.framework\nIcaModule Kavrel.app\nDeviceList " << deviceList.string()
        << "\nStackGuid " << stackGuid << "\nProtocolVersion 00010000\nRootFolder " << root.string() << "\n";
}

}  // namespace orvel::test
