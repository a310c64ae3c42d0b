#include "Ptpipstorage/FNString.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cwchar>

namespace {

// Formatting stops growing here: a text this long is never a log line or a
// file name, and vswprintf cannot tell "no room" from other failures.
constexpr int32_t kMaxFormatChars = 16 * 1024 * 1024;

int FormatInto(char* buffer, size_t size, const char* format, va_list args) {
    return std::vsnprintf(buffer, size, format, args);
}

int FormatInto(wchar_t* buffer, size_t size, const wchar_t* format, va_list args) {
    return std::vswprintf(buffer, size, format, args);
}

}  // namespace

template <typename Ch>
void FNStringT<Ch>::Format(const Ch* format, ...) {
    va_list args;
    va_start(args, format);
    FormatArgs(format, args);
    va_end(args);
}

template <typename Ch>
int32_t FNStringT<Ch>::FormatArgs(const Ch* format, va_list args) {
    for (int32_t size = 256; size <= kMaxFormatChars; size += 256) {
        Ch* buffer = OpenBuffer(size);
        va_list attempt;
        va_copy(attempt, args);
        errno = 0;
        int written = FormatInto(buffer, size_t(size), format, attempt);
        va_end(attempt);
        if (written >= 0 && written < size) {
            CloseBuffer(-1);
            return Length();
        }
        // An encoding error will not go away with more room.
        if (written < 0 && errno != 0) break;
        if (written >= size) size = std::max(size, ((written + 1 + 255) / 256 - 1) * 256);
    }
    OpenBuffer(256)[0] = 0;
    CloseBuffer(0);
    return 0;
}

template void FNStringT<char>::Format(const char*, ...);
template int32_t FNStringT<char>::FormatArgs(const char*, va_list);
template void FNStringT<wchar_t>::Format(const wchar_t*, ...);
template int32_t FNStringT<wchar_t>::FormatArgs(const wchar_t*, va_list);
