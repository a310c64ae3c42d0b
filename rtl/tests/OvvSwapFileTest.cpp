#include <OvbKestonRTL/COvvFileHandle.h>
#include <OvbKestonRTL/OvvFileUtilities.h>
#include <OvbKestonRTL/OvvResultCodes.h>

#include <Pelta/PeltaFile.h>

#include "Catalog.h"
#include "FileSystemOps.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ovvtest::fileText;
using ovvtest::PathOf;
using ovvtest::TempFolder;
using ovvtest::Utf8;

bool IsLocked(const std::string& path) {
    return COvvFileHandle(PathOf(path)).GetAttribute() & COvvFileHandle::kAttributeLocked;
}

std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Exchange steps without a native exchange, failing the n-th rename or settable write.
class EmulatedOps : public ovv::FileSystemOps {
public:
    int failAt = 0;  // 0: nothing fails
    int steps = 0;
    bool knowsNoFlags = false;  // as on a network file system: no rename flag at all
    int Rename(const std::string& from, const std::string& to, unsigned int flags) override {
        if (flags & RENAME_EXCHANGE) return EINVAL;  // as on a file system without it
        if (knowsNoFlags && flags != 0) return EINVAL;
        return Fail() ? EIO : FileSystemOps::Rename(from, to, flags);
    }
    // The base's rename without replacing is one step; its roads on file systems without the
    // rename flag are the base's tests'.
    int RenameWithoutReplacing(const std::string& from, const std::string& to) override {
        return Fail() ? EIO : FileSystemOps::RenameWithoutReplacing(from, to);
    }
    int WriteSettable(const std::string& path, const ovv::SettableInfo& info) override {
        return Fail() ? EIO : FileSystemOps::WriteSettable(path, info);
    }

private:
    bool Fail() { return ++steps == failAt; }
};

// References to one path stop working after a number of them, as when the file goes
// between two steps of a caller.
class VanishingOps : public ovv::FileSystemOps {
public:
    std::string path;
    int referencesLeft = 0;
    int MakeRef(const std::string& item, FSRef* ref) override {
        if (item == path && referencesLeft-- <= 0) return ENOENT;
        return FileSystemOps::MakeRef(item, ref);
    }
};

class OvvSwapFileTest : public ::testing::Test {
protected:
    // Two files, one in each of two folders (or both in one), with their own modes and Finder information.
    void MakeFiles(bool sameFolder) {
        first = folder.MakeFile("one/first.jpg", "first data");
        second = folder.MakeFile(sameFolder ? "one/second.jpg" : "two/second.jpg", "second data");
        chmod(first.c_str(), 0640);
        chmod(second.c_str(), 0604);
        const std::uint8_t info[32] = {'J', 'P', 'E', 'G'};
        setxattr(second.c_str(), ovv::kFinderInfoAttribute, info, sizeof info, 0);
    }

    void ExpectExchanged() {
        EXPECT_EQ(fileText(first), "second data");
        EXPECT_EQ(fileText(second), "first data");
        EXPECT_EQ(fs::status(first).permissions(), fs::perms(0640));
        EXPECT_EQ(fs::status(second).permissions(), fs::perms(0604));
        std::uint8_t info[32] = {};
        EXPECT_EQ(getxattr(second.c_str(), ovv::kFinderInfoAttribute, info, sizeof info), 32);
        EXPECT_EQ(info[0], 'J');
        EXPECT_EQ(getxattr(first.c_str(), ovv::kFinderInfoAttribute, info, sizeof info), -1);
    }

    void ExpectUnchanged() {
        EXPECT_EQ(fileText(first), "first data");
        EXPECT_EQ(fileText(second), "second data");
        EXPECT_EQ(fs::status(first).permissions(), fs::perms(0640));
        EXPECT_EQ(fs::status(second).permissions(), fs::perms(0604));
    }

    TempFolder folder;
    std::string first, second;
};

TEST_F(OvvSwapFileTest, NativeExchangeKeepsNamesAndLocks) {
    MakeFiles(false);
    COvvFileHandle(PathOf(first)).SetAttribute(COvvFileHandle::kAttributeLocked);
    COvvFileHandle(PathOf(second)).SetAttribute(COvvFileHandle::kAttributeLocked);
    PeltaFile a, b;
    a = first.c_str();
    b = second.c_str();
    ASSERT_EQ(OvvSwapFile(a, b), kOvvSuccess);
    ExpectExchanged();
    EXPECT_TRUE(IsLocked(first));
    EXPECT_TRUE(IsLocked(second));
}

