#include "TempFileName.h"

#include "orvel/file_name.h"

#include <cstdio>

namespace storage {

namespace {

constexpr int32_t kMaxNameBytes = 255;     // NAME_MAX
constexpr int32_t kShortPrefixChars = 60;  // at most 180 bytes in the narrow form

// What a file name may not hold becomes '_'.
FNWideString Plain(const FNWideString& text) {
    FNWideString result(text);
    for (int32_t i = 0; i < result.Length(); ++i) {
        if (orvel::unsafeInFileName(char32_t(result.CharAt(i)))) result.SetCharAt(i, L'_');
    }
    return result;
}

// FNV-1a over 32-bit units; each text goes in with its length first, so no
// two different sets of texts feed the same units.
class Fnv1a {
public:
    void Add(uint32_t unit) {
        for (int b = 0; b < 4; ++b) {
            m_hash ^= (unit >> (8 * b)) & 0xFF;
            m_hash *= 0x100000001B3ULL;
        }
    }
    void Add(const FNWideString& text) {
        Add(uint32_t(text.Length()));
        for (int32_t i = 0; i < text.Length(); ++i) Add(uint32_t(text.CharAt(i)));
    }
    uint64_t Value() const { return m_hash; }

private:
    uint64_t m_hash = 0xCBF29CE484222325ULL;
};

int32_t NarrowBytes(const FNWideString& name) {
    int32_t bytes = 0;
    for (int32_t i = 0; i < name.Length(); ++i) {
        uint32_t ch = uint32_t(name.CharAt(i)) & 0xFFFF;
        bytes += ch < 0x80 ? 1 : ch < 0x800 ? 2 : 3;
    }
    return bytes;
}

}  // namespace

FNWideString TempFileName(const FNWideString& deviceID, const FNWideString& objPath,
                          const FNWideString& capDate, uint32_t size, std::optional<uint32_t> twin) {
    FNWideString path(objPath);
    path.Replace(L'/', L'_');
    path.Replace(L'.', L'_');
    FNWideString sizeText;
    sizeText.Format(L"%u", size);
    // The readable part alone is ambiguous (A.JPG and A_JPG read alike): a hash
    // of the exact texts and the size keeps one object's file from another's.
    Fnv1a identity;
    identity.Add(deviceID);
    identity.Add(objPath);
    identity.Add(capDate);
    identity.Add(size);
    if (twin) identity.Add(*twin);
    FNWideString hash;
    hash.Format(L"_%016llX.tmp", static_cast<unsigned long long>(identity.Value()));
    FNWideString name = Plain(deviceID) + L"_" + Plain(path) + L"_" + Plain(capDate) + L"_" + sizeText + hash;
    if (NarrowBytes(name) <= kMaxNameBytes) return name;

    FNWideString prefix = name.Head(kShortPrefixChars);
    // Do not end the prefix inside a UTF-16 pair.
    if (!prefix.IsEmpty()) {
        wchar_t last = prefix.CharAt(prefix.Length() - 1);
        if (last >= 0xD800 && last <= 0xDBFF) prefix = prefix.Head(prefix.Length() - 1);
    }
    return prefix + hash;
}

}  // namespace storage
