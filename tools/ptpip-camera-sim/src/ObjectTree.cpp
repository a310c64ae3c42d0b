/*
 * Mirrors a source folder as a camera's object list and answers lookups on it by handle, format
 * and parent. refresh() scans the folder first, then marks vanished files removed, then appends
 * objects for new folders and files; load() is the same run on a fresh tree. An object's handle is
 * its position in the list plus one, so entries are appended or marked but never erased or
 * reordered. The queries skip whatever is marked removed.
 */
#include "ObjectTree.h"

#include <Ptpsock/PtpipPacket.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>

#include "PictureFacts.h"
#include "Ptpsock/PtpWire.h"

namespace camsim {
namespace fs = std::filesystem;

namespace {

// With numbering from 100 this leaves 900 folders, 100 to 999, and keeps the number at three
// digits.
constexpr int kLastDcfFolder = 999;

// A file changed on 5 March 2024 at 14:07:09 local time gives "20240305T140709".
std::string dateOf(fs::file_time_type mtime) {
    const auto since = std::chrono::file_clock::to_sys(mtime);
    const std::time_t t = std::chrono::system_clock::to_time_t(since);
    std::tm tm{};
    // Cameras keep their clock in local time and say nothing of its zone.
    localtime_r(&t, &tm);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

// Names must survive the trip to UTF-16 unchanged so that the initiator
// stores the file under the name it has here.
std::optional<std::u16string> utf16Name(const std::string& name) {
    // Converting back and comparing finds names that the conversion had to alter, such as those
    // with invalid UTF-8.
    std::u16string units = ptpip::utf16FromUtf8(name);
    if (ptpip::utf8FromUtf16(units) != name) return std::nullopt;
    return units;
}

}  // namespace

// Only the text after the last dot counts, in any case: "A.B.JPG" gives "jpg" and 0x3801. A name
// with no dot, nothing after it or an unlisted extension is an undefined image.
uint16_t formatOfName(std::u16string_view name) {
    static const std::map<std::string, uint16_t> byExtension = {
        {"jpg", 0x3801}, {"jpeg", 0x3801},          {"tif", 0x380D},           {"tiff", 0x380D},
        {"png", 0x380B}, {"bmp", 0x3804},           {"gif", 0x3807},           {"txt", 0x3004},
        {"wav", 0x3008}, {"mp3", 0x3009},           {"avi", 0x300A},           {"mpg", 0x300B},
        {"mov", 0x300D}, {"dat", kFormatUndefined}, {"bin", kFormatUndefined},
    };
    const size_t dot = name.rfind(u'.');
    if (dot == std::u16string_view::npos) return kFormatUndefinedImage;
    std::string ext;
    for (char16_t c : name.substr(dot + 1)) {
        // Stopping at non-ASCII units keeps the tolower() argument in its valid range and the cast
        // to char lossless.
        if (c > 0x7F) return kFormatUndefinedImage;
        ext += char(std::tolower(int(c)));
    }
    const auto it = byExtension.find(ext);
    return it == byExtension.end() ? kFormatUndefinedImage : it->second;
}

ObjectTree::ObjectTree() {
    CameraObject dcim;
    // The first object takes handle 1, which starts the rule that handle equals index + 1.
    // refresh() relies on /DCIM being at the front.
    dcim.handle = 1;
    dcim.folder = true;
    dcim.name = u"DCIM";
    dcim.path = u"/DCIM";
    objects_.push_back(std::move(dcim));
}

std::optional<ObjectTree> ObjectTree::load(const fs::path& dir, std::string& error) {
    ObjectTree tree;
    // On failure the partly filled tree is dropped, unlike a failed refresh() of an existing tree.
    if (!tree.refresh(dir, error)) return std::nullopt;
    return tree;
}

bool ObjectTree::refresh(const fs::path& dir, std::string& error) {
    // Source folder (relative) -> its files, both sorted.
    std::map<fs::path, std::vector<fs::directory_entry>> byFolder;
    std::error_code ec;
    fs::recursive_directory_iterator it(dir, ec), end;
    if (ec) {
        error = "cannot read " + dir.string() + ": " + ec.message();
        return false;
    }
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        if (!it->is_regular_file(ec)) continue;
        // Files are grouped by the folder that directly holds them, so a folder with only
        // subfolders gets no DCF folder. Files directly in dir are grouped under ".".
        byFolder[it->path().parent_path().lexically_relative(dir)].push_back(*it);
    }
    // This must come before any object is touched: after a scan that broke off, files not reached
    // would look gone and be marked removed.
    if (ec) {
        error = "cannot read " + dir.string() + ": " + ec.message();
        return false;
    }

    std::set<fs::path> present;
    for (const auto& [relative, entries] : byFolder)
        for (const fs::directory_entry& entry : entries) present.insert(entry.path());
    std::map<fs::path, uint32_t> folderOf;  // source folder -> its DCF folder's handle
    std::set<fs::path> known;
    for (CameraObject& o : objects_) {
        // Removed files do not enter `known`, so a file that went away and came back is added as a
        // new object with a new handle.
        if (o.removed) continue;
        // The parent test leaves out /DCIM, which stands for no source folder. DCF folders whose
        // files are all gone remain here and are used again when files return.
        if (o.folder && o.parent != 0) folderOf[o.sourceFolder] = o.handle;
        if (o.folder) continue;
        if (present.contains(o.source))
            known.insert(o.source);
        else
            o.removed = true;
    }

