/*
 * Converts text between encodings with iconv, using one constant table that ties each encoding to
 * an iconv name. EncodeText and DecodeText look up the name, run ConvertText with UTF-8 on the
 * other side, and give nothing unless the whole text converts. ConvertText reports a status
 * together with the partial output, and opens and closes its own converter on each call, so
 * conversions share nothing but the table.
 */
#include "TextEncodings.h"

#include <iconv.h>

#include <cerrno>

#include <orvel/text.h>

namespace borrin {

namespace {

// The table behind the "available" list: the classic encodings with the iconv names of glibc.
const std::vector<StringEncodingEntry> kEncodings = {
    {kCFStringEncodingUTF8, "UTF-8", "Unicode (UTF-8)"},
    {kCFStringEncodingMacRoman, "MACINTOSH", "Western (Mac OS Roman)"},
    {kCFStringEncodingISOLatin1, "ISO-8859-1", "Western (ISO Latin 1)"},
    {kCFStringEncodingWindowsLatin1, "CP1252", "Western (Windows Latin 1)"},
    {kCFStringEncodingISOLatin9, "ISO-8859-15", "Western (ISO Latin 9)"},
    {kCFStringEncodingMacIcelandic, "MAC-IS", "Icelandic (Mac OS)"},
    {kCFStringEncodingISOLatin2, "ISO-8859-2", "Central European (ISO Latin 2)"},
    {kCFStringEncodingWindowsLatin2, "CP1250", "Central European (Windows Latin 2)"},
    {kCFStringEncodingMacCyrillic, "MAC-CYRILLIC", "Cyrillic (Mac OS)"},
    {kCFStringEncodingWindowsCyrillic, "CP1251", "Cyrillic (Windows)"},
    {kCFStringEncodingKOI8_R, "KOI8-R", "Cyrillic (KOI8-R)"},
    {kCFStringEncodingMacJapanese, "SHIFT_JIS", "Japanese (Mac OS)"},
    {kCFStringEncodingShiftJIS, "SHIFT_JIS", "Japanese (Shift JIS)"},
    {kCFStringEncodingDOSJapanese, "CP932", "Japanese (Windows, DOS)"},
    {kCFStringEncodingEUC_JP, "EUC-JP", "Japanese (EUC)"},
    {kCFStringEncodingISO_2022_JP, "ISO-2022-JP", "Japanese (ISO 2022-JP)"},
    {kCFStringEncodingGB_18030_2000, "GB18030", "Chinese (GB 18030)"},
    {kCFStringEncodingBig5, "BIG5", "Traditional Chinese (Big 5)"},
    {kCFStringEncodingEUC_KR, "EUC-KR", "Korean (EUC)"},
    {kCFStringEncodingUnicode, "UTF-16LE", "Unicode (UTF-16)"},
    {kCFStringEncodingUTF16BE, "UTF-16BE", "Unicode (UTF-16BE)"},
    {kCFStringEncodingUTF16LE, "UTF-16LE", "Unicode (UTF-16LE)"},
    {kCFStringEncodingUTF32, "UTF-32LE", "Unicode (UTF-32)"},
    {kCFStringEncodingUTF32BE, "UTF-32BE", "Unicode (UTF-32BE)"},
    {kCFStringEncodingUTF32LE, "UTF-32LE", "Unicode (UTF-32LE)"},
    {kCFStringEncodingASCII, "ASCII", "Western (ASCII)"},
};

// Reads the length off the first byte: 0x41 gives 1, 0xC3 gives 2, 0xE2 gives 3 and 0xF0 gives 4.
// A stray continuation byte, 0x80 to 0xBF, counts as 1 and so is skipped alone.
std::size_t Utf8SequenceLength(unsigned char lead) {
    return lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

}  // namespace

const std::vector<StringEncodingEntry>& CFStringGetListOfAvailableEncodingEntries() { return kEncodings; }

CFStringEncoding CFStringGetSystemEncoding() { return kCFStringEncodingUTF8; }

// An encoding outside the table gives null, which ConvertText reports as unsupported. Several
// encodings may share a name, so a name does not lead back to one encoding.
const char* CFStringEncodingIconvName(CFStringEncoding encoding) {
    for (const StringEncodingEntry& entry : kEncodings) {
        if (entry.encoding == encoding) return entry.iconvName;
    }
    return nullptr;
}

// For 10 units this gives 31 in UTF-8, 41 in UTF-32, 54 in ISO-2022-JP and 21 by default. Three
// bytes per unit also cover UTF-8's 4-byte characters, since those take two UTF-16 units.
std::size_t CStringCapacity(std::size_t units, CFStringEncoding encoding) {
    switch (encoding) {
        case kCFStringEncodingUTF8:
        case kCFStringEncodingEUC_JP:
            return units * 3 + 1;
        case kCFStringEncodingUTF32:
        case kCFStringEncodingUTF32BE:
        case kCFStringEncodingUTF32LE:
        case kCFStringEncodingGB_18030_2000:
            return units * 4 + 1;
        case kCFStringEncodingISO_2022_JP:
            // Each character may open with a 3-byte escape; the text ends with one back to ASCII.
            return units * 5 + 3 + 1;
        default:
            return units * 2 + 1;
    }
}

// UTF-8 appears twice, first as the system encoding and again as the table's own entry.
std::vector<CFStringEncoding> EncodingOrder() {
    std::vector<CFStringEncoding> order{CFStringGetSystemEncoding()};
    for (const StringEncodingEntry& entry : kEncodings) order.push_back(entry.encoding);
    return order;
}

Conversion ConvertText(std::string_view input, const char* from, const char* to, std::size_t limit,
                       std::optional<char> lossByte) {
    Conversion result;
    if (!from || !to) {
        result.status = kTextUnsupportedEncodingErr;
        return result;
    }
    // iconv_open takes the target encoding first, the reverse of this function's parameters.
    const iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        result.status = kTextUnsupportedEncodingErr;
        return result;
    }
    // Sized to the limit at once, so the pointer handed to iconv stays valid throughout. The
    // unused end is cut off after the loop.
    std::string out(limit, '\0');
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char* next = out.data();
    std::size_t outLeft = limit;
    bool flushed = false;
    while (result.status == noErr) {
        // When the input is used up, a call with null input writes any closing sequence the target
        // needs, such as ISO-2022-JP's return to ASCII.
        const std::size_t done = inLeft > 0 ? iconv(converter, &in, &inLeft, &next, &outLeft)
                                            : iconv(converter, nullptr, nullptr, &next, &outLeft);
        if (done != static_cast<std::size_t>(-1)) {
            // Success on the last input only sets the flag; the closing call comes in the next
            // round, and its success ends the loop. "AB" thus takes one round to convert and one
            // to close.
            if (inLeft == 0 && flushed) break;
            if (inLeft == 0) flushed = true;
            continue;
        }
        // iconv stops with its pointers at the character it could not handle. A loss byte is used
        // only for UTF-8 input, because the skip is measured from a UTF-8 lead byte. The status
        // then stays noErr and the loop goes on: "é" to ASCII with '?' skips 2 bytes and writes
        // one.
        if (errno == E2BIG) {
            result.status = kTECOutputBufferFullStatus;
        } else if (errno == EILSEQ && lossByte && std::string_view(from) == "UTF-8" && outLeft > 0) {
            // A character the target cannot carry (or a broken one) becomes the loss byte.
            const std::size_t skip = std::min(Utf8SequenceLength(static_cast<unsigned char>(*in)), inLeft);
            in += skip;
            // The skip is capped at the bytes left, so a character cut off at the end cannot make
            // this wrap.
            inLeft -= skip;
            *next++ = *lossByte;
            // Must fall with each byte written by hand, since the final length is computed from
            // it.
            --outLeft;
        } else if (errno == EILSEQ) {
            result.status = kTextUndefinedElementErr;
        } else {
            // Input that ends in the middle of a character (EINVAL) comes here.
            result.status = kTextMalformedInputErr;
        }
    }
    iconv_close(converter);
    // Counts the input consumed up to the stop, characters replaced by the loss byte included.
    result.bytesRead = input.size() - inLeft;
    out.resize(limit - outLeft);
    result.bytes = std::move(out);
    return result;
}

// The input is checked first, so a failed conversion points to the encoding and not to broken
// UTF-8. The limit for 10 bytes of text is 56.
std::optional<std::string> EncodeText(std::string_view utf8, CFStringEncoding encoding) {
    const char* name = CFStringEncodingIconvName(encoding);
    if (!name || !orvel::text::isValidUtf8(utf8)) return std::nullopt;
    // Every encoding of the table takes at most 4 bytes per character, ISO-2022-JP its escapes.
    Conversion conversion = ConvertText(utf8, "UTF-8", name, utf8.size() * 4 + 16);
    if (conversion.status != noErr) return std::nullopt;
    return std::move(conversion.bytes);
}

// The limit allows for growth: the one-byte euro sign of CP1252 takes 3 bytes in UTF-8. The output
// is checked as well, so a returned text is valid UTF-8.
std::optional<std::string> DecodeText(std::string_view bytes, CFStringEncoding encoding) {
    const char* name = CFStringEncodingIconvName(encoding);
    if (!name) return std::nullopt;
    Conversion conversion = ConvertText(bytes, name, "UTF-8", bytes.size() * 4 + 16);
    if (conversion.status != noErr || !orvel::text::isValidUtf8(conversion.bytes)) return std::nullopt;
    return std::move(conversion.bytes);
}

}  // namespace borrin
