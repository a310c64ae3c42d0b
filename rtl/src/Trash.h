// Moving an item into its volume's desktop trash.
#pragma once

#include <string>

namespace ovv {

// Moves the item at `path` (a link itself, never its target) into the desktop trash of its
// volume, as the freedesktop.org trash specification lays it out, so that the file manager
// lists and restores it: the trash of the user's data home when the item lies on that file
// system, else $topdir/.Trash/$uid (a sticky .Trash that is no link) or $topdir/.Trash-$uid.
// The .trashinfo is taken exclusively before the item moves, under a free name. 0 or errno.
int MoveToTrash(const std::string& path);

}  // namespace ovv
