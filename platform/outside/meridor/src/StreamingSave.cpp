#include "StreamingSave.h"

#include <sys/stat.h>
#include <unistd.h>

#include <orvel/file_copy.h>
#include <orvel/positioned_io.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "MeridorErrors.h"

namespace meridor {
namespace {

using Bytes = std::vector<Exiv2::byte>;

constexpr uint8_t kMarker = 0xFF;
constexpr uint8_t kStartOfScan = 0xDA;
constexpr uint8_t kEndOfImage = 0xD9;
constexpr uint8_t kApp0 = 0xE0;
constexpr uint8_t kApp1 = 0xE1;
constexpr char kExifHeader[] = "Exif\0\0";
constexpr std::size_t kExifHeaderSize = 6;
constexpr std::size_t kMaxSegmentLength = 65535;  // the length field, itself included
// Beyond this many segments before the image data a file is not taken for a picture.
constexpr int kMaxSegments = 65536;
constexpr uint64_t kMaxTiffOffset = 0xFFFFFFFFu;
constexpr std::size_t kTiffEntrySize = 12;

IPeltaError* WriteFailure(int line) { return Fail(line, CodeOfErrno(errno, kCannotWrite)); }

// Where the segments of a JPEG lie, up to its image data.
struct JpegLayout {
    std::optional<uint64_t> exifAt;  // the first APP1 Exif segment: its marker
    uint64_t exifLength = 0;         // marker and segment
    uint64_t insertAt = 2;           // where a new Exif segment goes when there is none
    bool exifContinues = false;      // a later APP1 segment carries on the Exif data
};

// Small reads of a file served from one window of it, read anew where a read
// falls outside: a scan of a picture's segments costs a read or two instead
// of several per segment.
class WindowedReader {
public:
    explicit WindowedReader(int fd) : fd_(fd) {}

    // Exactly `count` bytes at `at`; false on an error or on the file's end before them.
    bool Read(uint64_t at, void* into, std::size_t count) {
        if (at < start_ || at - start_ + count > filled_) {
            if (count > kWindow || !Fill(at)) return false;
            if (count > filled_) return false;
        }
        std::memcpy(into, window_.data() + (at - start_), count);
        return true;
    }

private:
    // Kept on the stack: a scan allocates nothing.
    static constexpr std::size_t kWindow = 16 * 1024;

    bool Fill(uint64_t at) {
        const auto got = orvel::readUpToAt(fd_, at, window_.data(), kWindow);
        start_ = at;
        filled_ = got.value_or(0);
        return got.has_value();
    }

