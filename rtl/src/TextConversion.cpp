/*
 * Converts zero-ended text between UTF-8 and a named encoding with iconv, gathering the output in
 * chunks and giving no result on any reported error.
 */
#include "TextConversion.h"

#include <orvel/text.h>

#include <iconv.h>
#include <strings.h>
#include <cerrno>
#include <cstring>

namespace ovv {
namespace {

// Both spellings are accepted in either case, so the stricter check in Iconv is not missed because
// of how the name is written.
bool IsUtf8(const char* name) { return strcasecmp(name, "UTF-8") == 0 || strcasecmp(name, "UTF8") == 0; }

std::optional<std::string> Iconv(const char* to, const char* from, const char* text) {
    // iconv takes UTF-8 sequences of five and six bytes; the library does not.
    if (IsUtf8(from) && !orvel::text::isValidUtf8(text)) return std::nullopt;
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
            // A full chunk is no failure: iconv has moved `in` on, and the next round continues
            // there. 1500 ASCII bytes come out as 1024 and then 476.
            if (inLeft == 0) break;
        } else if (errno != E2BIG) {
            ok = false;  // EILSEQ, EINVAL: not valid in the source, or no representation in the target
        }
    }
    // Closed before either return, so a failed conversion does not leak the converter.
    iconv_close(converter);
    if (!ok) return std::nullopt;
    return out;
}

}  // namespace

std::optional<std::string> SystemToUtf8(const char* text, const char* encoding) {
    return Iconv("UTF-8", encoding, text);
}

std::optional<std::string> Utf8ToSystem(const char* text, const char* encoding) {
    return Iconv(encoding, "UTF-8", text);
}

}  // namespace ovv
