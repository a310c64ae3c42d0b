#include "StampInPlace.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include <orvel/positioned_io.h>

#include "Digest.h"
#include "StampLayout.h"
#include "StoreRound.h"
#include "UniqueFd.h"

namespace ovt {
namespace {

constexpr char kMarkName[] = "user.orvel.stamping";
constexpr char kMarkTag[] = "OVS2";
// The mark of the build before: no digest, and a third stage once the new head was synced.
constexpr char kOldMarkTag[] = "OVS1";
// A head up to this size is kept in the mark itself, a longer one at the file's end.
constexpr uint64_t kHeadInMark = 1024;
constexpr std::size_t kMaxMarkBytes = 256 + kHeadInMark;
constexpr unsigned char kMarker = 0xFF;
constexpr unsigned char kStartOfImage = 0xD8;
constexpr unsigned char kEndOfImage = 0xD9;
constexpr unsigned char kStartOfScan = 0xDA;

enum Stage : int { kSaving = 0, kSaved = 1, kOldStamped = 2 };

// What the mark records: the received size S, the blocks inserted N, the old
// head's length H, the bytes appended A, whether the old head lies at the
// file's end (T) or in the mark, and a digest of the bytes the stamp writes.
// A stamp is finished when the file holds those bytes: the digest tells, so no
// later mark (and no sync before it) is needed to say so.
struct Mark {
    int stage = kSaving;
    uint64_t size = 0;
    uint64_t inserted = 0;
    uint64_t headLength = 0;
    uint64_t appended = 0;
    bool headAtEnd = false;
    uint64_t digest = 0;
    bool old = false;  // an OVS1 mark: no digest; the stage kOldStamped says the stamp was made
    std::string head;  // when in the mark
};

bool WriteMark(int fd, const Mark& mark) {
    char header[160];
    const int length = std::snprintf(
        header, sizeof header, "%s %d %" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRIu64 " %d %016" PRIx64 "\n",
        kMarkTag, mark.stage, mark.size, mark.inserted, mark.headLength, mark.appended,
        mark.headAtEnd ? 1 : 0, mark.digest);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof header) return false;
    std::string value(header, static_cast<std::size_t>(length));
    if (!mark.headAtEnd) value += mark.head;
    return fsetxattr(fd, kMarkName, value.data(), value.size(), 0) == 0;
}

// The mark as written, or nothing: no mark, or one that does not hold together.
std::optional<Mark> ReadMark(int fd, bool& present) {
    std::string value(kMaxMarkBytes, '\0');
    const ssize_t got = fgetxattr(fd, kMarkName, value.data(), value.size());
    present = got >= 0 || errno == ERANGE;
    if (got <= 0) return std::nullopt;
    value.resize(static_cast<std::size_t>(got));
    const std::size_t end = value.find('\n');
    if (end == std::string::npos || end > 160) return std::nullopt;
    const std::string header = value.substr(0, end);
    Mark mark;
    char tag[8] = {};
    int atEnd = 0;
    int consumed = 0;
    const int fields = std::sscanf(
        header.c_str(), "%7s %d %" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNu64 " %d%n %16" SCNx64 "%n", tag,
        &mark.stage, &mark.size, &mark.inserted, &mark.headLength, &mark.appended, &atEnd, &consumed,
        &mark.digest, &consumed);
    mark.old = std::strcmp(tag, kOldMarkTag) == 0;
    if (fields != (mark.old ? 7 : 8) || static_cast<std::size_t>(consumed) != header.size() ||
        (!mark.old && std::strcmp(tag, kMarkTag) != 0) || mark.stage < kSaving ||
        mark.stage > (mark.old ? kOldStamped : kSaved) || (atEnd != 0 && atEnd != 1) ||
        mark.headLength > kMaxStampHead || mark.inserted > kMaxStampHead + 65536 ||
        mark.appended > kMaxStampAppended || mark.size > (uint64_t(1) << 40)) {
        return std::nullopt;
    }
    mark.headAtEnd = atEnd == 1;
    mark.head = value.substr(end + 1);
    if (!mark.headAtEnd && mark.head.size() != mark.headLength) return std::nullopt;
    if (mark.headAtEnd && !mark.head.empty()) return std::nullopt;
    return mark;
}

bool Durable(int fd) {
    return SyncLettingOthersOn([fd] { return fsync(fd); }) == 0;
}

bool DataDurable(int fd) {
    return SyncLettingOthersOn([fd] { return fdatasync(fd); }) == 0;
}

std::optional<std::string> BytesAt(int fd, uint64_t at, uint64_t length) {
    std::string bytes(length, '\0');
    if (!orvel::readAllAt(fd, at, bytes.data(), bytes.size())) return std::nullopt;
    return bytes;
}

// Whether `bytes` is the head of a JPEG: its start, then whole segments (fill
// bytes between them allowed) that end where `bytes` ends, before the image data.
bool IsJpegHead(const std::string& bytes) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    if (bytes.size() < 2 || byte(0) != kMarker || byte(1) != kStartOfImage) return false;
    std::size_t at = 2;
    while (at < bytes.size()) {
        if (byte(at) != kMarker) return false;
        if (at + 1 == bytes.size() || byte(at + 1) == kMarker) {  // a fill byte
            ++at;
            continue;
        }
        // Read as the stamp reads a JPEG's segments.
        const unsigned char marker = byte(at + 1);
        if (marker == kEndOfImage || marker == kStartOfScan) return false;
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {  // no length
            at += 2;
            continue;
        }
        if (at + 4 > bytes.size()) return false;
        const std::size_t length = (std::size_t{byte(at + 2)} << 8) | byte(at + 3);
        if (length < 2) return false;
        at += 2 + length;
    }
    return at == bytes.size();
}

