/*
 * Lets copies of a string share one heap value. The sharers form a doubly linked chain that takes
 * the place of a reference count: copying joins the chain, destroying or clearing leaves it, and
 * whoever is alone in it frees the value. Setting a new text leaves the chain first, so the other
 * sharers keep the old one. The chain holds the addresses of the string objects themselves, so
 * they must not be moved bytewise.
 */
#include <OvbKestonRTL/COvvStringData.h>
#include <OvbKestonRTL/OvvResultCodes.h>

#include <orvel/text.h>
#include <orvel/value.h>

#include <cstring>
#include <string>

COvvStringData::COvvStringData() : m_previous(nullptr), m_next(nullptr), m_value(nullptr) {}

COvvStringData::COvvStringData(const COvvStringData& other) : COvvStringData() { Join(other); }

COvvStringData::~COvvStringData() { Leave(); }

COvvStringData& COvvStringData::operator=(const COvvStringData& other) {
    if (this == &other) return *this;
    Leave();
    Join(other);
    return *this;
}

// Joins right after `source` in its sharing chain; nothing when it has no value.
void COvvStringData::Join(const COvvStringData& source) {
    // Strings without a value are not linked, so a value that either of them makes later belongs
    // to it alone.
    if (!source.m_value) return;
    m_value = source.m_value;
    // Joining writes into the source's links although the source is const. Its old m_next must be
    // read before it is overwritten: with A and C linked, a copy B of A gives A, B, C.
    m_previous = const_cast<COvvStringData*>(&source);
    m_next = source.m_next;
    if (m_next) m_next->m_previous = this;
    source.m_next = this;
}

// Leaves the sharing chain; the last sharer frees the value.
void COvvStringData::Leave() {
    if (!m_value) return;
    if (m_previous) m_previous->m_next = m_next;
    if (m_next) m_next->m_previous = m_previous;
    // No neighbours means the last sharer, so this test must come before the links are reset.
    if (!m_previous && !m_next) delete m_value;
    m_previous = m_next = nullptr;
    m_value = nullptr;
}

void COvvStringData::AttachNewValue() {
    Leave();
    m_value = new COvvStringValue;
}

void COvvStringData::Clear() { Leave(); }

unsigned int COvvStringData::InitWithSystemEncoding(const char* text) {
    AttachNewValue();
    return m_value->InitWithSystemEncoding(text);
}

// The former text is gone even when null is passed, which gives kOvvInvalid and an empty string.
// The text must not point into this string's own value, which is let go before the copy is made.
unsigned int COvvStringData::InitWithUtf8(const char* text) {
    AttachNewValue();
    return m_value->InitWithUtf8(text);
}

unsigned int COvvStringData::InitWithUnicode(const unsigned short* text) {
    AttachNewValue();
    return m_value->InitWithUnicode(text);
}

// Null or a value that is not a string clears the text and gives kOvvInvalid; a string that is not
// valid UTF-8 counts as success with an empty text.
unsigned int COvvStringData::InitWithCFString(const orvel::Value* text) {
    Clear();
    const std::string* utf8 = text ? text->asString() : nullptr;
    if (!utf8) return kOvvInvalid;
    return InitWithUtf8(orvel::text::isValidUtf8(*utf8) ? utf8->c_str() : "");
}

orvel::Value COvvStringData::CreateCopyCFString() const {
    const char* utf8 = GetPtrUtf8();
    return orvel::Value(std::string(orvel::text::isValidUtf8(utf8) ? utf8 : ""));
}

// Makes an empty value on demand, so the pointer getters have something to point at even in a
// const string that was never set. The length and Has methods do not create one.
COvvStringData::COvvStringValue& COvvStringData::Value() const {
    if (!m_value) m_value = new COvvStringValue;
    return *m_value;
}

const char* COvvStringData::GetPtrSystemEncoding() const { return Value().GetPtrSystemEncoding(); }
const char* COvvStringData::GetPtrUtf8() const { return Value().GetPtrUtf8(); }
const unsigned short* COvvStringData::GetPtrUnicode() const { return Value().GetPtrUnicode(); }

unsigned int COvvStringData::GetLengthByteSystemEncoding() const {
    return m_value ? m_value->GetLengthByteSystemEncoding() : 0;
}
unsigned int COvvStringData::GetLengthByteUtf8() const { return m_value ? m_value->GetLengthByteUtf8() : 0; }
unsigned int COvvStringData::GetLengthByteUnicode() const {
    return m_value ? m_value->GetLengthByteUnicode() : 0;
}
unsigned int COvvStringData::GetLengthChar() const { return m_value ? m_value->GetLengthChar() : 0; }
bool COvvStringData::HasValueSystemEncoding() const { return m_value && m_value->HasValueSystemEncoding(); }
bool COvvStringData::HasValueUtf8() const { return m_value && m_value->HasValueUtf8(); }
bool COvvStringData::HasValueUnicode() const { return m_value && m_value->HasValueUnicode(); }
bool COvvStringData::IsEmpty() const { return !m_value || m_value->IsEmpty(); }

// Start and count are in characters, turned into byte offsets before cutting: from "añb", start 1
// and count 1 give the two bytes of "ñ". An empty part gives a string without a value.
COvvStringData COvvStringData::Mid(unsigned int start, unsigned int count) const {
    const std::string_view text = GetPtrUtf8();
    const std::string_view from = text.substr(orvel::text::characterOffset(text, start));
    const std::string_view part = from.substr(0, orvel::text::characterOffset(from, count));
    COvvStringData result;
    if (!part.empty()) result.InitWithUtf8(std::string(part).c_str());
    return result;
}
