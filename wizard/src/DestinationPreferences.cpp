/*
 * Loads, checks and saves the picture-transfer options, held as one plist dictionary that is
 * handed over by value, so no state stays here between calls. Loading tries the current file, then
 * the older one, then built-in defaults, and last repairs the folder and the program key in
 * memory, so its caller finds both set. Saving looks at the file on disk for damage before it puts
 * the caller's dictionary there. The folder test and the program list work from their arguments
 * and read no preference file.
 */
#include "DestinationPreferences.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "OvtPictureChoices/LumetraPreferences.h"
#include "PageIdentifiers.h"
#include "orvel/damaged_file.h"
#include "orvel/plist.h"

namespace lumetra {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kOlderShowKey = "ShowWithGlimmer";
constexpr std::string_view kDefaultFolderName = "Lumetra";

// An unreadable file and a plist whose root is not a dictionary both give nullopt, so the result
// does not tell whether a file exists. Callers that must know ask nothingAt.
std::optional<orvel::Value::Dictionary> readDictionary(const fs::path& file) {
    orvel::PlistResult read = orvel::readPlistFile(file);
    if (!read || !read.value->asDictionary()) return std::nullopt;
    return std::move(*read.value->asDictionary());
}

// True for ENOENT alone. lstat does not follow links, so a dangling link counts as something
// there, and so does a failure such as EACCES; the callers then create nothing at that place.
bool nothingAt(const fs::path& path) {
    struct stat item {};
    return lstat(path.c_str(), &item) != 0 && errno == ENOENT;
}

// The older file's viewer flag as the plug-in understands it now.
void convertOlderShowKey(orvel::Value::Dictionary& options) {
    // A newer key that is already present wins, which also makes a second call on the same
    // dictionary harmless.
    if (options.find(ovt::kShowWithAppKey) != options.end()) return;
    const auto older = options.find(kOlderShowKey);
    // The flag is taken before the erase, which invalidates the iterator. A value that toBool
    // cannot turn into a flag counts as false and gives kShowInNeither.
    const bool viewer = older != options.end() && older->second.toBool().value_or(false);
    if (older != options.end()) options.erase(older);
    options.emplace(std::string(ovt::kShowWithAppKey),
                    orvel::Value(viewer ? ovt::kShowInViewer : ovt::kShowInNeither));
}

bool writeDictionary(const fs::path& file, const orvel::Value::Dictionary& options) {
    std::error_code ignored;
    // Folder errors are dropped here because the write that follows fails without its folder, and
    // its result goes to the caller.
    if (!fs::is_directory(file.parent_path(), ignored)) fs::create_directories(file.parent_path(), ignored);
    return orvel::writePlistFile(file, orvel::Value(options));
}

orvel::Value::Dictionary defaultPreferences() {
    // The empty folder path does not reach the page: loadDestinationPreferences replaces it with
    // the default folder.
    return {{std::string(ovt::kDestinationFolderPathKey), orvel::Value("")},
            {"DestinationFolderPrefFileName", orvel::Value("")},
            {"DestinationFolderValueName", orvel::Value("")},
            {"UseExternalFolder", orvel::Value(false)},
            {std::string(ovt::kShowWithAppKey), orvel::Value(ovt::kShowInNeither)}};
}

}  // namespace

std::optional<DestinationPlaces> destinationPlacesOf(uid_t uid) {
    const auto places = ovt::PreferencePlacesOf(uid);
    if (!places) return std::nullopt;
    return DestinationPlaces{ovt::PreferenceFile(places->preferences),
                             ovt::OlderPreferenceFile(places->preferences), places->pictures};
}

orvel::Value::Dictionary loadDestinationPreferences(const DestinationPlaces& places) {
    std::optional<orvel::Value::Dictionary> options = readDictionary(places.preferenceFile);
    if (!options) {
        options = readDictionary(places.olderPreferenceFile);
        // When the current file exists but cannot be read, the older options are still used for
        // this visit, without being written over it.
        if (options && nothingAt(places.preferenceFile)) {
            convertOlderShowKey(*options);
            // The result is ignored: the page gets the options either way, and while the place
            // stays empty the next load takes the older file over again.
            writeDictionary(places.preferenceFile, *options);
        }
    }
    if (!options) options = defaultPreferences();

    const auto folder = options->find(ovt::kDestinationFolderPathKey);
    // A value of another type than string is treated like an empty one. The tests must keep this
    // order, since each guards the access in the next.
    if (folder == options->end() || !folder->second.asString() || folder->second.asString()->empty()) {
        const fs::path lumetra = places.picturesFolder / kDefaultFolderName;
        std::error_code ignored;
        if (nothingAt(lumetra)) fs::create_directories(lumetra, ignored);
        // The path is set even when the folder could not be made; destinationFolderVerdict then
        // answers Missing for it.
        options->insert_or_assign(std::string(ovt::kDestinationFolderPathKey),
                                  orvel::Value(lumetra.string()));
    }
    // Needed for a current file without the newer key and for older options that were not taken
    // over. After a takeover or with the defaults it changes nothing.
    convertOlderShowKey(*options);
    return std::move(*options);
}

