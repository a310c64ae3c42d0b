/*
 * Works on files through FSRef, which pairs a path with the device and inode found there.
 * Functions that read or change an item first have LiveStatus confirm that the path still leads to
 * that same item, then act on the path, so an item that was moved or replaced makes them fail.
 * OwnReference makes references to items without following a final link. Folder walks go from
 * FSIteratorOpen, which reads the names once, to FSIterator, which turns them into references one
 * at a time. Failure shows only as false, null, nothing or a default value, without a reason.
 */
#include "Borrin/FileManager.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <orvel/file_items.h>
#include <orvel/small_file.h>
#include <orvel/text.h>
#include <orvel/unique_fd.h>
#include <orvel/write_all.h>

#include "Borrin/XStringLaunch.h"
#include "Borrin/XStringPath.h"
#include "FileTree.h"
#include "ItemInfo.h"

namespace borrin {

// Holds a list of names, not an open folder: items added after the listing are not seen, and those
// removed since are passed over.
class FSIterator {
public:
    FSIterator(std::string folder, std::vector<std::string> names)
        : folder_(std::move(folder)), names_(std::move(names)) {}
    bool next(FSRef* item);

private:
    std::string folder_;
    std::vector<std::string> names_;
    // Index of the next name to try. It only grows, so an iterator runs through its folder once.
    std::size_t at_ = 0;
};

namespace {

const std::u16string kResourceForkName = u"RESOURCE_FORK";

// The item's own status (a link's, not its target's) while it is the referenced one.
std::optional<struct stat> LiveStatus(const FSRef* reference) {
    struct stat status {};
    if (!reference || reference->path.empty() || lstat(reference->path.c_str(), &status) != 0)
        return std::nullopt;
    // A new file renamed over the old path has another inode, so the old reference stops being
    // live although its path still exists.
    if (status.st_dev != reference->device || status.st_ino != reference->inode) return std::nullopt;
    return status;
}

// A reference to the item itself (a link stays the link).
std::optional<FSRef> OwnReference(const std::string& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) return std::nullopt;
    return FSRef{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino), path};
}

// The length is compared first, so only the 13 units of the fork name are ever looked at.
bool IsResourceFork(const HFSUniStr255* name) {
    return name->length == kResourceForkName.size() &&
           std::equal(kResourceForkName.begin(), kResourceForkName.end(), name->unicode);
}

// The text must fit in `unicode`; the length is not checked here. Clearing the whole record first
// leaves the unused units zero.
bool SetName(HFSUniStr255* name, std::u16string_view text) {
    if (!name) return false;
    std::memset(name, 0, sizeof *name);
    name->length = static_cast<std::uint16_t>(text.size());
    std::copy(text.begin(), text.end(), name->unicode);
    return true;
}

// "a:b" back to "/a/b", the inverse of XStringPath::HFSPath.
std::string PosixFromHfs(const std::string& hfs) {
    std::string posix;
    // Running up to and including the size lets an empty last component be seen; empty components
    // are dropped. "a:b/c" gives "/a/b:c", as a slash inside an HFS name stands for a colon in a
    // POSIX one, and "" gives "/".
    for (std::size_t start = 0; start <= hfs.size();) {
        std::size_t end = hfs.find(':', start);
        if (end == std::string::npos) end = hfs.size();
        std::string component = hfs.substr(start, end - start);
        std::replace(component.begin(), component.end(), '/', ':');
        if (!component.empty()) posix += "/" + component;
        start = end + 1;
    }
    return posix.empty() ? std::string("/") : posix;
}

}  // namespace

bool FSIterator::next(FSRef* item) {
    while (at_ < names_.size()) {
        // The root already ends in a slash, so none is added there. The index moves on even when
        // the item is gone, which lets the loop skip it.
        const auto reference = OwnReference(folder_ + (folder_ == "/" ? "" : "/") + names_[at_++]);
        if (reference) {
            *item = *reference;
            return true;
        }
    }
    return false;
}

