// Both stores behind one interface, with the version-1 stand-in in its full and partial builds.
#include <cstring>
#include <fstream>

#include "CQNARecCompatible.h"
#include "RecordFixture.h"

namespace qnarec_test {
namespace {

using QNARecLib2::CQNARecCompatible;

// Products of the version-1 fixture: Old only there; Both and Elsewhere also in the version-2
// store (Elsewhere under another group); a name filling its whole field.
const char* const kFixture = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><array>
<dict><key>group</key><string>Camera</string><key>product</key><string>Old</string><key>region</key><string>JP</string><key>language</key><string>ja</string><key>version</key><string>1.0.2</string><key>flags</key><integer>128</integer><key>appPath</key><string>/v1/Old.app</string></dict>
<dict><key>group</key><string>Camera</string><key>product</key><string>Both</string><key>version</key><string>1.0.0</string></dict>
<dict><key>group</key><string>Camera</string><key>product</key><string>Elsewhere</string><key>version</key><string>1.0.0</string></dict>
<dict><key>group</key><string>Camera</string><key>product</key><string>0123456789012345678901234567890123456789</string></dict>
</array></plist>
)";

// The facade holds the version-1 library in lib1 and the version-2 store in lib2, and the tests
// compare what it merges from both. Results are flattened into one string of names, so that a
// single comparison covers their number, order and content.
class Version1Merge : public RecordFixture {
protected:
    // Loads a copy of the stand-in, its fixture beside it.
    void Load(const char* standin) {
        // The counter gives each load a new folder, v1-0 and then v1-1, because copy_file fails
        // when its target already exists.
        const auto folder = root_.folder(std::string("v1-") + std::to_string(loads_++));
        std::filesystem::copy_file(standin, folder / CQNARecLib1Functions::kLibraryName);
        std::ofstream(folder / "QNARecLib1.plist") << kFixture;
        facade_.lib1.LoadQNARecLib1(folder / CQNARecLib1Functions::kLibraryName);
        // A failed assertion here ends only this helper; the calling test goes on.
        ASSERT_NE(facade_.lib1.handle, nullptr);
    }
    // The record goes straight to lib2. A write through the facade would also reach the version-1
    // store and replace the older record that the merge is tested against.
    void WriteVersion2(const char* group, const char* name, const char* version) {
        QNARecLib2::CQNARec2 record;
        record.group = group;
        record.productName = name;
        record.version = version;
        ASSERT_EQ(facade_.lib2.Write(record), 1);
    }
    // The count is what the facade returned, and the array was filled by that same call, which is
    // complete before this body runs.
    std::string Names(const QNARec* records, int count) {
        std::string names;
        for (int index = 0; index < count; ++index)
            names += (index ? "," : "") + std::string(records[index].productName);
        return names;
    }
    // The group is part of each name here, as in "Camera/Both,Viewer/Elsewhere", since products of
    // several groups come back together.
    std::string Names(const QNARecProduct* products, int count) {
        std::string names;
        for (int index = 0; index < count; ++index) {
            names += (index ? "," : "") + std::string(products[index].groupName) + "/" +
                     products[index].record.productName;
        }
        return names;
    }

