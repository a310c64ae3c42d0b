/*
 * Keeps the errors of one chain in a flat list, oldest first, with all message texts packed into a
 * single character buffer. Appends and joins make room before they change anything, so running out
 * of memory leaves the chain as it was. The chain itself answers for its newest entry by aiming
 * its first view there; older entries are reached through GetPrevious, which alternates between
 * the chain's two views. Releasing the chain or either view hands the whole chain back to the
 * pool.
 */
#include "PeltaErrorChain.h"

#include "PeltaErrorPool.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace pelta {
namespace {

// Stored as the code of a text entry, so GetCode returns 1000 for it; isText alone decides how an
// entry is read.
constexpr int kTextCode = 1000;
constexpr int kModuleLocationSize = 20;  // "%08X" ':' ten digits NUL
constexpr int kFileLocationExtra = 12;   // ':' ten digits NUL

// The magnitude of a line as unsigned, so INT_MIN has one too.
unsigned int LineMagnitude(int line) {
    // The subtraction wraps in unsigned arithmetic, where negating INT_MIN as an int would
    // overflow: -5 becomes 4294967291, and 0 minus that is 5.
    return line < 0 ? 0u - static_cast<unsigned int>(line) : static_cast<unsigned int>(line);
}

}  // namespace

// ---- views ----

const PeltaErrorEntry& CPeltaErrorProxy::Shown() const { return m_chain.Entry(m_index); }

// The entry has no life of its own: this gives up the chain and both views.
void CPeltaErrorProxy::Release() { m_chain.Release(); }

// No view is allocated; the chain's other view is repointed. With four entries the walk is second
// view at 2, first at 1, second at 0, so the pointer from the first step now shows entry 0. Read
// what is needed from a view before going two steps further.
IPeltaError* CPeltaErrorProxy::GetPrevious() {
    if (m_index <= 0) return nullptr;
    CPeltaErrorProxy& other = m_chain.OtherView(*this);
    other.PointAt(m_index - 1);
    return &other;
}

int CPeltaErrorProxy::GetLocation(char* buffer, int length) {
    const PeltaErrorEntry& entry = Shown();
    const int needed =
        entry.file ? kFileLocationExtra + static_cast<int>(std::strlen(entry.file)) : kModuleLocationSize;
    if (!buffer) return needed;
    if (length < needed) return -1;
    std::memset(buffer, 0, static_cast<std::size_t>(length));
    const unsigned int line = LineMagnitude(entry.line);
    if (entry.file) return std::snprintf(buffer, static_cast<std::size_t>(length), "%s:%u", entry.file, line);
    return std::snprintf(buffer, static_cast<std::size_t>(length), "%08X:%u", entry.module, line);
}

int CPeltaErrorProxy::GetKind() {
    const PeltaErrorEntry& entry = Shown();
    // For a text entry the shared field holds an offset into the texts, which must not leak out as
    // a kind.
    return entry.isText ? IPeltaError::kKindLibrary : entry.kindOrTextOffset;
}

const char* CPeltaErrorProxy::GetText() { return m_chain.TextOf(Shown()); }
int CPeltaErrorProxy::GetCode() { return Shown().code; }

const char* CPeltaErrorProxy::GetRootText() {
    return m_chain.Count() == 0 ? "" : m_chain.TextOf(m_chain.Entry(0));
}

int CPeltaErrorProxy::GetRootCode() { return m_chain.Count() == 0 ? -1 : m_chain.Entry(0).code; }

// ---- chains ----

CPeltaErrorChain::CPeltaErrorChain() {
    m_entries.reserve(kFirstEntryRoom);
    m_texts.reserve(kFirstTextRoom);
}

// The object is not deleted. The pool ignores a chain it does not list as in use.
void CPeltaErrorChain::Release() { CPeltaErrorPool::Instance().Give(this); }

CPeltaErrorProxy& CPeltaErrorChain::FirstViewAt(int index) {
    m_first.PointAt(index);
    return m_first;
}

IPeltaError* CPeltaErrorChain::GetPrevious() {
    if (Count() < 2) return nullptr;
    return FirstViewAt(Count() - 1).GetPrevious();
}

