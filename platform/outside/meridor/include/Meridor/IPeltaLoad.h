// Loading a picture's metadata and saving it with changed tags.
#pragma once

#include <Meridor/IPeltaFileStream.h>
#include <Meridor/IPeltaIPTCControl.h>
#include <Meridor/IPeltaTagControl.h>
#include <Meridor/IPeltaXMPControl.h>
#include <Meridor/MeridorExport.h>
#include <Pelta/IPeltaError.h>

// One change of the picture file that gives the saved picture: the file's
// bytes [from, to) give way to `size` bytes at `bytes`.
struct PeltaSaveStep {
    unsigned long long from;
    unsigned long long to;
    const unsigned char* bytes;
    unsigned int size;
};

// Loads a picture's metadata and saves the picture with changed tags.
// Open binds the tag control to the picture; Save writes a complete picture file
// (the picture's own bytes, the tags as the tag control holds them, the IPTC and
// XMP data byte for byte as they are in the picture) to the output stream's file.
// Save streams: it holds only the metadata in memory, whatever the picture's
// size. It writes JPEG pictures (a new APP1 Exif segment, every other segment as
// it was) and TIFF-structured ones (a new first IFD after the copied file);
// any other format asks to be skipped (key 0x80020) and is refused by Save.
// PlanSave (this library's own operation, in a reserved slot) gives what Save
// would write as changes of the opened file, so that a caller may make them in
// the file itself: in *count the capacity of `steps` (2 are always enough),
// out the steps, in file order and not overlapping; their bytes stay valid
// until the next PlanSave, Save or Close.
//
// Root codes of the error chains (the library's module number is kModule):
//   1     invalid argument, or an object of another implementation
//   1005  out of memory          1006  no room on the volume
//   1100  the file cannot be opened or read
//   1101  access denied          1102  the file cannot be written
//   1324  not a picture this library reads, or a format whose metadata it cannot write
//   1007  any other failure of the metadata engine
// The positions of the operations in the table are part of the binary interface;
// the reserved slots keep them.
class MERIDOR_EXPORT IPeltaLoad {
public:
    static constexpr unsigned int kModule = 0x4D455231;  // 'MER1'

    static IPeltaError* CreateLoad(IPeltaLoad** load);

    virtual IPeltaError* Open(IPeltaFileStream* input, IPeltaTagControl* tags, int reserved1,
                              int reserved2) = 0;                                           // 0
    virtual IPeltaError* Close() = 0;                                                       // 1
    virtual void Release() = 0;                                                             // 2
    virtual IPeltaError* ReadMetadata(IPeltaIPTCControl* iptc, IPeltaXMPControl* xmp) = 0;  // 3
    virtual IPeltaError* PlanSave(IPeltaIPTCControl* iptc, IPeltaXMPControl* xmp, PeltaSaveStep* steps,
                                  unsigned int* count) = 0;  // 4
    virtual void Reserved5() {}                              // 5
    virtual void Reserved6() {}                              // 6
    virtual void Reserved7() {}                              // 7
    virtual void Reserved8() {}                              // 8
    virtual void Reserved9() {}                              // 9
    virtual void Reserved10() {}                             // 10
    virtual IPeltaError* Save(IPeltaFileStream* output, IPeltaIPTCControl* iptc,
                              IPeltaXMPControl* xmp) = 0;  // 11

protected:
    ~IPeltaLoad() = default;
};
