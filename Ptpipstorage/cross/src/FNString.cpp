#include "Ptpipstorage/FNString.h"

#include "FNStringConvert.h"

#include <orvel/text.h>
#include <orvel/value.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <new>
#include <string>

namespace {

// The one empty buffer both forms share, recognised by its address. Its count
// reads as above 1, so every write replaces it; it is never counted up or down,
// which keeps it free of cross-thread writes.
struct SharedEmpty {
    FNStringHeader header;
    wchar_t zero;  // wide enough for both forms
};
alignas(16) SharedEmpty g_sharedEmpty = {{int64_t(0xFFFFFFFF), 0, 0}, 0};

template <typename Ch>
Ch* EmptyText() {
    return reinterpret_cast<Ch*>(&g_sharedEmpty.zero);
}

template <typename Ch>
size_t Measure(const Ch* text) {
    return text ? std::char_traits<Ch>::length(text) : 0;
}

template <typename Ch>
Ch* NewBuffer(int32_t n) {
    char* block = new char[sizeof(FNStringHeader) + (size_t(n) + 1) * sizeof(Ch)];
    auto* header = new (block) FNStringHeader{1, n, n};
    Ch* text = reinterpret_cast<Ch*>(header + 1);
    text[n] = 0;
    return text;
}

template <typename Ch>
FNStringHeader* HeaderOf(Ch* text) {
    return reinterpret_cast<FNStringHeader*>(text) - 1;
}

template <typename Ch>
void FreeBuffer(Ch* text) {
    delete[] reinterpret_cast<char*>(HeaderOf(text));
}

template <typename Ch>
void CopyChars(Ch* to, const Ch* from, int32_t n) {
    if (n > 0) std::memmove(to, from, size_t(n) * sizeof(Ch));
}

template <typename Ch>
bool IsSpace(Ch ch) {
    if constexpr (sizeof(Ch) == 1)
        return std::isspace(static_cast<unsigned char>(ch)) != 0;
    else
        return std::iswspace(static_cast<wint_t>(ch)) != 0;
}

template <typename Ch>
const Ch* FindIn(const Ch* text, Ch ch) {
    if constexpr (sizeof(Ch) == 1)
        return std::strchr(text, ch);
    else
        return std::wcschr(text, ch);
}

template <typename Ch>
const Ch* FindText(const Ch* text, const Ch* pattern) {
    if constexpr (sizeof(Ch) == 1)
        return std::strstr(text, pattern);
    else
        return std::wcsstr(text, pattern);
}

int32_t ToLength(size_t n) { return int32_t(std::min<size_t>(n, INT32_MAX)); }

// Drops one reference to a buffer; a pinned buffer (count -1) is freed too.
template <typename Ch>
void ReleaseText(Ch* text) {
    if (text == EmptyText<Ch>()) return;
    if (HeaderOf(text)->refCount.fetch_sub(1, std::memory_order_acq_rel) <= 1) FreeBuffer(text);
}

}  // namespace

template <typename Ch>
bool FNStringT<Ch>::IsSharedEmpty() const {
    return m_text == EmptyText<Ch>();
}

template <typename Ch>
void FNStringT<Ch>::Init() {
    m_text = EmptyText<Ch>();
}

template <typename Ch>
void FNStringT<Ch>::Release() {
    ReleaseText(m_text);
    Init();
}

template <typename Ch>
void FNStringT<Ch>::AllocateBuffer(int32_t n) {
    m_text = n == 0 ? EmptyText<Ch>() : NewBuffer<Ch>(n);
}

template <typename Ch>
void FNStringT<Ch>::MakeUnique() {
    if (Header()->refCount < 2) return;
    Ch* old = m_text;
    int32_t length = Header()->length;
    AllocateBuffer(length);
    CopyChars(m_text, old, length);
    // Dropped only after the copy: the other sharers may let go meanwhile, and
    // the last one out frees the buffer.
    ReleaseText(old);
}

template <typename Ch>
void FNStringT<Ch>::PrepareWrite(int32_t n) {
    if (Header()->refCount >= 2 || Header()->capacity < n) {
        Release();
        AllocateBuffer(n);
    }
}

template <typename Ch>
void FNStringT<Ch>::ConcatCopy(int32_t countA, const Ch* textA, int32_t countB, const Ch* textB) {
    if (countA + countB == 0) return;
    AllocateBuffer(countA + countB);
    CopyChars(m_text, textA, countA);
    CopyChars(m_text + countA, textB, countB);
}

