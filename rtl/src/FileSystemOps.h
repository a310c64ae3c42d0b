// The file-system steps the library takes, which tests may replace where a member takes them.
#pragma once

#include <OvbKestonRTL/OvvPlatformTypes.h>

#include <cstdint>
#include <string>

class COvvFilePath;
class COvvStringData;

namespace ovv {

// What the library keeps with a path when two files exchange their data: permissions,
// owner, the locked flag and the Finder information.
struct SettableInfo {
    unsigned int mode = 0;
    unsigned int owner = 0;
    unsigned int group = 0;
    bool locked = false;
    bool hasFinderInfo = false;
    std::uint8_t finderInfo[32] = {};
};

// The file-system steps of deleting and exchanging files and of referring to an item, as a
// seam: tests put in steps that fail or report a busy file or an item that has gone, and a
// sleep that does not wait. Each answers 0 or errno.
class FileSystemOps {
public:
    virtual ~FileSystemOps() = default;
    virtual int Remove(const std::string& path);
    // A reference to the existing item at a path (a file path's GetFSRef).
    virtual int MakeRef(const std::string& path, FSRef* ref);
    virtual void Sleep(unsigned int milliseconds);
    // renameat2 with its flags (RENAME_EXCHANGE).
    virtual int Rename(const std::string& from, const std::string& to, unsigned int flags);
    // Renames without replacing an existing item (orvel::renameWithoutReplacing). Where the file
    // system knows neither a rename flag nor a hard link (a card's FAT or exFAT, some network
    // shares) the name is claimed first: a kill then leaves an empty item under the new name and
    // the renamed one under its own, nothing lost.
    virtual int RenameWithoutReplacing(const std::string& from, const std::string& to);
    virtual int ReadSettable(const std::string& path, SettableInfo* info);
    virtual int WriteSettable(const std::string& path, const SettableInfo& info);
};

// The system's own steps.
FileSystemOps& Ops();

// The members that delete, rename and exchange files, taking the steps as given.
unsigned int DeleteFile(FileSystemOps& ops, const COvvFilePath& file);
unsigned int RenameFile(FileSystemOps& ops, const COvvFilePath& item, const COvvStringData& name,
                        COvvFilePath* newPath);
unsigned int SwapFiles(FileSystemOps& ops, const COvvFilePath& first, const COvvFilePath& second);

}  // namespace ovv