bool IsTiffHeader(const std::string& bytes) {
    return bytes.size() == 8 &&
           (bytes.compare(0, 4, "II*\0", 4) == 0 || bytes.compare(0, 4, "MM\0*", 4) == 0);
}

// The first IFD's offset the stamp writes into a TIFF header of a file of
// `size` bytes: its new IFD, appended on a word boundary.
std::string NewFirstIfd(const std::string& header, uint64_t size) {
    const uint64_t at = (size + 1) & ~uint64_t{1};
    std::string offset(4, '\0');
    for (int i = 0; i < 4; ++i) {
        const int shift = header[0] == 'I' ? 8 * i : 8 * (3 - i);
        offset[static_cast<std::size_t>(i)] = static_cast<char>((at >> shift) & 0xFF);
    }
    return offset;
}

// Whether the file holds every byte the stamp writes: the new head at its
// start and what it appends, the saved head cut off or still at the end.
bool Finished(int fd, const Mark& mark) {
    const auto size = orvel::sizeOfOpenFile(fd);
    const uint64_t stamped = mark.size + mark.inserted + mark.appended;
    if (mark.stage != (mark.old ? kOldStamped : kSaved) || !size ||
        (*size != stamped && !(mark.headAtEnd && *size == stamped + mark.headLength)))
        return false;
    const auto head = BytesAt(fd, 0, mark.headLength + mark.inserted);
    if (!head) return false;
    if (mark.old) {
        // Without a digest: the new head was synced before the mark said so;
        // the file need only start as such a picture does.
        if (IsTiffHeader(mark.head))
            return mark.inserted == 0 && head->compare(0, 4, mark.head, 0, 4) == 0 &&
                   head->substr(4) == NewFirstIfd(mark.head, mark.size);
        return IsJpegHead(*head);
    }
    const auto appended = BytesAt(fd, mark.size + mark.inserted, mark.appended);
    return appended && DigestOf(*appended, DigestOf(*head)) == mark.digest;
}

