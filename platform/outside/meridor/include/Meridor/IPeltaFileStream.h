// The picture file a load reads and a save writes.
#pragma once

#include <Meridor/MeridorExport.h>
#include <Pelta/IPeltaError.h>
#include <Pelta/PeltaFile.h>

// A picture file to load from or save to. Open names the file to read and, for a
// stream that is saved to, the file to write (null for a stream only read). Open
// opens the file with the identity of that moment: for reading, or, for a stream
// saved to, created or emptied for writing (never through a symbolic link).
// The positions of the operations in the table are part of the binary interface;
// the reserved slots keep them.
class MERIDOR_EXPORT IPeltaFileStream {
public:
    static IPeltaError* CreateFileStream(IPeltaFileStream** stream);

    virtual void Reserved0() {}                                                          // 0
    virtual void Reserved1() {}                                                          // 1
    virtual void Release() = 0;                                                          // 2
    virtual void Reserved3() {}                                                          // 3
    virtual void Reserved4() {}                                                          // 4
    virtual void Reserved5() {}                                                          // 5
    virtual void Reserved6() {}                                                          // 6
    virtual void Reserved7() {}                                                          // 7
    virtual void Reserved8() {}                                                          // 8
    virtual void Reserved9() {}                                                          // 9
    virtual void Reserved10() {}                                                         // 10
    virtual void Reserved11() {}                                                         // 11
    virtual void Reserved12() {}                                                         // 12
    virtual void Reserved13() {}                                                         // 13
    virtual IPeltaError* Open(const PeltaFile* readFrom, const PeltaFile* writeTo) = 0;  // 14

protected:
    ~IPeltaFileStream() = default;
};
