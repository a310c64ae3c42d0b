// The slot of every virtual operation of the exported interfaces, read from the Itanium
// member pointer (vtable offset + 1): programs built against an older library call by slot.
#include <Pelta/IPeltaConnections.h>
#include <Pelta/IPeltaDataDestination.h>
#include <Pelta/IPeltaDataSource.h>
#include <Pelta/IPeltaFilterChain.h>
#include <Pelta/IPeltaImage.h>
#include <Pelta/IPeltaManager.h>
#include <Pelta/IPeltaTile.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// Pins the binary layout of the exported interfaces by turning pointers to their virtual
// operations into vtable positions and comparing those with fixed numbers. SlotOf reads the
// position from the first word of a member pointer and AdjustmentOf reads the base offset from the
// second; neither needs an object, so abstract interfaces can be measured too. The tests go
// interface by interface, and a derived interface goes on counting where its first base ends. An
// operation inserted, removed or moved in a base therefore shifts the numbers of the interfaces
// derived from it as well.
template <typename Member>
long SlotOf(Member member) {
    // Stops the build on an ABI whose member function pointers are not two words, because the
    // copies below would then read something other than a vtable offset and an adjustment.
    static_assert(sizeof(Member) == 2 * sizeof(void*), "an Itanium member function pointer");
    // The language has no cast from a member pointer to an integer, so the bytes are copied; only
    // the first of the two words is taken here.
    std::uintptr_t word = 0;
    std::memcpy(&word, &member, sizeof word);
    // Function addresses are even, so an odd first word marks a virtual operation. The check does
    // not stop the test: for an operation that is no longer virtual, the number returned
    // afterwards has no meaning.
    EXPECT_EQ(word % 2, 1u) << "not a virtual operation";
    // The offset counts bytes, so it is divided by the size of one table entry. With 8-byte
    // pointers, slot 3 is stored as 3 * 8 + 1 = 25, and (25 - 1) / 8 gives 3 again.
    return static_cast<long>((word - 1) / sizeof(void*));
}

// The this-adjustment of a member pointer: where the base that declares it lies in the object.
template <typename Member>
long AdjustmentOf(Member member) {
    // Both words are copied at once, the function part first and the adjustment second. The type
    // is signed because an adjustment is a signed byte distance.
    std::intptr_t words[2] = {};
    std::memcpy(words, &member, sizeof words);
    // A byte distance, not a slot: 0 means that the operation belongs to a base at the very start
    // of the object.
    return static_cast<long>(words[1]);
}

