// Loading a picture's metadata and saving it with changed tags.
#pragma once

#include <Meridor/IPeltaFileStream.h>
#include <Meridor/IPeltaIPTCControl.h>
#include <Meridor/IPeltaTagControl.h>
#include <Meridor/IPeltaXMPControl.h>
#include <Meridor/MeridorExport.h>
#include <Pelta/IPeltaError.h>

// Loads a picture's metadata and saves the picture with changed tags.
// Open binds the tag control to the picture; Save writes a complete picture file
// (the picture's own bytes, the tags as the tag control holds them, the IPTC and
// XMP data byte for byte as they are in the picture) to the output stream's file.
// Save streams: it holds only the metadata in memory, whatever the picture's
// size. It writes JPEG pictures (a new APP1 Exif segment, every other segment as
// it was) and TIFF-structured ones (a new first IFD after the copied file);
// any other format asks to be skipped (key 0x80020) and is refused by Save.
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
    virtual void Reserved4() {}                                                             // 4
    virtual void Reserved5() {}                                                             // 5
    virtual void Reserved6() {}                                                             // 6
    virtual void Reserved7() {}                                                             // 7
    virtual void Reserved8() {}                                                             // 8
    virtual void Reserved9() {}                                                             // 9
    virtual void Reserved10() {}                                                            // 10
    virtual IPeltaError* Save(IPeltaFileStream* output, IPeltaIPTCControl* iptc,
                              IPeltaXMPControl* xmp) = 0;  // 11

protected:
    ~IPeltaLoad() = default;
};
