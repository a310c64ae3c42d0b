// A picture's XMP data, read and kept byte for byte.
#pragma once

#include <Meridor/MeridorExport.h>
#include <Pelta/IPeltaError.h>

// The XMP data of a picture, filled by IPeltaLoad::ReadMetadata. Save writes
// the picture's XMP packet byte for byte as it is in the file; kKeepPacket
// (4000), which says so, is the one setting there is (any other is refused).
// The positions of the operations in the table are part of the binary interface;
// the reserved slots keep them.
class MERIDOR_EXPORT IPeltaXMPControl {
public:
    static constexpr int kKeepPacket = 4000;

    static IPeltaError* CreateXMPControl(IPeltaXMPControl** control);

    virtual void Reserved0() {}                        // 0
    virtual void Reserved1() {}                        // 1
    virtual void Reserved2() {}                        // 2
    virtual void Reserved3() {}                        // 3
    virtual void Reserved4() {}                        // 4
    virtual void Reserved5() {}                        // 5
    virtual void Reserved6() {}                        // 6
    virtual void Reserved7() {}                        // 7
    virtual void Reserved8() {}                        // 8
    virtual void Reserved9() {}                        // 9
    virtual void Reserved10() {}                       // 10
    virtual void Reserved11() {}                       // 11
    virtual void Reserved12() {}                       // 12
    virtual void Reserved13() {}                       // 13
    virtual void Release() = 0;                        // 14
    virtual IPeltaError* SetSetting(int setting) = 0;  // 15

protected:
    ~IPeltaXMPControl() = default;
};