int CPeltaErrorChain::GetLocation(char* buffer, int length) {
    // Cleared first, so an empty chain or a buffer that is too short leaves an empty string.
    if (buffer && length > 0) buffer[0] = '\0';
    if (Count() == 0) return 0;
    return FirstViewAt(Count() - 1).GetLocation(buffer, length);
}

// The emptiness check must come first, as the view would otherwise read entry -1. Asking the chain
// also moves its first view, and with it any pointer a caller got to that view.
int CPeltaErrorChain::GetKind() { return Count() == 0 ? -1 : FirstViewAt(Count() - 1).GetKind(); }
const char* CPeltaErrorChain::GetText() { return Count() == 0 ? "" : FirstViewAt(Count() - 1).GetText(); }
int CPeltaErrorChain::GetCode() { return Count() == 0 ? -1 : FirstViewAt(Count() - 1).GetCode(); }
const char* CPeltaErrorChain::GetRootText() { return Count() == 0 ? "" : FirstViewAt(0).GetText(); }
int CPeltaErrorChain::GetRootCode() { return Count() == 0 ? -1 : FirstViewAt(0).GetCode(); }

// The pointer leads into the shared text buffer, so it lasts only until that buffer is reallocated
// or reset.
const char* CPeltaErrorChain::TextOf(const PeltaErrorEntry& entry) const {
    return entry.isText ? m_texts.data() + entry.kindOrTextOffset : "";
}

// Capacity grows in steps of 50: needing 201 with room for 200 reserves 250. When the room
// suffices, the reserve does nothing.
void CPeltaErrorChain::MakeEntryRoom(std::size_t needed) {
    std::size_t room = m_entries.capacity();
    while (room < needed) room += kEntryRoomStep;
    m_entries.reserve(room);
}

bool CPeltaErrorChain::AppendCode(const char* file, unsigned int module, int line, int kind, int code) {
    try {
        MakeEntryRoom(m_entries.size() + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Only the file pointer is kept, so the name must outlive the entry. The module is zeroed
    // beside a file because GetLocation prefers the file.
    m_entries.push_back({file, file ? 0u : module, line, code, kind, false});
    return true;
}

bool CPeltaErrorChain::AppendText(unsigned int module, const char* file, int line, const char* text) {
    const std::size_t length = std::strlen(text) + 1;
    // Both rooms are made before either list changes, so no entry can be left without its text.
    try {
        MakeEntryRoom(m_entries.size() + 1);
        if (m_texts.size() + length > m_texts.capacity()) m_texts.reserve(m_texts.size() + length);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The offset is the buffer's size before the insert: with 6 bytes stored, "io" starts at 6 and
    // the size becomes 9, its NUL included.
    m_entries.push_back({file, file ? 0u : module, line, kTextCode, static_cast<int>(m_texts.size()), true});
    m_texts.insert(m_texts.end(), text, text + length);
    return true;
}

// The cause must be another chain; it is only read, and releasing it is left to the caller.
bool CPeltaErrorChain::Join(const CPeltaErrorChain& cause) {
    try {
        MakeEntryRoom(m_entries.size() + cause.m_entries.size());
        const std::size_t textsNeeded = m_texts.size() + cause.m_texts.size();
        if (textsNeeded > m_texts.capacity()) m_texts.reserve(textsNeeded);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const int textShift = static_cast<int>(m_texts.size());
    for (PeltaErrorEntry entry : cause.m_entries) {
        // Offsets counted from the cause's buffer move behind this chain's texts: with 10 bytes
        // here, offset 4 becomes 14.
        if (entry.isText) entry.kindOrTextOffset += textShift;
        m_entries.push_back(entry);
    }
    m_texts.insert(m_texts.end(), cause.m_texts.begin(), cause.m_texts.end());
    return true;
}

void CPeltaErrorChain::Reset() {
    m_entries.clear();
    m_texts.clear();
    m_first.PointAt(0);
    m_second.PointAt(0);
}

}  // namespace pelta
