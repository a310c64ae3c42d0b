// startlist's adding and removing, on entry files written atomically and never through a link.
#include "StartList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "AutostartEntry.h"
#include "InstallerTools/InstallerPreferences.h"
#include "orvel/log.h"
#include "orvel/paths.h"
#include "orvel/plist.h"
#include "orvel/unique_fd.h"

namespace startlist {

namespace {

struct Entry {
    std::filesystem::path file;
    std::filesystem::path item;
};

// The folder's entries by file name; links and anything but regular files are skipped.
std::vector<Entry> entriesIn(const std::filesystem::path& folder) {
    std::vector<Entry> entries;
    std::error_code error;
    for (const auto& child : std::filesystem::directory_iterator(folder, error)) {
        if (child.path().extension() != ".desktop") continue;
        const auto text = insttools::readOwnedFile(child.path(), [](const struct stat&) { return true; });
        if (!text) continue;
        if (auto item = itemOfEntry(*text)) entries.push_back({child.path(), std::move(*item)});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.file < b.file; });
    return entries;
}

// The folder itself must be no link: a link there could send a root writer anywhere.
bool folderReady(const std::filesystem::path& folder, std::string* error) {
    std::error_code ignored;
    std::filesystem::create_directories(folder.parent_path(), ignored);
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        *error = std::strerror(errno);
        return false;
    }
    const orvel::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) *error = folder.string() + ": " + std::strerror(errno);
    return bool(fd);
}

bool hasControlCharacters(const std::string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

}  // namespace

std::filesystem::path autostartFolder(unsigned systemVersion, const std::filesystem::path& preferences) {
    if (systemVersion > kPerUserItemsFrom) return preferences / "autostart";
    return orvel::paths::underRoot("/etc/xdg/autostart");
}

bool addItem(const std::filesystem::path& folder, const std::string& path) {
    const auto item = orvel::paths::standardizedPath(path);
    std::error_code error;
    if (item.empty() || !std::filesystem::exists(item, error) || hasControlCharacters(item.string())) {
        orvel::logFormatted(orvel::LogLevel::Info, "Note: Item [%s] does not exist.", item.c_str());
        return false;
    }
    for (const auto& entry : entriesIn(folder)) {
        if (entry.item == item) {
            orvel::logFormatted(orvel::LogLevel::Info, "Note: Item [%s] exists already.", item.c_str());
            return false;
        }
    }
    std::string reason;
    const std::string text = entryText(item);
    if (!folderReady(folder, &reason) ||
        !orvel::writeFileAtomically(
            folder / entryFileName(item),
            std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), &reason, 0644)) {
        orvel::logFormatted(orvel::LogLevel::Error, "Error: Failed to add item [%s].", item.c_str());
        return false;
    }
    return true;
}

bool removeItem(const std::filesystem::path& folder, const std::string& path) {
    const auto item = orvel::paths::standardizedPath(path);
    if (item.empty()) {
        orvel::logFormatted(orvel::LogLevel::Error, "Error: Item [%s] is invalid.", item.c_str());
        return false;
    }
    for (const auto& entry : entriesIn(folder)) {
        if (entry.item == item && ::unlink(entry.file.c_str()) == 0) return true;
    }
    orvel::logFormatted(orvel::LogLevel::Info, "Note: Item [%s] does not exist.", item.c_str());
    return false;
}

int run(const std::vector<std::string>& arguments, const std::filesystem::path& folder, std::FILE* out) {
    if (arguments.size() < 2) {
        std::fputs(
            "startlist 1.0.0.3000\n\n[Basic Examples]\nstartlist -addItem '/path/to/item'\n"
            "startlist -removeItem '/path/to/item'\n",
            out);
        return kExitSomeDone;
    }
    enum class Mode { None, Add, Remove } mode = Mode::None;
    bool someDone = false;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "-addItem") {
            mode = Mode::Add;
        } else if (argument == "-removeItem") {
            mode = Mode::Remove;
        } else if (mode == Mode::None) {
            orvel::logFormatted(orvel::LogLevel::Error, "Error: Unknown option [%s].", argument.c_str());
        } else if (mode == Mode::Add ? addItem(folder, argument) : removeItem(folder, argument)) {
            someDone = true;
        }
    }
    return someDone ? kExitSomeDone : kExitNoneDone;
}

}  // namespace startlist