template <typename Ch>
FNStringT<Ch> FNStringT<Ch>::AllocCopy(int32_t n, int32_t start, int32_t extra) const {
    FNStringT result;
    result.AllocateBuffer(n + extra);
    CopyChars(result.m_text, m_text + start, n);
    return result;
}

// Construction

template <typename Ch>
FNStringT<Ch>::FNStringT() : m_text(EmptyText<Ch>()) {}

template <typename Ch>
FNStringT<Ch>::FNStringT(const FNStringT& other) : m_text(EmptyText<Ch>()) {
    if (other.Header()->refCount < 0) {
        int32_t n = ToLength(Measure(other.m_text));
        AllocateBuffer(n);
        CopyChars(m_text, other.m_text, n);
    } else if (!other.IsSharedEmpty()) {
        m_text = other.m_text;
        MutableHeader()->refCount.fetch_add(1, std::memory_order_relaxed);
    }
}

template <typename Ch>
FNStringT<Ch>::FNStringT(const Ch* text) : m_text(EmptyText<Ch>()) {
    int32_t n = ToLength(Measure(text));
    AllocateBuffer(n);
    CopyChars(m_text, text, n);
}

template <typename Ch>
FNStringT<Ch>::FNStringT(const Ch* text, int32_t count) : m_text(EmptyText<Ch>()) {
    if (count <= 0 || !text) return;
    AllocateBuffer(count);
    CopyChars(m_text, text, count);
}

template <typename Ch>
FNStringT<Ch>::FNStringT(Ch ch, int32_t count) : m_text(EmptyText<Ch>()) {
    if (count < 1) return;
    AllocateBuffer(count);
    std::fill(m_text, m_text + count, ch);
}

template <typename Ch>
FNStringT<Ch>::FNStringT(const OtherChar* text) : m_text(EmptyText<Ch>()) {
    AssignConverted(text);
}

template <typename Ch>
FNStringT<Ch>::FNStringT(const OtherChar* text, int32_t count) : m_text(EmptyText<Ch>()) {
    // The first `count` characters, converted as the one-argument form converts.
    if (count <= 0 || !text) return;
    const std::basic_string<OtherChar> source(text, size_t(count));
    AssignConverted(source.c_str());
}

template <typename Ch>
FNStringT<Ch>::~FNStringT() {
    Release();
}

// Access

template <typename Ch>
void FNStringT<Ch>::SetCharAt(int32_t index, Ch ch) {
    MakeUnique();
    m_text[index] = ch;
}

template <typename Ch>
int FNStringT<Ch>::Compare(const Ch* text) const {
    if constexpr (sizeof(Ch) == 1)
        return std::strcmp(m_text, text);
    else
        return std::wcscmp(m_text, text);
}

// Assignment

template <typename Ch>
FNStringT<Ch>& FNStringT<Ch>::Assign(const FNStringT& other) {
    if (m_text == other.m_text) return *this;
    bool thisShareable = Header()->refCount >= 0 || IsSharedEmpty();
    if (thisShareable && other.Header()->refCount >= 0) {
        Release();
        if (!other.IsSharedEmpty()) {
            m_text = other.m_text;
            MutableHeader()->refCount.fetch_add(1, std::memory_order_relaxed);
        }
    } else {
        int32_t n = other.Length();
        PrepareWrite(n);
        CopyChars(m_text, other.m_text, n);
        if (!IsSharedEmpty()) {
            MutableHeader()->length = n;
            m_text[n] = 0;
        }
    }
    return *this;
}

template <typename Ch>
FNStringT<Ch>& FNStringT<Ch>::Assign(const Ch* text) {
    int32_t n = ToLength(Measure(text));
    if (n > 0 && text >= m_text && text <= m_text + Length()) {
        FNStringT copy(text);  // the source lies in our own buffer
        return Assign(copy);
    }
    PrepareWrite(n);
    CopyChars(m_text, text, n);
    if (!IsSharedEmpty()) {
        MutableHeader()->length = n;
        m_text[n] = 0;
    }
    return *this;
}

template <typename Ch>
FNStringT<Ch>& FNStringT<Ch>::Assign(Ch ch) {
    PrepareWrite(1);
    m_text[0] = ch;
    m_text[1] = 0;
    MutableHeader()->length = 1;
    return *this;
}

template <typename Ch>
FNStringT<Ch>& FNStringT<Ch>::Assign(const OtherChar* text) {
    AssignConverted(text);
    return *this;
}

