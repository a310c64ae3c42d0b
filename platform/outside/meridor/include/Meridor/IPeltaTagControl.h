// The tags of one picture, by key.
#pragma once

#include <Meridor/MeridorExport.h>
#include <Pelta/IPeltaError.h>

// The tags of one picture. Keys below 0x10000 are the picture's EXIF/TIFF tags of
// the first image (306 DateTime, 305 Software, ...); keys from 0x10000 up are the
// library's own properties of the loaded picture:
//   0x80020  the skip key: reported present for every opened picture, 1 when this
//            library cannot write the metadata of the picture's format (a stamp
//            would have to fail), else 0.
// Value types: 2 text (bytes up to the first NUL, at most `size`), 3 signed 32-bit
// integer (`size` 4). A tag control is bound to a picture by IPeltaLoad::Open.
//
// The positions of the operations in the table are part of the binary interface;
// the reserved slots keep them.
class MERIDOR_EXPORT IPeltaTagControl {
public:
    static constexpr int kTypeText = 2;
    static constexpr int kTypeInt32 = 3;
    static constexpr unsigned int kKeySkip = 0x80020;

    static IPeltaError* CreateTagControl(IPeltaTagControl** control);

    virtual void Release() = 0;  // 0
    virtual void Reserved1() {}  // 1
    virtual void Reserved2() {}  // 2
    virtual void Reserved3() {}  // 3
    virtual void Reserved4() {}  // 4
    // Copies the value into `value` (`size` bytes available; text with its NUL).
    virtual IPeltaError* GetValue(unsigned int key, int type, unsigned int size, void* value,
                                  int flags) = 0;  // 5
    virtual IPeltaError* SetValue(unsigned int key, int type, unsigned int size, const void* value,
                                  int flags) = 0;          // 6
    virtual IPeltaError* RemoveKey(unsigned int key) = 0;  // 7
    virtual void Reserved8() {}                            // 8
    virtual void Reserved9() {}                            // 9
    virtual bool HasKey(unsigned int key, int flags) = 0;  // 10

protected:
    ~IPeltaTagControl() = default;
};
