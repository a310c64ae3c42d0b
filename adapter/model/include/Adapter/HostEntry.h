// A paired computer or the adapter itself: a 16-byte GUID and a name, and the GUID's braced text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "Adapter/ByteCodec.h"
#include "Adapter/PtpString.h"

namespace lumetra {

using Guid = std::array<uint8_t, 16>;

struct HostEntry {
    Guid identifier{};  // zero-filled until set
    PtpString name;

    // 16 identifier bytes, then the name with the length that remains; false when the 16 bytes are
    // not there (nothing read) or the name does not fit (the name then stays empty).
    bool read(ByteReader& reader);
    uint8_t* write(uint8_t* p) const;
    size_t size() const { return 16 + ptpStringSize(name); }
    void clearName() { name.clear(); }
    bool operator==(const HostEntry&) const = default;
};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case: bytes 3..0, 5 4, 7 6, 8 9, 10..15.
std::wstring guidToText(const Guid& guid);
// The inverse: the first 32 hexadecimal digits (either case), braces and hyphens skipped. False when
// fewer than 32 digits are found or another character stands among them; the buffer then stays.
bool guidFromText(std::wstring_view text, Guid& guid);

// This computer's identifier, as the transport bundle "Ptpsock.framework" in `applicationFolder`
// reports it; false (guid unchanged) when it cannot be had.
bool hostGuid(Guid& guid, const std::filesystem::path& applicationFolder);
bool hostGuid(Guid& guid);

}  // namespace lumetra