// Expected numbers are written out by hand instead of being derived from one another, so a shift
// shows as a failure on each operation it touches, and the first failing line points to where the
// order changed.
TEST(PeltaInterfaceSlots, StatusAndManager) {
    EXPECT_EQ(SlotOf(&IPeltaStatus::SetObserver), 0);
    EXPECT_EQ(SlotOf(&IPeltaStatus::GetSwapMapCount), 1);
    EXPECT_EQ(SlotOf(&IPeltaStatus::GetSwapMap), 2);
    EXPECT_EQ(SlotOf(&IPeltaStatus::GetTileCount), 3);
    EXPECT_EQ(SlotOf(&IPeltaStatus::GetTiles), 4);
    EXPECT_EQ(SlotOf(&IPeltaStatus::GetSpareBlockCount), 5);
    EXPECT_EQ(SlotOf(&IPeltaStatus::GetSpareBlocks), 6);
    EXPECT_EQ(SlotOf(&IPeltaStatus::GetManager), 7);
    // The manager's table continues the status table, whose operations fill slots 0 to 7. An
    // operation added at the end of IPeltaStatus would thus push the manager's operations from 8
    // on, even though IPeltaManager itself had not changed.
    EXPECT_EQ(SlotOf(&IPeltaManager::GetVersion), 8);
    EXPECT_EQ(SlotOf(&IPeltaManager::GetBlockSize), 9);
    EXPECT_EQ(SlotOf(&IPeltaManager::Release), 10);
    EXPECT_EQ(SlotOf(&IPeltaManager::CreateImage), 11);
    EXPECT_EQ(SlotOf(&IPeltaManager::CreateFilterChain), 12);
    EXPECT_EQ(SlotOf(&IPeltaManager::CopyPointer), 13);
    EXPECT_EQ(SlotOf(&IPeltaManager::SetConnections), 14);
    EXPECT_EQ(SlotOf(&IPeltaManager::GetConnections), 15);
    EXPECT_EQ(SlotOf(&IPeltaManager::IdleTask), 16);
    EXPECT_EQ(SlotOf(&IPeltaManager::Touch), 17);
    EXPECT_EQ(SlotOf(&IPeltaManager::GetMaxReserve), 18);
    EXPECT_EQ(SlotOf(&IPeltaManager::GetReserve), 19);
    EXPECT_EQ(SlotOf(&IPeltaManager::SetReserve), 20);
    EXPECT_EQ(SlotOf(&IPeltaManager::FreeBlocks), 21);
    EXPECT_EQ(SlotOf(&IPeltaManager::SetMemoryCallbacks), 22);
    // The observer counts from 0 again because it has a table of its own, unrelated to the status
    // and manager table.
    EXPECT_EQ(SlotOf(&IPeltaStatusObserver::Notify), 0);
}

// The tile's table is pinned from 0 to 20 without a gap, so a new operation can only go after
// SetStale; anywhere earlier it would renumber what follows.
TEST(PeltaInterfaceSlots, Tile) {
    EXPECT_EQ(SlotOf(&IPeltaTile::Destroy), 0);
    EXPECT_EQ(SlotOf(&IPeltaTile::Release), 1);
    EXPECT_EQ(SlotOf(&IPeltaTile::GetKey), 2);
    EXPECT_EQ(SlotOf(&IPeltaTile::GetRect), 3);
    EXPECT_EQ(SlotOf(&IPeltaTile::GetRowBytes), 4);
    EXPECT_EQ(SlotOf(&IPeltaTile::GetSource), 5);
    EXPECT_EQ(SlotOf(&IPeltaTile::GetDirtyRect), 6);
    EXPECT_EQ(SlotOf(&IPeltaTile::AddDirtyRect), 7);
    EXPECT_EQ(SlotOf(&IPeltaTile::ClearDirty), 8);
    EXPECT_EQ(SlotOf(&IPeltaTile::GetCacheMode), 9);
    EXPECT_EQ(SlotOf(&IPeltaTile::IsEvictedFirst), 10);
    EXPECT_EQ(SlotOf(&IPeltaTile::IsDiscardable), 11);
    EXPECT_EQ(SlotOf(&IPeltaTile::IsEmpty), 12);
    EXPECT_EQ(SlotOf(&IPeltaTile::DiscardData), 13);
    EXPECT_EQ(SlotOf(&IPeltaTile::IsResident), 14);
    EXPECT_EQ(SlotOf(&IPeltaTile::HasSwapSlot), 15);
    EXPECT_EQ(SlotOf(&IPeltaTile::LockData), 16);
    EXPECT_EQ(SlotOf(&IPeltaTile::IsLocked), 17);
    EXPECT_EQ(SlotOf(&IPeltaTile::UnlockData), 18);
    EXPECT_EQ(SlotOf(&IPeltaTile::IsStale), 19);
    EXPECT_EQ(SlotOf(&IPeltaTile::SetStale), 20);
}

