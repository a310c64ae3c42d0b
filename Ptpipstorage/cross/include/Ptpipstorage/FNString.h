// Counted, copy-on-write string in two forms: FNString (bytes) and
// FNWideString (4-byte wide characters, one UTF-16 unit per character when the
// text came from UTF-16). A copy shares the buffer until one side writes.
// Copies of one string may live on several threads (a path copied by the
// record settler while the session frees its own), so the count is atomic; a
// string object itself is used by one thread at a time.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <optional>
#include <type_traits>

struct FNStringHeader {
    std::atomic<int64_t> refCount;  // sharers; -1: pinned to one owner
    int32_t length;                 // characters, without the terminator
    int32_t capacity;               // characters the buffer can hold, without the terminator
};
static_assert(sizeof(FNStringHeader) == 16);
static_assert(std::atomic<int64_t>::is_always_lock_free);

namespace orvel {
class Value;  // the platform's string value (orvel/value.h) stands for the system's string object
}

template <typename Ch>
class FNStringT {
public:
    // The other form's character type, for the converting operations.
    using OtherChar = std::conditional_t<sizeof(Ch) == 1, wchar_t, char>;

    FNStringT();
    FNStringT(const FNStringT& other);
    FNStringT(const Ch* text);
    FNStringT(const Ch* text, int32_t count);
    FNStringT(Ch ch, int32_t count);
    FNStringT(const OtherChar* text);
    FNStringT(const OtherChar* text, int32_t count);
    ~FNStringT();

    FNStringT& operator=(const FNStringT& other) { return Assign(other); }

    void Init();

    int32_t Length() const { return Header()->length; }
    int32_t Capacity() const { return Header()->capacity; }
    bool IsEmpty() const { return Length() == 0; }
    const Ch* Text() const { return m_text; }
    Ch CharAt(int32_t index) const { return m_text[index]; }
    void SetCharAt(int32_t index, Ch ch);
    int Compare(const Ch* text) const;
    bool operator==(const FNStringT& other) const {
        return Length() == other.Length() && Compare(other.Text()) == 0;
    }
    const FNStringHeader* Header() const { return reinterpret_cast<const FNStringHeader*>(m_text) - 1; }

    FNStringT& Assign(const FNStringT& other);
    FNStringT& Assign(const Ch* text);
    FNStringT& Assign(Ch ch);
    FNStringT& Assign(const OtherChar* text);

    FNStringT& Append(const FNStringT& other);
    FNStringT& Append(const Ch* text);
    FNStringT& Append(Ch ch);

    FNStringT Substring(int32_t first, int32_t count) const;
    FNStringT Substring(int32_t first) const;
    FNStringT Head(int32_t count) const;
    FNStringT Tail(int32_t count) const;

    int32_t Find(Ch ch) const;
    int32_t Find(Ch ch, int32_t start) const;
    int32_t FindLast(Ch ch, int32_t skip) const;
    int32_t Find(const Ch* pattern) const;
    int32_t Find(const Ch* pattern, int32_t start) const;
    int32_t FindAnyOf(const Ch* set) const;

    int32_t Replace(Ch oldCh, Ch newCh);
    int32_t Replace(const Ch* oldText, const Ch* newText);
    int32_t RemoveChar(Ch ch);
    int32_t Insert(int32_t index, Ch ch);
    int32_t Insert(int32_t index, const Ch* text);
    int32_t Erase(int32_t index, int32_t count);
    void Reverse();

    void TrimTrailing();
    void TrimLeading();
    void Trim();
    void TrimTrailing(Ch ch);
    void TrimLeading(Ch ch);
    void TrimTrailing(const Ch* set);
    void TrimLeading(const Ch* set);

    Ch* OpenBuffer(int32_t minimum);
    Ch* OpenBufferWithLength(int32_t length);
    void CloseBuffer(int32_t length = -1);
    void Compact();
    Ch* Pin();
    void Unpin();
    void Clear();

    // UTF-16: arrays are allocated with new[] and freed by the receiver with delete[].
    bool SetFromUTF16(const char16_t* units, int64_t count);
    char16_t* CopyUTF16() const;

    // The platform's string value: none for an empty string or one that is no
    // valid text (bytes outside the system encoding, a lone UTF-16 surrogate).
    std::optional<orvel::Value> CreateCFString() const;
    // False, and the string unchanged, for a value that is no string or an
    // empty one. A string the narrow form cannot hold becomes empty (true).
    bool SetFromCFString(const orvel::Value& value);
    // New arrays (delete[] by the receiver) with a zero behind; none for a
    // null or empty text. Wide → UTF-16 forms surrogate pairs as CopyUTF16
    // does; UTF-16 → wide widens unit by unit as SetFromUTF16 does.
    static char16_t* WideToUTF16(const wchar_t* text);
    static wchar_t* UTF16ToWide(const char16_t* text);

    // Formatting lives in the FNStringFormat library.
    void Format(const Ch* format, ...);
    int32_t FormatArgs(const Ch* format, va_list args);

private:
    FNStringHeader* MutableHeader() { return reinterpret_cast<FNStringHeader*>(m_text) - 1; }
    bool IsSharedEmpty() const;
    void Release();
    void MakeUnique();
    void PrepareWrite(int32_t n);
    void AllocateBuffer(int32_t n);
    void ConcatCopy(int32_t countA, const Ch* textA, int32_t countB, const Ch* textB);
    FNStringT AllocCopy(int32_t n, int32_t start, int32_t extra) const;
    void AppendChars(const Ch* chars, int32_t n);
    void InsertChars(int32_t index, const Ch* chars, int32_t n);
    void CutAt(int32_t index);
    void DropLeading(int32_t count);
    void AssignConverted(const OtherChar* text);

    Ch* m_text;
};

using FNString = FNStringT<char>;
using FNWideString = FNStringT<wchar_t>;

extern template class FNStringT<char>;
extern template class FNStringT<wchar_t>;

// Free concatenation, wide form only.
FNWideString operator+(const FNWideString& a, const FNWideString& b);
FNWideString operator+(const FNWideString& a, const wchar_t* b);
FNWideString operator+(const wchar_t* a, const FNWideString& b);
FNWideString operator+(const FNWideString& a, wchar_t b);

namespace storage {

// New arrays (delete[] by the caller), or null for a null or empty text.
char16_t* WideToUTF16(const wchar_t* text);
wchar_t* UTF16ToWide(const char16_t* text);

}  // namespace storage