    const uint32_t dcimHandle = objects_.front().handle;
    for (auto& [relative, entries] : byFolder) {
        // Directory iteration has no defined order; sorting makes the handles of new files follow
        // their names within each folder.
        std::sort(entries.begin(), entries.end(),
                  [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
        auto folderIt = folderOf.find(relative);
        if (folderIt == folderOf.end()) {
            // The number only rises, so folders from earlier refreshes count towards the limit as
            // well.
            if (nextDcfFolder_ > kLastDcfFolder) {
                error = "more than 900 folders hold files under " + dir.string();
                return false;
            }
            char folderName[32];
            std::snprintf(folderName, sizeof folderName, "%03dORVEL", nextDcfFolder_++);
            CameraObject folder;
            // Taken before the push, size + 1 is the handle that matches the index the object will
            // get. The lookup of folderPath below, find() and remove() all index by handle - 1.
            folder.handle = uint32_t(objects_.size() + 1);
            folder.parent = dcimHandle;
            folder.folder = true;
            folder.name = ptpip::utf16FromUtf8(folderName);
            folder.path = u"/DCIM/" + folder.name;
            // The next refresh() uses this to recognise the folder and put new files into it.
            folder.sourceFolder = relative;
            folderIt = folderOf.emplace(relative, folder.handle).first;
            objects_.push_back(std::move(folder));
        }
        const uint32_t folderHandle = folderIt->second;
        const std::u16string folderPath = objects_[folderHandle - 1].path;

        for (const fs::directory_entry& entry : entries) {
            if (known.contains(entry.path())) continue;
            const std::string shown = entry.path().string();
            const auto name = utf16Name(entry.path().filename().string());
            if (!name) {
                error = "file name is not UTF-8: " + shown;
                return false;
            }
            CameraObject file;
            file.path = folderPath + u"/" + *name;
            // The limit applies to the whole path in UTF-16 units. "/DCIM/100ORVEL/" takes 15 of
            // the 254, which leaves 239 for the name.
            if (file.path.size() > ptpwire::kMaxStringCharacters) {
                error = "file name too long for a camera path: " + shown;
                return false;
            }
            const uintmax_t size = entry.file_size(ec);
            const auto mtime = entry.last_write_time(ec);
            if (ec) {
                error = "cannot read " + shown + ": " + ec.message();
                return false;
            }
            // Sizes are kept in 32 bits, so a larger file would be offered with a wrong length.
            if (size > UINT32_MAX) {
                error = "file of 4 GiB or more cannot be offered: " + shown;
                return false;
            }
            // The handle is given only after the checks above have passed, so a refused file
            // leaves no gap in the numbering.
            file.handle = uint32_t(objects_.size() + 1);
            file.parent = folderHandle;
            file.name = *name;
            file.source = entry.path();
            file.size = uint32_t(size);
            file.format = formatOfName(file.name);
            file.captureDate = dateOf(mtime);
            PictureFacts facts = readPictureFacts(file.source);
            file.thumbnail = std::move(facts.thumbnail);
            file.width = facts.width;
            file.height = facts.height;
            objects_.push_back(std::move(file));
        }
    }
    return true;
}

void ObjectTree::remove(uint32_t handle) {
    // Handle 0 and handles past the end are ignored. The object keeps its place, as erasing it
    // would shift the handles of those after it.
    if (handle != 0 && handle <= objects_.size()) objects_[handle - 1].removed = true;
}

const CameraObject* ObjectTree::find(uint32_t handle) const {
    // Handles are numbered in order from 1.
    if (handle == 0 || handle > objects_.size() || objects_[handle - 1].removed) return nullptr;
    // The pointer survives later refreshes, because appending to a deque does not move its
    // elements.
    return &objects_[handle - 1];
}

std::vector<const CameraObject*> ObjectTree::files() const {
    std::vector<const CameraObject*> out;
    for (const CameraObject& o : objects_)
        if (!o.folder && !o.removed) out.push_back(&o);
    return out;
}

std::vector<uint32_t> ObjectTree::handles(uint16_t format, uint32_t parent) const {
    std::vector<uint32_t> out;
    for (const CameraObject& o : objects_) {
        if (o.removed) continue;
        if (format != 0 && o.format != format) continue;
        // Each filter only drops objects, so both must match. handles(0x3801, 2) gives the JPEG
        // files directly in folder 2, and handles(0, 0xFFFFFFFF) gives just /DCIM, the one object
        // with parent 0.
        if (parent == 0xFFFFFFFF && o.parent != 0) continue;
        if (parent != 0 && parent != 0xFFFFFFFF && o.parent != parent) continue;
        out.push_back(o.handle);
    }
    return out;
}

std::vector<uint16_t> ObjectTree::formats() const {
    // Folders count too, so the association format is in the list even on an empty card. The set
    // removes duplicates and sorts.
    std::set<uint16_t> all;
    for (const CameraObject& o : objects_)
        if (!o.removed) all.insert(o.format);
    return {all.begin(), all.end()};
}

uint64_t ObjectTree::totalBytes() const {
    // The sum is 64-bit because two files of nearly 4 GiB already exceed 32 bits. Folders add 0.
    uint64_t total = 0;
    for (const CameraObject& o : objects_)
        if (!o.removed) total += o.size;
    return total;
}

}  // namespace camsim