// Slots 26 and 27 hold the two entries of the virtual destructor, so the image's own
// operations start at 28.
TEST(PeltaInterfaceSlots, DataSourceAndImage) {
    // These 26 slots are shared ground: images and filters both begin their tables with them, so a
    // change here moves the operations of IPeltaImage, IPeltaFilter and IPeltaFilterChain
    // together.
    EXPECT_EQ(SlotOf(&IPeltaDataSource::PeltaAddDataDestinationCheck), 0);
    EXPECT_EQ(SlotOf(&IPeltaDataSource::PeltaRemoveDataDestinationCheck), 1);
    EXPECT_EQ(SlotOf(&IPeltaDataSource::PeltaAddedDataDestination), 2);
    EXPECT_EQ(SlotOf(&IPeltaDataSource::PeltaRemovedDataDestination), 3);
    EXPECT_EQ(SlotOf(&IPeltaDataSource::GetWidth), 4);
    EXPECT_EQ(SlotOf(&IPeltaDataSource::GetHeight), 5);
    EXPECT_EQ(SlotOf(&IPeltaDataSource::GetFormat), 6);
    EXPECT_EQ(SlotOf(&IPeltaDataSource::GetResolution), 7);
    EXPECT_EQ(SlotOf(&IPeltaDataSource::GetTransformFlag), 8);
    EXPECT_EQ(SlotOf(&IPeltaDataSource::GetTransformValue), 9);
    EXPECT_EQ(SlotOf(&IPeltaDataSource::GetTileSize), 10);
    EXPECT_EQ(SlotOf(&IPeltaDataSource::GetPalette), 11);
    EXPECT_EQ(SlotOf(&IPeltaDataSource::FindTile), 12);
    EXPECT_EQ(SlotOf(&IPeltaDataSource::FindTileByKey), 13);
    EXPECT_EQ(SlotOf(&IPeltaDataSource::GetTile), 14);
    EXPECT_EQ(SlotOf(&IPeltaDataSource::GetTileByKey), 15);
    EXPECT_EQ(SlotOf(&IPeltaDataSource::LockTileData), 16);
    EXPECT_EQ(SlotOf(&IPeltaDataSource::LockTileDataByKey), 17);
    EXPECT_EQ(SlotOf(&IPeltaDataSource::UnlockTileData), 18);
    EXPECT_EQ(SlotOf(&IPeltaDataSource::UnlockTileDataByKey), 19);
    EXPECT_EQ(SlotOf(&IPeltaDataSource::GetDataSize), 20);
    EXPECT_EQ(SlotOf(&IPeltaDataSource::GetData), 21);
    EXPECT_EQ(SlotOf(&IPeltaDataSource::GetPixel), 22);
    EXPECT_EQ(SlotOf(&IPeltaDataSource::BeginRead), 23);
    EXPECT_EQ(SlotOf(&IPeltaDataSource::ReadTile), 24);
    EXPECT_EQ(SlotOf(&IPeltaDataSource::EndReadTile), 25);
    // Counting resumes at 28, not 26. Dropping the virtual destructor from the data source, or
    // declaring it elsewhere in the order, would move this and the operations that follow.
    EXPECT_EQ(SlotOf(&IPeltaImage::Release), 28);
    EXPECT_EQ(SlotOf(&IPeltaImage::GetManager), 29);
    EXPECT_EQ(SlotOf(&IPeltaImage::GetImage), 30);
    EXPECT_EQ(SlotOf(&IPeltaImage::GetCacheMode), 31);
    EXPECT_EQ(SlotOf(&IPeltaImage::SetCacheMode), 32);
    EXPECT_EQ(SlotOf(&IPeltaImage::SetSize), 33);
    EXPECT_EQ(SlotOf(&IPeltaImage::SetFormat), 34);
    EXPECT_EQ(SlotOf(&IPeltaImage::SetResolution), 35);
    EXPECT_EQ(SlotOf(&IPeltaImage::SetTransform), 36);
    EXPECT_EQ(SlotOf(&IPeltaImage::SetPalette), 37);
    EXPECT_EQ(SlotOf(&IPeltaImage::SetPixel), 38);
    EXPECT_EQ(SlotOf(&IPeltaImage::GetRectDataSize), 39);
    EXPECT_EQ(SlotOf(&IPeltaImage::ReadData), 40);
    EXPECT_EQ(SlotOf(&IPeltaImage::WriteData), 41);
    EXPECT_EQ(SlotOf(&IPeltaImage::WriteDataWithTransform), 42);
}