// Whether the file is in a state that the stamp leaves on its way, as the
// mark tells, also after a power cut: its size one of those states' and what
// the stamp never writes where it belongs, so that putting the saved head back
// restores this very picture. Bytes the stamp overwrites are not asked for: a
// power cut may keep a write over an allocated block (the new head's end in
// the old first block) and lose the insert before it, or a TIFF's appended IFD
// and not its rewritten header. A mark that fits no such state is not believed.
bool Fits(int fd, const Mark& mark) {
    const auto size = orvel::sizeOfOpenFile(fd);
    if (!size || mark.stage == kOldStamped) return false;
    const uint64_t received = mark.size;
    const uint64_t blocks = mark.inserted;
    const uint64_t length = mark.headLength;
    if (!mark.headAtEnd) {
        if (mark.stage == kSaving) {
            // Nothing has changed yet at this stage.
            const auto now = BytesAt(fd, 0, length);
            return *size == received && now && *now == mark.head;
        }
        if (IsTiffHeader(mark.head)) {
            // Only the first IFD's offset changes, and the new IFD is appended.
            const auto header = BytesAt(fd, 0, 8);
            if (blocks != 0 || *size < received || *size > received + mark.appended || !header ||
                header->compare(0, 4, mark.head, 0, 4) != 0)
                return false;
            const std::string newHeader = mark.head.substr(0, 4) + NewFirstIfd(mark.head, received);
            if (*size == received || header->substr(4) == newHeader.substr(4)) return true;
            // The whole IFD appended before the header changed: the digest tells it is the stamp's.
            const auto appended = BytesAt(fd, received, mark.appended);
            return header->substr(4) == mark.head.substr(4) && appended &&
                   DigestOf(*appended, DigestOf(newHeader)) == mark.digest;
        }
        // Before the blocks go in, or after them; the old head may be
        // overwritten in part by the new one's end, the received picture's
        // next marker after it never.
        if (!IsJpegHead(mark.head) || mark.appended != 0) return false;
        uint64_t at = 0;
        if (*size == received + blocks && blocks > 0) {
            at = blocks;
        } else if (*size != received) {
            return false;
        }
        const auto next = BytesAt(fd, at + length, 1);
        return next && static_cast<unsigned char>((*next)[0]) == kMarker;
    }
    if (mark.appended != 0) return false;
    const auto start = BytesAt(fd, 0, length);
    if (!start) return false;
    if (mark.stage == kSaving) {
        // The old head on its way to the end; nothing else changed yet.
        if (*size < received || *size > received + length) return false;
        const auto copied = BytesAt(fd, received, *size - received);
        return copied && IsJpegHead(*start) && start->compare(0, copied->size(), *copied) == 0;
    }
    // Put back already but for the mark.
    if (*size == received) return IsJpegHead(*start);
    uint64_t savedAt = received;
    if (*size == received + blocks + length && blocks > 0) {
        savedAt = received + blocks;
    } else if (*size != received + length) {
        return false;
    }
    const auto saved = BytesAt(fd, savedAt, length);
    const uint64_t headAt = savedAt - received;
    // The received picture's next marker, which the stamp never writes.
    const auto next = BytesAt(fd, headAt + length, 1);
    return saved && IsJpegHead(*saved) && next && static_cast<unsigned char>((*next)[0]) == kMarker;
}

