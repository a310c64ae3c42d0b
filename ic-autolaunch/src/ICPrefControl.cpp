/*
 * Edits one user's per-host Image Capture property list in memory and writes it back whole. The
 * constructor settles the file name and format, Initialize loads the dictionary from a folder,
 * SetICPreference changes it and Synchronize writes it out; HoldsPath only looks. Initialize also
 * records the stat of a file it could not use in m_damaged, and Synchronize moves that file aside
 * before it writes. An edit that fails may leave the dictionary half changed, so Synchronize must
 * follow only an edit that succeeded.
 */
#include "ICPrefControl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>

#include "OvTRLaunch/OvTRLaunch.h"
#include "orvel/damaged_file.h"
#include "orvel/host_identity.h"
#include "orvel/plist.h"
#include "orvel/system_version.h"
#include "orvel/unique_fd.h"

namespace trlaunch {
namespace {

// Far above any preferences file; a larger one is left alone rather than read whole.
constexpr size_t kMaxFileBytes = 16 * 1024 * 1024;

}  // namespace

std::uint32_t GetOSVersion() { return orvel::kClassicSystemVersion; }

bool IsAvailableVersion(std::uint32_t version) { return version > 0x1014; }

COvvICPrefControl::COvvICPrefControl(bool oldestSystem) {
    std::optional<std::string> identifier;
    if (oldestSystem) {
        m_mode = kModeXmlEthernet;
        identifier = orvel::primaryEthernetAddress();
    } else if (std::optional<orvel::HostIdentifier> host = orvel::hostIdentifier()) {
        // The host identifier may itself come from an Ethernet address, so the mode records which
        // kind named the file; both kinds are written as binary.
        m_mode = host->fromEthernet ? kModeBinaryEthernet : kModeBinaryUuid;
        identifier = host->text;
    }
    // Throwing here means that no object exists without a file name, so the other methods need no
    // check for one.
    if (!identifier) throw eOvvError{kTRGeneralError};
    m_fileName = "com.apple.ImageCapture2." + *identifier + ".plist";
}

// Both members are reset first, so one object can load again, as Edit does to answer from the file
// it has just written.
std::int32_t COvvICPrefControl::Initialize(const std::filesystem::path& folder) {
    m_dictionary = orvel::Value::Dictionary{};
    m_damaged.reset();
    const std::filesystem::path file = folder / m_fileName;
    struct stat info {};
    // A link is never read through; the write replaces the link itself.
    if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return kTRNoError;
    // The file can change between the lstat and this open: O_NOFOLLOW refuses a link put there
    // meanwhile, and O_NONBLOCK keeps a FIFO from blocking the call.
    const orvel::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return kTRGeneralError;
    std::string bytes;
    char chunk[8192];
    for (;;) {
        const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return kTRGeneralError;
        if (got == 0) break;
        bytes.append(chunk, size_t(got));
        // Checked after the append, so the buffer passes the limit by at most one chunk of 8192
        // bytes before the load is given up.
        if (bytes.size() > kMaxFileBytes) return kTRGeneralError;
    }
    orvel::PlistResult read = orvel::readPlist(bytes);
    // Only a dictionary is taken over, which is what lets the other methods dereference
    // asDictionary() unchecked. For other content the stat is taken again from the descriptor, so
    // that it describes the file whose bytes were read.
    if (read.value && read.value->asDictionary())
        m_dictionary = std::move(*read.value);
    else if (::fstat(fd.get(), &info) == 0)
        m_damaged = info;
    else
        return kTRGeneralError;
    return kTRNoError;
}

// The order of the steps decides the outcome: with both flags the path is set first and then
// replaced by "", which is how DisableAutoLaunch wins. An empty path skips the steps that need one
// and still counts as success.
std::int32_t COvvICPrefControl::SetICPreference(const std::string& path, std::uint32_t flags) {
    if ((flags & AutoLaunch) && !path.empty()) {
        if (std::int32_t result = SetString(path)) return result;
    }
    if (flags & DisableAutoLaunch) {
        if (std::int32_t result = SetString("")) return result;
    }
    if ((flags & SetImageCaptureList) && !path.empty()) {
        if (std::int32_t result = AddToArray(path)) return result;
    }
    if ((flags & RemoveImageCaptureList) && !path.empty()) return RemoveFromArray(path);
    return kTRNoError;
}

std::int32_t COvvICPrefControl::SetString(const std::string& text) {
    orvel::Value::Dictionary& dictionary = *m_dictionary.asDictionary();
    auto found = dictionary.find(kHotPlugActionPath);
    if (found != dictionary.end() && !found->second.asString()) return kTRTypeMismatch;
    dictionary.insert_or_assign(kHotPlugActionPath, orvel::Value(text));
    return kTRNoError;
}

orvel::Value::Array* COvvICPrefControl::Array(std::int32_t* result) {
    orvel::Value::Dictionary& dictionary = *m_dictionary.asDictionary();
    // An existing entry is left alone and an empty array is added only for a missing key.
    // RemoveFromArray comes through here too, so removing from a dictionary without the list
    // leaves an empty list behind.
    auto [found, added] = dictionary.try_emplace(kHotPlugActionArray, orvel::Value::Array{});
    orvel::Value::Array* array = found->second.asArray();
    *result = array ? kTRNoError : kTRTypeMismatch;
    return array;
}

std::int32_t COvvICPrefControl::AddToArray(const std::string& text) {
    std::int32_t result = kTRNoError;
    orvel::Value::Array* array = Array(&result);
    if (!array) return result;
    // Entries that are no strings never match. A path already listed keeps its place and does not
    // move to the end.
    auto same = [&](const orvel::Value& entry) { return entry.asString() && *entry.asString() == text; };
    if (std::any_of(array->begin(), array->end(), same)) return kTRNoError;
    // The oldest candidate gives way; a longer array from elsewhere is left as long as it is.
    if (array->size() == kMaxCandidates) array->erase(array->begin());
    array->emplace_back(text);
    return kTRNoError;
}

std::int32_t COvvICPrefControl::RemoveFromArray(const std::string& text) {
    std::int32_t result = kTRNoError;
    orvel::Value::Array* array = Array(&result);
    if (!array) return result;
    // An unlisted path is no change, whatever else the list holds.
    auto same = [&](const orvel::Value& entry) { return entry.asString() && *entry.asString() == text; };
    if (std::none_of(array->begin(), array->end(), same)) return kTRNoError;
    // The scan ends at the first match, so an entry that is no string matters only ahead of it:
    // [true, path] fails, [path, true] succeeds. The break is needed because erase invalidates the
    // iterator.
    for (auto entry = array->begin(); entry != array->end(); ++entry) {
        if (!entry->asString()) return kTRGeneralError;
        if (*entry->asString() == text) {
            array->erase(entry);
            break;
        }
    }
    return kTRNoError;
}

std::int32_t COvvICPrefControl::Synchronize(const std::filesystem::path& folder) const {
    // The second byte selects the format: 0x101 >> 8 is 1, XML, while 0x201 and 0x202 both give 2,
    // binary.
    const orvel::PlistFormat format =
        (m_mode >> 8) == 1 ? orvel::PlistFormat::Xml : orvel::PlistFormat::Binary;
    // What could not be read is kept for the person, not written over.
    if (m_damaged) {
        // This must come before the write, whose rename would otherwise replace the damaged file.
        // If it cannot be kept, nothing is written.
        if (!orvel::keepDamagedFile(folder / m_fileName, &*m_damaged)) return kTRGeneralError;
        // Forgotten once kept, so that a second Synchronize does not move the good file aside.
        m_damaged.reset();
    }
    return orvel::writePlistFile(folder / m_fileName, m_dictionary, format, nullptr, 0600) ? kTRNoError
                                                                                           : kTRGeneralError;
}

// The key plays no part: a string under another top-level key counts as well. Candidates lie
// inside an array and so do not count.
bool COvvICPrefControl::HoldsPath(const std::string& path) const {
    const orvel::Value::Dictionary& dictionary = *m_dictionary.asDictionary();
    return std::any_of(dictionary.begin(), dictionary.end(), [&](const auto& entry) {
        return entry.second.asString() && *entry.second.asString() == path;
    });
}

// The longer pattern is tested but only the shorter tail is cut, so the bundle folder's own name
// has to match and is kept.
std::string RemoveClassicPath(std::string path) {
    constexpr std::string_view kClassicTail = "/Contents/MacOSClassic/Albarium Transfer";
    constexpr std::string_view kClassicPath = "/Albarium Transfer/Contents/MacOSClassic/Albarium Transfer";
    if (path.ends_with(kClassicPath)) path.resize(path.size() - kClassicTail.size());
    return path;
}

}  // namespace trlaunch
