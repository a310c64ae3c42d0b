/*
 * Works on rectangle and version records, and keeps a table of open resource files known to
 * callers by number. RFOpen parses an item's fork into the table and makes it the current file,
 * which RFGetVersion and RFGetResource read from. RFPutResource and RFRemoveResource take a file
 * number instead and need a file opened as writable. One mutex guards the table, the current
 * number and the number counter. The script functions run nothing and report failure.
 */
#include "Borrin/OlderRecords.h"

#include <cstdio>
#include <cstring>
#include <map>

#include <orvel/file_items.h>
#include <orvel/mutex.h>

#include "ResourceFork.h"
#include "TextEncodings.h"

namespace borrin {

namespace {

constexpr std::uint32_t kVersType = 0x76657273;  // 'vers'

// The whole fork is held in memory, so reads don't touch the disk. An empty writableItem marks a
// file opened for reading only, and changes to it are refused.
struct OpenResourceFile {
    ResourceFork fork;
    std::optional<FSRef> writableItem;  // the item its changes are written to
};

// The open resource files, the current one and the application's.
orvel::Mutex g_resourceMutex;
std::map<std::int16_t, OpenResourceFile> g_openFiles ORVEL_GUARDED_BY(g_resourceMutex);
// -1 means no current file. It is no key in the table, so a lookup with it finds nothing.
std::int16_t g_current ORVEL_GUARDED_BY(g_resourceMutex) = -1;
std::optional<std::int16_t> g_applicationFile ORVEL_GUARDED_BY(g_resourceMutex);
std::int16_t g_nextNumber ORVEL_GUARDED_BY(g_resourceMutex) = 1;

void SetNullDescriptors(AEDesc* text, AEDesc* result) {
    for (AEDesc* desc : {text, result}) {
        if (desc) *desc = AEDesc{};
    }
}

// The first byte holds the length and the text follows it, so no terminator is needed and at most
// 255 bytes are read.
std::optional<std::string> PascalText(const unsigned char* pascal, CFStringEncoding encoding) {
    return DecodeText(std::string_view(reinterpret_cast<const char*>(pascal + 1), pascal[0]), encoding);
}

}  // namespace

Rect RectMake(std::int16_t top, std::int16_t left, std::int16_t bottom, std::int16_t right) {
    return Rect{top, left, bottom, right};
}

bool RectIsEqualTo(Rect a, Rect b) { return a == b; }

// Both edges shift by the same amount, which keeps the width. The sums are made in int and then
// cut to 16 bits.
void RectHorizontalMove(Rect* rect, std::int16_t dx) {
    if (!rect) return;
    rect->left = static_cast<std::int16_t>(rect->left + dx);
    rect->right = static_cast<std::int16_t>(rect->right + dx);
}

void RectLeftMoveTo(Rect* rect, std::int16_t left) {
    if (rect) rect->left = left;
}

void RectRightMoveTo(Rect* rect, std::int16_t right) {
    // The whole rectangle shifts until its right edge lands on the target: with left 10 and right
    // 30, a target of 50 moves both by 20, to 30 and 50.
    if (rect) RectHorizontalMove(rect, static_cast<std::int16_t>(right - rect->right));
}

void RectRightResize(Rect* rect, std::int16_t d) {
    if (rect) rect->right = static_cast<std::int16_t>(rect->right + d);
}

std::int16_t RectRight(const Rect* rect) { return rect ? rect->right : 0; }

std::int16_t RectWidth(const Rect* rect) {
    return rect ? static_cast<std::int16_t>(rect->right - rect->left) : 0;
}

std::optional<std::string> NumVersionCopyString(const NumVersion* version, bool withNonRelease) {
    if (!version) return std::nullopt;
    char text[64];
    // The major number is binary-coded decimal, so hex printing gives its digits. Minor and
    // bug-fix share one byte, four bits each. Major 0x10 with 0x52 gives "10.5.2", and at the beta
    // stage with non-release 3 wanted, "10.5.2b.3".
    std::snprintf(text, sizeof text, "%X.%i.%i", version->majorRev, version->minorAndBugRev >> 4,
                  version->minorAndBugRev & 0x0F);
    std::string result = text;
    switch (version->stage) {
        case developStage:
            result += "d";
            break;
        case alphaStage:
            result += "a";
            break;
        case betaStage:
            result += "b";
            break;
        default:
            break;
    }
    if (withNonRelease) result += "." + std::to_string(version->nonRelRev);
    return result;
}

std::optional<std::string> VersRecCopyVersionString(const VersRec* record, bool withNonRelease) {
    return record ? NumVersionCopyString(&record->numericVersion, withNonRelease) : std::nullopt;
}

std::optional<std::string> VersRecCopyShortString(const VersRec* record, CFStringEncoding encoding) {
    return record ? PascalText(record->shortVersion, encoding) : std::nullopt;
}

std::optional<std::string> VersRecCopyLongString(const VersRec* record, CFStringEncoding encoding) {
    return record ? PascalText(record->longVersion, encoding) : std::nullopt;
}

bool RFGetVersion(std::int16_t resourceId, VersRec* record) {
    if (!record) return false;
    // Cleared before anything can fail, so a missing or too short resource leaves an all-zero
    // record. A failure in the string checks further down can leave it partly filled.
    std::memset(record, 0, sizeof *record);
    std::optional<std::vector<std::uint8_t>> bytes;
    {
        // The lock covers only the copying of the bytes; the decoding below works on that copy.
        orvel::MutexLock lock(g_resourceMutex);
        const auto file = g_openFiles.find(g_current);
        if (file != g_openFiles.end()) bytes = file->second.fork.find(kVersType, resourceId);
    }
    // Eight bytes is the least that can hold a record: four of version, two of country code and a
    // length byte for each of the two strings.
    if (!bytes || bytes->size() <= 7) return false;
    // On disk: major, minor and bug-fix, stage, non-release.
    record->numericVersion = NumVersion{(*bytes)[3], (*bytes)[2], (*bytes)[1], (*bytes)[0]};
    // The country code is stored high byte first: bytes 0x01 0x02 give 0x0102.
    record->countryCode = static_cast<std::int16_t>((*bytes)[4] << 8 | (*bytes)[5]);
    // Two Pascal strings follow; each must lie whole inside the resource.
    const std::size_t shortLength = (*bytes)[6];
    if (7 + shortLength > bytes->size()) return false;
    // The copy starts at the length byte, so the record keeps a Pascal string that PascalText can
    // read.
    std::memcpy(record->shortVersion, bytes->data() + 6, 1 + shortLength);
    const std::size_t longAt = 7 + shortLength;
    // The first test must come first, because the second reads the length byte at longAt. With a
    // short string of 3 bytes, longAt is 10.
    if (longAt >= bytes->size() || longAt + 1 + (*bytes)[longAt] > bytes->size()) return false;
    std::memcpy(record->longVersion, bytes->data() + longAt, 1 + (*bytes)[longAt]);
    return true;
}

OSAID OSALoadFileFromURL(ComponentInstance, const std::filesystem::path*) { return kOSANullScript; }

OSAID OSALoadFileFromRef(ComponentInstance, const FSRef*) { return kOSANullScript; }

OSAError OSAExecuteScriptString(const std::string*, AEDesc* text, AEDesc* result) {
    // The call fails, but both descriptors are still reset so that the caller doesn't go on to use
    // old contents.
    SetNullDescriptors(text, result);
    return coreFoundationUnknownErr;
}

OSAError OSAExecuteScriptFileURL(const std::filesystem::path*, const AEDesc*, AEDesc* text, AEDesc* result) {
    SetNullDescriptors(text, result);
    return coreFoundationUnknownErr;
}

OSAError OSARunScriptFileURL(const std::filesystem::path* url, AEDesc* text, AEDesc* result) {
    return OSAExecuteScriptFileURL(url, nullptr, text, result);
}

OSAError OSAExecuteScriptFileRef(const FSRef*, const AEDesc*, AEDesc* text, AEDesc* result) {
    SetNullDescriptors(text, result);
    return coreFoundationUnknownErr;
}

OSAError OSARunScriptFileRef(const FSRef* reference, AEDesc* text, AEDesc* result) {
    return OSAExecuteScriptFileRef(reference, nullptr, text, result);
}

std::int16_t RFOpen(const FSRef* reference, bool writable) {
    if (!reference || !orvel::statOf(*reference)) return -1;
    auto bytes = orvel::readResourceFork(reference->path);
    if (!bytes) return -1;
    // A writable open of an item without a fork gives it an empty map first.
    if (writable && bytes->empty()) {
        const auto empty = ResourceFork().bytes();
        if (!empty || !orvel::writeResourceFork(reference->path, *empty)) return -1;
        *bytes = *empty;
    }
    auto fork = ResourceFork::parse(*bytes);
    if (!fork) return -1;
    orvel::MutexLock lock(g_resourceMutex);
    // Set once, at the first open that gets this far, to the number current before it. RFClose
    // goes back to it.
    if (!g_applicationFile) g_applicationFile = g_current;
    // Numbers are not reused after a close, so an old number can't come to mean another file.
    // Stopping here also keeps the increment from wrapping into negative numbers.
    if (g_nextNumber == INT16_MAX) return -1;
    const std::int16_t number = g_nextNumber++;
    g_openFiles.emplace(
        number, OpenResourceFile{std::move(*fork), writable ? std::optional(*reference) : std::nullopt});
    g_current = number;
    return number;
}

namespace {

// Changes the map of an open writable file and writes it to the item's fork at once; the map in
// memory changes only when the fork was written.
template <class Change>
bool ChangeResourceFile(std::int16_t resourceFile, Change change) {
    // Held through the write as well, so two changes can't start from the same copy and lose one
    // of them.
    orvel::MutexLock lock(g_resourceMutex);
    const auto file = g_openFiles.find(resourceFile);
    if (file == g_openFiles.end() || !file->second.writableItem) return false;
    // Written only while the very item opened is still at its path.
    const FSRef& item = *file->second.writableItem;
    if (!orvel::statOf(item)) return false;
    // The change is made on a copy, which is simply dropped if the change, the encoding or the
    // write fails.
    ResourceFork changed = file->second.fork;
    if (!change(changed)) return false;
    const auto bytes = changed.bytes();
    if (!bytes || !orvel::writeResourceFork(item.path, *bytes)) return false;
    file->second.fork = std::move(changed);
    return true;
}

}  // namespace

bool RFPutResource(std::int16_t resourceFile, std::uint32_t type, std::int16_t id,
                   std::span<const std::uint8_t> bytes, const std::string* name) {
    // The name's length is stored in a single byte.
    if (name && name->size() > 255) return false;
    return ChangeResourceFile(resourceFile, [&](ResourceFork& fork) {
        fork.put(type, id, std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
                 name ? std::optional(*name) : std::nullopt);
        return true;
    });
}

bool RFRemoveResource(std::int16_t resourceFile, std::uint32_t type, std::int16_t id) {
    return ChangeResourceFile(resourceFile, [&](ResourceFork& fork) { return fork.remove(type, id); });
}

// Searches the current file only, so a resource just put into another open file isn't found here.
std::optional<std::vector<std::uint8_t>> RFGetResource(std::uint32_t type, std::int16_t id) {
    orvel::MutexLock lock(g_resourceMutex);
    const auto file = g_openFiles.find(g_current);
    if (file == g_openFiles.end()) return std::nullopt;
    return file->second.fork.find(type, id);
}

// Has nothing to save, as each change was written when it was made. The caller's number becomes
// -1, which makes a second close through the same variable harmless.
void RFClose(std::int16_t* resourceFile) {
    if (!resourceFile || *resourceFile == -1) return;
    orvel::MutexLock lock(g_resourceMutex);
    // The current file goes back to the application's number and not to the file opened before
    // this one, even when others are still open.
    if (g_applicationFile) g_current = *g_applicationFile;
    g_openFiles.erase(*resourceFile);
    if (g_current == *resourceFile) g_current = -1;
    *resourceFile = -1;
}

std::int16_t RFCurrentResourceFile() {
    orvel::MutexLock lock(g_resourceMutex);
    return g_current;
}

}  // namespace borrin