template <typename Ch>
void FNStringT<Ch>::AssignConverted(const OtherChar* text) {
    if constexpr (sizeof(Ch) == 1) {
        int32_t capacity = ToLength(Measure(text) * 4);
        PrepareWrite(capacity);
        if (IsSharedEmpty()) return;
        CloseBuffer(capacity == 0 ? 0 : storage::FNConvertToNarrow(m_text, text, size_t(capacity) + 1));
    } else {
        int32_t capacity = ToLength(Measure(text));
        PrepareWrite(capacity);
        if (IsSharedEmpty()) return;
        CloseBuffer(capacity == 0 ? 0 : storage::FNConvertToWide(m_text, text));
    }
}

// Appending

template <typename Ch>
void FNStringT<Ch>::AppendChars(const Ch* chars, int32_t n) {
    if (n <= 0) return;
    int32_t length = Length();
    bool owned = Header()->refCount == 1 || Header()->refCount == -1;
    if (owned && Capacity() >= length + n) {
        CopyChars(m_text + length, chars, n);
        MutableHeader()->length = length + n;
        m_text[length + n] = 0;
        return;
    }
    Ch* old = m_text;  // released only after the copy: the source may lie inside it
    ConcatCopy(length, old, n, chars);
    ReleaseText(old);
}

template <typename Ch>
FNStringT<Ch>& FNStringT<Ch>::Append(const FNStringT& other) {
    FNStringT keep(other);  // `other` may be this string
    AppendChars(keep.m_text, keep.Length());
    return *this;
}

template <typename Ch>
FNStringT<Ch>& FNStringT<Ch>::Append(const Ch* text) {
    AppendChars(text, ToLength(Measure(text)));
    return *this;
}

template <typename Ch>
FNStringT<Ch>& FNStringT<Ch>::Append(Ch ch) {
    AppendChars(&ch, 1);
    return *this;
}

// Extraction

template <typename Ch>
FNStringT<Ch> FNStringT<Ch>::Substring(int32_t first, int32_t count) const {
    int32_t length = Length();
    first = std::max(first, 0);
    count = std::max(count, 0);
    if (first > length)
        count = 0;
    else if (int64_t(first) + count > length)
        count = length - first;
    if (first == 0 && count == length) return *this;
    return AllocCopy(count, first, 0);
}

template <typename Ch>
FNStringT<Ch> FNStringT<Ch>::Substring(int32_t first) const {
    return Substring(first, Length() - std::max(first, 0));
}

template <typename Ch>
FNStringT<Ch> FNStringT<Ch>::Head(int32_t count) const {
    count = std::max(count, 0);
    if (count < Length()) return AllocCopy(count, 0, 0);
    return *this;
}

template <typename Ch>
FNStringT<Ch> FNStringT<Ch>::Tail(int32_t count) const {
    count = std::max(count, 0);
    if (count < Length()) return AllocCopy(count, Length() - count, 0);
    return *this;
}

// Search

template <typename Ch>
int32_t FNStringT<Ch>::Find(Ch ch) const {
    return Find(ch, 0);
}

template <typename Ch>
int32_t FNStringT<Ch>::Find(Ch ch, int32_t start) const {
    if (start >= Length()) return -1;
    start = std::max(start, 0);
    const Ch* found = FindIn(m_text + start, ch);
    return found ? int32_t(found - m_text) : -1;
}

template <typename Ch>
int32_t FNStringT<Ch>::FindLast(Ch ch, int32_t skip) const {
    int32_t from = Length() - 1 - std::max(skip, 0);
    if (from < 0) return from;
    for (int32_t i = from; i >= 0; --i)
        if (m_text[i] == ch) return i;
    return -1;
}

template <typename Ch>
int32_t FNStringT<Ch>::Find(const Ch* pattern) const {
    return Find(pattern, 0);
}

template <typename Ch>
int32_t FNStringT<Ch>::Find(const Ch* pattern, int32_t start) const {
    if (start >= Length()) return -1;
    start = std::max(start, 0);
    if (Measure(pattern) == 0) return start;
    const Ch* found = FindText(m_text + start, pattern);
    return found ? int32_t(found - m_text) : -1;
}

template <typename Ch>
int32_t FNStringT<Ch>::FindAnyOf(const Ch* set) const {
    if (!set) return -1;
    for (const Ch* p = m_text; *p; ++p)
        if (FindIn(set, *p)) return int32_t(p - m_text);
    return -1;
}

// Editing