// FSIterator is defined in this file, so its deletion has to be here, where the type is complete.
void FSIteratorDeleter::operator()(FSIterator* iterator) const { delete iterator; }

std::optional<std::string> FSCopyNameString(const FSRef* reference) {
    if (!LiveStatus(reference)) return std::nullopt;
    const std::size_t slash = reference->path.rfind('/');
    // For the root the text after the last slash would be empty, so it is given by its path.
    return reference->path == "/" ? std::string("/") : reference->path.substr(slash + 1);
}

char* FSAllocNameCString(const FSRef* reference, CFStringEncoding encoding) {
    const auto name = FSCopyNameString(reference);
    return name ? CFStringAllocCString(&*name, encoding) : nullptr;
}

// Gives a zeroed buffer of 1025 bytes, so a path of up to 1024 bytes always ends in a zero. A
// longer path gives null rather than a cut one. The buffer comes from calloc, so the caller
// releases it with free.
char* FSAllocPathUTF8String(const FSRef* reference) {
    const auto path = FSCopyPathString(reference);
    if (!path || path->size() > 1024) return nullptr;
    char* buffer = static_cast<char*>(std::calloc(1025, 1));
    if (buffer) std::memcpy(buffer, path->data(), path->size());
    return buffer;
}

std::optional<std::string> FSCopyPathString(const FSRef* reference) {
    if (!LiveStatus(reference)) return std::nullopt;
    return reference->path;
}

// The POSIX path is the stored one; only the HFS style is converted. Any other style gives
// nothing.
std::optional<std::string> FSCopyPathStringOfStyle(const FSRef* reference, CFURLPathStyle style) {
    const auto path = FSCopyPathString(reference);
    if (!path) return std::nullopt;
    if (style == kCFURLPOSIXPathStyle) return path;
    if (style == kCFURLHFSPathStyle) return XStringPath::HFSPath(*path);
    return std::nullopt;
}

char* FSAllocPathCString(const FSRef* reference, CFStringEncoding encoding) {
    return FSAllocPathCStringOfStyle(reference, kCFURLPOSIXPathStyle, encoding);
}

char* FSAllocPathCStringOfStyle(const FSRef* reference, CFURLPathStyle style, CFStringEncoding encoding) {
    const auto path = FSCopyPathStringOfStyle(reference, style);
    return path ? CFStringAllocCString(&*path, encoding) : nullptr;
}

bool FSMakeFromPosixPath(const std::string* path, FSRef* reference) {
    if (!path || !reference) return false;
    const auto found = orvel::referenceTo(*path);
    if (!found) return false;
    *reference = *found;
    return true;
}

// The unnamed flag has no effect. An HFS path is first turned into a POSIX one, so both styles end
// in the same lookup, which also refuses a null reference.
bool FSMakeFromPathString(const std::string* path, CFURLPathStyle style, bool, FSRef* reference) {
    if (!path) return false;
    if (style == kCFURLPOSIXPathStyle) return FSMakeFromPosixPath(path, reference);
    if (style != kCFURLHFSPathStyle) return false;
    const std::string posix = PosixFromHfs(*path);
    return FSMakeFromPosixPath(&posix, reference);
}

bool FSGetChild(const FSRef* folder, FSRef* child, const std::string* name) {
    if (!child || !name || !LiveStatus(folder)) return false;
    // The limit counts UTF-16 units, not bytes: "é" is two bytes in UTF-8 but one unit. "." and
    // ".." are refused because they would name the folder itself or its parent, not a child.
    const std::size_t units = orvel::text::utf8ToUtf16Lossy(*name).size();
    if (units < 1 || units > 255 || name->find('/') != std::string::npos || *name == "." || *name == "..")
        return false;
    const auto found = OwnReference(folder->path + (folder->path == "/" ? "" : "/") + *name);
    if (!found) return false;
    *child = *found;
    return true;
}