// XFS makes an insert of blocks durable in steps: the old last block's end
// zeroed, whose write makes a size up to that block's end durable of its own;
// the new size; then the extents shifted from the file's end down. A power cut
// between them leaves the file that much longer with zeros past its old end,
// or the blocks' room as a hole where the shift stopped, or past the old end
// while nothing moved yet. Taking that out leaves the file as before the
// insert. False where that fails.
bool UndoHalfInsert(int fd, const Mark& mark) {
    const auto size = orvel::sizeOfOpenFile(fd);
    const uint64_t before = mark.size + (mark.headAtEnd ? mark.headLength : 0);
    if (mark.stage != kSaved || mark.inserted == 0 || !size) return true;
    if (*size > before && *size < before + mark.inserted) {
        const auto zeroed = BytesAt(fd, before, *size - before);
        if (!zeroed || zeroed->find_first_not_of('\0') != std::string::npos) return true;
        return ftruncate(fd, static_cast<off_t>(before)) == 0;
    }
    if (*size != before + mark.inserted) return true;
    const off_t hole = lseek(fd, 0, SEEK_HOLE);
    // No hole short of the end: the insert is whole or never was.
    if (hole <= 0 || static_cast<uint64_t>(hole) >= *size) return true;
    if (static_cast<uint64_t>(hole) >= before) {
        // Nothing but the size: no data past the old end.
        if (lseek(fd, hole, SEEK_DATA) >= 0 || errno != ENXIO) return true;
        return ftruncate(fd, static_cast<off_t>(before)) == 0;
    }
    if (lseek(fd, hole, SEEK_DATA) != hole + static_cast<off_t>(mark.inserted)) return true;
    return fallocate(fd, FALLOC_FL_COLLAPSE_RANGE, hole, static_cast<off_t>(mark.inserted)) == 0;
}

// A file that starts as a JPEG or a TIFF does.
bool LooksLikeAPicture(int fd) {
    const auto start = BytesAt(fd, 0, 8);
    if (!start) return false;
    return IsTiffHeader(*start) || (static_cast<unsigned char>((*start)[0]) == kMarker &&
                                    static_cast<unsigned char>((*start)[1]) == kStartOfImage);
}

// Puts the received picture back from a mark of the stage "saved" or
// "saving"; every step may be repeated after a kill.
bool Restore(int fd, const Mark& mark) {
    const auto size = orvel::sizeOfOpenFile(fd);
    if (!size) return false;
    if (mark.stage == kSaved && *size != mark.size) {
        bool inserted = false;
        if (mark.inserted > 0) {
            const uint64_t before = mark.size + (mark.headAtEnd ? mark.headLength : 0);
            if (*size == before + mark.inserted) {
                inserted = true;
            } else if (*size != before) {
                return false;  // not a state the stamp leaves
            }
        }
        std::string head = mark.head;
        if (mark.headAtEnd) {
            head.resize(mark.headLength);
            const uint64_t savedAt = mark.size + (inserted ? mark.inserted : 0);
            if (!orvel::readAllAt(fd, savedAt, head.data(), head.size())) return false;
        }
        if (!orvel::writeAllAt(fd, inserted ? mark.inserted : 0, head.data(), head.size())) return false;
        // The head put back is durable before the blocks or the saved copy
        // go: a power cut must not keep the cut and lose the write.
        if ((inserted || mark.headAtEnd) && !DataDurable(fd)) return false;
        if (inserted && fallocate(fd, FALLOC_FL_COLLAPSE_RANGE, 0, static_cast<off_t>(mark.inserted)) != 0)
            return false;
    } else if (mark.stage == kSaved && !mark.headAtEnd) {
        // The size is back already, the head perhaps not.
        if (!orvel::writeAllAt(fd, 0, mark.head.data(), mark.head.size())) return false;
    }
    if (ftruncate(fd, static_cast<off_t>(mark.size)) != 0 || !Durable(fd)) return false;
    return fremovexattr(fd, kMarkName) == 0 || errno == ENODATA;
}

}  // namespace

int InsertAtStart(int file, uint64_t length) {
    return fallocate(file, FALLOC_FL_INSERT_RANGE, 0, static_cast<off_t>(length)) == 0 ? 0 : errno;
}