template <typename Ch>
int32_t FNStringT<Ch>::Replace(Ch oldCh, Ch newCh) {
    if (oldCh == newCh) return 0;
    MakeUnique();
    int32_t replaced = 0;
    for (int32_t i = 0; i < Length(); ++i) {
        if (m_text[i] == oldCh) {
            m_text[i] = newCh;
            ++replaced;
        }
    }
    return replaced;
}

template <typename Ch>
int32_t FNStringT<Ch>::Replace(const Ch* oldText, const Ch* newText) {
    int32_t oldLen = ToLength(Measure(oldText));
    if (oldLen == 0) return 0;
    int32_t newLen = ToLength(Measure(newText));
    int32_t length = Length();
    // Count over the whole stored text, stepping over embedded zero characters.
    int32_t occurrences = 0;
    for (int32_t i = 0; i <= length - oldLen;) {
        if (std::char_traits<Ch>::compare(m_text + i, oldText, size_t(oldLen)) == 0) {
            ++occurrences;
            i += oldLen;
        } else {
            ++i;
        }
    }
    if (occurrences == 0) return 0;
    MakeUnique();
    int64_t newLength = int64_t(length) + int64_t(occurrences) * (newLen - oldLen);
    if (newLength > INT32_MAX) return 0;
    std::basic_string<Ch> result;
    result.reserve(size_t(newLength));
    for (int32_t i = 0; i < length;) {
        if (i <= length - oldLen && std::char_traits<Ch>::compare(m_text + i, oldText, size_t(oldLen)) == 0) {
            if (newLen > 0) result.append(newText, size_t(newLen));
            i += oldLen;
        } else {
            result.push_back(m_text[i++]);
        }
    }
    if (Header()->refCount >= 2 || Capacity() < newLength) {
        Release();
        AllocateBuffer(int32_t(newLength));
    }
    CopyChars(m_text, result.data(), int32_t(newLength));
    if (!IsSharedEmpty()) {
        MutableHeader()->length = int32_t(newLength);
        m_text[newLength] = 0;
    }
    return occurrences;
}

template <typename Ch>
int32_t FNStringT<Ch>::RemoveChar(Ch ch) {
    MakeUnique();
    int32_t length = Length();
    int32_t kept = 0;
    for (int32_t i = 0; i < length; ++i)
        if (m_text[i] != ch) m_text[kept++] = m_text[i];
    if (kept == length) return 0;
    MutableHeader()->length = kept;
    m_text[kept] = 0;
    return length - kept;
}

template <typename Ch>
void FNStringT<Ch>::InsertChars(int32_t index, const Ch* chars, int32_t n) {
    MakeUnique();
    int32_t length = Length();
    std::basic_string<Ch> inserted(chars, size_t(n));  // the source may lie in our buffer
    if (Capacity() < length + n) {
        Ch* old = m_text;
        AllocateBuffer(length + n);
        CopyChars(m_text, old, length);
        m_text[length] = 0;
        ReleaseText(old);
    }
    index = std::clamp(index, 0, length);
    CopyChars(m_text + index + n, m_text + index, length - index + 1);
    CopyChars(m_text + index, inserted.data(), n);
    MutableHeader()->length = length + n;
}

template <typename Ch>
int32_t FNStringT<Ch>::Insert(int32_t index, Ch ch) {
    InsertChars(index, &ch, 1);
    return Length();
}

template <typename Ch>
int32_t FNStringT<Ch>::Insert(int32_t index, const Ch* text) {
    int32_t n = ToLength(Measure(text));
    if (n == 0) return Length();
    InsertChars(index, text, n);
    return Length();
}

template <typename Ch>
int32_t FNStringT<Ch>::Erase(int32_t index, int32_t count) {
    int32_t length = Length();
    index = std::max(index, 0);
    if (count <= 0 || index >= length) return length;
    MakeUnique();
    count = std::min(count, length - index);
    CopyChars(m_text + index, m_text + index + count, length - index - count + 1);
    MutableHeader()->length = length - count;
    return length;
}

template <typename Ch>
void FNStringT<Ch>::Reverse() {
    MakeUnique();
    int32_t n = ToLength(Measure(m_text));
    std::reverse(m_text, m_text + n);
}

// Trimming

template <typename Ch>
void FNStringT<Ch>::CutAt(int32_t index) {
    if (IsSharedEmpty() || index >= Length()) return;
    m_text[index] = 0;
    MutableHeader()->length = index;
}