bool FSBundleGetExecutableFSRef(const FSRef* bundle, FSRef* executable) {
    if (!executable || !LiveStatus(bundle)) return false;
    const auto opened = orvel::Bundle::open(bundle->path);
    return opened && CFBundleGetExecutableFSRef(&*opened, executable);
}

// True only when every bit of the mask is set, so a mask of two flags needs both. The default
// stands in both for a reference that is no longer live and for an item without info.
bool FSIsLSItemInfoRecordFlagOn(const FSRef* reference, std::uint32_t mask, bool defaultResult) {
    if (!LiveStatus(reference)) return defaultResult;
    const auto info = ItemInfoOf(reference->path);
    if (!info) return defaultResult;
    return (info->flags & mask) == mask;
}

bool FSIsInvisible(const FSRef* reference) {
    return FSIsLSItemInfoRecordFlagOn(reference, kLSItemInfoIsInvisible, false);
}
bool FSIsContainer(const FSRef* reference) {
    return FSIsLSItemInfoRecordFlagOn(reference, kLSItemInfoIsContainer, false);
}
bool FSIsVolume(const FSRef* reference) {
    return FSIsLSItemInfoRecordFlagOn(reference, kLSItemInfoIsVolume, false);
}
bool FSIsPackage(const FSRef* reference) {
    return FSIsLSItemInfoRecordFlagOn(reference, kLSItemInfoIsPackage, false);
}
// Packages count as directories here but not as folders in FSIsFolder; volumes are neither.
bool FSIsDirectory(const FSRef* reference) { return FSIsContainer(reference) && !FSIsVolume(reference); }
bool FSIsFolder(const FSRef* reference) {
    return FSIsContainer(reference) && !FSIsPackage(reference) && !FSIsVolume(reference);
}

