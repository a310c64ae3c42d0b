#include "StampLayout.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <orvel/file_copy.h>
#include <orvel/positioned_io.h>

namespace ovt {
namespace {

constexpr unsigned char kLayoutMarker = 0xFF;
constexpr unsigned char kLayoutApp1 = 0xE1;
constexpr uint64_t kMaxJpegSegment = 65535;  // the length field, itself included

// Grows the new head to `length` by zero bytes inside its last segment, the
// new APP1 one that the head's last change (`segment`) puts at its end, and
// sets that segment's length. False when the head does not end so or the
// segment would grow past what its length field holds.
bool PadLastSegment(std::string& newHead, const std::string& segment, uint64_t length) {
    if (segment.size() < 4 || newHead.size() < segment.size() || newHead.size() > length) return false;
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(segment[at]); };
    const uint64_t segmentLength = (uint64_t{byte(2)} << 8) | byte(3);
    if (byte(0) != kLayoutMarker || byte(1) != kLayoutApp1 || segmentLength + 2 != segment.size() ||
        newHead.compare(newHead.size() - segment.size(), segment.size(), segment) != 0)
        return false;
    const uint64_t padded = segmentLength + (length - newHead.size());
    if (padded > kMaxJpegSegment) return false;
    const std::size_t at = newHead.size() - segment.size();
    newHead[at + 2] = static_cast<char>(padded >> 8);
    newHead[at + 3] = static_cast<char>(padded & 0xFF);
    newHead.resize(length, '\0');
    return true;
}

}  // namespace

std::optional<StampLayout> LayOutStamp(int file, const std::vector<StampStep>& steps) {
    struct stat info {};
    if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) return std::nullopt;
    StampLayout layout;
    layout.size = static_cast<uint64_t>(info.st_size);
    layout.block = info.st_blksize > 0 ? static_cast<uint64_t>(info.st_blksize) : 4096;
    const uint64_t size = layout.size;

    // The steps that change the head, and those that append.
    uint64_t last = 0;
    const StampStep* lastOfHead = nullptr;
    for (const StampStep& step : steps) {
        if (step.from < last || step.to < step.from || step.to > size) return std::nullopt;
        last = step.to;
        if (step.from == size) {
            layout.appended += step.bytes;
        } else {
            layout.headLength = step.to;
            lastOfHead = &step;
        }
    }
    const uint64_t headLength = layout.headLength;
    if (headLength > kMaxStampHead || layout.appended.size() > kMaxStampAppended) return std::nullopt;
    std::string& oldHead = layout.oldHead;
    std::string& newHead = layout.newHead;
    oldHead.assign(headLength, '\0');
    if (!orvel::readAllAt(file, 0, oldHead.data(), oldHead.size())) return std::nullopt;
    uint64_t read = 0;
    for (const StampStep& step : steps) {
        if (step.from == size) break;
        newHead.append(oldHead, read, step.from - read);
        newHead += step.bytes;
        read = step.to;
    }
    newHead.append(oldHead, read, std::string::npos);

    // A head of another length is made good by whole blocks and padding at the
    // end of the new Exif segment, which the segment's length covers: the file
    // stays a JPEG whose segments follow each other as the format has them.
    if (newHead.size() != headLength) {
        unsigned char next = 0;
        const bool jpeg = headLength >= 2 && static_cast<unsigned char>(oldHead[0]) == kLayoutMarker &&
                          static_cast<unsigned char>(oldHead[1]) == 0xD8;
        if (!jpeg || headLength >= size || !orvel::readAllAt(file, headLength, &next, 1) ||
            next != kLayoutMarker)
            return std::nullopt;
        const uint64_t block = layout.block;
        if (newHead.size() > headLength)
            layout.inserted = (newHead.size() - headLength + block - 1) / block * block;
        // Past the segment's limit the picture is stamped by SaveTo.
        if (!lastOfHead || !PadLastSegment(newHead, lastOfHead->bytes, headLength + layout.inserted))
            return std::nullopt;
    }
    return layout;
}

bool StampIntoSharedCopy(int received, int copy, const std::vector<StampStep>& steps) {
    const auto layout = LayOutStamp(received, steps);
    if (!layout) return false;
    const uint64_t size = layout->size;
    const uint64_t shift = layout->inserted;
    // The received bytes keep their offset within a block: from the first
    // boundary after the head on, whole blocks are shared.
    const uint64_t boundary = (layout->headLength + layout->block - 1) / layout->block * layout->block;
    if (boundary >= size) return false;
    // Shared first, so that nothing is written where the file system shares
    // no blocks (and FUSE's FAT, which refuses to cut a file, keeps it empty).
    // To the source's end, where a range may end inside a block.
    file_clone_range range{};
    range.src_fd = received;
    range.src_offset = boundary;
    range.src_length = size - boundary;
    range.dest_offset = boundary + shift;
    if (ioctl(copy, FICLONERANGE, &range) != 0) return false;
    if (orvel::writeAllAt(copy, 0, layout->newHead.data(), layout->newHead.size()) &&
        orvel::copyFileRange(received, layout->headLength, copy, layout->newHead.size(),
                             boundary - layout->headLength) &&
        orvel::writeAllAt(copy, size + shift, layout->appended.data(), layout->appended.size()))
        return true;
    ftruncate(copy, 0);
    return false;
}

}  // namespace ovt
