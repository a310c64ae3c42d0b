#include "CopyToDestination.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <set>
#include <string>

#include <orvel/file_copy.h>
#include <orvel/file_name.h>
#include <orvel/positioned_io.h>

#include "PendingFile.h"
#include "StoreRound.h"
#include "StoredName.h"

namespace ovt {
namespace {

// A name taken between the choice and the rename is chosen again this often.
constexpr int kNamingAttempts = 6;

// The whole source, in the kernel (sharing extents where the file system can),
// over whatever a failed stamp left in the target. Cut only when something is
// left beyond: FUSE's FAT refuses a truncation even to the file's own size.
bool CopyAsItIs(int source, int target, uint64_t size) {
    if (!orvel::copyFileRange(source, 0, target, 0, size)) return false;
    const auto length = orvel::sizeOfOpenFile(target);
    return length && (*length == size || ftruncate(target, static_cast<off_t>(size)) == 0);
}

// Until the store returns, the name it chose is kept from the stores after it
// (from then on the folder shows it, or the store gave it up).
struct HeldName {
    std::set<std::string>& unplaced;
    std::string key;  // empty while none is held
    void Hold(std::string next) {
        Release();
        key = std::move(next);
        unplaced.insert(key);
    }
    void Release() {
        if (!key.empty()) unplaced.erase(key);
        key.clear();
    }
    ~HeldName() { Release(); }
};

}  // namespace

CopyOutcome CopyToDestination(const CopyRequest& request, StoreNaming& naming) {
    CopyOutcome outcome;
    struct stat source {};
    struct stat folderInfo {};
    const int folder = request.cameraFolder;
    if (!request.freeBytes || fstat(request.source, &source) != 0 || fstat(folder, &folderInfo) != 0)
        return outcome;
    const std::string folderKey =
        std::to_string(folderInfo.st_dev) + ":" + std::to_string(folderInfo.st_ino) + "/";
    // Taken in the folder, or chosen by an earlier store whose picture is on its way there.
    auto taken = [&](const std::string& n) {
        struct stat item {};
        return fstatat(folder, n.c_str(), &item, AT_SYMLINK_NOFOLLOW) == 0 ||
               naming.unplaced.count(folderKey + n) > 0;
    };
    HeldName held{naming.unplaced, {}};
    auto hold = [&](const std::string& n) { held.Hold(folderKey + n); };
    // The name is chosen in queue order (the stores of a round wait for the
    // earlier ones' choices), after what a round does side by side, and the
    // syncs before the rename go side by side with the later stores'; a
    // picture given up on has chosen its name all the same, as the next
    // picture of its base name joins it.
    std::optional<std::string> chosen;
    auto chooseName = [&] {
        if (!chosen) {
            WaitForEarlierNames();
            chosen = ChooseStoredName(request.fileName, naming.lastBaseName, taken);
            hold(*chosen);
            NameChosen();
        }
        return *chosen;
    };
    auto givenUp = [&] {
        chooseName();
        return std::move(outcome);
    };
    const auto size = static_cast<uint64_t>(source.st_size);
    // Each road asks for the room it needs: a second name of the received
    // file writes no picture (a stamp in place asks for its own blocks
    // besides), a copy writes all of it.
    auto noRoomFor = [&](uint64_t needed) {
        if (*request.freeBytes >= needed) return false;
        outcome.result = CopyResult::NoRoom;
        outcome.neededBytes = needed;
        outcome.freeBytes = *request.freeBytes;
        return true;
    };
    const bool mayLink = request.writeStamped ? static_cast<bool>(request.stampInPlace)
                                              : static_cast<bool>(request.linkSource);
    if (noRoomFor(mayLink ? kRoomMargin : 2 * size + kRoomMargin)) return givenUp();
    PendingFile linked;
    if (request.writeStamped && request.stampInPlace) {
        bool spoiled = false;
        linked = request.stampInPlace(folder, spoiled);
        if (spoiled) return givenUp();
    } else if (!request.writeStamped && request.linkSource) {
        linked = request.linkSource(folder);
    }
    const bool isLink = static_cast<bool>(linked);
    if (!isLink && mayLink && noRoomFor(2 * size + kRoomMargin)) return givenUp();
    PendingFile pending = isLink ? std::move(linked) : PendingFile::Create(folder);
    if (!pending) return givenUp();
    if (!isLink) {
        const struct timespec times[2] = {source.st_atim, source.st_mtim};
        const bool stamped =
            request.writeStamped && request.writeStamped(pending.TemporaryName(), pending.Fd());
        if (!stamped && !CopyAsItIs(request.source, pending.Fd(), size)) return givenUp();
        if (futimens(pending.Fd(), times) != 0) return givenUp();
    }
    // Synced before the name is chosen, so that the stores of a round sync side by side.
    if (pending.SyncData() != 0) return givenUp();
    std::string name = chooseName();
    const auto place = [&] {
        if (!isLink && request.beforeNaming) request.beforeNaming(name, pending.Fd());
        return pending.MoveIntoPlace(name);
    };
    int placed = place();
    // A JPEG or memo joins the remembered name without looking at the folder;
    // when that name is taken it is named afresh rather than not stored.
    auto nameAfresh = [&](const std::string& fileName) {
        for (int attempt = 1; placed == EEXIST && attempt < kNamingAttempts; ++attempt) {
            name = ChooseStoredName(fileName, naming.lastBaseName, taken, false);
            hold(name);
            placed = place();
        }
    };
    nameAfresh(request.fileName);
    // A card's FAT or exFAT refuses some characters a camera's name may hold
    // (EPERM, ENOENT or EINVAL for the name): the picture is stored with them
    // made '_', as a backslash already is.
    const std::string allowed = orvel::withoutCharactersFatRefuses(request.fileName);
    if ((placed == EPERM || placed == ENOENT || placed == EINVAL) && allowed != request.fileName) {
        name = ChooseStoredName(allowed, naming.lastBaseName, taken);
        hold(name);
        placed = place();
        nameAfresh(allowed);
    }
    if (placed != 0) return outcome;
    // Neither copy stays in the page cache.
    posix_fadvise(request.source, 0, 0, POSIX_FADV_DONTNEED);
    posix_fadvise(pending.Fd(), 0, 0, POSIX_FADV_DONTNEED);
    outcome.result = CopyResult::Copied;
    outcome.storedName = name;
    outcome.linked = isLink;
    outcome.stored = pending.ReleaseFd();
    return outcome;
}

}  // namespace ovt
