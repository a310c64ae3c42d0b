// A picture's IPTC data, read and written back unchanged.
#pragma once

#include <Meridor/MeridorExport.h>
#include <Pelta/IPeltaError.h>

// The IPTC data of a picture, filled by IPeltaLoad::ReadMetadata and written back
// unchanged by IPeltaLoad::Save. The positions of the operations in the table are
// part of the binary interface; the reserved slots keep them.
class MERIDOR_EXPORT IPeltaIPTCControl {
public:
    static IPeltaError* CreateIPTCControl(IPeltaIPTCControl** control);

    virtual void Reserved0() {}   // 0
    virtual void Reserved1() {}   // 1
    virtual void Reserved2() {}   // 2
    virtual void Reserved3() {}   // 3
    virtual void Reserved4() {}   // 4
    virtual void Reserved5() {}   // 5
    virtual void Reserved6() {}   // 6
    virtual void Reserved7() {}   // 7
    virtual void Reserved8() {}   // 8
    virtual void Reserved9() {}   // 9
    virtual void Reserved10() {}  // 10
    virtual void Reserved11() {}  // 11
    virtual void Reserved12() {}  // 12
    virtual void Reserved13() {}  // 13
    virtual void Release() = 0;   // 14

protected:
    ~IPeltaIPTCControl() = default;
};
