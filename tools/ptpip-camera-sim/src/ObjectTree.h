// The camera's pictures: the files under one folder laid out as a DCF tree
// (/DCIM/100ORVEL/NAME, one DCF folder per source folder that holds files).
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Ptpsock/PtpCodes.h"

namespace camsim {

constexpr uint32_t kStorageId = 0x00010001;
// The PTP codes, from the shared table. kFormatUndefined is a file that is no picture; every
// file is one of the camera's pictures: unknown kinds (raw files) are undefined images.
using namespace ptpwire::codes;
constexpr uint16_t kAssociationGenericFolder = 0x0001;

struct CameraObject {
    uint32_t handle = 0;
    uint32_t parent = 0;  // 0: at the root of the storage
    bool folder = false;
    std::u16string name;           // file or folder name
    std::u16string path;           // "/DCIM/100ORVEL/NAME"
    std::filesystem::path source;  // the file that holds the data (files only)
    uint32_t size = 0;
    uint16_t format = kFormatAssociation;
    std::string captureDate;         // PTP date-time "YYYYMMDDThhmmss", from the file's mtime (local time)
    std::vector<uint8_t> thumbnail;  // JPEG, from the picture's metadata; empty: none
    uint32_t width = 0;              // pixels, 0 when unknown
    uint32_t height = 0;
    std::filesystem::path sourceFolder;  // folders: the source folder, relative to the objects folder
    bool removed = false;                // gone from the objects folder; its handle is never given again
};

class ObjectTree {
public:
    // An empty card: only /DCIM.
    ObjectTree();
    // Every regular file under `dir` (sorted by path), with the thumbnail and
    // size that its metadata holds. Fails with a message on
    // a name that is not UTF-8 or does not fit a PTP string, a file of 4 GiB or
    // more, more than 900 DCF folders, or an unreadable folder.
    static std::optional<ObjectTree> load(const std::filesystem::path& dir, std::string& error);
    // Follows `dir` again: files gone from it are removed, new files (and
    // folders) get new handles after the others; the rest keep theirs. Fails
    // as load() does, with the files read so far added.
    bool refresh(const std::filesystem::path& dir, std::string& error);
    // Marks a file removed (its file is already gone).
    void remove(uint32_t handle);

    // Removed objects stay here (references remain valid); find() skips them.
    const std::deque<CameraObject>& objects() const { return objects_; }
    const CameraObject* find(uint32_t handle) const;
    // The files present, in offer order (the order of objects()).
    std::vector<const CameraObject*> files() const;
    // Handles matching GetObjectHandles' filters: format 0 means any; parent 0
    // means any depth, 0xFFFFFFFF the root only, else that folder's children.
    std::vector<uint32_t> handles(uint16_t format, uint32_t parent) const;
    std::vector<uint16_t> formats() const;  // distinct formats, ascending
    uint64_t totalBytes() const;

private:
    std::deque<CameraObject> objects_;
    int nextDcfFolder_ = 100;  // DCF folders are numbered from 100
};

// PTP object format of a file name, by its extension.
uint16_t formatOfName(std::u16string_view name);

}  // namespace camsim