bool saveDestinationPreferences(const fs::path& file, orvel::Value::Dictionary options, int appType,
                                std::optional<orvel::DamagedFile>* damaged) {
    // A file that cannot be read was shown as missing; it is kept aside rather than written over.
    const orvel::StateFileRead before = orvel::readStateFile(file);
    // Handed out before the early return, so the caller learns of the damage even when nothing is
    // written.
    if (damaged) *damaged = before.damaged;
    if (before.damaged && before.damaged->keptAs.empty()) return false;
    options.insert_or_assign(std::string(ovt::kShowWithAppKey), orvel::Value(appType));
    if (const auto folder = ovt::DestinationFolderOf(options))
        options.insert_or_assign(std::string(ovt::kDestinationFolderPathKey), orvel::Value(folder->string()));
    return writeDictionary(file, options);
}

FolderVerdict destinationFolderVerdict(std::string_view path) {
    // A NUL would cut the path short of what the person typed.
    if (path.find('\0') != std::string_view::npos) return FolderVerdict::NotAbsolute;
    const auto folder = ovt::StoredFolderPath(path);
    if (!folder) return FolderVerdict::NotAbsolute;
    struct stat item {};
    // Unlike nothingAt, stat follows links, so a link to a folder passes. Any failure counts as
    // Missing, including a parent folder that may not be searched.
    if (stat(folder->c_str(), &item) != 0) return FolderVerdict::Missing;
    if (!S_ISDIR(item.st_mode)) return FolderVerdict::NotAFolder;
    // As the effective (file-system) user: the one that will write into it.
    if (faccessat(AT_FDCWD, folder->c_str(), W_OK | X_OK, AT_EACCESS) != 0) return FolderVerdict::NotWritable;
    return FolderVerdict::Usable;
}

FolderCheck destinationFolderCheck(std::string_view path) {
    const FolderVerdict verdict = destinationFolderVerdict(path);
    if (verdict == FolderVerdict::Usable) return {.next = pages::kResult};
    if (path.empty()) return {};
    switch (verdict) {
        case FolderVerdict::NotAbsolute:
            return {.reasonKey = "STR_FOLDER_NOT_ABSOLUTE"};
        case FolderVerdict::Missing:
            return {.reasonKey = "STR_FOLDER_MISSING"};
        case FolderVerdict::NotAFolder:
            return {.reasonKey = "STR_FOLDER_NOT_A_FOLDER"};
        case FolderVerdict::NotWritable:
            return {.reasonKey = "STR_FOLDER_NOT_WRITABLE"};
        // Already handled above; the case keeps the switch complete, so a compiler can warn when a
        // verdict is added.
        case FolderVerdict::Usable:
            break;
    }
    return {};
}

ApplicationChoices applicationChoices(int storedShowWithApp, bool viewerInstalled, bool rawEditorInstalled) {
    ApplicationChoices choices;
    if (viewerInstalled) choices.types.push_back(ovt::kShowInViewer);
    if (rawEditorInstalled) choices.types.push_back(ovt::kShowInRawEditor);
    choices.types.push_back(ovt::kShowInNeither);
    const bool offered =
        std::find(choices.types.begin(), choices.types.end(), storedShowWithApp) != choices.types.end();
    // A stored program that is no longer installed falls back to the entry that is always offered.
    // With the raw editor stored and just the viewer installed, the list is viewer, neither, and
    // neither is selected.
    choices.selected = offered ? storedShowWithApp : ovt::kShowInNeither;
    return choices;
}

const char* applicationNameKey(int showWithApp) {
    switch (showWithApp) {
        case ovt::kShowInViewer:
            return "STR_SHOW_ORVEL_VIEW";
        case ovt::kShowInRawEditor:
            return "STR_SHOW_ORVEL_EDITOR";
        // Covers kShowInNeither and unknown values alike, matching the fallback in
        // applicationChoices.
        default:
            return "STR_SHOW_DEFAULTAPP";
    }
}

}  // namespace lumetra