bool InsertsBlocksIn(int folder, const InsertRange& insert) {
    const UniqueFd probe(openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    struct stat info {};
    // Without a nameless file, the picture's own try tells.
    if (!probe || fstat(probe.get(), &info) != 0) return true;
    const uint64_t block = info.st_blksize > 0 ? static_cast<uint64_t>(info.st_blksize) : 4096;
    const std::string blocks(2 * block, '\0');
    if (!orvel::writeAllAt(probe.get(), 0, blocks.data(), blocks.size())) return true;
    const int error = insert(probe.get(), block);
    return error != EOPNOTSUPP && error != ENOTSUP && error != ENOSYS;
}

InPlace StampInPlace(int file, const std::vector<StampStep>& steps, const InsertRange& insert,
                     const std::function<bool()>& insertsBlocks) {
    const auto layout = LayOutStamp(file, steps);
    if (!layout) return InPlace::Unchanged;
    const uint64_t size = layout->size;
    const uint64_t inserted = layout->inserted;
    const std::string& oldHead = layout->oldHead;
    const std::string& newHead = layout->newHead;
    const std::string& appended = layout->appended;
    if (inserted > 0 && insertsBlocks && !insertsBlocks()) return InPlace::Unchanged;

    Mark mark;
    mark.size = size;
    mark.inserted = inserted;
    mark.headLength = layout->headLength;
    mark.appended = appended.size();
    mark.headAtEnd = layout->headLength > kHeadInMark;
    mark.digest = DigestOf(appended, DigestOf(newHead));
    if (mark.headAtEnd && !appended.empty()) return InPlace::Unchanged;
    if (!mark.headAtEnd) mark.head = oldHead;
    mark.stage = mark.headAtEnd ? kSaving : kSaved;
    // Nothing changes before the mark is there and the old head saved and synced.
    if (!WriteMark(file, mark)) return InPlace::Unchanged;
    auto undo = [&] { return Restore(file, mark) ? InPlace::Unchanged : InPlace::HalfStamped; };
    if (mark.headAtEnd) {
        if (!orvel::writeAllAt(file, size, oldHead.data(), oldHead.size())) return undo();
        mark.stage = kSaved;
        if (!WriteMark(file, mark)) return undo();
    }
    if (!Durable(file)) return undo();

    // The caller syncs the stamped file before it takes its name; until then a
    // kill or a power cut leaves the digest's bytes (finished) or a file whose
    // head the mark puts back, whichever of these writes reached the disk.
    if (inserted > 0 && insert(file, inserted) != 0) return undo();
    if (!orvel::writeAllAt(file, 0, newHead.data(), newHead.size()) ||
        !orvel::writeAllAt(file, size + inserted, appended.data(), appended.size()))
        return undo();
    if (!mark.headAtEnd) return InPlace::Stamped;
    // The saved head goes only once the new one is durable; a kill before this
    // is finished by RecoverStamp.
    if (!DataDurable(file)) return undo();
    if (ftruncate(file, static_cast<off_t>(size + inserted)) != 0) return InPlace::HalfStamped;
    return InPlace::Stamped;
}

Recovery RecoverStamp(int file) {
    bool present = false;
    const auto mark = ReadMark(file, present);
    if (!mark) return present ? Recovery::Failed : Recovery::None;
    if (!UndoHalfInsert(file, *mark)) return Recovery::Failed;
    if (Finished(file, *mark)) {
        return ftruncate(file, static_cast<off_t>(mark->size + mark->inserted + mark->appended)) == 0
                   ? Recovery::Stamped
                   : Recovery::Failed;
    }
    // A mark that does not fit (a backup restored with its attributes, a
    // copied folder) would cut or overwrite the picture: the file is taken as
    // it stands, unless it is no picture any more.
    if (!Fits(file, *mark)) return LooksLikeAPicture(file) ? Recovery::Unmatched : Recovery::Failed;
    return Restore(file, *mark) ? Recovery::Restored : Recovery::Failed;
}

void ForgetStampMark(int file) { fremovexattr(file, kMarkName); }

}  // namespace ovt
