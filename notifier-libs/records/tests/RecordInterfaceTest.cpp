/*
 * Drives the C interface against a real record file below the fixture's temporary root and
 * compares the resulting structs byte for byte, padding included. Most tests first write records
 * through QNARecWrite and then read, count or change them through the other entries. Two go
 * beneath the interface: one calls the record conversion directly, the other uses the store class
 * to plant names that the C structs cannot hold.
 */
#include <cstddef>
#include <cstring>

#include "CQNARecCompatible.h"
#include "RecordFixture.h"

namespace qnarec_test {
namespace {

using RecordInterface = RecordFixture;

// C callers and the library share these structs by layout, and RecordBytes below writes at the
// same offsets, so a moved field has to stop the build.
static_assert(offsetof(QNARec, region) == 32 && offsetof(QNARec, language) == 36 &&
              offsetof(QNARec, versionCode) == 40 && offsetof(QNARec, flags) == 51);
static_assert(offsetof(QNARecProduct, record) == 32 && offsetof(AppInfo, appRef) == 4);

std::string Bytes(const void* data, size_t size) { return std::string(static_cast<const char*>(data), size); }

// What a record of name, region, language and code holds, byte for byte.
std::string RecordBytes(const std::string& name, const std::string& region4, const std::string& language4,
                        const std::string& code, std::uint8_t flags = 0) {
    // 72 is the size of a whole QNARec. Starting from zeros means that bytes no field covers, the
    // reserved ones included, are expected to be 0.
    std::string bytes(72, '\0');
    bytes.replace(0, name.size(), name);
    bytes.replace(32, 4, region4);
    bytes.replace(36, 4, language4);
    bytes.replace(40, 4, code);
    bytes[51] = static_cast<char>(flags);
    return bytes;
}

TEST_F(RecordInterface, AWrittenRecordReadsBackWithItsCodeRebuilt) {
    QNARec written = MakeRecord("Lumetra", "EU", "en", "123 ");
    written.flags = kQNARecAdditional | kQNARecUnchkLanguage;
    written.reserved1[2] = 0x55;  // nothing but the fields survives the store
    ASSERT_EQ(QNARecWrite("Camera", &written), 1);
    // Only the name is given, as the key; region, language and code have to come from the store.
    QNARec read = MakeRecord("Lumetra", "", "", "");
    ASSERT_EQ(QNARecRead("Camera", &read), 1);
    // The code "123 " went in, is kept as a dotted version and is rebuilt on reading. A two-letter
    // region comes back as "EU", a NUL and a space, while the language is padded with two spaces.
    // The length 4 is given because the embedded NUL would otherwise end the string.
    EXPECT_EQ(Bytes(&read, sizeof read), RecordBytes("Lumetra", std::string("EU\0 ", 4), "en  ", "123 ",
                                                     kQNARecAdditional | kQNARecUnchkLanguage));
    QNARec missing = MakeRecord("Other", "", "", "");
    // A snapshot of the whole struct, to show that a failed read changes none of it.
    const std::string before = Bytes(&missing, sizeof missing);
    EXPECT_EQ(QNARecRead("Camera", &missing), 0);
    EXPECT_EQ(Bytes(&missing, sizeof missing), before);
}

TEST_F(RecordInterface, FullRegionsKeepTheirPaddingSpaceShortOnesDoNot) {
    QNARec full = MakeRecord("Full", "EUR", "en", "100 ");
    // MakeRecord copies at most three region letters, so the fourth byte is set by hand. With it
    // the converted region is "EUR " with four characters, whereas "EU" is followed by a NUL and
    // stays at two.
    full.region[3] = ' ';
    QNARecLib2::CQNARec2 converted;
    ASSERT_TRUE(QNARecLib2::CQNARecCompatible::QNARecToCQNARec2("G", full, converted));
    EXPECT_EQ(converted.region, "EUR ");
    EXPECT_EQ(converted.version, "1.0.0");
    const QNARec shorter = MakeRecord("Short", "EU", "en", "100 ");
    ASSERT_TRUE(QNARecLib2::CQNARecCompatible::QNARecToCQNARec2("G", shorter, converted));
    EXPECT_EQ(converted.region, "EU");
}

TEST_F(RecordInterface, ArrayReadsFillNoMoreThanTheirCapacity) {
    for (const char* name : {"A", "B", "C"}) {
        QNARec record = MakeRecord(name, "JP", "ja", "210 ");
        ASSERT_EQ(QNARecWrite("Camera", &record), 1);
    }
    QNARec records[4];
    // A fill pattern that the library would not write here, so an untouched element can be
    // recognised by its first byte.
    std::memset(records, 0x7F, sizeof records);
    EXPECT_EQ(QNARecArrayRead("Camera", 0, records), 0);
    EXPECT_EQ(static_cast<unsigned char>(records[0].productName[0]), 0x7F);
    // Three records are stored but only two fit: elements 0 and 1 are filled, and element 2 must
    // still show the pattern.
    EXPECT_EQ(QNARecArrayRead("Camera", 2, records), 2);
    EXPECT_EQ(static_cast<unsigned char>(records[2].productName[0]), 0x7F);
    EXPECT_EQ(QNARecGetCount("Camera"), 3);
    EXPECT_EQ(QNARecGetAllCount(), 3);
    QNARecProduct products[3];
    ASSERT_EQ(QNARecAllRead(3, products), 3);
    // 104 bytes are a 32-byte group field followed by the 72-byte record. Checking the last
    // element also pins the order, since A, B and C were written in turn and C comes third.
    std::string expected(104, '\0');
    expected.replace(0, 6, "Camera");
    expected.replace(32, 72, RecordBytes("C", std::string("JP\0 ", 4), "ja  ", "210 "));
    EXPECT_EQ(Bytes(&products[2], sizeof products[2]), expected);
    EXPECT_EQ(QNARecAllRead(-1, products), 0);
}

TEST_F(RecordInterface, ApplicationPathsComeAndGoWithTheirWrites) {
    QNARec record = MakeRecord("Lumetra", "EU", "en", "123 ");
    ASSERT_EQ(QNARecWrite("Camera", &record), 1);
    AppInfo info;
    std::memset(&info, 0x7F, sizeof info);
    EXPECT_EQ(QNARecReadAppInfo("Camera", "Lumetra", &info), 0);  // no path recorded
    // Unlike QNARecRead, a failed read here clears the output: all 84 bytes of the pattern are
    // gone.
    EXPECT_EQ(Bytes(&info, sizeof info), std::string(84, '\0'));

    // The folder has to exist, because a product whose recorded application is gone does not count
    // as found.
    const auto application = root_.folder("Lumetra.app");
    std::strcpy(info.appRef, application.c_str());
    ASSERT_EQ(QNARecWriteAppInfo("Camera", "Lumetra", &info), 1);
    AppInfo read{};
    ASSERT_EQ(QNARecReadAppInfo("Camera", "Lumetra", &read), 1);
    EXPECT_STREQ(read.appRef, application.c_str());
    EXPECT_EQ(QNARecWriteAppInfo("Camera", "Absent", &info), 0);  // not created by it

    // The C record has no field for the path, so writing the same product again replaces the entry
    // without one.
    ASSERT_EQ(QNARecWrite("Camera", &record), 1);  // a write clears the path
    EXPECT_EQ(QNARecReadAppInfo("Camera", "Lumetra", &read), 0);

    std::memset(info.appRef, 'x', sizeof info.appRef);  // no terminating NUL: no reference
    EXPECT_EQ(QNARecWriteAppInfo("Camera", "Lumetra", &info), 0);
}

TEST_F(RecordInterface, NamesLongerThanTheirFieldsAreNeverCut) {
    // The fields have 32 bytes including the terminating NUL, so 31 characters are the longest
    // name that fits and 32 the shortest that does not.
    const std::string name31(31, 'n'), name32(32, 'n'), group32(32, 'g');
    QNARec fits = MakeRecord(name31.c_str(), "EU", "en", "100 ");
    EXPECT_EQ(QNARecWrite("G", &fits), 1);
    EXPECT_EQ(QNARecWrite(group32.c_str(), &fits), 0);
    QNARec unterminated = fits;
    // Fills the field to its last byte, leaving no NUL. Such a name is refused rather than
    // shortened, as a shortened one could match another product.
    std::memset(unterminated.productName, 'n', sizeof unterminated.productName);
    EXPECT_EQ(QNARecWrite("G", &unterminated), 0);
    EXPECT_EQ(QNARecRead("G", &unterminated), 0);
    EXPECT_EQ(QNARecDelete("G", name32.c_str()), 0);
    AppInfo info{};
    EXPECT_EQ(QNARecReadAppInfo("G", name32.c_str(), &info), 0);

    // Records that other writers stored under long names are left out of array reads.
    QNARecLib2::CQNARec2 longName;
    // Written through the store class, whose strings have no such limit. The first record has a
    // product name that is too long, the second a group that is too long.
    longName.group = "G";
    longName.productName = name32 + "-and-more";
    QNARecLib2::CQNARecLib2().Write(longName);
    longName.group = group32;
    longName.productName = "short";
    QNARecLib2::CQNARecLib2().Write(longName);
    QNARec records[4];
    // Group "G" now holds two records, but only the 31-character name fits the struct. The
    // left-out record takes no place in the array and is not counted in the result.
    ASSERT_EQ(QNARecArrayRead("G", 4, records), 1);
    EXPECT_EQ(std::string(records[0].productName), name31);
    QNARecProduct products[4];
    // The store holds three records by now; one drops out for its product name and one for its
    // group.
    EXPECT_EQ(QNARecAllRead(4, products), 1);
}

TEST_F(RecordInterface, DeprecatedEntriesAnswerZeroAndNameThemselves) {
    struct Case {
        // The entries have no named parameters, so one pointer type fits them all and the call
        // below can pass any arguments.
        int (*entry)(...);
        const char* name;
    };
    const Case cases[] = {{QNARecItemWrite, "QNARecItemWrite"},
                          {QNARecItemRead, "QNARecItemRead"},
                          {QNARecAllReadWithApp, "QNARecAllReadWithApp"},
                          {QNARecArrayReadWithApp, "QNARecArrayReadWithApp"},
                          {QNARecReadWithApp, "QNARecReadWithApp"},
                          {QNARecArrayWrite, "QNARecArrayWrite"},
                          {QNARecArrayReadInstaller, "QNARecArrayReadInstaller"},
                          {QNARecReadInstaller, "QNARecReadInstaller"}};
    for (const Case& c : cases) {
        // Emptied before each call, so that a line found afterwards belongs to this entry.
        logged_.clear();
        EXPECT_EQ(c.entry("G", nullptr), 0);
        EXPECT_TRUE(Logged(std::string("QNARecLib2: deprecated function: ") + c.name)) << c.name;
    }
}

// Each call leaves out one pointer and, where there are others, keeps them valid, so the 0 comes
// from the check on that one argument.
TEST_F(RecordInterface, NullArgumentsAnswerZero) {
    QNARec record{};
    AppInfo info{};
    EXPECT_EQ(QNARecRead(nullptr, &record), 0);
    EXPECT_EQ(QNARecWrite("G", nullptr), 0);
    EXPECT_EQ(QNARecArrayRead("G", 3, nullptr), 0);
    EXPECT_EQ(QNARecReadAppInfo("G", nullptr, &info), 0);
    EXPECT_EQ(QNARecAllDelete(nullptr), 0);
}

}  // namespace
}  // namespace qnarec_test
