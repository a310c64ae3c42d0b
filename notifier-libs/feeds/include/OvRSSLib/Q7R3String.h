// The feed library's byte strings: UTF-8 bytes exactly as the XML parser delivers them.
#pragma once

#include <string>
#include <vector>

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace Q7R3RSSLib {

// A counted byte string that may hold any byte, NULs included.
class PlatformString : public std::basic_string<unsigned char> {
public:
    PlatformString();
    PlatformString(const unsigned char* text);
    PlatformString(const char* text);
    PlatformString(unsigned char byte);
    PlatformString(const PlatformString& other);
    PlatformString& operator=(const PlatformString& other);
    // Inline, so that they add no export: vectors of strings grow by moving, not copying.
    PlatformString(PlatformString&& other) noexcept = default;
    PlatformString& operator=(PlatformString&& other) noexcept = default;
    virtual ~PlatformString();

    long Find(const unsigned char* text) const;
    long Insert(long position, const unsigned char* text);
    long GetLength() const;
    // Null for an empty string.
    unsigned char* GetBuffer();
};

bool operator==(const PlatformString& string, unsigned char byte);
bool operator==(unsigned char byte, const PlatformString& string);

class Q7R3String : public PlatformString {
public:
    Q7R3String();
    Q7R3String(const unsigned char* text);
    Q7R3String(const char* text);
    Q7R3String(unsigned char byte);
    Q7R3String(const Q7R3String& other);
    Q7R3String(Q7R3String&& other) noexcept = default;

    // 0 when equal byte for byte, 1 otherwise (also for null); no order.
    int Compare(const unsigned char* text) const;
    long Find(const unsigned char* text) const;
    long Insert(long position, const unsigned char* text);
    long GetLength() const;
    // The string's own NUL-terminated bytes, never null.
    unsigned char* GetBuffer();
    operator unsigned char*();

    Q7R3String& operator=(const Q7R3String& other);
    Q7R3String& operator=(Q7R3String&& other) noexcept = default;
    Q7R3String& operator=(const unsigned char* text);
    Q7R3String& operator=(const char* text);
    Q7R3String& operator=(unsigned char byte);

    Q7R3String& operator+=(const Q7R3String& other);
    Q7R3String& operator+=(const unsigned char* text);
    Q7R3String& operator+=(unsigned char byte);
};

Q7R3String operator+(const Q7R3String& left, const Q7R3String& right);
Q7R3String operator+(const Q7R3String& left, const unsigned char* right);
Q7R3String operator+(const unsigned char* left, const Q7R3String& right);
Q7R3String operator+(const Q7R3String& left, unsigned char right);
Q7R3String operator+(unsigned char left, const Q7R3String& right);

bool operator==(const Q7R3String& left, const Q7R3String& right);
bool operator==(const Q7R3String& left, const unsigned char* right);
bool operator==(const unsigned char* left, const Q7R3String& right);
bool operator==(const Q7R3String& left, unsigned char right);
bool operator==(unsigned char left, const Q7R3String& right);
// By unsigned byte value; a proper prefix sorts first.
bool operator<(const Q7R3String& left, const Q7R3String& right);

using Q7R3StringVector = std::vector<Q7R3String>;

}  // namespace Q7R3RSSLib

#pragma GCC visibility pop