// The order also matters to filters, which carry this table as their second one; the Filter test
// finds ReceiveDataNotification there at the same slot 0.
TEST(PeltaInterfaceSlots, DataDestination) {
    EXPECT_EQ(SlotOf(&IPeltaDataDestination::ReceiveDataNotification), 0);
    EXPECT_EQ(SlotOf(&IPeltaDataDestination::PeltaAddDataSourceCheck), 1);
    EXPECT_EQ(SlotOf(&IPeltaDataDestination::PeltaRemoveDataSourceCheck), 2);
    EXPECT_EQ(SlotOf(&IPeltaDataDestination::PeltaAddedDataSource), 3);
    EXPECT_EQ(SlotOf(&IPeltaDataDestination::PeltaRemovedDataSource), 4);
}

// Release comes first here, unlike in the tile, where Destroy holds slot 0 and Release slot 1; the
// position of Release has to be pinned for each interface separately.
TEST(PeltaInterfaceSlots, Connections) {
    EXPECT_EQ(SlotOf(&IPeltaConnections::Release), 0);
    EXPECT_EQ(SlotOf(&IPeltaConnections::Connect), 1);
    EXPECT_EQ(SlotOf(&IPeltaConnections::Disconnect), 2);
    EXPECT_EQ(SlotOf(&IPeltaConnections::ForgetDataSource), 3);
    EXPECT_EQ(SlotOf(&IPeltaConnections::ForgetDataDestination), 4);
    EXPECT_EQ(SlotOf(&IPeltaConnections::ReplaceDataSource), 5);
    EXPECT_EQ(SlotOf(&IPeltaConnections::ReplaceDataDestination), 6);
    EXPECT_EQ(SlotOf(&IPeltaConnections::SendDataNotification), 7);
    EXPECT_EQ(SlotOf(&IPeltaConnections::GetDataSourceCount), 8);
    EXPECT_EQ(SlotOf(&IPeltaConnections::GetDataSources), 9);
    EXPECT_EQ(SlotOf(&IPeltaConnections::GetDataSource), 10);
    EXPECT_EQ(SlotOf(&IPeltaConnections::GetDataDestinationCount), 11);
    EXPECT_EQ(SlotOf(&IPeltaConnections::GetDataDestinations), 12);
}