    using CQNARecLib1Functions = QNARecLib2::CQNARecLib1Functions;
    CQNARecCompatible facade_;
    int loads_ = 0;
};

TEST_F(Version1Merge, WithoutTheLibraryOnlyTheVersion2StoreAnswers) {
    facade_.lib1.LoadQNARecLib1(root_.path() / "absent" / CQNARecLib1Functions::kLibraryName);
    EXPECT_EQ(facade_.lib1.handle, nullptr);
    EXPECT_TRUE(logged_.empty());  // a missing library is no error
    WriteVersion2("Camera", "Both", "2.0.0");
    QNARec records[4];
    EXPECT_EQ(Names(records, facade_.ArrayRead("Camera", 4, records)), "Both");
    EXPECT_EQ(facade_.GetAllCount(), 1);
}

TEST_F(Version1Merge, AFullLibraryAddsWhatTheVersion2StoreLacks) {
    Load(QNARECLIB1_FULL);
    EXPECT_TRUE(logged_.empty());
    WriteVersion2("Camera", "Both", "2.0.0");
    WriteVersion2("Viewer", "Elsewhere", "3.0.0");
    QNARec records[8];
    // "Elsewhere" is in the version-2 store under Viewer only, so the version-1 record in Camera
    // is still added here.
    const int count = facade_.ArrayRead("Camera", 8, records);
    // Within the group only the group's version-2 records count; the 40-byte name is left out.
    EXPECT_EQ(Names(records, count), "Both,Old,Elsewhere");
    // Version 2.0.0 becomes the code "200 "; the version-1 record would have given "100 ". The
    // length of four is passed because the field is compared without relying on a terminator.
    EXPECT_EQ(std::string(records[0].versionCode, 4), "200 ");  // the version-2 record wins
    // The second record is "Old", whose flags are the 128 of the fixture.
    EXPECT_EQ(records[1].flags, kQNARecAdditional);
    QNARecProduct products[8];
    // Across all groups a product name counts once: the version-1 "Elsewhere" in Camera gives way
    // to the version-2 one in Viewer. Two version-2 records and "Old" make three.
    EXPECT_EQ(Names(products, facade_.AllRead(8, products)), "Camera/Both,Viewer/Elsewhere,Camera/Old");
    EXPECT_EQ(facade_.GetAllCount(), 3);
    EXPECT_EQ(facade_.GetCount("Camera"), 3);
    // With room for a single record the version-2 one takes it, and nothing is added from version
    // 1.
    EXPECT_EQ(Names(records, facade_.ArrayRead("Camera", 1, records)), "Both");

    AppInfo info{};
    // "Old" is not in the version-2 store, so this path can come only from the version-1 library.
    EXPECT_EQ(facade_.ReadAppInfo("Camera", "Old", &info), 1);
    EXPECT_STREQ(info.appRef, "/v1/Old.app");

    QNARec written = MakeRecord("New", "EU", "en", "300 ");
    ASSERT_EQ(facade_.Write("Camera", written), 1);
    // Only the name is set, to say which record to look up. The call below goes to the library's
    // own function, past the facade, so a version-2 record cannot answer it.
    QNARec fromVersion1 = MakeRecord("New", "", "", "");
    EXPECT_EQ(facade_.lib1.read("Camera", &fromVersion1), 1);  // writes reach both stores
    ASSERT_EQ(facade_.Delete("Camera", "Old"), 1);
    // "Old" would come back through the merge if the deletion had reached only the version-2
    // store. "New" is in both stores and is listed once, among the version-2 records.
    EXPECT_EQ(Names(records, facade_.ArrayRead("Camera", 8, records)), "Both,New,Elsewhere");
}

TEST_F(Version1Merge, APartialLibraryServesWhatItHas) {
    Load(QNARECLIB1_PARTIAL);
    // Each missing function is logged by its name, and the library stays in use for the others.
    for (const char* name :
         {"QNARecAllRead", "QNARecGetAllCount", "QNARecReadAppInfo", "QNARecWriteAppInfo"}) {
        EXPECT_TRUE(Logged(std::string("QNARecLib2: failed to load version 1 function: [name:") + name + "]"))
            << name;
    }
    WriteVersion2("Camera", "Both", "2.0.0");
    QNARec records[8];
    EXPECT_EQ(Names(records, facade_.ArrayRead("Camera", 8, records)), "Both,Old,Elsewhere");
    QNARecProduct products[8];
    // Without the library's function for reading all groups, only the version-2 records are
    // returned, although the read of one group above still merges.
    EXPECT_EQ(Names(products, facade_.AllRead(8, products)), "Camera/Both");
    AppInfo info{};
    EXPECT_EQ(facade_.ReadAppInfo("Camera", "Old", &info), 0);
    facade_.lib1.ReleaseQNARecLib1();
    // The function pointers lead into the library, so they must be cleared together with the
    // handle.
    EXPECT_EQ(facade_.lib1.read, nullptr);
    EXPECT_EQ(facade_.lib1.handle, nullptr);
}

TEST_F(Version1Merge, AnUnopenableLibraryIsLoggedAndLeftAside) {
    // Unlike a missing library, which is passed over silently, a file that is there but cannot be
    // opened is reported.
    const auto broken = root_.file("broken/libQNARecLib1.so", "not a shared library");
    facade_.lib1.LoadQNARecLib1(broken);
    EXPECT_EQ(facade_.lib1.handle, nullptr);
    EXPECT_TRUE(Logged("QNARecLib2: failed to open version 1 library: [path:" + broken.string() + "]"));
}

// A library that counts more records than it then fills adds no empty phantom products.
TEST_F(Version1Merge, OnlyTheRecordsTheLibraryFilledAreMerged) {
    // Lambdas without captures convert to plain function pointers, so a miscounting library can be
    // imitated without loading one. It announces three records and fills just the first.
    facade_.lib1.getCount = [](const char*) { return 3; };
    facade_.lib1.arrayRead = [](const char*, int, QNARec* records) {
        records[0] = MakeRecord("Filled", "EU", "en", "100 ");
        return 1;
    };
    facade_.lib1.getAllCount = [] { return 3; };
    facade_.lib1.allRead = [](int, QNARecProduct* products) {
        std::strcpy(products[0].groupName, "Camera");
        products[0].record = MakeRecord("Filled", "EU", "en", "100 ");
        return 1;
    };
    QNARec records[4];
    EXPECT_EQ(Names(records, facade_.ArrayRead("Camera", 4, records)), "Filled");
    QNARecProduct products[4];
    EXPECT_EQ(Names(products, facade_.AllRead(4, products)), "Camera/Filled");
    // The total is 1, not the 3 that the library announces, so it follows the records actually
    // merged.
    EXPECT_EQ(facade_.GetAllCount(), 1);
}

}  // namespace
}  // namespace qnarec_test
