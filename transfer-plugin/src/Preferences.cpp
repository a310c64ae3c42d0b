#include "Preferences.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include <orvel/plist.h>

namespace ovt {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxPreferencesPathBytes = 32767;

// Creates every missing folder along an absolute path, mode 0755; failures
// are left for the caller to notice.
void MakeFolders(const fs::path& path) {
    if (path.native().size() > kMaxPreferencesPathBytes) return;
    fs::path leading = "/";
    for (const auto& piece : path.relative_path()) {
        if (piece.empty()) continue;
        leading /= piece;
        struct stat item {};
        if (lstat(leading.c_str(), &item) != 0) mkdir(leading.c_str(), 0755);
    }
}

bool IsFolder(const fs::path& path) {
    struct stat item {};
    return stat(path.c_str(), &item) == 0 && S_ISDIR(item.st_mode);
}

// Opens or creates a sub-folder; false when it is not there afterwards.
bool OpenChildFolder(const fs::path& parent, const std::string& name, fs::path& child) {
    const fs::path candidate = parent / name;
    if (!IsFolder(candidate) && mkdir(candidate.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (!IsFolder(candidate)) return false;
    child = candidate;
    return true;
}

// The camera's folder and "DCIM" in it, when the device has a name; else (or
// when either cannot be made) the folder itself.
fs::path CameraDestination(const fs::path& folder, const std::string& deviceFolder) {
    fs::path device, dcim;
    if (!deviceFolder.empty() && OpenChildFolder(folder, deviceFolder, device) &&
        OpenChildFolder(device, "DCIM", dcim)) {
        return dcim;
    }
    return folder;
}

struct FileChoices {
    std::optional<fs::path> folder;
    int32_t showWithApp = kShowInNeither;
};

std::optional<FileChoices> ReadFile(const fs::path& file) {
    struct stat item {};
    if (stat(file.c_str(), &item) != 0) return std::nullopt;
    FileChoices choices;
    const orvel::PlistResult read = orvel::readPlistFile(file);
    if (!read || read.value->asDictionary() == nullptr) return choices;
    choices.showWithApp = ShowWithAppOf(*read.value).value_or(kShowInNeither);
    choices.folder = DestinationFolderOf(*read.value);
    return choices;
}

}  // namespace

DestinationChoice ReadPreferences(const fs::path& preferencesFolder, const fs::path& picturesFolder,
                                  const std::string& deviceFolder, int32_t showWithApp) {
    DestinationChoice choice;
    choice.showWithApp = showWithApp;
    const auto file = ReadFile(PreferenceFile(preferencesFolder));
    if (file) {
        choice.showWithApp = file->showWithApp;
        if (file->folder) {
            MakeFolders(*file->folder);
            if (IsFolder(*file->folder)) {
                choice.destination = CameraDestination(*file->folder, deviceFolder);
                return choice;
            }
        }
    }
    // No file, or a file without a usable folder: the Pictures folder's "Lumetra".
    if (picturesFolder.empty()) return choice;
    MakeFolders(picturesFolder);
    if (!IsFolder(picturesFolder)) return choice;
    fs::path lumetra;
    if (deviceFolder.empty() || !OpenChildFolder(picturesFolder, "Lumetra", lumetra)) {
        choice.destination = picturesFolder;
        return choice;
    }
    fs::path device, dcim;
    if (OpenChildFolder(lumetra, deviceFolder, device) && OpenChildFolder(device, "DCIM", dcim)) {
        choice.destination = dcim;
    } else {
        choice.destination = picturesFolder;
    }
    return choice;
}

}  // namespace ovt
