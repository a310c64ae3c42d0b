// Telling file managers that a folder's contents changed.
#pragma once

namespace ovt {

// File managers here watch the folders they show (inotify) and see a stored
// file arrive by themselves; a new modification time on the folder also makes
// those that only compare dates look again. False when the folder cannot be touched.
bool NotifyFolderChanged(int folderFd);

}  // namespace ovt
