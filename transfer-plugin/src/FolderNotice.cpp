/*
 * Sets the folder's modification time to now through its descriptor, leaving the access time
 * alone.
 */
#include "FolderNotice.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace ovt {

bool NotifyFolderChanged(int folderFd) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    return folderFd >= 0 && ::futimens(folderFd, times) == 0;
}

}  // namespace ovt
