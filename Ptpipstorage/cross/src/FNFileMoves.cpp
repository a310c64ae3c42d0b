// The data folder, unique file names, moving an item and setting its date.
#include "FNFileUtils.h"

#include <orvel/paths.h>
#include <orvel/rename_without_replacing.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <cwchar>
#include <filesystem>
#include <system_error>

namespace storage {

namespace {

// The digits of one field of a PTP date-time text; -1 when one is not a digit.
int DateField(const FNWideString& date, int32_t first, int32_t count) {
    int value = 0;
    for (int32_t i = first; i < first + count; ++i) {
        wchar_t c = date.CharAt(i);
        if (c < L'0' || c > L'9') return -1;
        value = value * 10 + (c - L'0');
    }
    return value;
}

}  // namespace

FNWideString DataFolder() {
    std::optional<orvel::paths::UserFolders> folders = orvel::paths::userFolders(::geteuid());
    if (!folders || folders->applicationSupport.empty()) return FNWideString();
    std::error_code error;
    std::filesystem::create_directories(folders->applicationSupport, error);
    struct stat info {};
    if (::stat(folders->applicationSupport.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return FNWideString();
    return FNWideString(folders->applicationSupport.c_str());
}

FNWideString CreateUniqueFile(const FNWideString& folder, const FNWideString& prefix) {
    if (prefix.Find(L'/') >= 0) return FNWideString();  // names stay inside the folder
    wchar_t stamp[32];
    std::swprintf(stamp, 32, L"%08X%08X", static_cast<unsigned>(::getpid()),
                  static_cast<unsigned>(std::time(nullptr)));
    for (unsigned n = 1024; n >= 1; --n) {
        wchar_t counter[16];
        std::swprintf(counter, 16, L"%03X.tmp", n);
        FNWideString name = prefix + stamp + counter;
        if (CreateFileIn(folder, name)) return JoinPath(folder, name);
        if (errno != EEXIST) break;  // a missing or closed folder fails for every name alike
    }
    return FNWideString();
}

bool MoveItem(const FNWideString& source, const FNWideString& target) {
    FNString from = NativePath(source);
    FNString to = NativePath(target);
    if (from.IsEmpty() || to.IsEmpty() || FileNamePart(target).IsEmpty()) return false;
    // Never replacing an item at the target: nothing of either is lost. Where the file system knows
    // neither a rename that never replaces nor a hard link, the target name is claimed: a kill then
    // leaves an empty file there, and the item under its own name.
    const orvel::ClaimRoad claim;
    return orvel::renameWithoutReplacing(AT_FDCWD, from.Text(), AT_FDCWD, to.Text(), &claim).error == 0;
}

bool SetItemDates(const FNWideString& path, const FNWideString& date) {
    FNString native = NativePath(path);
    if (native.IsEmpty() || date.Length() < 15) return false;
    int fields[6] = {DateField(date, 0, 4), DateField(date, 4, 2),  DateField(date, 6, 2),
                     DateField(date, 9, 2), DateField(date, 11, 2), DateField(date, 13, 2)};
    for (int field : fields) {
        if (field < 0) return false;
    }
    if (fields[1] < 1 || fields[1] > 12 || fields[2] < 1 || fields[2] > 31 || fields[3] > 23 ||
        fields[4] > 59 || fields[5] > 59)
        return false;
    std::tm local{};
    local.tm_year = fields[0] - 1900;
    local.tm_mon = fields[1] - 1;
    local.tm_mday = fields[2];
    local.tm_hour = fields[3];
    local.tm_min = fields[4];
    local.tm_sec = fields[5];
    local.tm_isdst = -1;
    std::time_t seconds = std::mktime(&local);
    if (seconds == static_cast<std::time_t>(-1) || local.tm_mday != fields[2]) return false;  // 31 February
    struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
    return ::utimensat(AT_FDCWD, native.Text(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace storage