    int fd_;
    std::array<uint8_t, kWindow> window_;
    uint64_t start_ = 0;
    std::size_t filled_ = 0;
};

IPeltaError* ScanJpeg(int fd, uint64_t size, JpegLayout& layout) {
    WindowedReader file(fd);
    uint8_t start[2];
    if (!file.Read(0, start, 2) || start[0] != kMarker || start[1] != 0xD8)
        return Fail(__LINE__, kNotPicture);
    uint64_t at = 2;
    for (int segment = 0; segment < kMaxSegments; ++segment) {
        uint8_t head[4];
        if (at + 2 > size || !file.Read(at, head, 2) || head[0] != kMarker)
            return Fail(__LINE__, kNotPicture);
        if (head[1] == kMarker) {  // a fill byte
            ++at;
            continue;
        }
        const uint8_t marker = head[1];
        if (marker == kStartOfScan || marker == kEndOfImage) return nullptr;
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {  // no length
            at += 2;
            continue;
        }
        if (at + 4 > size || !file.Read(at + 2, head + 2, 2)) return Fail(__LINE__, kNotPicture);
        const uint64_t length = (uint64_t{head[2]} << 8) | head[3];
        if (length < 2 || at + 2 + length > size) return Fail(__LINE__, kNotPicture);
        if (marker == kApp1 && !layout.exifAt && length >= 2 + kExifHeaderSize) {
            char header[kExifHeaderSize];
            if (!file.Read(at + 4, header, kExifHeaderSize)) return Fail(__LINE__, kNotPicture);
            if (std::memcmp(header, kExifHeader, kExifHeaderSize) == 0) {
                layout.exifAt = at;
                layout.exifLength = 2 + length;
            }
        } else if (marker == kApp1 && layout.exifAt && length >= 2 + kExifHeaderSize) {
            // Exif beyond one segment's room goes on in further segments of the same header (as
            // exiftool writes it); the first alone is a cut-off Exif block.
            char header[kExifHeaderSize];
            if (!file.Read(at + 4, header, kExifHeaderSize)) return Fail(__LINE__, kNotPicture);
            if (std::memcmp(header, kExifHeader, kExifHeaderSize) == 0) layout.exifContinues = true;
        }
        if (segment == 0 && marker == kApp0) layout.insertAt = at + 2 + length;
        at += 2 + length;
    }
    return Fail(__LINE__, kNotPicture);
}

// Where a JPEG's segments lie, and the bytes of its Exif segment after its
// header (none without one).
IPeltaError* ScanWithExif(int fd, JpegLayout& layout, Bytes& payload) {
    const auto size = orvel::sizeOfOpenFile(fd);
    if (!size) return Fail(__LINE__, CodeOfErrno(errno, kCannotRead));
    if (IPeltaError* failed = ScanJpeg(fd, *size, layout)) return failed;
    payload.clear();
    if (!layout.exifAt) return nullptr;
    payload.resize(layout.exifLength - 4 - kExifHeaderSize);
    if (!orvel::readAllAt(fd, *layout.exifAt + 4 + kExifHeaderSize, payload.data(), payload.size()))
        return Fail(__LINE__, CodeOfErrno(errno, kCannotRead));
    return nullptr;
}

}  // namespace

Layout LayoutOf(int fd) {
    uint8_t head[4] = {};
    if (!orvel::readAllAt(fd, 0, head, sizeof head)) return Layout::Other;
    if (head[0] == kMarker && head[1] == 0xD8) return Layout::Jpeg;
    if ((head[0] == 'I' && head[1] == 'I' && head[2] == 42 && head[3] == 0) ||
        (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42)) {
        return Layout::Tiff;
    }
    return Layout::Other;
}

bool ExifRunsOverSegments(int fd) {
    const auto size = orvel::sizeOfOpenFile(fd);
    JpegLayout layout;
    IPeltaError* failed = size ? ScanJpeg(fd, *size, layout) : nullptr;
    if (failed) failed->Release();
    return size && !failed && layout.exifContinues;
}

IPeltaError* ReadJpegExif(int fd, Exiv2::ExifData& exif, Exiv2::ByteOrder& order, bool& runsOver) {
    JpegLayout layout;
    Bytes payload;
    if (IPeltaError* failed = ScanWithExif(fd, layout, payload)) return failed;
    exif.clear();
    order = payload.empty()
                ? Exiv2::invalidByteOrder
                : Exiv2::ExifParser::decode(exif, payload.data(), static_cast<uint32_t>(payload.size()));
    // As the engine reads a JPEG: Exif data it cannot decode counts as none.
    if (order == Exiv2::invalidByteOrder) exif.clear();
    runsOver = layout.exifContinues;
    return nullptr;
}

IPeltaError* PlanJpeg(int source, const Exiv2::ExifData& exif, Exiv2::ByteOrder order, SavePlan& plan) {
    // The new Exif data, updated in place in the old where the engine can.
    JpegLayout layout;
    Bytes old;
    if (IPeltaError* failed = ScanWithExif(source, layout, old)) return failed;
    Exiv2::Blob blob;
    if (order == Exiv2::invalidByteOrder) order = Exiv2::littleEndian;
    const Exiv2::WriteMethod method = Exiv2::ExifParser::encode(
        blob, old.empty() ? nullptr : old.data(), static_cast<uint32_t>(old.size()), order, exif);
    const Bytes& payload = method == Exiv2::wmNonIntrusive && blob.empty() ? old : blob;
    if (2 + kExifHeaderSize + payload.size() > kMaxSegmentLength) return Fail(__LINE__, kCannotWrite);

    Bytes segment;
    if (!payload.empty()) {
        const std::size_t length = 2 + kExifHeaderSize + payload.size();
        segment = {kMarker, kApp1, static_cast<Exiv2::byte>(length >> 8),
                   static_cast<Exiv2::byte>(length & 0xFF)};
        segment.insert(segment.end(), kExifHeader, kExifHeader + kExifHeaderSize);
        segment.insert(segment.end(), payload.begin(), payload.end());
    }
    const uint64_t cut = layout.exifAt ? *layout.exifAt : layout.insertAt;
    const uint64_t resume = layout.exifAt ? cut + layout.exifLength : cut;
    plan = {SaveStep{cut, resume, std::move(segment)}};
    return nullptr;
}

IPeltaError* SaveByPlan(int source, int target, const SavePlan& plan) {
    const auto size = orvel::sizeOfOpenFile(source);
    if (!size) return Fail(__LINE__, CodeOfErrno(errno, kCannotRead));
    uint64_t read = 0;
    uint64_t written = 0;
    for (const SaveStep& step : plan) {
        if (step.from < read || step.to < step.from || step.to > *size)
            return Fail(__LINE__, kInvalidArgument);
        if (!orvel::copyFileRange(source, read, target, written, step.from - read) ||
            !orvel::writeAllAt(target, written + step.from - read, step.bytes.data(), step.bytes.size())) {
            return WriteFailure(__LINE__);
        }
        written += step.from - read + step.bytes.size();
        read = step.to;
    }
    // Cut only what an earlier try left beyond: FUSE's FAT refuses a
    // truncation even to the file's own size.
    const uint64_t end = written + *size - read;
    if (!orvel::copyFileRange(source, read, target, written, *size - read)) return WriteFailure(__LINE__);
    const auto length = orvel::sizeOfOpenFile(target);
    if (!length || (*length != end && ftruncate(target, static_cast<off_t>(end)) != 0))
        return WriteFailure(__LINE__);
    return nullptr;
}

namespace {

struct TiffEntry {
    uint16_t tag;
    Bytes bytes;  // the 12 bytes of the entry; a new value's offset filled in when laid out
    Bytes value;  // a new value longer than 4 bytes, written after the new IFD
};

uint16_t Read16(const Exiv2::byte* p, Exiv2::ByteOrder order) { return Exiv2::getUShort(p, order); }

// The first-IFD data of the Exif data, by tag.
std::vector<const Exiv2::Exifdatum*> FirstIfd(const Exiv2::ExifData& exif) {
    std::vector<const Exiv2::Exifdatum*> data;
    for (const auto& datum : exif) {
        if (datum.groupName() == "Image") data.push_back(&datum);
    }
    return data;
}

const Exiv2::Exifdatum* Find(const std::vector<const Exiv2::Exifdatum*>& data, uint16_t tag) {
    for (const auto* datum : data) {
        if (datum->tag() == tag) return datum;
    }
    return nullptr;
}

Bytes Encoded(const Exiv2::Exifdatum& datum, Exiv2::ByteOrder order) {
    Bytes bytes(datum.size());
    if (!bytes.empty()) datum.copy(bytes.data(), order);
    return bytes;
}

bool Same(const Exiv2::Exifdatum& a, const Exiv2::Exifdatum& b, Exiv2::ByteOrder order) {
    return a.typeId() == b.typeId() && a.count() == b.count() && Encoded(a, order) == Encoded(b, order);
}

std::optional<TiffEntry> NewEntry(const Exiv2::Exifdatum& datum, Exiv2::ByteOrder order) {
    const auto type = static_cast<uint32_t>(datum.typeId());
    if (type < 1 || type > 12) return std::nullopt;  // not a TIFF type
    TiffEntry entry{datum.tag(), Bytes(kTiffEntrySize, 0), Encoded(datum, order)};
    Exiv2::us2Data(entry.bytes.data(), datum.tag(), order);
    Exiv2::us2Data(entry.bytes.data() + 2, static_cast<uint16_t>(type), order);
    Exiv2::ul2Data(entry.bytes.data() + 4, static_cast<uint32_t>(datum.count()), order);
    if (entry.value.size() <= 4) {
        std::copy(entry.value.begin(), entry.value.end(), entry.bytes.begin() + 8);
        entry.value.clear();
    }
    return entry;
}

}  // namespace

IPeltaError* PlanTiff(int source, const Exiv2::ExifData& original, const Exiv2::ExifData& changed,
                      SavePlan& plan) {
    const auto size = orvel::sizeOfOpenFile(source);
    if (!size) return Fail(__LINE__, CodeOfErrno(errno, kCannotRead));
    Exiv2::byte header[8];
    if (*size < 8 || !orvel::readAllAt(source, 0, header, sizeof header)) return Fail(__LINE__, kNotPicture);
    const Exiv2::ByteOrder order = header[0] == 'I' ? Exiv2::littleEndian : Exiv2::bigEndian;
    const uint32_t firstIfd = Exiv2::getULong(header + 4, order);
    Exiv2::byte countBytes[2];
    if (firstIfd < 8 || uint64_t{firstIfd} + 2 > *size ||
        !orvel::readAllAt(source, firstIfd, countBytes, 2)) {
        return Fail(__LINE__, kNotPicture);
    }
    const uint16_t count = Read16(countBytes, order);
    Bytes raw(std::size_t{count} * kTiffEntrySize + 4);
    if (uint64_t{firstIfd} + 2 + raw.size() > *size ||
        !orvel::readAllAt(source, firstIfd + 2, raw.data(), raw.size())) {
        return Fail(__LINE__, kNotPicture);
    }

    // Entries the engine reads and that changed are written anew; every other
    // entry (those it does not read included) stays as it was.
    const auto before = FirstIfd(original);
    const auto after = FirstIfd(changed);
    std::vector<TiffEntry> entries;
    std::vector<uint16_t> rewritten;
    for (const auto* datum : after) {
        if (std::find(rewritten.begin(), rewritten.end(), datum->tag()) != rewritten.end()) continue;
        const auto* old = Find(before, datum->tag());
        if (old && Same(*old, *datum, order)) continue;
        auto entry = NewEntry(*datum, order);
        if (!entry) return Fail(__LINE__, kCannotWrite);
        entries.push_back(std::move(*entry));
        rewritten.push_back(datum->tag());
    }
    for (const auto* datum : before) {
        if (!Find(after, datum->tag())) rewritten.push_back(datum->tag());  // removed
    }
    for (std::size_t i = 0; i < count; ++i) {
        const Exiv2::byte* entry = raw.data() + i * kTiffEntrySize;
        const uint16_t tag = Read16(entry, order);
        if (std::find(rewritten.begin(), rewritten.end(), tag) != rewritten.end()) continue;
        entries.push_back({tag, Bytes(entry, entry + kTiffEntrySize), {}});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
    if (entries.size() > 0xFFFF) return Fail(__LINE__, kCannotWrite);

    // The new IFD after the copied file, on a word boundary, then its values.
    const uint64_t ifdAt = (*size + 1) & ~uint64_t{1};
    Bytes ifd(2 + entries.size() * kTiffEntrySize + 4);
    Exiv2::us2Data(ifd.data(), static_cast<uint16_t>(entries.size()), order);
    std::copy(raw.end() - 4, raw.end(), ifd.end() - 4);  // the next IFD, as it was
    uint64_t valueAt = ifdAt + ifd.size();
    Bytes values;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto& entry = entries[i];
        if (!entry.value.empty()) {
            if (valueAt > kMaxTiffOffset) return Fail(__LINE__, kCannotWrite);
            Exiv2::ul2Data(entry.bytes.data() + 8, static_cast<uint32_t>(valueAt), order);
            values.insert(values.end(), entry.value.begin(), entry.value.end());
            if (entry.value.size() % 2 != 0) values.push_back(0);
            valueAt = ifdAt + ifd.size() + values.size();
        }
        std::copy(entry.bytes.begin(), entry.bytes.end(), ifd.begin() + 2 + i * kTiffEntrySize);
    }
    if (valueAt > kMaxTiffOffset) return Fail(__LINE__, kCannotWrite);
    Exiv2::byte newFirstIfd[4];
    Exiv2::ul2Data(newFirstIfd, static_cast<uint32_t>(ifdAt), order);
    Bytes appended(ifdAt - *size, 0);  // the pad to the word boundary
    appended.insert(appended.end(), ifd.begin(), ifd.end());
    appended.insert(appended.end(), values.begin(), values.end());
    plan = {SaveStep{4, 8, Bytes(newFirstIfd, newFirstIfd + sizeof newFirstIfd)},
            SaveStep{*size, *size, std::move(appended)}};
    return nullptr;
}

}  // namespace meridor