template <typename Ch>
void FNStringT<Ch>::DropLeading(int32_t count) {
    if (count <= 0) return;
    int32_t length = Length();
    CopyChars(m_text, m_text + count, length - count + 1);
    MutableHeader()->length = length - count;
}

template <typename Ch>
void FNStringT<Ch>::TrimTrailing() {
    MakeUnique();
    int32_t end = Length();
    while (end > 0 && IsSpace(m_text[end - 1])) --end;
    CutAt(end);
}

template <typename Ch>
void FNStringT<Ch>::TrimLeading() {
    MakeUnique();
    int32_t start = 0;
    if constexpr (sizeof(Ch) == 1) {
        while (m_text[start] == ' ') ++start;
    } else {
        while (m_text[start] && IsSpace(m_text[start])) ++start;
    }
    DropLeading(std::min(start, Length()));
}

template <typename Ch>
void FNStringT<Ch>::Trim() {
    TrimLeading();
    TrimTrailing();
}

template <typename Ch>
void FNStringT<Ch>::TrimTrailing(Ch ch) {
    Ch set[2] = {ch, 0};
    TrimTrailing(set);
}

template <typename Ch>
void FNStringT<Ch>::TrimLeading(Ch ch) {
    MakeUnique();
    int32_t start = 0;
    while (start < Length() && m_text[start] == ch) ++start;
    DropLeading(start);
}

template <typename Ch>
void FNStringT<Ch>::TrimTrailing(const Ch* set) {
    MakeUnique();
    if (!set || !*set) return;
    int32_t runStart = -1;
    for (int32_t i = 0; m_text[i]; ++i) {
        if (FindIn(set, m_text[i])) {
            if (runStart < 0) runStart = i;
        } else {
            runStart = -1;
        }
    }
    if (runStart >= 0) CutAt(runStart);
}

template <typename Ch>
void FNStringT<Ch>::TrimLeading(const Ch* set) {
    MakeUnique();
    if (!set || !*set) return;
    int32_t start = 0;
    while (m_text[start] && FindIn(set, m_text[start])) ++start;
    DropLeading(std::min(start, Length()));
}

// Buffer access

template <typename Ch>
Ch* FNStringT<Ch>::OpenBuffer(int32_t minimum) {
    if (Header()->refCount >= 2 || Capacity() < minimum) {
        int32_t length = Length();
        int32_t capacity = std::max(length, minimum);
        Ch* old = m_text;
        AllocateBuffer(capacity);
        CopyChars(m_text, old, length);
        ReleaseText(old);
        if (!IsSharedEmpty()) {
            m_text[length] = 0;
            MutableHeader()->length = length;
        }
    }
    return m_text;
}

template <typename Ch>
Ch* FNStringT<Ch>::OpenBufferWithLength(int32_t length) {
    OpenBuffer(length);
    if (!IsSharedEmpty()) {
        MutableHeader()->length = length;
        m_text[length] = 0;
    }
    return m_text;
}

template <typename Ch>
void FNStringT<Ch>::CloseBuffer(int32_t length) {
    MakeUnique();
    if (IsSharedEmpty()) return;
    if (length == -1) length = ToLength(Measure(m_text));
    length = std::clamp(length, 0, Capacity());
    MutableHeader()->length = length;
    m_text[length] = 0;
}

template <typename Ch>
void FNStringT<Ch>::Compact() {
    if (Length() == Capacity()) return;
    Ch* old = m_text;
    int32_t length = Length();
    AllocateBuffer(length);
    CopyChars(m_text, old, length);
    ReleaseText(old);
}

template <typename Ch>
Ch* FNStringT<Ch>::Pin() {
    OpenBuffer(0);
    if (IsSharedEmpty()) {
        m_text = NewBuffer<Ch>(0);  // a pinned string owns its buffer, even when empty
        m_text[0] = 0;
    } else if (Header()->refCount >= 2) {
        MakeUnique();
    }
    MutableHeader()->refCount = -1;
    return m_text;
}

template <typename Ch>
void FNStringT<Ch>::Unpin() {
    if (!IsSharedEmpty()) MutableHeader()->refCount = 1;
}

template <typename Ch>
void FNStringT<Ch>::Clear() {
    if (Length() == 0) return;
    if (Header()->refCount < 0) {
        MutableHeader()->length = 0;
        m_text[0] = 0;
    } else {
        Release();
    }
}

// UTF-16

