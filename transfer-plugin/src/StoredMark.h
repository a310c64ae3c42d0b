// The mark a received file gets once its picture is stored: the stored file's
// path, in an extended attribute of the received file. A storage server killed
// after the store but before it heard of it hands the same received file over
// again when it starts; the mark keeps the picture from being stored twice.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace ovt {

// Marks the received file (open) as stored at `stored` (open as `storedFile`),
// with both files' inode numbers and sizes. Best effort: a file system without
// user attributes keeps no mark.
void MarkStored(int received, const std::filesystem::path& stored, int storedFile);

// Where the received file's picture was stored, when it is marked and the mark
// fits: the received file is the one marked and the stored file is still the
// one the mark names (a mark of the build before, with the path alone, only
// where the stored file is the received one). A mark that came with a backup
// or a copied folder, or names another file, gives none.
std::optional<std::filesystem::path> StoredEarlier(int received);

// Marks the received file, before a copy of its picture (open as
// `storedFile`) takes the name `stored`, with that path and the copy's size,
// and syncs the mark: the name may outlive a power cut only with it. Best
// effort, as MarkStored.
void MarkStoring(int received, const std::filesystem::path& stored, int storedFile);

// Where a copy of the received file's picture took its name before the
// received file was marked stored (a kill or a power cut in between): the
// file MarkStoring named, still of the copy's size and holding the received
// picture's last bytes (at its end, or where a TIFF's are). The received file
// is marked stored there now. None for a copy that never took the name.
std::optional<std::filesystem::path> StoredBeforeItsMark(int received);

// A name in the folder (not a temporary) that the received file has too: it
// was stored there as a second name, though a kill may have come before the
// mark. None when the received file has one name only.
std::optional<std::string> StoredAsLinkIn(int folder, int received);

// A file stored as a second name of the received file carries its mark too.
// Once the host has removed its own name (`stored` is the file's one name
// left), the mark guards nothing and goes; true when nothing is left to do.
bool ForgetMarkOfLink(int stored, const std::filesystem::path& path);

// Why the received file's picture was not stored, for the host's log (the
// store result says only that it was not): attribute `user.orvel.notStored`.
// Best effort, as the mark.
void NoteNotStored(const std::filesystem::path& received, const std::string& reason);

}  // namespace ovt
