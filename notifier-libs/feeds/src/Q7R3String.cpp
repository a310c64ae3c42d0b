/*
 * Gives the library a string of unsigned bytes on top of std::basic_string. PlatformString does
 * the storing and searching, and Q7R3String adds comparison, assignment and joining. Text that
 * comes in as a pointer ends at its first zero byte. A null pointer throws where text is to be
 * stored, while searches and comparisons treat it as no match.
 */
#include "OvRSSLib/Q7R3String.h"

#include <cstring>
#include <stdexcept>

namespace Q7R3RSSLib {
namespace {

const unsigned char* Checked(const unsigned char* text) {
    if (text == nullptr) throw std::logic_error("Q7R3String: construction from a null pointer");
    return text;
}

// The length of a checked text: the standard traits of unsigned char find the end byte by byte,
// the C library's strlen many bytes at a time.
std::size_t CheckedLength(const unsigned char* text) {
    // Checked runs before strlen, so a null pointer ends in a logic_error and not in a read
    // through it.
    return std::strlen(reinterpret_cast<const char*>(Checked(text)));
}
std::size_t CheckedLength(const char* text) {
    return CheckedLength(reinterpret_cast<const unsigned char*>(text));
}

}  // namespace

PlatformString::PlatformString() = default;
// The length argument is worked out before the base constructor runs, so the null check comes
// ahead of any copying.
PlatformString::PlatformString(const unsigned char* text)
    : std::basic_string<unsigned char>(text, CheckedLength(text)) {}
PlatformString::PlatformString(const char* text)
    : std::basic_string<unsigned char>(reinterpret_cast<const unsigned char*>(text), CheckedLength(text)) {}
PlatformString::PlatformString(unsigned char byte) : std::basic_string<unsigned char>(1, byte) {}
PlatformString::PlatformString(const PlatformString& other) = default;
PlatformString& PlatformString::operator=(const PlatformString& other) = default;
PlatformString::~PlatformString() = default;

// Returns a byte offset or -1: "nn" in "channel" is at 3. An empty text is found at 0.
long PlatformString::Find(const unsigned char* text) const {
    if (text == nullptr) return -1;
    const size_type at = find(text);
    return at == npos ? -1 : static_cast<long>(at);
}

// Returns the new length: "b" put into "ac" at 1 makes "abc" and returns 3. A position equal to
// the length appends; one beyond it throws out_of_range from the standard insert.
long PlatformString::Insert(long position, const unsigned char* text) {
    if (position < 0) throw std::out_of_range("Q7R3String::Insert: negative position");
    insert(static_cast<size_type>(position), Checked(text));
    return GetLength();
}

long PlatformString::GetLength() const { return static_cast<long>(size()); }

// Null for an empty string, unlike Q7R3String::GetBuffer, which returns the data pointer even
// then. Either pointer is good only until the string changes.
unsigned char* PlatformString::GetBuffer() { return empty() ? nullptr : data(); }

bool operator==(const PlatformString& string, unsigned char byte) {
    return string.size() == 1 && string[0] == byte;
}
bool operator==(unsigned char byte, const PlatformString& string) { return string == byte; }

Q7R3String::Q7R3String() = default;
Q7R3String::Q7R3String(const unsigned char* text) : PlatformString(text) {}
Q7R3String::Q7R3String(const char* text) : PlatformString(text) {}
Q7R3String::Q7R3String(unsigned char byte) : PlatformString(byte) {}
Q7R3String::Q7R3String(const Q7R3String& other) = default;

// Tells equal (0) from different (1) and gives no order, so it cannot be used for sorting. The
// lengths have to agree first: a string holding a, a zero byte and b has size 3 and differs from
// the text "a".
int Q7R3String::Compare(const unsigned char* text) const {
    if (text == nullptr) return 1;
    const size_t length = std::strlen(reinterpret_cast<const char*>(text));
    return length == size() && std::memcmp(data(), text, length) == 0 ? 0 : 1;
}

long Q7R3String::Find(const unsigned char* text) const { return PlatformString::Find(text); }
long Q7R3String::Insert(long position, const unsigned char* text) {
    return PlatformString::Insert(position, text);
}
long Q7R3String::GetLength() const { return PlatformString::GetLength(); }
unsigned char* Q7R3String::GetBuffer() { return data(); }
Q7R3String::operator unsigned char*() { return data(); }

Q7R3String& Q7R3String::operator=(const Q7R3String& other) = default;
Q7R3String& Q7R3String::operator=(const unsigned char* text) {
    // The length is taken first, so a null pointer throws with the old value still in place.
    assign(text, CheckedLength(text));
    return *this;
}
Q7R3String& Q7R3String::operator=(const char* text) {
    assign(reinterpret_cast<const unsigned char*>(text), CheckedLength(text));
    return *this;
}
Q7R3String& Q7R3String::operator=(unsigned char byte) {
    assign(1, byte);
    return *this;
}

Q7R3String& Q7R3String::operator+=(const Q7R3String& other) {
    append(other);
    return *this;
}
Q7R3String& Q7R3String::operator+=(const unsigned char* text) {
    append(text, CheckedLength(text));
    return *this;
}
Q7R3String& Q7R3String::operator+=(unsigned char byte) {
    push_back(byte);
    return *this;
}

Q7R3String operator+(const Q7R3String& left, const Q7R3String& right) {
    Q7R3String result(left);
    return result += right;
}
Q7R3String operator+(const Q7R3String& left, const unsigned char* right) {
    Q7R3String result(left);
    return result += right;
}
Q7R3String operator+(const unsigned char* left, const Q7R3String& right) {
    Q7R3String result(left);
    return result += right;
}
Q7R3String operator+(const Q7R3String& left, unsigned char right) {
    Q7R3String result(left);
    return result += right;
}
Q7R3String operator+(unsigned char left, const Q7R3String& right) {
    // Picks the constructor for a single byte, so the left operand becomes a string of length 1.
    Q7R3String result(left);
    return result += right;
}

bool operator==(const Q7R3String& left, const Q7R3String& right) {
    return left.size() == right.size() && left.compare(right) == 0;
}
bool operator==(const Q7R3String& left, const unsigned char* right) {
    return right != nullptr && left.Compare(right) == 0;
}
bool operator==(const unsigned char* left, const Q7R3String& right) { return right == left; }
bool operator==(const Q7R3String& left, unsigned char right) {
    // The cast picks the PlatformString overload; without it this operator would call itself
    // without end.
    return static_cast<const PlatformString&>(left) == right;
}
bool operator==(unsigned char left, const Q7R3String& right) { return right == left; }

// Orders by unsigned byte value, with a shorter string before a longer one that starts with it:
// "ab" comes before "abc", and bytes from 0x80 up come after ASCII.
bool operator<(const Q7R3String& left, const Q7R3String& right) { return left.compare(right) < 0; }

}  // namespace Q7R3RSSLib
