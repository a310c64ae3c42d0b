// Helpers of the libPelta10 tests: chains as entries, managers, images, observers.
#pragma once

#include "../src/PeltaManager.h"
#include "TempFolder.h"

#include <Pelta/IPeltaError.h>
#include <Pelta/IPeltaImage.h>
#include <Pelta/IPeltaManager.h>
#include <Pelta/IPeltaTile.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pelta_test {

// One entry of an error chain.
struct ChainEntry {
    int kind;
    int code;
    bool operator==(const ChainEntry&) const = default;
};

constexpr int kTraceCode = 1;

// The entries of a chain from the root cause to the newest, trace entries left out; the
// chain is released. Null (success) gives no entries.
inline std::vector<ChainEntry> Entries(IPeltaError* chain) {
    std::vector<ChainEntry> entries;
    for (IPeltaError* entry = chain; entry; entry = entry->GetPrevious()) {
        if (entry->GetKind() == IPeltaError::kKindLibrary && entry->GetCode() == kTraceCode) continue;
        entries.insert(entries.begin(), {entry->GetKind(), entry->GetCode()});
    }
    if (chain) chain->Release();
    return entries;
}

inline std::vector<ChainEntry> LibraryCode(int code) { return {{IPeltaError::kKindLibrary, code}}; }

using orvel::test::TempFolder;

inline PeltaFile PathRecord(const std::string& text) {
    PeltaFile file;
    file = text.c_str();
    return file;
}

// Releases what the library made when the test ends.
template <typename T>
struct Released {
    T* object = nullptr;
    Released() = default;
    explicit Released(T* made) : object(made) {}
    Released(const Released&) = delete;
    Released& operator=(const Released&) = delete;
    ~Released() {
        if (object) object->Release();
    }
    T* operator->() const { return object; }
    T* get() const { return object; }
};

// 8-bit grey: tiles of 64 x 64 pixels in blocks of 4096 bytes, 256 x 256 in 64 KiB.
constexpr int kGray8 = 0x08020001;

// The manager behind the interface, for its budget figures and its seams.
inline pelta::CPeltaManager& Inside(IPeltaManager* manager) {
    return *static_cast<pelta::CPeltaManager*>(manager);
}

// A manager on a swap file in `folder`; fails the test when it cannot be made.
inline IPeltaManager* MakeManager(const TempFolder& folder, unsigned int budgetMiB, int blockSize,
                                  int idleMilliseconds = 0, const std::string& swapName = "swap.tmp") {
    IPeltaManager* manager = nullptr;
    const std::vector<ChainEntry> failure = Entries(IPeltaManager::_CreatePeltaManager(
        IPeltaManager::kVersion, &manager, PathRecord((folder / swapName).string()), budgetMiB, blockSize,
        idleMilliseconds));
    EXPECT_TRUE(failure.empty());
    return manager;
}

// An image of this size and format; fails the test when it cannot be set up.
inline IPeltaImage* MakeImage(IPeltaManager* manager, int cacheMode, int format, int width, int height) {
    IPeltaImage* image = nullptr;
    EXPECT_TRUE(Entries(manager->CreateImage(&image, cacheMode)).empty());
    if (!image) return nullptr;
    EXPECT_TRUE(Entries(image->SetFormat(format)).empty());
    EXPECT_TRUE(Entries(image->SetSize(width, height)).empty());
    return image;
}

// Every byte of the source, read at its whole size in one call.
inline std::vector<std::uint8_t> AllData(const IPeltaDataSource* source) {
    int width = 0;
    int height = 0;
    EXPECT_TRUE(Entries(source->GetSize(&width, &height)).empty());
    int rowBytes = 0;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(source->GetDataSize(width, height, &rowBytes)));
    if (!bytes.empty()) {
        EXPECT_TRUE(Entries(source->GetData(bytes.data(), rowBytes, PeltaRect{0, 0, width, height})).empty());
    }
    return bytes;
}

// Locks and unlocks a tile, making it the most recently used unpinned tile.
inline void Touch(IPeltaImage* image, int column, int row) {
    void* data = nullptr;
    ASSERT_TRUE(Entries(image->LockTileData(&data, column, row, nullptr)).empty());
    ASSERT_TRUE(Entries(image->UnlockTileData(column, row)).empty());
}

// The tile, made when missing; the caller releases it.
inline IPeltaTile* Tile(IPeltaImage* image, int column, int row) {
    IPeltaTile* tile = nullptr;
    EXPECT_TRUE(Entries(image->GetTile(&tile, column, row)).empty());
    return tile;
}

// Asks the manager to free `wanted` blocks; the number freed, and its failure in *failure.
inline int FreeBlocks(IPeltaManager* manager, int wanted, std::vector<ChainEntry>* failure = nullptr) {
    int count = wanted;
    auto entries = Entries(manager->FreeBlocks(&count));
    if (failure) *failure = entries;
    return count;
}

// Every message of a manager, as it came.
class RecordingObserver : public IPeltaStatusObserver {
public:
    struct Message {
        int message;
        IPeltaTile* tile;
        std::uintptr_t argument;
        int slot;
        bool operator==(const Message&) const = default;
    };

    IPeltaError* Notify(IPeltaManager*, int message, IPeltaTile* tile, void* argument, int slot) override {
        messages.push_back({message, tile, reinterpret_cast<std::uintptr_t>(argument), slot});
        return nullptr;
    }

    std::vector<int> Numbers() const {
        std::vector<int> numbers;
        for (const Message& m : messages) numbers.push_back(m.message);
        return numbers;
    }

    std::vector<Message> messages;
};

}  // namespace pelta_test