bool IsMachOFile(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting on a pipe that has no writer; the regular-file test
    // on the opened descriptor then turns such items away.
    const orvel::UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat status {};
    if (!file || fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    std::uint8_t bytes[4];
    // A file shorter than four bytes gives a short read and so is no match.
    if (pread(file.get(), bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return false;
    // The first four bytes as this machine's (little-endian) number.
    const std::uint32_t magic =
        static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
        static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    // The bytes 01 02 03 04 make 0x04030201. The number is not swapped here, so a file in the
    // other byte order matches only through an entry of its own in the table.
    return std::find(std::begin(machoMagics), std::end(machoMagics), magic) != std::end(machoMagics);
}

// The reference may be to a link: its own identity is checked, but the open follows it, so the
// answer is about the target.
bool FSIsMachOBinary(const FSRef* reference) { return LiveStatus(reference) && IsMachOFile(reference->path); }

// Walks level by level: with A and B in the root and x in A, x comes after both A and B. The
// callback ends the whole walk by returning false, while clearing `descend` only keeps the walk
// out of that one item. True is returned even for a walk cut short; false means a null root or
// callback.
bool FSEnumerateHierarchy(const FSRef* root, FSEnumerateHierarchyCallback callback, void* userData) {
    if (!root || !callback) return false;
    bool descend = true;
    if (!callback(root, &descend, 0, userData) || !descend) return true;
    std::vector<FSRef> level{*root};
    for (std::uint32_t depth = 1; !level.empty(); ++depth) {
        std::vector<FSRef> next;
        for (const FSRef& folder : level) {
            // Null for anything that is not a folder, so plain files in `level` drop out here.
            // Links drop out too, since their own status is tested, and so a link back to a parent
            // cannot make the walk endless.
            const FSIteratorRef iterator = FSIteratorOpen(&folder, 0);
            FSRef item;
            while (iterator && FSIteratorIterate(iterator.get(), &item)) {
                // Set anew for each item, or one the callback cleared would shut out the items
                // after it.
                descend = true;
                if (!callback(&item, &descend, depth, userData)) return true;
                if (descend) next.push_back(item);
            }
        }
        level = std::move(next);
    }
    return true;
}

// Reads all names up front, so the folder may change during the iteration. The unnamed options
// have no effect.
FSIteratorRef FSIteratorOpen(const FSRef* folder, std::uint32_t) {
    const auto status = LiveStatus(folder);
    if (!status || !S_ISDIR(status->st_mode)) return nullptr;
    std::vector<std::string> names;
    if (!ListFolder(folder->path, names)) return nullptr;
    return FSIteratorRef(new FSIterator(folder->path, std::move(names)));
}

// At the end `item` keeps its last value; only the result tells that there are no more.
bool FSIteratorIterate(FSIterator* iterator, FSRef* item) { return iterator && item && iterator->next(item); }

bool FSCreateFile(const FSRef* folder, const std::string* name, const FSRef* templateFile, FSRef* created) {
    FSRef ignored;
    if (!name || name->empty() || name->find('/') != std::string::npos || !LiveStatus(folder)) return false;
    const std::string path = folder->path + (folder->path == "/" ? "" : "/") + *name;
    mode_t mode = 0644;
    std::optional<orvel::FinderInfo> finderInfo;
    // The template gives its permissions and Finder info, not its content. It is read before the
    // new file is made, so a template that is no longer live leaves nothing behind.
    if (templateFile) {
        const auto status = LiveStatus(templateFile);
        if (!status) return false;
        mode = status->st_mode & 07777;
        finderInfo = orvel::readFinderInfo(templateFile->path);
    }
    // O_EXCL makes an existing item of that name, even a dangling link, a failure instead of an
    // overwrite.
    const orvel::UniqueFd file(
        open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    // The mode is set separately because open applies the umask: 0664 under a umask of 022 would
    // end up as 0644.
    if (!file || fchmod(file.get(), mode) != 0) return false;
    if (finderInfo && !orvel::writeFinderInfo(path, *finderInfo)) return false;
    const auto reference = OwnReference(path);
    if (!reference) return false;
    *(created ? created : &ignored) = *reference;
    return true;
}

bool FSCopyFile(const FSRef* source, const FSRef* folder, const std::string* name, FSRef* copied) {
    if (!name || name->empty() || name->find('/') != std::string::npos) return false;
    const auto status = LiveStatus(source);
    // The status is the item's own, so a link is refused as a source even when it leads to a
    // regular file.
    if (!status || !S_ISREG(status->st_mode) || !LiveStatus(folder)) return false;
    const std::string path = folder->path + (folder->path == "/" ? "" : "/") + *name;
    if (!CopyIntoPlace(source->path, path)) return false;
    const auto reference = OwnReference(path);
    if (copied && reference) *copied = *reference;
    return reference.has_value();
}

// The data fork's name is the empty one, which FSReadFileFork and FSWriteFileFork recognise by its
// zero length.
bool FSGetDataForkName(HFSUniStr255* name) { return SetName(name, u""); }

bool FSGetResourceForkName(HFSUniStr255* name) { return SetName(name, kResourceForkName); }

// The resource fork is recognised by name, the data fork by an empty name; any other name gives
// nothing. The data fork is read under the limit kMaxForkBytes.
std::optional<orvel::Data> FSReadFileFork(const FSRef* reference, const HFSUniStr255* forkName) {
    if (!forkName || !LiveStatus(reference)) return std::nullopt;
    if (IsResourceFork(forkName)) return orvel::readResourceFork(reference->path);
    if (forkName->length != 0) return std::nullopt;
    const auto bytes = orvel::readSmallFile(reference->path, kMaxForkBytes);
    if (!bytes) return std::nullopt;
    return orvel::Data(bytes->begin(), bytes->end());
}

bool FSWriteFileFork(const FSRef* reference, const HFSUniStr255* forkName, const orvel::Data* data) {
    const auto status = LiveStatus(reference);
    if (!forkName || !data || !status || !S_ISREG(status->st_mode)) return false;
    if (IsResourceFork(forkName)) return orvel::writeResourceFork(reference->path, *data);
    if (forkName->length != 0) return false;
    // O_TRUNC drops the old content, so shorter data leaves no tail of it and empty data gives an
    // empty file. O_NOFOLLOW agrees with the test above, which accepts no links.
    const orvel::UniqueFd file(open(reference->path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
    if (!file) return false;
    return orvel::writeAll(file.get(), data->data(), data->size());
}

// The source is read whole before the destination is opened for writing, so a fork that cannot be
// read leaves the destination untouched, and copying a file onto itself does not empty it first.
bool FSCopyFileFork(const FSRef* source, const FSRef* destination, const HFSUniStr255* forkName) {
    const auto data = FSReadFileFork(source, forkName);
    return data && FSWriteFileFork(destination, forkName, &*data);
}

// Gives the first index whose table entry equals the value. An unknown value gives 0, which a
// match at index 0 gives as well.
std::uint8_t LabelColorValueToIndex(std::uint8_t value) {
    for (std::uint8_t index = 0; index < kLabelColorCount; ++index) {
        if (kLabelColor[index] == value) return index;
    }
    return 0;
}

std::uint8_t LabelColorIndexToValue(std::uint8_t index) {
    return index < kLabelColorCount ? kLabelColor[index] : 0;
}

std::uint8_t FSGetLabelColorValue(const FSRef* reference) {
    if (!LiveStatus(reference)) return 0;
    const auto info = orvel::readFinderInfo(reference->path);
    // The label is byte 9 of the Finder info, returned whole. An item without Finder info gives 0,
    // just like one whose byte is 0.
    return info ? (*info)[9] : 0;
}

std::uint8_t FSGetLabelColorIndex(const FSRef* reference) {
    return LabelColorValueToIndex(FSGetLabelColorValue(reference));
}

bool FSSetLabelColorValue(const FSRef* reference, std::uint8_t value) {
    if (!LiveStatus(reference)) return false;
    // The existing info is read first so that its other bytes are written back unchanged; an item
    // without any starts from a value-initialised record.
    orvel::FinderInfo info = orvel::readFinderInfo(reference->path).value_or(orvel::FinderInfo{});
    info[9] = value;
    return orvel::writeFinderInfo(reference->path, info);
}

bool FSSetLabelColorIndex(const FSRef* reference, std::uint8_t index) {
    // An index outside the table becomes 0 and is written as such, not refused.
    return FSSetLabelColorValue(reference, LabelColorIndexToValue(index));
}

// Takes a bundle folder or a program file; a folder is replaced by its bundle's executable. The
// unnamed flags have no effect, and the program gets no arguments.
bool LSLaunchURLWithLaunchFlags(const std::filesystem::path* application, std::uint32_t) {
    if (!application || application->empty()) return false;
    std::string program = application->string();
    struct stat status {};
    if (stat(program.c_str(), &status) != 0) return false;
    if (S_ISDIR(status.st_mode)) {
        const auto bundle = orvel::Bundle::open(program);
        const auto executable = bundle ? bundle->executablePath() : std::nullopt;
        if (!executable) return false;
        program = executable->string();
    }
    // Checked after the bundle step, so it applies to the file that will be run, not to the folder
    // around it.
    if (access(program.c_str(), X_OK) != 0) return false;
    // Started through GLib's double fork: no child of ours is left to reap.
    gchar* argv[] = {program.data(), nullptr};
    return g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, nullptr);
}

bool PascalStringCopy(const unsigned char* source, unsigned char* destination) {
    if (!source || !destination) return false;
    // The first byte is the length and is copied too: a length of 3 moves 4 bytes, and the longest
    // string 256. The destination needs that much room, no terminator is added, and memmove lets
    // the two overlap.
    std::memmove(destination, source, 1 + std::size_t{source[0]});
    return true;
}

}  // namespace borrin
