// A file or folder named by its path.
#pragma once

#include <OvbKestonRTL/COvvStringData.h>
#include <OvbKestonRTL/OvvExport.h>
#include <OvbKestonRTL/OvvPlatformTypes.h>

class PeltaFile;

// A file or folder named by its POSIX path. The path is only a text: it may name no
// existing item, and several operations say whether it does. Copies share the text.
class OVV_EXPORT COvvFilePath {
public:
    COvvFilePath();
    COvvFilePath(const COvvFilePath& other);
    explicit COvvFilePath(const FSRef* ref);
    ~COvvFilePath();
    COvvFilePath& operator=(const COvvFilePath& other);

    // The text becomes the string's; 0 when an item exists there, else 4608 (the text stays).
    unsigned int Initialize(const COvvStringData* path);
    // The referenced item's path; 4608 and an empty path when it cannot be had.
    unsigned int Initialize(const FSRef* ref);
    // The file system's own path of the item the record names; 4608 and an empty path when none.
    unsigned int Initialize(const PeltaFile& file);
    void Free();

    // True when the text is empty or names no existing item.
    bool IsEmpty() const;
    unsigned int GetFSRef(FSRef* ref) const;
    unsigned int GetFSSpec(FSSpec* spec) const;
    // The UTF-8 text with its NUL; 4104 for a null record or a text of 1024 bytes or more
    // (the record then holds the empty path).
    unsigned int GetPeltaPath(PeltaFile* file) const;
    unsigned int GetFullPath(COvvStringData* path) const;
    unsigned int GetParent(COvvFilePath* parent) const;

private:
    COvvStringData m_path;
};
