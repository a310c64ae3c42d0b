// The receiving folder's records as a power cut would leave them.
#include "ReceivingFolder.h"
#include "SyncWatch.h"

#include "FNFileUtils.h"
#include "orvel/log.h"

#include "FileText.h"
#include "MountedImage.h"
#include "TempFolder.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace storage {

namespace {

std::string Native(const FNWideString& path) { return NativePath(path).Text(); }

// A receiving folder in a temporary folder, with objects received whole.
class ReceivingFolderFixture {
public:
    ReceivingFolderFixture() { EXPECT_TRUE(SetTemporaryFolder(FNWideString(m_dir.path().c_str()))); }
    // The temporary folder at `place` instead (a folder of another file system).
    explicit ReceivingFolderFixture(const std::filesystem::path& place) {
        EXPECT_TRUE(SetTemporaryFolder(FNWideString(place.c_str())));
    }
    ~ReceivingFolderFixture() { SetTemporaryFolder(FNWideString()); }

    FNReceivingFolder::Entry Receive(
        FNReceivingFolder& folder, const wchar_t* name,
        const std::function<bool()>& dataDurable = [] { return true; }) {
        const FNReceivingFolder::Entry entry =
            folder.For(FNWideString(name), FNWideString(L"20140102T030405"), FNWideString(), 5);
        bool resumes = true;
        EXPECT_TRUE(folder.PrepareToReceive(entry, false, resumes));
        EXPECT_FALSE(resumes) << "nothing to resume for a fresh object";
        std::ofstream(Native(entry.tempPath)) << "12345";
        m_marked = folder.MarkReceived(entry, dataDurable);
        return entry;
    }
    // The same where the record is an attribute of the file, as the session
    // writes it where the file system keeps attributes (the file's fsync
    // stands for the chunk writer's).
    FNReceivingFolder::Entry ReceiveOnFile(FNReceivingFolder& folder, const wchar_t* name) {
        const FNReceivingFolder::Entry entry =
            folder.For(FNWideString(name), FNWideString(L"20140102T030405"), FNWideString(), 5);
        bool resumes = true;
        EXPECT_TRUE(folder.PrepareToReceive(entry, false, resumes));
        const int fd = ::open(Native(entry.tempPath).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_EQ(5, ::write(fd, "12345", 5));
        m_marked = folder.RecordOnFile(entry, fd, resumes) && ::fsync(fd) == 0 &&
                   folder.MarkReceivedOnFile(entry, true);
        ::close(fd);
        return entry;
    }
    bool Marked() const { return m_marked; }

private:
    orvel::test::TempFolder m_dir{"ptpipstorage"};
    bool m_marked = false;
};

// Holds the first removal ("unlink"), sync ("fsync") or other step the
// watch tells of (any of `steps`) on one file until released, so that a test
// can see what goes on meanwhile.
class HeldStep {
public:
    HeldStep(const std::string& step, const std::string& path) : HeldStep(std::vector{step}, path) {}
    HeldStep(const std::vector<std::string>& steps, const std::string& path) {
        synctest::Observe(
            [this, steps, path, released = m_released](const std::string& seen, const std::string& file) {
                if (std::find(steps.begin(), steps.end(), seen) == steps.end() || file != path ||
                    m_held.exchange(true))
                    return;
                released.wait_for(std::chrono::seconds(20));  // bounded: a broken test must still end
            });
    }
    ~HeldStep() {
        Release();
        synctest::Observe({});
    }
    bool Held() const { return m_held; }
    void Release() {
        if (!m_releasing.exchange(true)) m_release.set_value();
    }

private:
    std::promise<void> m_release;
    std::shared_future<void> m_released = m_release.get_future().share();
    std::atomic<bool> m_releasing{false};
    std::atomic<bool> m_held{false};
};

// Whatever the camera does next, and whether or not the settling thread has
// finished by then, an object stored before the camera was told ends the same.
TEST(ReceivingFolder, AnObjectStoredBeforeTheCameraWasToldEndsTheSameWhateverComesNext) {
    struct Case {
        const char* next;
        bool recordStays;  // for the camera's next offer
    };
    const Case cases[] = {
        {"nothing", true}, {"told", false}, {"offered again", false}, {"session ended", false}};
    for (const Case& c : cases) {
        ReceivingFolderFixture fixture;
        FNReceivingFolder folder(FNWideString(L"CAM"));
        const FNReceivingFolder::Entry entry = fixture.Receive(folder, L"/DCIM/100ORVEL/E.JPG");
        ASSERT_TRUE(fixture.Marked());
        folder.Finished(entry.tempPath, true);
        const std::string next = c.next;
        if (next == "told") folder.Confirmed(entry.recordPath);
        if (next == "offered again") {
            EXPECT_TRUE(folder.AlreadyStored(entry));
        }
        if (next == "session ended") folder.ForgetStored();
        folder.WaitForSettling();
        EXPECT_FALSE(std::filesystem::exists(Native(entry.tempPath))) << c.next;
        EXPECT_EQ(std::filesystem::exists(Native(entry.recordPath)), c.recordStays) << c.next;
        if (c.recordStays) {
            EXPECT_TRUE(synctest::SurvivesAPowerCut(Native(entry.recordPath))) << c.next;
        }
        EXPECT_TRUE(folder.Recorded().empty()) << c.next;
    }
}

// Telling the camera costs the session no record write: the record says
// "confirmed" a moment later, from the settling thread, and the session
// receives and records the next object meanwhile. Should the plug-in finish
// the object before the record says so, it ends as a confirmed one does
// (file and record gone, nothing kept for a next offer); otherwise the
// record says so once settled.
TEST(ReceivingFolder, TheSessionDoesNotWaitForTheConfirmedRecord) {
    for (const bool storedMeanwhile : {false, true}) {
        ReceivingFolderFixture fixture;
        FNReceivingFolder folder(FNWideString(L"CAM"));
        const FNReceivingFolder::Entry entry = fixture.Receive(folder, L"/DCIM/100ORVEL/R.JPG");
        ASSERT_TRUE(fixture.Marked());
        // The attribute that says so (or, where the file system keeps none, the record written again).
        HeldStep write(std::vector<std::string>{"setxattr", "rename"}, Native(entry.recordPath));
        auto told = std::async(std::launch::async, [&] { folder.Confirmed(entry.recordPath); });
        EXPECT_EQ(told.wait_for(std::chrono::seconds(5)), std::future_status::ready) << storedMeanwhile;
        EXPECT_TRUE(waitFor([&] { return write.Held(); })) << "written on the settling thread";
        auto next = std::async(std::launch::async, [&] {
            fixture.Receive(folder, L"/DCIM/100ORVEL/T.JPG");
            return fixture.Marked();
        });
        EXPECT_EQ(next.wait_for(std::chrono::seconds(5)), std::future_status::ready) << storedMeanwhile;
        std::thread worker;
        if (storedMeanwhile) worker = std::thread([&] { folder.Finished(entry.tempPath, true); });
        write.Release();
        told.get();
        EXPECT_TRUE(next.get());
        if (worker.joinable()) worker.join();
        folder.WaitForSettling();
        FNObjectRecord record;
        if (storedMeanwhile) {
            EXPECT_FALSE(std::filesystem::exists(Native(entry.tempPath)));
            EXPECT_FALSE(ReadObjectRecord(entry.recordPath, record)) << "nothing kept for a next offer";
        } else {
            ASSERT_TRUE(ReadObjectRecord(entry.recordPath, record));
            EXPECT_TRUE(record.state == FNObjectRecord::State::Confirmed);
        }
    }
}

// A received and confirmed object the camera offers again (its plug-in could
// not store it yet) is resumed from its whole file: the record set anew says
// received, not the confirmed mark the earlier record left on the file.
TEST(ReceivingFolder, AResumedFileLosesTheConfirmedMarkOfItsEarlierRecord) {
    ReceivingFolderFixture fixture;
    FNReceivingFolder::Entry entry;
    {
        FNReceivingFolder folder(FNWideString(L"CAM"));
        entry = fixture.ReceiveOnFile(folder, L"/DCIM/100ORVEL/C.JPG");
        ASSERT_TRUE(fixture.Marked());
        folder.Confirmed(entry.recordPath);
        folder.WaitForSettling();
    }
    FNObjectRecord record;
    ASSERT_TRUE(ReadObjectRecord(entry.recordPath, record));
    if (record.state != FNObjectRecord::State::Confirmed) GTEST_SKIP() << "no user attributes here";

    FNReceivingFolder next(FNWideString(L"CAM"));
    bool resumes = false;
    ASSERT_TRUE(next.PrepareToReceive(entry, false, resumes));
    ASSERT_TRUE(resumes);
    const int fd = ::open(Native(entry.tempPath).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const bool recorded = next.RecordOnFile(entry, fd, resumes);
    ::close(fd);
    ASSERT_TRUE(recorded);
    ASSERT_TRUE(ReadObjectRecord(entry.recordPath, record));
    EXPECT_TRUE(record.state == FNObjectRecord::State::Received);
}

// Where the file system keeps no attributes (FAT), telling the camera writes
// the record again: that record survives a power cut, its name never over an
// unsynced file that would vouch for nothing.
TEST(ReceivingFolder, WithoutAttributesTheConfirmedRecordSurvivesAPowerCut) {
    orvel::test::MountedImage image;
    const auto fat = image.Mount(orvel::test::ImageKind::Fat, 0, 0);
    ASSERT_TRUE(fat);
    ReceivingFolderFixture fixture(*fat);
    FNReceivingFolder folder(FNWideString(L"CAM"));
    const FNReceivingFolder::Entry entry = fixture.Receive(folder, L"/DCIM/100ORVEL/R.JPG");
    ASSERT_TRUE(fixture.Marked());
    folder.Confirmed(entry.recordPath);
    FNObjectRecord record;
    EXPECT_TRUE(waitFor([&] {
        return ReadObjectRecord(entry.recordPath, record) && record.state == FNObjectRecord::State::Confirmed;
    }));
    folder.WaitForSettling();
    EXPECT_TRUE(synctest::SurvivesAPowerCut(Native(entry.recordPath)));
}

// A process that ended while a stored object was being settled: the next
// start settles it, and hands nothing to the plug-in.
TEST(ReceivingFolder, AStartSettlesWhatAnEndedProcessLeftUnsettled) {
    ReceivingFolderFixture fixture;
    FNReceivingFolder folder(FNWideString(L"CAM"));
    FNReceivingFolder::Entry entry = folder.For(FNWideString(L"/DCIM/100ORVEL/F.JPG"),
                                                FNWideString(L"20140102T030405"), FNWideString(), 5);
    std::ofstream(Native(entry.tempPath)) << "12345";
    entry.record.state = FNObjectRecord::State::Stored;
    ASSERT_TRUE(WriteObjectRecord(entry.recordPath, entry.record, false));

    EXPECT_TRUE(folder.Recorded().empty());
    EXPECT_FALSE(std::filesystem::exists(Native(entry.tempPath)));
    EXPECT_TRUE(synctest::SurvivesAPowerCut(Native(entry.recordPath)));
}

// An ordinary store: the camera has been told, then the plug-in stores the
// picture. Its file and record go at once, and the plug-in's thread waits for
// no sync: the removals become durable with the next object's received record,
// or on the settling thread when someone waits or nothing follows for a while.
// (Should a power cut bring them back meanwhile, the next start hands the
// stored picture to the plug-in again, which knows it by its own mark.)
TEST(ReceivingFolder, AStoredObjectsRemovalIsMadeDurableByTheNextReceivedRecordOrOnItsOwn) {
    enum class Next { Recorded, WaitedFor, Nothing };
    struct Case {
        const char* name;
        Next next;
    };
    const Case cases[] = {{"next recorded", Next::Recorded},
                          {"nothing follows, waited for", Next::WaitedFor},
                          {"nothing follows, nobody waits", Next::Nothing}};
    for (const Case& c : cases) {
        ReceivingFolderFixture fixture;
        FNReceivingFolder folder(FNWideString(L"CAM"));
        const FNReceivingFolder::Entry entry = fixture.Receive(folder, L"/DCIM/100ORVEL/D.JPG");
        ASSERT_TRUE(fixture.Marked());
        folder.Confirmed(entry.recordPath);

        const std::thread::id host = std::this_thread::get_id();
        std::atomic<int> hostSyncs{0};
        synctest::Observe([&](const std::string& step, const std::string&) {
            if (step == "fsync" && std::this_thread::get_id() == host) ++hostSyncs;
        });
        folder.Finished(entry.tempPath, true);
        synctest::Observe({});
        EXPECT_EQ(0, hostSyncs) << c.name;
        EXPECT_FALSE(std::filesystem::exists(Native(entry.tempPath))) << c.name;
        EXPECT_FALSE(std::filesystem::exists(Native(entry.recordPath))) << c.name;

        auto removalsDurable = [&] {
            return synctest::RemovalSurvivesAPowerCut(Native(entry.tempPath)) &&
                   synctest::RemovalSurvivesAPowerCut(Native(entry.recordPath));
        };
        if (c.next == Next::Recorded) {
            fixture.Receive(folder, L"/DCIM/100ORVEL/E.JPG");
            EXPECT_TRUE(removalsDurable()) << c.name;
        } else if (c.next == Next::WaitedFor) {
            folder.WaitForSettling();
            EXPECT_TRUE(removalsDurable()) << c.name;
        } else {
            EXPECT_TRUE(waitFor(removalsDurable)) << c.name;
        }
    }
}

// The record of an object stored before the camera was told becomes durable
// with the syncs of the next object's received record; when that one cannot
// be recorded, when someone waits, or when nothing follows for a while, the
// settling thread syncs it on its own. Either way the record is durable before
// the file goes: once the file is gone, only the record keeps the camera's
// next offer from being stored a second time.
TEST(ReceivingFolder, AStoredRecordIsMadeDurableByTheNextReceivedRecordOrOnItsOwn) {
    enum class Next { Recorded, NotRecorded, WaitedFor, Nothing };
    struct Case {
        const char* name;
        Next next;
    };
    const Case cases[] = {{"next recorded", Next::Recorded},
                          {"next not recorded", Next::NotRecorded},
                          {"nothing follows, waited for", Next::WaitedFor},
                          {"nothing follows, nobody waits", Next::Nothing}};
    for (const Case& c : cases) {
        ReceivingFolderFixture fixture;
        FNReceivingFolder folder(FNWideString(L"CAM"));
        const FNReceivingFolder::Entry stored = fixture.Receive(folder, L"/DCIM/100ORVEL/G.JPG");
        ASSERT_TRUE(fixture.Marked());
        std::atomic<bool> recordDurableAtRemoval{false};
        synctest::Observe([&](const std::string& step, const std::string& path) {
            if (step == "unlink" && path == Native(stored.tempPath))
                recordDurableAtRemoval = synctest::SurvivesAPowerCut(Native(stored.recordPath));
        });
        folder.Finished(stored.tempPath, true);
        FNObjectRecord record;
        ASSERT_TRUE(ReadObjectRecord(stored.recordPath, record)) << "recorded stored at once";
        EXPECT_TRUE(record.state == FNObjectRecord::State::Stored) << c.name;

        if (c.next == Next::Recorded || c.next == Next::NotRecorded) {
            const bool nextRecorded = c.next == Next::Recorded;
            fixture.Receive(folder, L"/DCIM/100ORVEL/H.JPG", [&] { return nextRecorded; });
            EXPECT_EQ(fixture.Marked(), nextRecorded) << c.name;
            if (nextRecorded) {
                EXPECT_TRUE(synctest::SurvivesAPowerCut(Native(stored.recordPath))) << "with the next record";
            }
        }
        if (c.next == Next::Nothing) {
            EXPECT_TRUE(waitFor([&] { return !std::filesystem::exists(Native(stored.tempPath)); })) << c.name;
        } else {
            folder.WaitForSettling();
        }
        synctest::Observe({});
        EXPECT_TRUE(recordDurableAtRemoval) << c.name;
        EXPECT_FALSE(std::filesystem::exists(Native(stored.tempPath))) << c.name;
        EXPECT_TRUE(synctest::SurvivesAPowerCut(Native(stored.recordPath)))
            << "kept for the camera's next offer";
    }
}

// Removing a stored picture's received file takes a while; the session goes
// on meanwhile (tells the camera, receives and records the next object),
// whether the plug-in's worker removes it or the settling thread does.
TEST(ReceivingFolder, TheSessionGoesOnWhileAStoredObjectsFileIsRemoved) {
    for (const bool toldBeforeStored : {true, false}) {
        ReceivingFolderFixture fixture;
        FNReceivingFolder folder(FNWideString(L"CAM"));
        const FNReceivingFolder::Entry first = fixture.Receive(folder, L"/DCIM/100ORVEL/J.JPG");
        HeldStep removal("unlink", Native(first.tempPath));
        std::thread worker;
        if (toldBeforeStored) {
            folder.Confirmed(first.recordPath);
            worker = std::thread([&] { folder.Finished(first.tempPath, true); });
        } else {
            folder.Finished(first.tempPath, true);
            folder.Confirmed(first.recordPath);
        }
        // Stored before the camera was told, the file goes once a record
        // made it durable: the next object's.
        auto session = std::async(std::launch::async, [&] {
            fixture.Receive(folder, L"/DCIM/100ORVEL/K.JPG");
            EXPECT_TRUE(waitFor([&] { return removal.Held(); }));
            const FNReceivingFolder::Entry third = fixture.Receive(folder, L"/DCIM/100ORVEL/L.JPG");
            folder.Confirmed(third.recordPath);
            return fixture.Marked();
        });
        const bool wentOn = session.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        EXPECT_TRUE(wentOn) << toldBeforeStored;
        removal.Release();
        EXPECT_TRUE(session.get());
        if (worker.joinable()) worker.join();
        folder.WaitForSettling();
        EXPECT_FALSE(std::filesystem::exists(Native(first.tempPath))) << toldBeforeStored;
        EXPECT_FALSE(std::filesystem::exists(Native(first.recordPath))) << toldBeforeStored;
    }
}

// When the settling thread's own sync of a stored record fails after the next
// received record made it durable, the record is durable all the same and the
// file goes.
TEST(ReceivingFolder, AStoredRecordTheNextRecordMadeDurableStaysDurableThoughTheSettlingThreadsSyncFails) {
    ReceivingFolderFixture fixture;
    FNReceivingFolder folder(FNWideString(L"CAM"));
    const FNReceivingFolder::Entry stored = fixture.Receive(folder, L"/DCIM/100ORVEL/P.JPG");
    synctest::FailNextSync(Native(stored.recordPath));
    HeldStep sync("fsync", Native(stored.recordPath));
    folder.Finished(stored.tempPath, true);
    // Nothing follows for a while: the settling thread syncs the record itself.
    ASSERT_TRUE(waitFor([&] { return sync.Held(); }));
    fixture.Receive(folder, L"/DCIM/100ORVEL/Q.JPG");
    EXPECT_TRUE(fixture.Marked());
    sync.Release();
    folder.WaitForSettling();
    EXPECT_FALSE(std::filesystem::exists(Native(stored.tempPath)));
    EXPECT_TRUE(synctest::SurvivesAPowerCut(Native(stored.recordPath)));
}

// Two objects with the same temporary name (their hashes collide): the second
// is received only once the first is settled, or the settling would remove the
// second's file and record.
TEST(ReceivingFolder, AnObjectIsReceivedUnderTheNameOfAStoredOneOnlyOnceThatIsSettled) {
    ReceivingFolderFixture fixture;
    FNReceivingFolder folder(FNWideString(L"CAM"));
    const FNReceivingFolder::Entry first = fixture.Receive(folder, L"/DCIM/100ORVEL/M.JPG");
    FNReceivingFolder::Entry second = folder.For(FNWideString(L"/DCIM/100ORVEL/N.JPG"),
                                                 FNWideString(L"20140102T030405"), FNWideString(), 5);
    second.tempPath = first.tempPath;
    second.recordPath = first.recordPath;
    HeldStep removal("unlink", Native(first.tempPath));
    folder.Finished(first.tempPath, true);
    folder.Confirmed(first.recordPath);
    ASSERT_TRUE(waitFor([&] { return removal.Held(); }));

    auto session = std::async(std::launch::async, [&] {
        bool resumes = true;
        const bool prepared = folder.PrepareToReceive(second, false, resumes);
        std::ofstream(Native(second.tempPath)) << "67890";
        return prepared && folder.MarkReceived(second, [] { return true; });
    });
    // Time for a session that does not wait to be done before the removal goes on.
    session.wait_for(std::chrono::milliseconds(500));
    removal.Release();
    EXPECT_TRUE(session.get());
    folder.WaitForSettling();
    EXPECT_EQ(orvel::test::fileText(Native(second.tempPath)), "67890");
    FNObjectRecord record;
    ASSERT_TRUE(ReadObjectRecord(second.recordPath, record));
    EXPECT_TRUE(record.SameObject(second.record));
    EXPECT_TRUE(record.state == FNObjectRecord::State::Received);
}

// A small object is synced once, while its record is: the record takes its
// name only after the file it vouches for is durable, and both are durable
// before the camera may be told.
TEST(ReceivingFolder, AReceivedRecordNeverVouchesForDataThatAPowerCutCouldTakeBack) {
    ReceivingFolderFixture fixture;
    FNReceivingFolder folder(FNWideString(L"CAM"));
    const FNReceivingFolder::Entry entry = folder.For(FNWideString(L"/DCIM/100ORVEL/B.JPG"),
                                                      FNWideString(L"20140102T030405"), FNWideString(), 3);
    std::ofstream(Native(entry.recordPath)) << "a record of another object";
    bool resumes = true;
    ASSERT_TRUE(folder.PrepareToReceive(entry, false, resumes));
    EXPECT_FALSE(resumes);
    EXPECT_FALSE(std::filesystem::exists(Native(entry.recordPath))) << "nothing vouches for the fresh file";
    const int fd = ::open(Native(entry.tempPath).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "abc", 3), 3);

    bool dataDurableAtRecordName = false;
    synctest::Observe([&](const std::string& step, const std::string& path) {
        if (step == "rename" && path == Native(entry.recordPath))
            dataDurableAtRecordName = synctest::SurvivesAPowerCut(Native(entry.tempPath));
    });
    const bool marked = folder.MarkReceived(entry, [fd] { return ::fdatasync(fd) == 0; });
    synctest::Observe({});
    ::close(fd);
    EXPECT_TRUE(marked);
    EXPECT_TRUE(dataDurableAtRecordName);
    EXPECT_TRUE(synctest::SurvivesAPowerCut(Native(entry.tempPath)));
    EXPECT_TRUE(synctest::SurvivesAPowerCut(Native(entry.recordPath)));

    // A file that cannot be made durable gets no record.
    const FNReceivingFolder::Entry other = folder.For(FNWideString(L"/DCIM/100ORVEL/C.JPG"),
                                                      FNWideString(L"20140102T030405"), FNWideString(), 3);
    ASSERT_TRUE(folder.PrepareToReceive(other, false, resumes));
    EXPECT_FALSE(folder.MarkReceived(other, [] { return false; }));
    EXPECT_FALSE(std::filesystem::exists(Native(other.recordPath)));
}

// Where the file system keeps attributes the received record is one of the
// file: no record file and no staging file are made, and the file's own
// fsync makes record and name durable, the one sync; only a receiving record
// file (a large object's, or an earlier build's), which would hold over the
// attribute, costs the folder's sync for its removal. The next start hands
// the object over; one whose file's sync failed keeps no record.
TEST(ReceivingFolder, ARecordOnTheReceivedFileNeedsNoRecordFileAndNoSyncOfItsOwn) {
    for (const bool recordedReceiving : {false, true}) {
        SCOPED_TRACE(recordedReceiving ? "recorded as receiving" : "no record while receiving");
        ReceivingFolderFixture fixture;
        FNReceivingFolder::Entry entry;  // as the session left it
        {
            FNReceivingFolder folder(FNWideString(L"CAM"));
            entry = folder.For(FNWideString(L"/DCIM/100ORVEL/F.JPG"), FNWideString(L"20140102T030405"),
                               FNWideString(), 3);
            bool resumes = true;
            ASSERT_TRUE(folder.PrepareToReceive(entry, recordedReceiving, resumes));
            ASSERT_EQ(recordedReceiving, std::filesystem::exists(Native(entry.recordPath)));
            const int fd = ::open(Native(entry.tempPath).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, "abc", 3), 3);
            std::vector<std::string> synced;
            std::vector<std::string> opened;
            synctest::Observe([&](const std::string& step, const std::string& path) {
                if (step == "fsync") synced.push_back(path);
                if (step == "open") opened.push_back(path);
            });
            ASSERT_TRUE(folder.RecordOnFile(entry, fd, resumes));
            ASSERT_EQ(0, ::fsync(fd));
            const bool marked = folder.MarkReceivedOnFile(entry, true);
            synctest::Observe({});
            ::close(fd);
            ASSERT_TRUE(marked);
            std::vector<std::string> expected{Native(entry.tempPath)};
            if (recordedReceiving) expected.push_back(Native(TemporaryFolder()));
            EXPECT_EQ(expected, synced);
            EXPECT_TRUE(std::none_of(opened.begin(), opened.end(), [&](const std::string& path) {
                return path.rfind(Native(entry.recordPath), 0) == 0;
            })) << "no record file is written";
            EXPECT_TRUE(synctest::AttributesSurviveAPowerCut(Native(entry.tempPath)));
            if (recordedReceiving) {
                EXPECT_TRUE(synctest::RemovalSurvivesAPowerCut(Native(entry.recordPath)));
            }
            FNObjectRecord record;
            ASSERT_TRUE(ReadObjectRecord(entry.recordPath, record));
            EXPECT_TRUE(record.state == FNObjectRecord::State::Received);
            EXPECT_TRUE(record.SameObject(entry.record));

            // A file whose sync failed: nothing vouches for it.
            const FNReceivingFolder::Entry failed = folder.For(
                FNWideString(L"/DCIM/100ORVEL/G.JPG"), FNWideString(L"20140102T030405"), FNWideString(), 3);
            ASSERT_TRUE(folder.PrepareToReceive(failed, false, resumes));
            const int other = ::open(Native(failed.tempPath).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            ASSERT_EQ(::write(other, "abc", 3), 3);
            ASSERT_TRUE(folder.RecordOnFile(failed, other, resumes));
            ::close(other);
            EXPECT_FALSE(folder.MarkReceivedOnFile(failed, false));
            EXPECT_FALSE(ReadObjectRecord(failed.recordPath, record));
        }
        FNReceivingFolder next(FNWideString(L"CAM"));
        const std::vector<FNReceivingFolder::Entry> recorded = next.Recorded();
        ASSERT_EQ(1u, recorded.size());
        EXPECT_TRUE(recorded[0].tempPath == entry.tempPath);
    }
}

// A stored record is written without a sync, under a new name beside a
// received record on the file: a power cut may leave that name over an
// empty file. It must not hide the received record, or the picture, stored
// already, is neither handed over nor known as stored when the camera offers
// it again, and is stored twice.
TEST(ReceivingFolder, ARecordFileThatVouchesForNothingDoesNotHideTheRecordOnTheFile) {
    ReceivingFolderFixture fixture;
    FNReceivingFolder::Entry entry;
    {
        FNReceivingFolder folder(FNWideString(L"CAM"));
        entry = fixture.ReceiveOnFile(folder, L"/DCIM/100ORVEL/T.TIF");
        ASSERT_TRUE(fixture.Marked());
    }
    std::ofstream(Native(entry.recordPath)) << "";  // as a power cut leaves the stored record's name
    FNReceivingFolder next(FNWideString(L"CAM"));
    const std::vector<FNReceivingFolder::Entry> recorded = next.Recorded();
    ASSERT_EQ(1u, recorded.size()) << "handed over again, for the plug-in to know it as stored";
    EXPECT_TRUE(recorded[0].tempPath == entry.tempPath);
}

// A record on a file that does not read back (cut, out of range, not a
// record) vouches for nothing: the journal says so once, the record goes,
// the object is not handed over, and the file is received afresh.
TEST(ReceivingFolder, ADamagedRecordOnAFileVouchesForNothingAndTheJournalSaysSo) {
    std::vector<std::string> warnings;
    const orvel::LogSink earlier = orvel::setLogSink([&](orvel::LogLevel level, std::string_view text) {
        if (level == orvel::LogLevel::Warning) warnings.emplace_back(text);
    });
    const std::string head = "OvPtpipStorage object record 1\nstate=received\ndevice=CAM\n";
    const std::string cases[] = {
        head + "path=/DCIM/D.JPG\ncaptured=20140102T030405\nmodified=\n",                   // cut
        head + "path=/DCIM/D.JPG\ncaptured=20140102T030405\nmodified=\nsize=4294967296\n",  // out of range
        "\x01\x02 not a record",
    };
    for (const std::string& text : cases) {
        ReceivingFolderFixture fixture;
        FNReceivingFolder folder(FNWideString(L"CAM"));
        const FNReceivingFolder::Entry entry =
            folder.For(FNWideString(L"/DCIM/D.JPG"), FNWideString(L"20140102T030405"), FNWideString(), 5);
        std::ofstream(Native(entry.tempPath)) << "12345";
        ASSERT_EQ(
            0, ::setxattr(Native(entry.tempPath).c_str(), "user.orvel.record", text.data(), text.size(), 0));
        warnings.clear();
        EXPECT_TRUE(folder.Recorded().empty()) << text;
        ASSERT_EQ(1u, warnings.size()) << text;
        EXPECT_NE(std::string::npos,
                  warnings[0].find("the record on " + Native(entry.tempPath) + " is damaged"))
            << warnings[0];
        EXPECT_EQ(-1, ::getxattr(Native(entry.tempPath).c_str(), "user.orvel.record", nullptr, 0));
        bool resumes = true;
        ASSERT_TRUE(folder.PrepareToReceive(entry, false, resumes));
        EXPECT_FALSE(resumes) << text;
        EXPECT_FALSE(std::filesystem::exists(Native(entry.tempPath))) << "received afresh";
        EXPECT_EQ(1u, warnings.size()) << "said once";
    }
    orvel::setLogSink(earlier);
}

// The received file may become the user's picture (stored in place under
// another name) or go aside to NotStored: either way it keeps no record of
// the server's, whether the camera was told before the plug-in stored it or
// after.
TEST(ReceivingFolder, AReceivedFileLeavesTheServerWithoutItsRecord) {
    enum class Outcome { StoredAfterTheTell, StoredBeforeTheTell, NotStored };
    for (const Outcome outcome :
         {Outcome::StoredAfterTheTell, Outcome::StoredBeforeTheTell, Outcome::NotStored}) {
        ReceivingFolderFixture fixture;
        FNReceivingFolder folder(FNWideString(L"CAM"));
        const FNReceivingFolder::Entry entry = fixture.ReceiveOnFile(folder, L"/DCIM/100ORVEL/P.JPG");
        ASSERT_TRUE(fixture.Marked());
        const std::string stored = Native(TemporaryFolder()) + "/stored.JPG";
        ASSERT_EQ(0, ::link(Native(entry.tempPath).c_str(), stored.c_str()));
        if (outcome == Outcome::StoredAfterTheTell) {
            folder.Confirmed(entry.recordPath);
            folder.WaitForSettling();
        }
        folder.Finished(entry.tempPath, outcome != Outcome::NotStored, "test");
        if (outcome == Outcome::StoredBeforeTheTell) folder.Confirmed(entry.recordPath);
        folder.WaitForSettling();
        const std::string kept =
            outcome == Outcome::NotStored ? Native(NotStoredFolder()) + "/P.JPG" : stored;
        ASSERT_TRUE(std::filesystem::exists(kept)) << int(outcome);
        EXPECT_FALSE(std::filesystem::exists(Native(entry.tempPath))) << int(outcome);
        for (const char* name : {"user.orvel.record", "user.orvel.confirmed"})
            EXPECT_EQ(-1, ::getxattr(kept.c_str(), name, nullptr, 0)) << int(outcome) << " " << name;
    }
}

// A record staged while its object arrives holds to the same order: it takes
// its name only once the file is durable, and a file that cannot be made
// durable leaves neither a record nor its staging file.
TEST(ReceivingFolder, AStagedRecordTakesItsNameOnlyOnceTheDataIsDurable) {
    for (const bool durable : {true, false}) {
        ReceivingFolderFixture fixture;
        FNReceivingFolder folder(FNWideString(L"CAM"));
        const FNReceivingFolder::Entry entry = folder.For(
            FNWideString(L"/DCIM/100ORVEL/S.JPG"), FNWideString(L"20140102T030405"), FNWideString(), 3);
        bool resumes = true;
        ASSERT_TRUE(folder.PrepareToReceive(entry, false, resumes));
        ASSERT_TRUE(folder.StageReceived(entry));
        EXPECT_FALSE(std::filesystem::exists(Native(entry.recordPath))) << "staged, not named";
        const int fd = ::open(Native(entry.tempPath).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "abc", 3), 3);
        bool dataDurableAtRecordName = false;
        synctest::Observe([&](const std::string& step, const std::string& path) {
            if (step == "rename" && path == Native(entry.recordPath))
                dataDurableAtRecordName = synctest::SurvivesAPowerCut(Native(entry.tempPath));
        });
        const bool marked =
            folder.MarkStagedReceived(entry, [fd, durable] { return durable && ::fdatasync(fd) == 0; });
        synctest::Observe({});
        ::close(fd);
        EXPECT_EQ(marked, durable);
        EXPECT_FALSE(std::filesystem::exists(Native(entry.recordPath) + ".new")) << durable;
        if (durable) {
            EXPECT_TRUE(dataDurableAtRecordName);
            EXPECT_TRUE(synctest::SurvivesAPowerCut(Native(entry.recordPath)));
            FNObjectRecord record;
            ASSERT_TRUE(ReadObjectRecord(entry.recordPath, record));
            EXPECT_TRUE(record.state == FNObjectRecord::State::Received);
        } else {
            EXPECT_FALSE(std::filesystem::exists(Native(entry.recordPath)));
        }
    }
}

// The caps count the file about to be received: with it, no more partial
// files are left than the limits name, and the newest of the others stay.
TEST(ReceivingFolder, PartialFileLimitsCountTheFileAboutToBeReceived) {
    ReceivingFolderFixture fixture;
    FNReceivingFolder folder(FNWideString(L"CAM"));
    const std::filesystem::path place = Native(TemporaryFolder());
    const auto now = std::filesystem::file_time_type::clock::now();
    std::vector<std::filesystem::path> partials;
    for (int i = 0; i < 5; ++i) {
        partials.push_back(place / ("p" + std::to_string(i) + ".tmp"));
        std::ofstream(partials.back()) << "1234";
        std::filesystem::last_write_time(partials.back(), now - std::chrono::seconds(100 - i));
    }
    const FNReceivingFolder::Entry next = folder.For(FNWideString(L"/DCIM/100ORVEL/N.JPG"),
                                                     FNWideString(L"20140102T030405"), FNWideString(), 5);
    FNPartialLimits limits;
    limits.maxCount = 3;
    folder.RemovePartialsPastLimits(next.tempPath, limits);
    std::vector<bool> left;
    for (const auto& partial : partials) left.push_back(std::filesystem::exists(partial));
    EXPECT_EQ(left, (std::vector<bool>{false, false, false, true, true}))
        << "the newest two and the next one";

    // The bytes the file about to be received already holds count too.
    std::ofstream(Native(next.tempPath)) << "123456789012";
    limits = FNPartialLimits();
    limits.maxTotalBytes = 16;
    folder.RemovePartialsPastLimits(next.tempPath, limits);
    EXPECT_FALSE(std::filesystem::exists(partials[3]));
    EXPECT_TRUE(std::filesystem::exists(partials[4]));
    EXPECT_TRUE(std::filesystem::exists(Native(next.tempPath)));
}

// The check before each object spares itself the look at the folder only
// while nothing the session did since the last look could have added a
// partial file: an object cut short, handed back to be resumed or not stored
// (and, here, not put aside) counts at the very next check.
TEST(ReceivingFolder, APartialFileTheSessionLeavesCountsAtTheNextCheck) {
    enum class Then { ReceivedWhole, Cut, HandedBack, NotStoredAndLeft };
    struct Case {
        const char* name;
        Then then;
        bool olderStays;
    };
    const Case cases[] = {{"received whole", Then::ReceivedWhole, true},
                          {"cut", Then::Cut, false},
                          {"handed back to be resumed", Then::HandedBack, false},
                          {"not stored, and left", Then::NotStoredAndLeft, false}};
    for (const Case& c : cases) {
        ReceivingFolderFixture fixture;
        FNReceivingFolder folder(FNWideString(L"CAM"));
        const std::filesystem::path place = Native(TemporaryFolder());
        const std::filesystem::path older = place / "older.tmp";
        std::ofstream(older) << "1234";
        std::filesystem::last_write_time(
            older, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
        FNPartialLimits limits;
        limits.maxCount = 2;
        folder.RemovePartialsPastLimits(FNWideString(), limits);  // at start
        ASSERT_TRUE(std::filesystem::exists(older));

        auto entryFor = [&](const wchar_t* path) {
            return folder.For(FNWideString(path), FNWideString(L"20140102T030405"), FNWideString(), 5);
        };
        const FNReceivingFolder::Entry first = entryFor(L"/DCIM/100ORVEL/A.JPG");
        folder.RemovePartialsPastLimits(first.tempPath, limits);
        bool resumes = true;
        ASSERT_TRUE(folder.PrepareToReceive(first, false, resumes)) << c.name;
        std::ofstream(Native(first.tempPath)) << (c.then == Then::Cut ? "12" : "12345");
        if (c.then != Then::Cut) {
            ASSERT_TRUE(folder.MarkReceived(first, [] { return true; })) << c.name;
        }
        if (c.then == Then::HandedBack) folder.KeepToResume(first);
        if (c.then == Then::NotStoredAndLeft) {
            // The folder for pictures not stored cannot be made: the file stays where it is.
            std::ofstream(Native(NotStoredFolder())) << "in the way";
            folder.Finished(first.tempPath, false, "refused");
        }

        folder.RemovePartialsPastLimits(entryFor(L"/DCIM/100ORVEL/B.JPG").tempPath, limits);
        EXPECT_EQ(std::filesystem::exists(older), c.olderStays) << c.name;
        EXPECT_TRUE(std::filesystem::exists(Native(first.tempPath))) << c.name << ": the newer one stays";
    }
}

// The records of the objects waiting for the plug-in are the session's own:
// it knows what they say, so neither the limits check before the next object,
// nor telling the camera, nor the plug-in's outcome reads one back (a check
// that did would cost more the further the plug-in is behind). Partial files
// still count, and so does an object handed back to be resumed.
TEST(ReceivingFolder, TheSessionReadsBackNoRecordItAnswersFor) {
    ReceivingFolderFixture fixture;
    FNReceivingFolder folder(FNWideString(L"CAM"));
    std::vector<FNReceivingFolder::Entry> waiting;
    std::set<std::string> records;
    for (int i = 0; i < 20; ++i) {
        const std::wstring path = L"/DCIM/100ORVEL/W" + std::to_wstring(i) + L".JPG";
        waiting.push_back(fixture.Receive(folder, path.c_str()));
        ASSERT_TRUE(fixture.Marked());
        records.insert(Native(waiting.back().recordPath));
    }
    const std::filesystem::path place = Native(TemporaryFolder());
    std::ofstream(place / "cut.tmp") << "1234";
    const FNReceivingFolder::Entry next = folder.For(FNWideString(L"/DCIM/100ORVEL/N.JPG"),
                                                     FNWideString(L"20140102T030405"), FNWideString(), 5);
    FNPartialLimits limits;
    limits.maxCount = 1;

    std::atomic<int> readBack{0};
    synctest::Observe([&](const std::string& step, const std::string& path) {
        if (step == "open" && records.count(path)) ++readBack;
    });
    for (int i = 0; i < 10; ++i) folder.Confirmed(waiting[i].recordPath);
    folder.WaitForSettling();
    folder.RemovePartialsPastLimits(next.tempPath, limits);
    for (int i = 0; i < 10; ++i) folder.Finished(waiting[i].tempPath, true);
    folder.WaitForSettling();
    synctest::Observe({});
    EXPECT_EQ(0, readBack);
    EXPECT_FALSE(std::filesystem::exists(place / "cut.tmp")) << "past the limits";
    for (int i = 0; i < 10; ++i) {
        EXPECT_FALSE(std::filesystem::exists(Native(waiting[i].tempPath))) << i;
        EXPECT_FALSE(std::filesystem::exists(Native(waiting[i].recordPath))) << i;
    }

    // Handed back to be resumed: a partial file, which the limits take.
    folder.KeepToResume(waiting[19]);
    folder.RemovePartialsPastLimits(next.tempPath, limits);
    EXPECT_FALSE(std::filesystem::exists(Native(waiting[19].tempPath)));
    FNReceivingFolder later(FNWideString(L"CAM"));
    EXPECT_EQ(9u, later.Recorded().size()) << "the others still wait, received";
}

// The first handle to offer an object in a session takes its own name (and
// resumes there); another handle with the same path, date and size is a
// twin with a file of its own, found again at the next start once received.
TEST(ReceivingFolder, EachOfferOfAnObjectHasAFileOfItsOwn) {
    ReceivingFolderFixture fixture;
    const FNWideString path(L"/DCIM/100ORVEL/T.JPG"), date(L"20140102T030405");
    FNReceivingFolder folder(FNWideString(L"CAM"));
    const FNReceivingFolder::Entry own = folder.For(path, date, FNWideString(), 5);
    const FNReceivingFolder::Entry first = folder.ForOffer(3, path, date, FNWideString(), 5);
    const FNReceivingFolder::Entry twin = folder.ForOffer(9, path, date, FNWideString(), 5);
    EXPECT_TRUE(first.tempPath == own.tempPath);
    EXPECT_TRUE(folder.ForOffer(3, path, date, FNWideString(), 5).tempPath == own.tempPath)
        << "offered again";
    EXPECT_FALSE(twin.tempPath == own.tempPath);
    EXPECT_TRUE(folder.ForOffer(9, path, date, FNWideString(), 5).tempPath == twin.tempPath);
    EXPECT_FALSE(folder.ForOffer(11, path, date, FNWideString(), 5).tempPath == twin.tempPath)
        << "a third card";

    bool resumes = true;
    ASSERT_TRUE(folder.PrepareToReceive(twin, false, resumes));
    std::ofstream(Native(twin.tempPath)) << "12345";
    ASSERT_TRUE(folder.MarkReceived(twin, [] { return true; }));
    FNReceivingFolder next(FNWideString(L"CAM"));
    const auto recorded = next.Recorded();
    ASSERT_EQ(1u, recorded.size());
    EXPECT_TRUE(recorded[0].tempPath == twin.tempPath);
    EXPECT_EQ(std::optional<uint32_t>(9u), recorded[0].record.twin);

    // A later session where the twin comes first (the other was delivered):
    // it keeps to its own file, which may be resumed or stored already.
    EXPECT_TRUE(next.ForOffer(9, path, date, FNWideString(), 5).tempPath == twin.tempPath);
    EXPECT_TRUE(next.ForOffer(3, path, date, FNWideString(), 5).tempPath == own.tempPath);
}

// A picture the plug-in did not store is kept under the camera's own file name
// (numbered only when that is taken), and the log says why.
TEST(ReceivingFolder, ANotStoredPictureKeepsTheCameraFileNameAndTheLogSaysWhy) {
    ReceivingFolderFixture fixture;
    FNReceivingFolder folder(FNWideString(L"CAM"));
    std::vector<std::string> warnings;
    const orvel::LogSink earlier = orvel::setLogSink([&](orvel::LogLevel level, std::string_view text) {
        if (level == orvel::LogLevel::Warning) warnings.emplace_back(text);
    });
    struct Case {
        const char* reason;  // noted on the file by the plug-in, or none
        const char* expected;
        const char* keptAs;
    };
    const Case cases[] = {
        {"no room: 20971530 bytes free needed in /p, 10 free",
         "(no room: 20971530 bytes free needed in /p, 10 free)", "DSC_0001.JPG"},
        {nullptr, "(the plug-in gave no reason)", "DSC_0001_1.JPG"},
    };
    for (const Case& c : cases) {
        const FNReceivingFolder::Entry entry = fixture.Receive(folder, L"/DCIM/100ORVEL/DSC_0001.JPG");
        if (c.reason) {
            ASSERT_EQ(0, ::setxattr(Native(entry.tempPath).c_str(), "user.orvel.notStored", c.reason,
                                    std::strlen(c.reason), 0));
        }
        warnings.clear();
        folder.Finished(entry.tempPath, false);
        const std::string kept = Native(NotStoredFolder()) + "/" + c.keptAs;
        EXPECT_EQ("12345", orvel::test::fileText(kept)) << c.keptAs;
        EXPECT_EQ(-1, ::getxattr(kept.c_str(), "user.orvel.notStored", nullptr, 0)) << "the note goes";
        ASSERT_EQ(1u, warnings.size());
        EXPECT_NE(std::string::npos, warnings[0].find(c.expected)) << warnings[0];
        EXPECT_NE(std::string::npos, warnings[0].find(kept)) << warnings[0];
        EXPECT_NE(std::string::npos,
                  warnings[0].find(" in " + Native(NotStoredFolder()) + ", a folder only root may read"))
            << warnings[0];
    }
    orvel::setLogSink(earlier);
}

}  // namespace

}  // namespace storage
