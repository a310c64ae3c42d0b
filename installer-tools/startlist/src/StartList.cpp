// startlist's adding and removing, on entry files written atomically and never through a link.
#include "StartList.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "AutostartEntry.h"
#include "InstallerTools/HeldFolder.h"
#include "InstallerTools/InstallerPreferences.h"
#include "orvel/log.h"
#include "orvel/paths.h"
#include "orvel/plist.h"
#include "orvel/text.h"
#include "orvel/unique_fd.h"

namespace startlist {

namespace {

// Pairs what a search compares (the item) with what a removal unlinks (the file name). Searches go
// by item because an entry for it may have another file name than entryFileName gives.
struct Entry {
    std::string file;  // the entry's name in its folder
    std::filesystem::path item;
};

// The folder's entries by file name; links and anything but regular files are skipped.
std::vector<Entry> entriesIn(int folder) {
    std::vector<Entry> entries;
    // The held folder is an O_PATH descriptor, which cannot be read, so "." is opened anew for the
    // listing. Once fdopendir succeeds, the stream owns that descriptor and closedir closes it.
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!dir) {
        if (listing >= 0) ::close(listing);
        return entries;
    }
    while (const dirent* child = ::readdir(dir)) {
        const std::string name = child->d_name;
        if (!name.ends_with(".desktop")) continue;
        // Read relative to the held descriptor, so the file comes from the folder that was checked
        // even if its path now leads elsewhere. The predicate accepts whatever stat it is given.
        const auto text = insttools::readOwnedFileAt(folder, name, [](const struct stat&) { return true; });
        if (!text) continue;
        if (auto item = itemOfEntry(*text)) entries.push_back({name, std::move(*item)});
    }
    ::closedir(dir);
    // readdir promises no order; sorting fixes which of several entries for one item is met first.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.file < b.file; });
    return entries;
}

// The autostart folder, reached (and made, for an addition) without following a link another user
// could have placed on the way, as root writes and removes here for users; the folder itself is
// never a link.
orvel::UniqueFd heldFolder(const std::filesystem::path& folder, bool create, std::string* error) {
    const std::optional<mode_t> mode = create ? std::optional<mode_t>(0755) : std::nullopt;
    const orvel::UniqueFd parent = insttools::openFolderHeld(folder.parent_path(), error, mode);
    if (!parent) return orvel::UniqueFd();
    const std::string name = folder.filename().string();
    // EEXIST is no failure here: whatever already has the name is judged by the openat below.
    if (create && ::mkdirat(parent.get(), name.c_str(), 0755) != 0 && errno != EEXIST)
        return orvel::UniqueFd();
    // O_DIRECTORY matters beside O_NOFOLLOW: with O_PATH, O_NOFOLLOW alone would open the link
    // itself, while the two together fail on it.
    return orvel::UniqueFd(
        ::openat(parent.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The cast keeps UTF-8 paths valid: where char is signed, the bytes of "é" (0xC3 0xA9) are
// negative and would count as below 0x20. A tab (0x09), a newline (0x0A) and 0x7f are refused.
bool hasControlCharacters(const std::string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

}  // namespace

std::filesystem::path autostartFolder(unsigned systemVersion, const std::filesystem::path& preferences) {
    // The comparison is strict: 0x107F itself still gets the system folder, and 0x1080 is the
    // first version with a per-user one.
    if (systemVersion > kPerUserItemsFrom) return preferences / "autostart";
    return orvel::paths::underRoot("/etc/xdg/autostart");
}

bool addItem(const std::filesystem::path& folder, const std::string& path) {
    const auto item = orvel::paths::standardizedPath(path);
    std::error_code error;
    // The error_code form returns false where the other would throw, and a dangling link counts as
    // missing. Control characters are turned away here because entryText requires a path without
    // them.
    if (item.empty() || !std::filesystem::exists(item, error) || hasControlCharacters(item.string())) {
        orvel::logFormatted(orvel::LogLevel::Info, "Note: Item [%s] does not exist.", item.c_str());
        return false;
    }
    // An entry's values are UTF-8: a path that is not has no form there that names it.
    if (!orvel::text::isValidUtf8(item.string())) {
        orvel::logFormatted(orvel::LogLevel::Error, "Error: Failed to add item [%s].", item.c_str());
        return false;
    }
    std::string reason;
    // Opened without creating first, so the search for a duplicate makes no folder. A failure is
    // not final yet: the folder may simply not exist.
    const orvel::UniqueFd held = heldFolder(folder, false, &reason);
    if (held) {
        for (const auto& entry : entriesIn(held.get())) {
            if (entry.item == item) {
                orvel::logFormatted(orvel::LogLevel::Info, "Note: Item [%s] exists already.", item.c_str());
                return false;
            }
        }
    }
    const std::string text = entryText(item);
    // Creation waits until each check has passed, so a refused path leaves no new folder behind.
    // If the first open failed on a link, this one fails too and the addition ends in the error
    // below.
    const orvel::UniqueFd made = held ? orvel::UniqueFd() : heldFolder(folder, true, &reason);
    const int at = held ? held.get() : made.get();
    if (at < 0 || !insttools::writeFileAtomicallyAt(
                      at, entryFileName(item),
                      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 0644,
                      std::nullopt, &reason)) {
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
    std::string reason;
    const orvel::UniqueFd held = heldFolder(folder, false, &reason);
    // Relies on errno as heldFolder left it, so no call may come between. ENOENT means there is no
    // folder and hence no entry, which ends in the note below; a link in its place gives another
    // errno and an error.
    if (!held && errno != ENOENT) {
        orvel::logFormatted(orvel::LogLevel::Error, "Error: Failed to remove item [%s].", item.c_str());
        return false;
    }
    for (const auto& entry : held ? entriesIn(held.get()) : std::vector<Entry>()) {
        // unlinkat acts on the name in the held folder, so a link put there since the listing
        // would be removed itself, not its target. The first successful removal ends the search.
        if (entry.item == item && ::unlinkat(held.get(), entry.file.c_str(), 0) == 0) return true;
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
    // The mode lasts until the next option, so "-addItem a b -removeItem c" adds two items and
    // removes one. After the first option, any other word is taken as a path, even one that begins
    // with a dash.
    enum class Mode { None, Add, Remove } mode = Mode::None;
    bool someDone = false;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "-addItem") {
            mode = Mode::Add;
        } else if (argument == "-removeItem") {
            mode = Mode::Remove;
        } else if (mode == Mode::None) {
            // A word before the first option is logged and skipped; it neither stops the run nor
            // changes the exit status.
            orvel::logFormatted(orvel::LogLevel::Error, "Error: Unknown option [%s].", argument.c_str());
        } else if (mode == Mode::Add ? addItem(folder, argument) : removeItem(folder, argument)) {
            someDone = true;
        }
    }
    return someDone ? kExitSomeDone : kExitNoneDone;
}

}  // namespace startlist
