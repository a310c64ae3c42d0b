// An error chain and its entries, as the pool hands them out.
#pragma once

#include <Pelta/IPeltaError.h>

#include <cstddef>
#include <vector>

namespace pelta {

class CPeltaErrorChain;

// One entry of a chain. A text entry is marked by its flag, so a code entry that happens
// to carry the text code is never read as text.
struct PeltaErrorEntry {
    const char* file = nullptr;
    unsigned int module = 0;
    int line = 0;
    int code = 0;
    int kindOrTextOffset = 0;
    bool isText = false;
};

// A view of one entry of a chain; the chain owns its two views.
class CPeltaErrorProxy final : public IPeltaError {
public:
    explicit CPeltaErrorProxy(CPeltaErrorChain& chain) : m_chain(chain) {}
    CPeltaErrorProxy(const CPeltaErrorProxy&) = delete;
    CPeltaErrorProxy& operator=(const CPeltaErrorProxy&) = delete;

    void Release() override;
    IPeltaError* GetPrevious() override;
    int GetLocation(char* buffer, int length) override;
    int GetKind() override;
    const char* GetText() override;
    int GetCode() override;
    const char* GetRootText() override;
    int GetRootCode() override;

    CPeltaErrorChain& Chain() const { return m_chain; }
    void PointAt(int index) { m_index = index; }

private:
    const PeltaErrorEntry& Shown() const;

    CPeltaErrorChain& m_chain;
    int m_index = 0;
};

class CPeltaErrorChain final : public IPeltaError {
public:
    static constexpr std::size_t kFirstEntryRoom = 200;
    static constexpr std::size_t kEntryRoomStep = 50;
    static constexpr std::size_t kFirstTextRoom = 1024;

    // Reserves the first room; throws std::bad_alloc when it cannot be had.
    CPeltaErrorChain();
    CPeltaErrorChain(const CPeltaErrorChain&) = delete;
    CPeltaErrorChain& operator=(const CPeltaErrorChain&) = delete;

    void Release() override;
    IPeltaError* GetPrevious() override;
    int GetLocation(char* buffer, int length) override;
    int GetKind() override;
    const char* GetText() override;
    int GetCode() override;
    const char* GetRootText() override;
    int GetRootCode() override;

    // Appends; false (and nothing appended) when memory cannot be had.
    bool AppendCode(const char* file, unsigned int module, int line, int kind, int code);
    bool AppendText(unsigned int module, const char* file, int line, const char* text);
    // Appends the cause's entries and texts after this chain's own; false when memory
    // cannot be had (this chain is then unchanged).
    bool Join(const CPeltaErrorChain& cause);
    // Empties entries and texts, keeping their room, for reuse from the pool.
    void Reset();

    int Count() const { return static_cast<int>(m_entries.size()); }
    const PeltaErrorEntry& Entry(int index) const { return m_entries[static_cast<std::size_t>(index)]; }
    const char* TextOf(const PeltaErrorEntry& entry) const;
    CPeltaErrorProxy& OtherView(const CPeltaErrorProxy& view) {
        return &view == &m_first ? m_second : m_first;
    }

private:
    CPeltaErrorProxy& FirstViewAt(int index);
    void MakeEntryRoom(std::size_t needed);

    std::vector<PeltaErrorEntry> m_entries;
    std::vector<char> m_texts;
    CPeltaErrorProxy m_first{*this};
    CPeltaErrorProxy m_second{*this};
};

}  // namespace pelta
