#include "HotPlugAction.h"

#include <unistd.h>

#include <cctype>
#include <fstream>

#include "orvel/bundle.h"
#include "orvel/paths.h"
#include "orvel/plist.h"
#include "orvel/processes.h"

namespace kavrel {

std::optional<std::string> HostIdentifier()
{
    std::ifstream file(orvel::paths::underRoot("/etc/machine-id"));
    std::string id;
    if (!std::getline(file, id) || id.size() != 32)
        return std::nullopt;
    std::string guid;
    for (size_t i = 0; i < id.size(); ++i) {
        if (!std::isxdigit(uint8_t(id[i])))
            return std::nullopt;
        if (i == 8 || i == 12 || i == 16 || i == 20)
            guid += '-';
        guid += char(std::toupper(uint8_t(id[i])));
    }
    return guid;
}

std::optional<std::filesystem::path> HotPlugApplication()
{
    std::optional<std::string> host = HostIdentifier();
    std::optional<orvel::paths::UserFolders> folders = orvel::paths::userFolders(::getuid());
    if (!host || !folders)
        return std::nullopt;
    orvel::PlistResult prefs = orvel::read_plist_file(folders->preferences / "ByHost" /
                                                      ("com.apple.ImageCapture2." + *host + ".plist"));
    const orvel::Value* value = prefs.value ? prefs.value->find("HotPlugActionPath") : nullptr;
    const std::string* path = value ? value->as_string() : nullptr;
    if (!path || path->empty() || *path == "No application")
        return std::nullopt;
    std::error_code error;
    if (std::filesystem::is_directory(*path, error)) {
        std::optional<orvel::Bundle> bundle = orvel::Bundle::open(*path);
        return bundle ? bundle->executablePath() : std::nullopt;
    }
    if (!std::filesystem::is_regular_file(*path, error))
        return std::nullopt;
    return std::filesystem::path(*path);
}

void OpenHotPlugApplication()
{
    std::optional<std::filesystem::path> program = HotPlugApplication();
    if (!program)
        return;
    orvel::SpawnRequest request;
    request.program = *program;
    for (char** env = environ; *env; ++env)
        request.environment.emplace_back(*env);
    try {
        orvel::spawnProcess(request);
    } catch (const std::exception&) {
        // The camera is open either way.
    }
}

}  // namespace kavrel
