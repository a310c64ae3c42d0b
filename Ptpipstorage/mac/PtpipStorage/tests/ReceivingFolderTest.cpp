// The receiving folder's records as a power cut would leave them.
#include "ReceivingFolder.h"
#include "SyncWatch.h"

#include "Ptpipstorage/FNFileUtils.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

std::string Native(const FNWideString& path) { return NativePath(path).Text(); }

TEST(ReceivingFolder, AnObjectStoredBeforeTheCameraWasToldKeepsADurableRecordBeforeItsFileGoes) {
    orvel::test::TempFolder dir("ptpipstorage");
    ASSERT_TRUE(SetTemporaryFolder(FNWideString(dir.path().c_str())));
    FNReceivingFolder folder(FNWideString(L"CAM"));
    const FNReceivingFolder::Entry entry = folder.For(FNWideString(L"/DCIM/100ORVEL/A.JPG"),
                                                      FNWideString(L"20140102T030405"), FNWideString(), 5);
    ASSERT_TRUE(folder.PrepareToReceive(entry));
    std::ofstream(Native(entry.tempPath)) << "12345";
    ASSERT_TRUE(folder.MarkReceived(entry));

    // Once the received file is gone, only the record keeps the camera's next
    // offer from being stored a second time.
    bool recordSurvivedAtRemoval = false;
    synctest::OnRemove([&](const std::string& path) {
        if (path == Native(entry.tempPath))
            recordSurvivedAtRemoval = synctest::SurvivesAPowerCut(Native(entry.recordPath));
    });
    folder.Finished(entry.tempPath, true);
    synctest::OnRemove({});
    SetTemporaryFolder(FNWideString());

    FNObjectRecord record;
    ASSERT_TRUE(ReadObjectRecord(entry.recordPath, record));
    EXPECT_TRUE(record.state == FNObjectRecord::State::Stored);
    EXPECT_TRUE(recordSurvivedAtRemoval);
}

}  // namespace
