#include "Nimbrel/NimbrelConfig.h"

#include "ConfigPlaces.h"

#include <orvel/small_file.h>

#include <signal.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <optional>

namespace nimbrel {
namespace {

NimbrelConfig g_config;

// Configuration and port files are a few lines; anything larger is not one.
constexpr std::uintmax_t kMaxConfigFile = 64 * 1024;

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Stores one entry; unknown keys are ignored. False when a value does not fit.
bool StoreEntry(NimbrelConfig& config, const std::string& key, const std::string& value) {
    std::string* field = nullptr;
    if (key == "TransportFramework")
        field = &config.TransportFramework;
    else if (key == "IcaModule")
        field = &config.IcaModule;
    else if (key == "DeviceList")
        field = &config.DeviceList;
    else if (key == "StackGuid")
        field = &config.StackGuid;
    else if (key == "RootFolder")
        field = &config.RootFolder;
    else if (key == "ProtocolVersion")
        config.ProtocolVersion = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 16));
    else if (key == "RequireExactVersion")
        config.RequireExactVersion = static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 10));
    if (field == nullptr) return true;
    if (value.size() > kNimbrelConfigFieldMax) return false;
    *field = value;
    return true;
}

bool ParseEntries(const std::string& text, NimbrelConfig& config) {
    size_t pos = 0;
    while (true) {
        while (pos < text.size() && IsSpace(text[pos])) ++pos;
        size_t keyStart = pos;
        while (pos < text.size() && !IsSpace(text[pos])) ++pos;
        if (keyStart == pos) return true;
        std::string key = text.substr(keyStart, pos - keyStart);
        // Line breaks between key and value count as white space.
        while (pos < text.size() && IsSpace(text[pos])) ++pos;
        if (pos == text.size()) return true;  // a value missing at the end of the file
        size_t valueStart = pos;
        while (pos < text.size() && text[pos] != '\r' && text[pos] != '\n') ++pos;
        if (!StoreEntry(config, key, text.substr(valueStart, pos - valueStart))) return false;
    }
}

// Whether the pid file names a process that is still there (one of another user counts: the
// daemon runs as root, its clients mostly not).
bool PidFileNamesALiveProcess(const std::string& path) {
    std::optional<std::string> text = orvel::readSmallFile(path, kMaxConfigFile);
    if (!text) return false;
    char* end = nullptr;
    errno = 0;
    long pid = std::strtol(text->c_str(), &end, 10);
    if (end == text->c_str() || errno == ERANGE || pid < 1 || pid > std::numeric_limits<pid_t>::max())
        return false;
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

int32_t ReadPortFile(const std::string& path) {
    std::optional<std::string> text = orvel::readSmallFile(path, kMaxConfigFile);
    if (!text) return 0;
    char* end = nullptr;
    long port = std::strtol(text->c_str(), &end, 10);
    if (end == text->c_str() || port < 1 || port > 65535) return 0;
    return static_cast<int32_t>(port);
}

}  // namespace nimbrel

using namespace nimbrel;

bool ResolveConfigPath(std::string& value, const std::string& folder) {
    if (!value.empty() && value[0] == '/') return true;
    // The joined path and its terminator must fit the 256-byte field.
    if (value.size() + folder.size() + 2 >= kNimbrelConfigFieldMax + 1) return false;
    value = folder + "/" + value;
    return true;
}

bool ParseDriverConfig(const std::string& path, NimbrelConfig& config) {
    config = NimbrelConfig{};
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return false;
    std::string folder = path.substr(0, slash);
    std::optional<std::string> text = orvel::readSmallFile(path, kMaxConfigFile);
    if (!text) return false;
    NimbrelConfig work;
    if (!ParseEntries(*text, work)) return false;
    // The identifier becomes part of file names: it may name no other folder.
    if (work.StackGuid.empty() || work.StackGuid.find('/') != std::string::npos) return false;
    if (work.TransportFramework.empty() || work.IcaModule.empty() || work.DeviceList.empty()) return false;
    if (!ResolveConfigPath(work.TransportFramework, folder) || !ResolveConfigPath(work.IcaModule, folder) ||
        !ResolveConfigPath(work.DeviceList, folder))
        return false;
    if (!work.RootFolder.empty() && !ResolveConfigPath(work.RootFolder, folder)) return false;
    std::string runFolder = NimbrelRunFolder(work.RootFolder);
    work.pidFile = runFolder + "/Nimbrel-" + work.StackGuid + ".pid";
    work.portFile = runFolder + "/Nimbrel-" + work.StackGuid + ".port";
    work.handlerFolder = NimbrelHandlerFolder();
    // A port file a daemon left when it was killed names a port anything may hold by now.
    work.port = PidFileNamesALiveProcess(work.pidFile) ? ReadPortFile(work.portFile) : 0;
    config = work;
    return true;
}

bool LoadDriverConfig(const char* folder) {
    if (folder == nullptr) return false;
    return ParseDriverConfig(std::string(folder) + "/Pirrow.ini", g_config);
}

const NimbrelConfig& NimbrelConfiguration() { return g_config; }
