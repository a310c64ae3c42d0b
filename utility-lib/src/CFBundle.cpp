/*
 * Finds folders, bundles and the resources inside them, and reads or writes property lists,
 * strings, raw data and images. A null bundle generally means the program's own, which is looked
 * up once and kept. Paths are built in two stages: a base folder is found, then Appending adds a
 * component that has to stay below it. Failure at any stage travels on as an empty optional, a
 * null pointer or false, so later stages need no error codes. The image loader builds on the data
 * loader, and the dictionary-from-resource function on the one that reads a path.
 */
#include "Borrin/CFBundle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <system_error>

#include <orvel/desktop_opener.h>
#include <orvel/paths.h>
#include <orvel/plist.h>
#include <orvel/processes.h>
#include <orvel/small_file.h>
#include <orvel/strings_table.h>

#include "BundlePaths.h"
#include "BundleStrings.h"
#include "PlainName.h"

namespace borrin {

// The test looks only at the text and not at the disk. "a/../b" is refused although it would end
// up inside, while "a..b" passes because whole components are compared. An empty string names the
// folder itself and is accepted.
bool StaysInside(const std::string& relative) {
    if (relative.empty()) return true;
    // A std::string can carry a NUL, but system calls end the path there and would see a different
    // name from the one checked.
    if (relative.front() == '/' || relative.find('\0') != std::string::npos) return false;
    for (const auto& part : std::filesystem::path(relative)) {
        if (part == "..") return false;
    }
    return true;
}

// A lone "/" is kept, since stripping it would leave an empty path; "//" becomes "/".
std::filesystem::path BundleFolderPath(const std::filesystem::path& path) {
    std::string text = path.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

namespace {

// An empty folder is passed straight through, so callers can hand over a lookup's result
// unchecked. "/opt/X" with "data" as a directory gives "/opt/X/data/"; with a null or empty
// component it gives "/opt/X/".
std::optional<std::filesystem::path> Appending(std::optional<std::filesystem::path> folder,
                                               const std::string* component, bool isDirectory) {
    if (!folder) return std::nullopt;
    if (component && !component->empty()) {
        // This must come before the append, because /= with an absolute path replaces the folder
        // instead of extending it.
        if (!StaysInside(*component)) return std::nullopt;
        *folder /= *component;
    }
    // A folder's URL ends in a separator.
    if (isDirectory && !folder->empty() && folder->native().back() != '/') *folder += "/";
    return folder;
}

// The result can still be null, when the program itself has no bundle, so each caller has to check
// it.
const orvel::Bundle* Chosen(const orvel::Bundle* bundle) { return bundle ? bundle : CFBundleGetMainBundle(); }

std::optional<std::filesystem::path> ResourcePath(const std::string* name, const std::string* type,
                                                  const std::string* subfolder, const orvel::Bundle* bundle) {
    const orvel::Bundle* chosen = Chosen(bundle);
    // Only the name is required; a missing type or subfolder is passed on as an empty string.
    if (!chosen || !name) return std::nullopt;
    return chosen->resourcePath(*name, type ? *type : std::string(), orvel::preferredLanguages(),
                                subfolder ? *subfolder : std::string());
}

// A folder of one's own: made 0700 when missing; an existing one must be a folder (not a link) and,
// when `personal`, this user's and closed to everyone else: root's temporary folder lies in the
// shared /var/tmp, where any user could make it first.
std::optional<std::filesystem::path> OwnFolder(const std::filesystem::path& folder, bool create, bool user,
                                               bool personal) {
    struct stat status {};
    if (lstat(folder.c_str(), &status) != 0) {
        // Any lstat failure counts as missing. Without create the path is returned as it is, so a
        // caller may get a folder that does not exist.
        if (!create) return folder;
        std::error_code error;
        // The error is ignored here because the mkdir that follows fails when the parent is still
        // missing.
        std::filesystem::create_directories(folder.parent_path(), error);
        // EEXIST is accepted since another process may have made the folder after the first lstat.
        // The second lstat reads what is really there, and the checks below then apply to it as
        // well.
        if (mkdir(folder.c_str(), user ? 0700 : 0755) != 0 && errno != EEXIST) return std::nullopt;
        if (lstat(folder.c_str(), &status) != 0) return std::nullopt;
    }
    // lstat describes a link itself and not its target, so a link to a folder fails this test.
    if (!S_ISDIR(status.st_mode)) return std::nullopt;
    // The mask 077 picks the group and other bits: 0700 leaves 0 and passes, 0750 leaves 050 and
    // is refused.
    if (personal && (status.st_uid != geteuid() || (status.st_mode & 077) != 0)) return std::nullopt;
    return folder;
}

}  // namespace

// Maps a domain and folder type to a path, then lets OwnFolder check it and, with create, make it.
// The local and system domains share one set of folders. A type that the domain does not list
// gives nothing, even if the other domain has it: logs exist only outside the user domain, for
// instance.
std::optional<std::filesystem::path> FindFolder(std::int16_t domain, OSType type, bool create) {
    namespace paths = orvel::paths;
    std::optional<std::filesystem::path> folder;
    const bool user = domain == kUserDomain;
    bool personal = false;
    if (user) {
        // The folders belong to the effective user, the same id that OwnFolder compares the owner
        // with.
        const auto folders = paths::userFolders(geteuid());
        if (!folders) return std::nullopt;
        switch (type) {
            case kPreferencesFolderType:
                folder = folders->preferences;
                break;
            case kApplicationSupportFolderType:
                folder = folders->applicationSupport;
                break;
            case kCachedDataFolderType:
                folder = folders->cache;
                break;
            case kTemporaryFolderType:
            case kUserSpecificTemporaryFolderType:
                folder = folders->temporary;
                // Only the user's temporary folders get the owner and mode check; the shared one
                // further down is left out of it.
                personal = true;
                break;
            case kDesktopFolderType:
                folder = folders->home / "Desktop";
                break;
            case kDocumentsFolderType:
                folder = folders->home / "Documents";
                break;
            case kPictureDocumentsFolderType:
                folder = folders->pictures;
                break;
            default:
                return std::nullopt;
        }
    } else if (domain == kLocalDomain || domain == kSystemDomain) {
        switch (type) {
            case kPreferencesFolderType:
                folder = paths::systemPreferencesFolder();
                break;
            case kApplicationSupportFolderType:
                folder = paths::systemApplicationSupportFolder();
                break;
            case kLogsFolderType:
                folder = paths::systemLogsFolder();
                break;
            case kApplicationsFolderType:
                folder = paths::applicationsFolder();
                break;
            case kTemporaryFolderType:
                folder = paths::sharedTemporaryFolder();
                break;
            default:
                return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    // Every path to this line has assigned folder, as the default cases return. A new case must
    // assign it too before its break.
    return OwnFolder(*folder, create, user, personal);
}

const orvel::Bundle* CFBundleGetMainBundle() {
    // The lookup runs once, at the first call, and its result stays for the life of the program, a
    // failure included. The returned pointer therefore stays valid and callers must not free it.
    static const std::optional<orvel::Bundle> main = []() -> std::optional<orvel::Bundle> {
        try {
            return orvel::bundleOfExecutable(orvel::ownExecutable());
        } catch (const std::filesystem::filesystem_error&) {
            return std::nullopt;
        }
    }();
    return main ? &*main : nullptr;
}

std::optional<std::filesystem::path> CFBundleCopyDirectoryURL(const orvel::Bundle* bundle) {
    const orvel::Bundle* chosen = Chosen(bundle);
    if (!chosen) return std::nullopt;
    // Trimming comes first because parent_path of "/Apps/X.app/" is "/Apps/X.app", the bundle
    // itself; without the separator it is "/Apps".
    return BundleFolderPath(chosen->path()).parent_path();
}

std::optional<std::filesystem::path> CFBundleCopyDirectoryURLAppendingPathComponent(
    const orvel::Bundle* bundle, const std::string* component, bool isDirectory) {
    return Appending(CFBundleCopyDirectoryURL(bundle), component, isDirectory);
}

std::optional<std::filesystem::path> CFBundleCopyExecutableDirectoryURLAppendingPathComponent(
    const orvel::Bundle* bundle, const std::string* component, bool isDirectory) {
    const orvel::Bundle* chosen = Chosen(bundle);
    if (!chosen) return std::nullopt;
    return Appending(chosen->executableFolder(), component, isDirectory);
}

std::optional<std::filesystem::path> CFBundleCopyResourcesDirectoryURLAppendingPathComponent(
    const orvel::Bundle* bundle, const std::string* component, bool isDirectory) {
    const orvel::Bundle* chosen = Chosen(bundle);
    if (!chosen) return std::nullopt;
    return Appending(chosen->resourcesFolder(), component, isDirectory);
}

std::optional<orvel::Value::Dictionary> CFBundleCopyStringsDictionaryForLocalization(
    const orvel::Bundle* bundle, const std::string* table, const std::string* localization) {
    const orvel::Bundle* chosen = Chosen(bundle);
    if (!chosen || !localization) return std::nullopt;
    // With localization "de" and no table, the file read is de.lproj/Localizable.strings in the
    // resources folder. Only that one language is tried; there is no fall back to the preferred
    // ones.
    const std::string name = table && !table->empty() ? *table : std::string("Localizable");
    // Both name files inside the bundle's resources, never a way out of them.
    if (!IsPlainName(*localization) || !IsPlainName(name)) return std::nullopt;
    const auto strings =
        orvel::readStringsFile(chosen->resourcesFolder() / (*localization + ".lproj") / (name + ".strings"))
            .table;
    if (!strings) return std::nullopt;
    orvel::Value::Dictionary dictionary;
    for (const auto& [key, text] : *strings) dictionary.emplace(key, orvel::Value(text));
    return dictionary;
}

std::optional<std::string> CFBundleCopyStringForLocalization(const orvel::Bundle* bundle,
                                                             const std::string* key,
                                                             const std::string* defaultText,
                                                             const std::string* table,
                                                             const std::string* localization) {
    // Only a null key with a null default gives an empty optional. Once there is a key the caller
    // gets some text: the entry, else the default, else an empty string.
    if (!key) return defaultText ? std::optional<std::string>(*defaultText) : std::nullopt;
    const auto strings = CFBundleCopyStringsDictionaryForLocalization(bundle, table, localization);
    if (strings) {
        const auto found = strings->find(*key);
        if (found != strings->end() && found->second.asString()) return *found->second.asString();
    }
    return defaultText ? *defaultText : std::string();
}

std::optional<orvel::Bundle> CFBundleCreateFromBundleExecutableDirectory(const orvel::Bundle* bundle,
                                                                         const std::string* name) {
    const orvel::Bundle* chosen = Chosen(bundle);
    // An empty name passes StaysInside but would open the executable folder itself, so it is
    // refused separately.
    if (!chosen || !name || name->empty() || !StaysInside(*name)) return std::nullopt;
    return orvel::Bundle::open(chosen->executableFolder() / *name);
}

std::optional<orvel::Bundle> CFBundleCreateFromFSRef(const FSRef* reference) {
    if (!reference || !orvel::statOf(*reference)) return std::nullopt;
    return orvel::Bundle::open(BundleFolderPath(reference->path));
}

std::optional<orvel::Bundle> CFBundleCreateFromPOSIXPath(const std::string* path) {
    if (!path || path->empty()) return std::nullopt;
    // "X.app/" is X.app, whose folder is the one holding it.
    return orvel::Bundle::open(BundleFolderPath(*path));
}

std::optional<orvel::Bundle> CFBundleCreateWithFindFolder(std::int16_t domain, OSType type,
                                                          const std::string* component) {
    // Nothing is created by this lookup. The separator that the directory flag adds is taken off
    // again by BundleFolderPath before the bundle is opened.
    const auto url = CFURLCreateWithFindFolder(domain, type, false, component, true);
    if (!url) return std::nullopt;
    return orvel::Bundle::open(BundleFolderPath(*url));
}

std::optional<std::filesystem::path> CFURLCreateWithFindFolder(std::int16_t domain, OSType type, bool create,
                                                               const std::string* component,
                                                               bool isDirectory) {
    return Appending(FindFolder(domain, type, create), component, isDirectory);
}

bool CFBundleGetExecutableFSRef(const orvel::Bundle* bundle, FSRef* reference) {
    const orvel::Bundle* chosen = Chosen(bundle);
    if (!chosen || !reference) return false;
    const auto executable = chosen->executablePath();
    const auto found = executable ? orvel::referenceTo(executable->string()) : std::nullopt;
    // The caller's reference is written only on success and keeps its old value otherwise.
    if (!found) return false;
    *reference = *found;
    return true;
}

bool CFBundleGetResourceFSRef(const orvel::Bundle* bundle, const std::string* name, const std::string* type,
                              const std::string* subfolder, FSRef* reference) {
    if (!reference) return false;
    const auto path = ResourcePath(name, type, subfolder, bundle);
    const auto found = path ? orvel::referenceTo(path->string()) : std::nullopt;
    if (!found) return false;
    *reference = *found;
    return true;
}

std::uint8_t* CFDataAllocByte(const orvel::Data* data) {
    if (!data) return nullptr;
    // One byte more than the data is allocated and zeroed, so 3 bytes come back as 4 with a final
    // 0 and text can be used as a C string. Even empty data gives a buffer. The caller owns it and
    // releases it with free.
    auto* buffer = static_cast<std::uint8_t*>(std::calloc(data->size() + 1, 1));
    if (buffer && !data->empty()) std::memcpy(buffer, data->data(), data->size());
    return buffer;
}

std::optional<orvel::Data> CFDataCreateMutableWithBytes(std::int64_t capacity, const std::uint8_t* bytes,
                                                        std::int64_t count) {
    // A capacity of 0 or less sets no limit: 5 bytes pass with capacity 0 and are refused with
    // capacity 4. The capacity is only compared and reserves nothing.
    if (!bytes || count <= 0 || (capacity > 0 && count > capacity)) return std::nullopt;
    return orvel::Data(bytes, bytes + count);
}

std::optional<orvel::Value::Dictionary> CFDictionaryCreateMutableWithContentsOfURL(
    const std::filesystem::path* url) {
    if (!url) return std::nullopt;
    const auto bytes = orvel::readSmallFile(*url, kMaxPropertyListFile);
    if (!bytes) return std::nullopt;
    orvel::PlistResult list = orvel::readPlist(*bytes);
    if (!list) {
        // Only a parse error is logged. An unreadable file and a list whose top level is not a
        // dictionary both return nothing without a line.
        LogPropertyListError(list.error);
        return std::nullopt;
    }
    auto* dictionary = list.value->asDictionary();
    if (!dictionary) return std::nullopt;
    return std::move(*dictionary);
}

std::optional<orvel::Value::Dictionary> CFDictionaryCreateMutableWithResource(const std::string* name,
                                                                              const std::string* type,
                                                                              const std::string* subfolder,
                                                                              const orvel::Bundle* bundle) {
    const auto path = ResourcePath(name, type, subfolder, bundle);
    if (!path) return std::nullopt;
    return CFDictionaryCreateMutableWithContentsOfURL(&*path);
}

const orvel::Value* CFDictionaryGetValueForNumber(const orvel::Value::Dictionary* dictionary,
                                                  std::int64_t number) {
    if (!dictionary) return nullptr;
    // Numbers are looked up as plain decimal text, so 7 finds the key "7" but not "07". The result
    // points into the dictionary and lasts only as long as that entry does.
    const auto found = dictionary->find(std::to_string(number));
    return found == dictionary->end() ? nullptr : &found->second;
}

bool CFDictionaryWriteToURL(const orvel::Value::Dictionary* dictionary, const std::filesystem::path* url) {
    if (!dictionary || !url) return false;
    return orvel::writePlistFile(*url, orvel::Value(*dictionary));
}

std::optional<orvel::Value> CFPropertyListCreateFromXMLString(const std::string* string,
                                                              std::string* errorText) {
    if (!string) return std::nullopt;
    orvel::PlistResult list = orvel::readPlist(*string);
    // errorText is touched only when parsing fails; after a success, or for a null string, it
    // keeps what it held.
    if (!list && errorText) *errorText = list.error;
    return std::move(list.value);
}

std::optional<std::string> CFPropertyListCreateXMLString(const orvel::Value* propertyList) {
    if (!propertyList) return std::nullopt;
    return orvel::writeXmlPlist(*propertyList);
}

bool CFStringIsExist(const std::string* path) { return path && orvel::referenceTo(*path).has_value(); }

bool CFURLIsExist(const std::filesystem::path* url) {
    return url && orvel::referenceTo(url->string()).has_value();
}

std::optional<std::string> CFURLCopyPosixPath(const std::filesystem::path* url) {
    if (!url) return std::nullopt;
    const auto reference = orvel::referenceTo(url->string());
    if (!reference) return std::nullopt;
    // The path comes from the reference and not from the url's own text, so a url to which no
    // reference can be made gives nothing.
    return reference->path;
}

// The launch flags are accepted but have no effect.
bool CFURLOpenWithLSLaunchFlags(const std::filesystem::path* url, std::uint32_t) {
    return url && !url->empty() && orvel::openWithDesktop(url->string());
}

bool CFURLSetFilePOSIXMode(const std::filesystem::path* url, mode_t mode) {
    if (!url) return false;
    struct stat status {};
    // Links are refused, so the mode of a link's target is never changed by way of the link. The
    // no-follow flag below covers a link put there after this check.
    if (lstat(url->c_str(), &status) != 0 || S_ISLNK(status.st_mode)) return false;
    // The mask keeps the permission, set-id and sticky bits and drops the file type, so a full
    // st_mode of 0100644 is applied as 0644.
    return fchmodat(AT_FDCWD, url->c_str(), mode & 07777, AT_SYMLINK_NOFOLLOW) == 0;
}

bool CFURLSetFileOwnerID(const std::filesystem::path* url, uid_t owner) {
    if (!url) return false;
    struct stat status {};
    if (lstat(url->c_str(), &status) != 0 || S_ISLNK(status.st_mode)) return false;
    // A group of -1 tells the system to leave the group as it is.
    return fchownat(AT_FDCWD, url->c_str(), owner, static_cast<gid_t>(-1), AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<orvel::Data> CGDataProviderCreateWithBundleResource(const std::string* name,
                                                                  const std::string* type,
                                                                  const orvel::Bundle* bundle) {
    // The type is required here, although ResourcePath could do without it;
    // CGImageCreateWithBundleResource relies on this check.
    if (!name || !type) return std::nullopt;
    const auto path = ResourcePath(name, type, nullptr, bundle);
    // Resource data is held to the same size limit as property-list files.
    const auto bytes = path ? orvel::readSmallFile(*path, kMaxPropertyListFile) : std::nullopt;
    if (!bytes) return std::nullopt;
    return orvel::Data(bytes->begin(), bytes->end());
}

std::optional<CGImage> CGImageCreateWithBundleResource(const std::string* name, const std::string* type,
                                                       const orvel::Bundle* bundle) {
    const auto bytes = CGDataProviderCreateWithBundleResource(name, type, bundle);
    if (!bytes) return std::nullopt;
    // type cannot be null here, since the data would then have been empty. "PNG" and "png" both
    // select the PNG decoder; every other type is tried as JPEG.
    return strcasecmp(type->c_str(), "png") == 0 ? DecodePngImage(*bytes) : DecodeJpegImage(*bytes);
}

}  // namespace borrin