TEST(PeltaInterfaceSlots, Filter) {
    // The data source's 28 slots first, the destination as the second base right after the
    // first vtable pointer.
    EXPECT_EQ(SlotOf(&IPeltaFilter::EndReadTile), 25);
    using Receive = IPeltaError* (IPeltaFilter::*)(IPeltaDataSource*, int, void*);
    // The explicit type matters. The address of an inherited operation has the type of the base
    // that declares it, and within that base the adjustment is 0. Converting it to a member
    // pointer of IPeltaFilter adds the offset of the destination base, which is the value to be
    // measured.
    const Receive receive = &IPeltaFilter::ReceiveDataNotification;
    // Slot 0 of the second table, not of the first, where slot 0 is PeltaAddDataDestinationCheck;
    // only the adjustment tells the two apart.
    EXPECT_EQ(SlotOf(receive), 0);
    // One pointer, 8 bytes on a 64-bit platform, so the data source part of a filter is nothing
    // but its vtable pointer. A data member added to IPeltaDataSource would move the destination
    // base and fail here.
    EXPECT_EQ(AdjustmentOf(receive), static_cast<long>(sizeof(void*)));
    // The filter's own operations extend the first table, right after the data source's 28
    // entries. The destination's slots do not count, as they lie in the second table.
    EXPECT_EQ(SlotOf(&IPeltaFilter::SetEnabled), 28);
    EXPECT_EQ(SlotOf(&IPeltaFilter::IsEnabled), 29);
    EXPECT_EQ(SlotOf(&IPeltaFilter::GetManager), 30);
    EXPECT_EQ(SlotOf(&IPeltaFilter::GetId), 31);
    EXPECT_EQ(SlotOf(&IPeltaFilter::GetType), 32);
    EXPECT_EQ(SlotOf(&IPeltaFilter::GetName), 33);
    EXPECT_EQ(SlotOf(&IPeltaFilter::Forward1), 34);
    EXPECT_EQ(SlotOf(&IPeltaFilter::Forward2), 35);
    EXPECT_EQ(SlotOf(&IPeltaFilter::Forward3), 36);
    EXPECT_EQ(SlotOf(&IPeltaFilter::Forward4), 37);
    EXPECT_EQ(SlotOf(&IPeltaFilter::Backward1), 38);
    EXPECT_EQ(SlotOf(&IPeltaFilter::Backward2), 39);
    EXPECT_EQ(SlotOf(&IPeltaFilter::Backward3), 40);
    EXPECT_EQ(SlotOf(&IPeltaFilter::Backward4), 41);
    EXPECT_EQ(SlotOf(&IPeltaFilter::GetFilterInfo), 42);
    EXPECT_EQ(SlotOf(&IPeltaFilter::ProcessTile), 43);
    EXPECT_EQ(SlotOf(&IPeltaFilter::Run), 44);
    EXPECT_EQ(SlotOf(&IPeltaFilter::BeginJob), 45);
    EXPECT_EQ(SlotOf(&IPeltaFilter::StepJob), 46);
    EXPECT_EQ(SlotOf(&IPeltaFilter::QueryJob), 47);
    EXPECT_EQ(SlotOf(&IPeltaFilter::EndJob), 48);
}

// A chain extends the filter's first table, which ends with EndJob at 48, so its own operations
// run from 49 to 65. A new operation in IPeltaFilter would shift them all.
TEST(PeltaInterfaceSlots, FilterChain) {
    EXPECT_EQ(SlotOf(&IPeltaFilterChain::Release), 49);
    EXPECT_EQ(SlotOf(&IPeltaFilterChain::SetInput), 50);
    EXPECT_EQ(SlotOf(&IPeltaFilterChain::InsertFilter), 51);
    EXPECT_EQ(SlotOf(&IPeltaFilterChain::InsertFilterWithDeleter), 52);
    EXPECT_EQ(SlotOf(&IPeltaFilterChain::RemoveFilter), 53);
    EXPECT_EQ(SlotOf(&IPeltaFilterChain::DeleteFilter), 54);
    EXPECT_EQ(SlotOf(&IPeltaFilterChain::GetFilterCount), 55);
    EXPECT_EQ(SlotOf(&IPeltaFilterChain::GetFilter), 56);
    EXPECT_EQ(SlotOf(&IPeltaFilterChain::FindFilterByType), 57);
    EXPECT_EQ(SlotOf(&IPeltaFilterChain::FindFilter), 58);
    EXPECT_EQ(SlotOf(&IPeltaFilterChain::IndexOfFilter), 59);
    EXPECT_EQ(SlotOf(&IPeltaFilterChain::GetFilterSource), 60);
    EXPECT_EQ(SlotOf(&IPeltaFilterChain::GetFilterDestination), 61);
    EXPECT_EQ(SlotOf(&IPeltaFilterChain::ApplyRange1), 62);
    EXPECT_EQ(SlotOf(&IPeltaFilterChain::ApplyRange2), 63);
    EXPECT_EQ(SlotOf(&IPeltaFilterChain::ApplyRange3), 64);
    EXPECT_EQ(SlotOf(&IPeltaFilterChain::ApplyRange4), 65);
}

}  // namespace
