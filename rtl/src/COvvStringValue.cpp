/*
 * Holds one text in up to three encodings: system, UTF-8 and UTF-16. The kind records the form the
 * text was given in; the other forms are made when first asked for and kept until Clear. UTF-8
 * lies between the other two, so going from system encoding to UTF-16 also leaves a UTF-8 copy
 * behind. The Init methods expect a fresh value, which COvvStringData gives them by attaching a
 * new one before each call.
 */
#include <OvbKestonRTL/COvvStringData.h>
#include <OvbKestonRTL/OvvResultCodes.h>

#include "SystemEncoding.h"
#include "TextConversion.h"

#include <orvel/text.h>

#include <cstring>
#include <optional>
#include <string>

namespace {

char* CopyBytes(const char* text, std::size_t length) {
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

char* CopyBytes(const char* text) { return CopyBytes(text, std::strlen(text)); }

// A failed conversion becomes an empty text, so the pointer getters do not return null.
char* CopyBytes(const std::optional<std::string>& text) {
    return text ? CopyBytes(text->data(), text->size()) : CopyBytes("");
}

std::size_t UnitCount(const unsigned short* text) {
    std::size_t units = 0;
    while (text[units]) ++units;
    return units;
}

unsigned short* CopyUnits(const unsigned short* text, std::size_t units) {
    auto* copy = new unsigned short[units + 1];
    std::memcpy(copy, text, units * sizeof *text);
    copy[units] = 0;
    return copy;
}

unsigned short* CopyUnits(const std::optional<std::u16string>& text) {
    static const unsigned short kEmpty[1] = {0};
    if (!text) return CopyUnits(kEmpty, 0);
    return CopyUnits(reinterpret_cast<const unsigned short*>(text->data()), text->size());
}

// One per UTF-8 character: ASCII bytes and lead bytes.
bool IsCountedUtf8Byte(unsigned char byte) {
    // Continuation bytes, 0x80 to 0xBF, are left out: "é" is C3 A9 and counts once. C0, C1 and F5
    // upwards do not occur in valid UTF-8.
    return (byte >= 0x01 && byte <= 0x7F) || (byte >= 0xC2 && byte <= 0xF4);
}

}  // namespace

using Value = COvvStringData::COvvStringValue;

Value::COvvStringValue() : m_kind(kNone), m_system(nullptr), m_utf8(nullptr), m_unicode(nullptr) {}

Value::~COvvStringValue() { Clear(); }

// Pointers handed out by the getters end here. Resetting the kind lets the next getter choose it
// afresh.
void Value::Clear() {
    delete[] m_system;
    delete[] m_utf8;
    delete[] m_unicode;
    m_system = m_utf8 = nullptr;
    m_unicode = nullptr;
    m_kind = kNone;
}

unsigned int Value::InitWithSystemEncoding(const char* text) {
    if (!text) return kOvvInvalid;
    m_system = CopyBytes(text);
    m_kind = kSystemEncoding;
    return kOvvSuccess;
}

unsigned int Value::InitWithUtf8(const char* text) {
    if (!text) return kOvvInvalid;
    m_utf8 = CopyBytes(text);
    m_kind = kUtf8;
    return kOvvSuccess;
}

unsigned int Value::InitWithUnicode(const unsigned short* text) {
    if (!text) return kOvvInvalid;
    m_unicode = CopyUnits(text, UnitCount(text));
    m_kind = kUnicode;
    return kOvvSuccess;
}

// A value without text takes the kind of the first form asked of it, with an empty text.
void Value::TakeKindIfNone(Kind kind) {
    if (m_kind != kNone) return;
    m_kind = kind;
    if (kind == kSystemEncoding) m_system = CopyBytes("");
    if (kind == kUtf8) m_utf8 = CopyBytes("");
    if (kind == kUnicode) m_unicode = CopyUnits(std::nullopt);
}

const char* Value::GetPtrSystemEncoding() {
    TakeKindIfNone(kSystemEncoding);
    // The kind is settled by now, so GetPtrUtf8 converts from the form that is present instead of
    // starting an empty UTF-8 text.
    if (!m_system) m_system = CopyBytes(ovv::Utf8ToSystem(GetPtrUtf8(), ovv::kSystemEncoding));
    return m_system;
}

const char* Value::GetPtrUtf8() {
    TakeKindIfNone(kUtf8);
    if (m_utf8) return m_utf8;
    // Only the system and Unicode kinds get this far, as a value of the UTF-8 kind has m_utf8 set
    // and has already returned.
    if (m_kind == kSystemEncoding) {
        m_utf8 = CopyBytes(ovv::SystemToUtf8(m_system, ovv::kSystemEncoding));
    } else {
        m_utf8 = CopyBytes(orvel::text::utf16ToUtf8(
            std::u16string_view(reinterpret_cast<const char16_t*>(m_unicode), UnitCount(m_unicode))));
    }
    return m_utf8;
}

const unsigned short* Value::GetPtrUnicode() {
    TakeKindIfNone(kUnicode);
    if (!m_unicode) {
        m_unicode = CopyUnits(orvel::text::utf8ToUtf16(GetPtrUtf8()));
    }
    return m_unicode;
}

unsigned int Value::GetLengthByteSystemEncoding() {
    return static_cast<unsigned int>(std::strlen(GetPtrSystemEncoding()));
}
unsigned int Value::GetLengthByteUtf8() { return static_cast<unsigned int>(std::strlen(GetPtrUtf8())); }
// Bytes without the terminator, two for each UTF-16 unit; a character outside the basic plane
// takes two units and so counts 4.
unsigned int Value::GetLengthByteUnicode() {
    return static_cast<unsigned int>(2 * UnitCount(GetPtrUnicode()));
}

// What is counted depends on the kind: UTF-16 units for Unicode and system text, characters for
// UTF-8. U+1F600 counts 2 in a value set from Unicode but 1 in a value set from UTF-8.
unsigned int Value::GetLengthChar() const {
    switch (m_kind) {
        case kUnicode:
            return static_cast<unsigned int>(UnitCount(m_unicode));
        case kUtf8: {
            unsigned int count = 0;
            for (const char* p = m_utf8; *p; ++p) count += IsCountedUtf8Byte(static_cast<unsigned char>(*p));
            return count;
        }
        case kSystemEncoding: {
            // Being const, this converts afresh at each call and does not keep the result. Text
            // that cannot be converted has length 0.
            const std::optional<std::string> utf8 = ovv::SystemToUtf8(m_system, ovv::kSystemEncoding);
            if (!utf8) return 0;
            const std::optional<std::u16string> units = orvel::text::utf8ToUtf16(*utf8);
            return units ? static_cast<unsigned int>(units->size()) : 0;
        }
        case kNone:
            break;
    }
    return 0;
}

bool Value::HasValueSystemEncoding() const { return m_system != nullptr; }
bool Value::HasValueUnicode() const { return m_unicode != nullptr; }
bool Value::HasValueUtf8() const { return m_utf8 != nullptr; }

// Looks at the form the text was given in, without creating others. System text that cannot be
// converted counts as empty although it has bytes, in line with the empty UTF-8 text its getter
// would return.
bool Value::IsEmpty() const {
    switch (m_kind) {
        case kUnicode:
            return m_unicode[0] == 0;
        case kUtf8:
            return m_utf8[0] == '\0';
        case kSystemEncoding: {
            if (m_system[0] == '\0') return true;
            const std::optional<std::string> utf8 = ovv::SystemToUtf8(m_system, ovv::kSystemEncoding);
            return !utf8 || utf8->empty();
        }
        case kNone:
            break;
    }
    return true;
}
