#include "TextConversion.h"

#include "SystemEncoding.h"

#include <unicode/ustring.h>

#include <iconv.h>
#include <strings.h>
#include <cerrno>
#include <cstring>

namespace ovv {
namespace {

bool IsUtf8(const char* name) { return strcasecmp(name, "UTF-8") == 0 || strcasecmp(name, "UTF8") == 0; }

// iconv takes UTF-8 sequences of five and six bytes; the library does not.
bool IsStrictUtf8(const char* text) {
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(nullptr, 0, nullptr, text, -1, &status);
    return status == U_BUFFER_OVERFLOW_ERROR || U_SUCCESS(status);
}

std::optional<std::string> Iconv(const char* to, const char* from, const char* text) {
    if (IsUtf8(from) && !IsStrictUtf8(text)) return std::nullopt;
    iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::size_t inLeft = std::strlen(text);
    char* in = const_cast<char*>(text);
    std::string out;
    char chunk[1024];
    bool ok = true;
    while (ok) {
        char* outPtr = chunk;
        std::size_t outLeft = sizeof chunk;
        const std::size_t done =
            iconv(converter, inLeft ? &in : nullptr, inLeft ? &inLeft : nullptr, &outPtr, &outLeft);
        out.append(chunk, static_cast<std::size_t>(outPtr - chunk));
        if (done != static_cast<std::size_t>(-1)) {
            if (inLeft == 0) break;
        } else if (errno != E2BIG) {
            ok = false;  // EILSEQ, EINVAL: not valid in the source, or no representation in the target
        }
    }
    iconv_close(converter);
    if (!ok) return std::nullopt;
    return out;
}

}  // namespace

std::optional<std::string> SystemToUtf8(const char* text) { return Iconv("UTF-8", SystemEncoding(), text); }

std::optional<std::string> Utf8ToSystem(const char* text) { return Iconv(SystemEncoding(), "UTF-8", text); }

std::optional<std::u16string> Utf8ToUtf16(const char* text, std::size_t length) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t units = 0;
    u_strFromUTF8(nullptr, 0, &units, text, static_cast<int32_t>(length), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    std::u16string out(static_cast<std::size_t>(units), u'\0');
    status = U_ZERO_ERROR;
    u_strFromUTF8(out.data(), units, nullptr, text, static_cast<int32_t>(length), &status);
    if (U_FAILURE(status)) return std::nullopt;
    return out;
}

std::optional<std::string> Utf16ToUtf8(const char16_t* text, std::size_t length) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t bytes = 0;
    u_strToUTF8(nullptr, 0, &bytes, text, static_cast<int32_t>(length), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    std::string out(static_cast<std::size_t>(bytes), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), bytes, nullptr, text, static_cast<int32_t>(length), &status);
    if (U_FAILURE(status)) return std::nullopt;
    return out;
}

}  // namespace ovv
