/*
 * Moves one item or a list of items to the trash through ovv::MoveToTrash and turns a nonzero
 * answer into kOvvRefused. The single-item form finishes the progress report only after the move
 * has succeeded; its PeltaFile overload converts to a COvvFilePath and forwards.
 */
#include <OvbKestonRTL/OvvResultCodes.h>
#include <OvbKestonRTL/OvvTrash.h>

#include <Pelta/PeltaFile.h>

#include "FileNames.h"
#include "Trash.h"
#include "TreeCopy.h"

#include <sys/stat.h>

unsigned int OvvMoveToTrashEx(const COvvFilePath& item, OvvProgressCallback progress, void* data) {
    const std::string path = ovv::Utf8Of(item);
    if (path.empty() || ovv::MoveToTrash(path) != 0) return kOvvRefused;
    ovv::Progress{progress, data, {}}.Finish();
    return kOvvSuccess;
}

unsigned int OvvMoveToTrashEx(const PeltaFile& item, OvvProgressCallback progress, void* data) {
    COvvFilePath path;
    path.Initialize(item);
    return OvvMoveToTrashEx(path, progress, data);
}

unsigned int OvvMoveToTrash(const std::vector<COvvFilePath>& items) {
    // Every item is checked before any moves.
    for (const COvvFilePath& item : items) {
        struct stat status {};
        const std::string path = ovv::Utf8Of(item);
        // lstat looks at a link itself, so a link whose target is gone still counts as present.
        if (path.empty() || lstat(path.c_str(), &status) != 0) return kOvvRefused;
    }
    // A refusal here ends the loop with the earlier items already moved.
    for (const COvvFilePath& item : items) {
        if (ovv::MoveToTrash(ovv::Utf8Of(item)) != 0) return kOvvRefused;
    }
    return kOvvSuccess;
}