TEST_F(OvvSwapFileTest, Refusals) {
    MakeFiles(false);
    COvvFileHandle(PathOf(first)).SetAttribute(COvvFileHandle::kAttributeLocked);
    EXPECT_EQ(OvvSwapFile(PathOf(first), PathOf(folder / "missing")), kOvvCannotExamine);
    EXPECT_TRUE(IsLocked(first));  // unlocked for the attempt, locked again
    chmod(second.c_str(), 0444);
    EXPECT_EQ(OvvSwapFile(PathOf(first), PathOf(second)), kOvvRefused);
    EXPECT_TRUE(IsLocked(first));
    EXPECT_EQ(OvvSwapFile(PathOf(""), PathOf(second)), kOvvCannotExamine);
    chmod(second.c_str(), 0604);
    EXPECT_EQ(OvvSwapFile(PathOf(first), PathOf(folder.MakeFolder("dir"))), kOvvInvalid);
    ExpectUnchanged();
}

TEST_F(OvvSwapFileTest, EmulatedExchange) {
    for (const auto& [sameFolder, knowsNoFlags] :
         {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
        SCOPED_TRACE(std::string(sameFolder ? "one folder" : "two folders") +
                     (knowsNoFlags ? ", no rename flags" : ""));
        MakeFiles(sameFolder);
        EmulatedOps ops;
        ops.knowsNoFlags = knowsNoFlags;
        ASSERT_EQ(ovv::SwapFiles(ops, PathOf(first), PathOf(second)), kOvvSuccess);
        ExpectExchanged();
        EXPECT_EQ(ops.steps, sameFolder ? 6 : 8);
        fs::remove_all(folder / "one");
        fs::remove_all(folder / "two");
    }
}

TEST_F(OvvSwapFileTest, FailureAtEachEmulationStepLeavesBothFilesAsTheyWere) {
    for (bool sameFolder : {false, true}) {
        const int stepCount = sameFolder ? 6 : 8;
        for (int failAt = 1; failAt <= stepCount; ++failAt) {
            SCOPED_TRACE((sameFolder ? "one folder, step " : "two folders, step ") + std::to_string(failAt));
            MakeFiles(sameFolder);
            COvvFileHandle(PathOf(second)).SetAttribute(COvvFileHandle::kAttributeLocked);
            const auto before = Names(folder / "one");
            EmulatedOps ops;
            ops.failAt = failAt;
            EXPECT_EQ(ovv::SwapFiles(ops, PathOf(first), PathOf(second)), kOvvInvalid);
            ExpectUnchanged();
            EXPECT_TRUE(IsLocked(second));
            EXPECT_FALSE(IsLocked(first));
            EXPECT_EQ(Names(folder / "one"), before);  // no parked names left behind
            fs::remove_all(folder / "one");
            fs::remove_all(folder / "two");
        }
    }
}

TEST_F(OvvSwapFileTest, AFileThatGoesAfterItsChecksIsCannotExamineAndNothingChanges) {
    // Every point at which the second file can stop being found; past the last
    // reference before the exchange, the exchange goes through.
    std::vector<unsigned int> results;
    for (int referencesLeft = 0; results.empty() || results.back() != kOvvSuccess; ++referencesLeft) {
        ASSERT_LT(referencesLeft, 20);
        SCOPED_TRACE("references left " + std::to_string(referencesLeft));
        MakeFiles(false);
        COvvFileHandle(PathOf(first)).SetAttribute(COvvFileHandle::kAttributeLocked);
        VanishingOps ops;
        ops.path = second;
        ops.referencesLeft = referencesLeft;
        results.push_back(ovv::SwapFiles(ops, PathOf(first), PathOf(second)));
        if (results.back() != kOvvSuccess) {
            ExpectUnchanged();
            EXPECT_TRUE(IsLocked(first)) << "unlocked for the attempt, locked again";
        }
        fs::remove_all(folder / "one");
        fs::remove_all(folder / "two");
    }
    // The checks themselves found the file; the reference taken for the exchange did not.
    ASSERT_GE(results.size(), 2u);
    EXPECT_EQ(results[results.size() - 2], kOvvCannotExamine);
}

}  // namespace