template <typename Ch>
bool FNStringT<Ch>::SetFromUTF16(const char16_t* units, int64_t count) {
    if constexpr (sizeof(Ch) == 1) {
        (void)units;
        (void)count;
        return false;
    } else {
        if (!units || count == 0) return false;
        if (count < 0) count = int64_t(std::char_traits<char16_t>::length(units));
        if (count > INT32_MAX) return false;
        std::wstring wide(size_t(count), L'\0');
        for (int64_t i = 0; i < count; ++i) wide[size_t(i)] = wchar_t(units[i]);
        Assign(wide.c_str());
        return true;
    }
}

template <typename Ch>
char16_t* FNStringT<Ch>::CopyUTF16() const {
    int32_t length = Length();
    if (length == 0) return nullptr;
    if constexpr (sizeof(Ch) == 1) {
        auto* units = new char16_t[size_t(length) + 1];
        for (int32_t i = 0; i < length; ++i)
            units[i] = char16_t(int16_t(static_cast<signed char>(m_text[i])));
        units[length] = 0;
        return units;
    } else {
        const std::u16string converted = storage::FNWideToUTF16Units(m_text, size_t(length));
        auto* units = new char16_t[converted.size() + 1];
        std::copy(converted.begin(), converted.end(), units);
        units[converted.size()] = 0;
        return units;
    }
}

template <typename Ch>
std::optional<orvel::Value> FNStringT<Ch>::CreateCFString() const {
    if (IsEmpty()) return std::nullopt;
    if constexpr (sizeof(Ch) == 1) {
        // Through the wide form: bytes the system encoding cannot decode give nothing.
        FNStringT<wchar_t> wide(m_text);
        if (wide.IsEmpty()) return std::nullopt;
        return wide.CreateCFString();
    } else {
        std::optional<std::string> utf8 =
            orvel::text::utf16ToUtf8(storage::FNWideToUTF16Units(m_text, size_t(Length())));
        if (!utf8) return std::nullopt;
        return orvel::Value(std::move(*utf8));
    }
}

template <typename Ch>
bool FNStringT<Ch>::SetFromCFString(const orvel::Value& value) {
    const std::string* text = value.asString();
    if (text == nullptr || text->empty()) return false;
    std::wstring wide;
    for (char32_t c : orvel::text::utf8ToUtf32Lossy(*text)) wide.push_back(wchar_t(c));
    Assign(wide.c_str());  // narrow: the converting assignment; wide: ends at the first zero
    return true;
}

template <typename Ch>
char16_t* FNStringT<Ch>::WideToUTF16(const wchar_t* text) {
    if (text == nullptr || *text == 0) return nullptr;
    const std::u16string converted =
        storage::FNWideToUTF16Units(text, std::char_traits<wchar_t>::length(text));
    auto* units = new char16_t[converted.size() + 1];
    std::copy(converted.begin(), converted.end(), units);
    units[converted.size()] = 0;
    return units;
}

template <typename Ch>
wchar_t* FNStringT<Ch>::UTF16ToWide(const char16_t* text) {
    if (text == nullptr || *text == 0) return nullptr;
    const size_t count = std::char_traits<char16_t>::length(text);
    auto* wide = new wchar_t[count + 1];
    for (size_t i = 0; i < count; ++i) wide[i] = wchar_t(text[i]);
    wide[count] = 0;
    return wide;
}

template class FNStringT<char>;
template class FNStringT<wchar_t>;

FNWideString operator+(const FNWideString& a, const FNWideString& b) {
    FNWideString result(a);
    return result.Append(b);
}

FNWideString operator+(const FNWideString& a, const wchar_t* b) {
    FNWideString result(a);
    return result.Append(b);
}

FNWideString operator+(const wchar_t* a, const FNWideString& b) {
    FNWideString result(a);
    return result.Append(b);
}

FNWideString operator+(const FNWideString& a, wchar_t b) {
    FNWideString result(a);
    return result.Append(b);
}

char16_t* storage::WideToUTF16(const wchar_t* text) {
    size_t n = Measure(text);
    if (n == 0) return nullptr;
    const std::u16string converted = FNWideToUTF16Units(text, n);
    auto* units = new char16_t[converted.size() + 1];
    std::copy(converted.begin(), converted.end(), units);
    units[converted.size()] = 0;
    return units;
}

wchar_t* storage::UTF16ToWide(const char16_t* text) {
    size_t n = text ? std::char_traits<char16_t>::length(text) : 0;
    if (n == 0) return nullptr;
    auto* wide = new wchar_t[n + 1];
    for (size_t i = 0; i < n; ++i) wide[i] = wchar_t(text[i]);
    wide[n] = 0;
    return wide;
}
