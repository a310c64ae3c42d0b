/*
 * Exercises the binary form of connection profiles and of the responder configuration against
 * hexadecimal fixtures. A typical test sets the capability level, reads a dataset into a profile,
 * checks the fields and compares the bytes written back. The level is shared by the whole process
 * and influences which version a profile gets, so the fixture class resets it after each of its
 * tests. Damaged and shortened datasets are placed against an inaccessible memory page, which
 * turns a read past the end into a crash; a refused dataset must return 0 and leave the profile as
 * it was.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include "Adapter/ConnectionProfile.h"
#include "Adapter/ResponderCfg.h"
#include "Adapter/SessionModes.h"
#include "HexFixture.h"

using namespace lumetra;

namespace {

class ProfileDataset : public ::testing::Test {
protected:
    // Without this, a level set by one test would still hold in the next, and
    // NewProfileSizeAndEdges sets none of its own.
    void TearDown() override { sessionModes::setCapabilityLevel(0); }
};

}  // namespace

TEST_F(ProfileDataset, Version300FixtureReadsAndWritesBack) {
    // Level 2 gives version 300, the version of this fixture; the byte comparison at the end needs
    // the two to agree.
    sessionModes::setCapabilityLevel(2);
    const std::vector<uint8_t> bytes = hexFixture("profile-v300.hex");
    ConnectionProfile profile;
    EXPECT_EQ(profile.readDataset(bytes.data(), bytes.size()), bytes.size());
    EXPECT_EQ(profile.version(), 300);
    EXPECT_EQ(profile.profileName(), "Home");
    EXPECT_EQ(ptpStringToText(profile.created()), "20240102T030405");
    EXPECT_EQ(profile.profileType(), 1);
    EXPECT_EQ(profile.interfaceType(), 3);
    EXPECT_EQ(profile.ipAddressText(), "192.168.0.10");
    EXPECT_EQ(profile.subnetMaskText(), "255.255.255.0");
    EXPECT_EQ(profile.defaultGatewayText(), "192.168.0.1");
    EXPECT_EQ(profile.channelText(), "6");
    EXPECT_EQ(profile.ssid(), "Orvel");
    EXPECT_EQ(profile.encriptionKey(), "secret12");
    EXPECT_EQ(profile.ftpPortText(), "21");
    ASSERT_EQ(profile.pairedHosts().size(), 1u);
    EXPECT_EQ(guidToText(profile.pairedHosts()[0].identifier), L"{03020100-0504-0706-0809-0A0B0C0D0E0F}");
    EXPECT_EQ(ptpStringToText(profile.pairedHosts()[0].name), "PC");
    EXPECT_EQ(profile.datasetSize(), bytes.size());
    EXPECT_EQ(profile.dataset(), bytes);
}

TEST_F(ProfileDataset, Version100FixtureReadsAndWritesBack) {
    sessionModes::setCapabilityLevel(1);
    const std::vector<uint8_t> bytes = hexFixture("profile-v100.hex");
    ConnectionProfile profile;
    profile.readDataset(bytes.data(), bytes.size());
    EXPECT_EQ(profile.version(), 100);
    EXPECT_EQ(profile.profileName(), "");
    EXPECT_EQ(profile.ftpServer(), "ftp");
    EXPECT_EQ(profile.ftpPath(), "/");
    EXPECT_EQ(profile.userID(), "ann");
    EXPECT_EQ(profile.password(), "pw");
    EXPECT_EQ(profile.ftpFlags(), 0x81);
    EXPECT_EQ(profile.proxyServer(), "px");
    EXPECT_EQ(profile.proxyPortText(), "8080");
    EXPECT_TRUE(profile.pairedHosts().empty());
    EXPECT_EQ(profile.dataset(), bytes);
}

// Levels 0 and 1 give version 100, levels 2 and 4 give 300, and level 3 takes the version found in
// the data. The version is stored low byte first: 100 begins with 0x64, and 300 is 0x012C and
// begins with 0x2C.
TEST_F(ProfileDataset, VersionFollowsTheCapabilityLevel) {
    const std::vector<uint8_t> v100 = hexFixture("profile-v100.hex");
    struct Case {
        int level;
        uint16_t read;     // version after reading the version-100 dataset
        uint8_t written0;  // first byte when written again
    };
    for (const Case& c : {Case{0, 100, 0x64}, Case{1, 100, 0x64}, Case{2, 300, 0x2C}, Case{4, 300, 0x2C},
                          Case{3, 100, 0x64}}) {
        sessionModes::setCapabilityLevel(c.level);
        ConnectionProfile profile;
        profile.readDataset(v100.data(), v100.size());
        EXPECT_EQ(profile.version(), c.read) << c.level;
        EXPECT_EQ(profile.dataset()[0], c.written0) << c.level;
    }
    sessionModes::setCapabilityLevel(3);
    std::vector<uint8_t> odd = v100;
    // 0x2C + 0x01 * 256 = 300, put in front of a body that is still the version-100 one.
    odd[0] = 0x2C;
    odd[1] = 0x01;
    ConnectionProfile keeps;
    keeps.readDataset(odd.data(), odd.size());
    EXPECT_EQ(keeps.version(), 300) << "level 3 keeps the version the dataset carries";
}

TEST_F(ProfileDataset, NewProfileSizeAndEdges) {
    ConnectionProfile fresh;
    EXPECT_EQ(fresh.datasetSize(), 120u);
    const std::vector<uint8_t> bytes = fresh.dataset();
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), (std::vector<uint8_t>{0, 0, 0, 0}));

    ConnectionProfile named;
    named.setProfileName("");
    // A name set to empty text still holds its terminator. After the two version bytes the dataset
    // therefore has count 1 and one zero unit, not count 0.
    EXPECT_EQ(named.rawProfileName(), PtpString{0});
    const std::vector<uint8_t> namedBytes = named.dataset();
    EXPECT_EQ(std::vector<uint8_t>(namedBytes.begin() + 2, namedBytes.begin() + 5),
              (std::vector<uint8_t>{1, 0, 0}));

    ConnectionProfile wide;
    // Of 40 characters 32 remain, one byte each, so the dataset grows by 32 and reads back as 32.
    wide.setSsid(std::string(40, 'S'));
    EXPECT_EQ(wide.datasetSize(), 120u + 32);
    const std::vector<uint8_t> ssidBytes = wide.dataset();
    ConnectionProfile back;
    back.readDataset(ssidBytes.data(), ssidBytes.size());
    EXPECT_EQ(back.ssid(), std::string(32, 'S'));
}

// A zero-filled date must still use up its count byte and all 32 bytes of units. If reading
// stopped at the first zero unit, the fields after the dates would be taken from the wrong
// offsets, so the test checks several of them.
TEST_F(ProfileDataset, ZeroFilledDatesAreReadWholeAndWrittenBackAsRead) {
    sessionModes::setCapabilityLevel(2);
    const std::vector<uint8_t> bytes = hexFixture("profile-v300-zero-dates.hex");
    ConnectionProfile profile;
    EXPECT_EQ(profile.readDataset(bytes.data(), bytes.size()), bytes.size());
    EXPECT_EQ(profile.created(), PtpDateTime(16, u'\0'));
    EXPECT_EQ(profile.modified(), PtpDateTime(16, u'\0'));
    EXPECT_EQ(profile.profileType(), 1);
    EXPECT_EQ(profile.interfaceType(), 3);
    EXPECT_EQ(profile.ipAddressText(), "192.168.0.10");
    EXPECT_EQ(profile.ssid(), "Orvel");
    EXPECT_EQ(profile.ftpPortText(), "21");
    EXPECT_EQ(profile.pairedHosts().size(), 1u);
    EXPECT_EQ(profile.dataset(), bytes);
}

TEST_F(ProfileDataset, ShortHostListAndLongNameFollowTheirRules) {
    std::vector<uint8_t> bytes = hexFixture("profile-v300.hex");
    // Host count 3, one entry and ten more bytes: one host.
    const size_t hostCountAt = bytes.size() - 4 - 16 - 7;
    bytes[hostCountAt] = 3;
    bytes.insert(bytes.end(), 10, 0xEE);
    ConnectionProfile three;
    // The ten added bytes cannot hold even an identifier, so the list ends after one host and the
    // returned length leaves them out.
    EXPECT_EQ(three.readDataset(bytes.data(), bytes.size()), bytes.size() - 10);
    EXPECT_EQ(three.pairedHosts().size(), 1u);

    // A name count beyond the data leaves the name empty and reading goes on one byte further; the
    // dataset is then too short for the rest.
    std::vector<uint8_t> longName = hexFixture("profile-v300.hex");
    // The name count follows the two version bytes; 255 units would need 510 bytes.
    longName[2] = 0xFF;
    ConnectionProfile named;
    EXPECT_EQ(named.readDataset(longName.data(), longName.size()), 0u);
    EXPECT_EQ(named.profileName(), "") << "nothing of a refused dataset is stored";
}

namespace {

// The dataset at the very end of a readable page, an inaccessible page right after it: a read
// past the data ends the test program, in every build.
class GuardedBytes {
public:
    // Maps one page more than the data can need and locks the last one. With 4096-byte pages and
    // 150 bytes, size_ is 8192 and data_ is base_ + 4096 - 150, so the byte after the data is the
    // first inaccessible one. With no bytes, data_ points straight at the locked page and even a
    // one-byte read crashes.
    explicit GuardedBytes(const std::vector<uint8_t>& bytes) {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        size_ = (bytes.size() / page_ + 2) * page_;
        base_ = static_cast<uint8_t*>(
            mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        EXPECT_NE(base_, MAP_FAILED);
        EXPECT_EQ(mprotect(base_ + size_ - page_, page_, PROT_NONE), 0);
        data_ = base_ + size_ - page_ - bytes.size();
        std::copy(bytes.begin(), bytes.end(), data_);
    }
    ~GuardedBytes() { munmap(base_, size_); }
    // A copy would unmap the same range a second time.
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;
    // Valid only while this object lives.
    const uint8_t* data() const { return data_; }

private:
    size_t page_ = 0, size_ = 0;
    uint8_t* base_ = nullptr;
    uint8_t* data_ = nullptr;
};

// Overwrites four bytes at the given offset, low byte first: 300 becomes 2C 01 00 00. The vector
// is taken by value, so the caller's dataset stays intact; all four bytes must already exist.
std::vector<uint8_t> withU32At(std::vector<uint8_t> bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    return bytes;
}

}  // namespace

TEST_F(ProfileDataset, BadDatasetsAreRefusedWithNothingStored) {
    const std::vector<uint8_t> good = hexFixture("profile-v300.hex");
    // Offsets into the fixture: created starts at 2 + 11 = 13, since "Home" takes a count byte and
    // five units. The SSID count is 86 bytes later at 99, and the key count at 99 + 4 + 5 + 2 =
    // 110.
    const size_t createdAt = 2 + 11, ssidAt = createdAt + 33 + 33 + 3 + 4 + 1 + 4 + 4 + 4;
    const size_t keyAt = ssidAt + 4 + 5 + 2;
    // The lengths of "Orvel" and "secret12" confirm the offsets; if the fixture's layout changed,
    // the cases below would damage other fields than they name.
    ASSERT_EQ(good[ssidAt], 5);
    ASSERT_EQ(good[keyAt], 8);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The cuts fall inside fields: the IP address starts at 82 and the data ends at 84, and the
    // SSID keeps two of its five characters. The last key count is the smallest one that is too
    // large, which catches a bound that is off by one.
    std::vector<Case> cases = {
        {"empty", {}},
        {"the version cut", {0x2C}},
        {"ends inside a date-time", {good.begin(), good.begin() + createdAt + 20}},
        {"ends inside the IP address", {good.begin(), good.begin() + createdAt + 66 + 5}},
        {"ends inside the SSID", {good.begin(), good.begin() + ssidAt + 6}},
        {"ends before the host count", {good.begin(), good.end() - 4 - 16 - 7}},
        {"SSID count of 4 GiB - 1", withU32At(good, ssidAt, 0xFFFFFFFF)},
        {"key count one beyond the bytes left",
         withU32At(good, keyAt, static_cast<uint32_t>(good.size() - keyAt - 4 + 1))},
    };
    std::vector<uint8_t> fifteen = good;
    fifteen[createdAt] = 15;
    cases.push_back({"a date-time of count 15", fifteen});
    std::vector<uint8_t> letter = good;
    // Skips the count byte and three two-byte units to reach the fourth digit of the year.
    letter[createdAt + 1 + 2 * 3] = 'X';  // 202X0102T030405
    cases.push_back({"a date-time with a letter for a digit", letter});
    std::vector<uint8_t> noT = good;
    // The second date-time starts 33 bytes after the first, and its ninth unit is the T.
    noT[createdAt + 33 + 1 + 2 * 8] = '1';  // 202401021030406
    cases.push_back({"a date-time without its T", noT});
    std::vector<uint8_t> halfZero = good;
    // Clears units 8 to 15 and leaves "20240102". Zeros are accepted only when they fill the whole
    // date-time.
    std::fill(halfZero.begin() + createdAt + 1 + 16, halfZero.begin() + createdAt + 33, 0);
    cases.push_back({"a date-time cut short by zero units", halfZero});

    for (const Case& c : cases) {
        GuardedBytes guarded(c.bytes);
        ConnectionProfile profile;
        profile.setProfileName("kept");
        profile.setSsid("kept");
        // The snapshot is taken after the two setters, so comparing it after the refusal covers
        // every field the dataset writes, not just the name and SSID.
        const std::vector<uint8_t> before = profile.dataset();
        EXPECT_EQ(profile.readDataset(guarded.data(), c.bytes.size()), 0u) << c.what;
        EXPECT_EQ(profile.dataset(), before) << c.what;
    }
}

TEST_F(ProfileDataset, NoPrefixOfADatasetIsReadPastItsEnd) {
    const std::vector<uint8_t> whole = hexFixture("profile-v300.hex");
    for (size_t size = 0; size <= whole.size(); ++size) {
        const std::vector<uint8_t> prefix(whole.begin(), whole.begin() + size);
        GuardedBytes guarded(prefix);
        ConnectionProfile cut;
        // Success is not ruled out, because a cut inside the closing host list may merely shorten
        // the list. What matters is that no length above the given size is returned and that the
        // locked page is not touched.
        EXPECT_LE(cut.readDataset(guarded.data(), size), size);
    }
}

TEST(ResponderCfgDataset, FixtureAndLengths) {
    const std::vector<uint8_t> bytes = hexFixture("responder-cfg.hex");
    ResponderCfg cfg;
    ASSERT_TRUE(cfg.read(bytes.data(), bytes.size()));
    EXPECT_EQ(cfg.leadingValue, 1);
    EXPECT_EQ(cfg.profileCount, 2u);
    EXPECT_EQ(cfg.maxProfiles, 5u);
    EXPECT_EQ(cfg.currentProfileIndex, 1u);
    EXPECT_EQ(guidToText(cfg.adapter.identifier), L"{76543210-BA98-FEDC-0123-456789ABCDEF}");
    EXPECT_EQ(ptpStringToText(cfg.adapter.name), "LM8");
    EXPECT_EQ(cfg.dataset(), bytes);

    ResponderCfg shortOne;
    // 30 bytes end just before the name count, so the read is refused and the numbers stay 0; a
    // 31st byte holding count 0 is enough for success.
    EXPECT_FALSE(shortOne.read(bytes.data(), 30));
    EXPECT_EQ(shortOne.profileCount, 0u);
    EXPECT_EQ(shortOne.maxProfiles, 0u);

    std::vector<uint8_t> emptyName(bytes.begin(), bytes.begin() + 30);
    emptyName.push_back(0);
    ResponderCfg minimal;
    EXPECT_TRUE(minimal.read(emptyName.data(), emptyName.size()));
    EXPECT_TRUE(minimal.adapter.name.empty());

    std::vector<uint8_t> shortName(bytes.begin(), bytes.begin() + 30);
    // 20 units need 40 bytes but only 20 follow. Unlike a cut in the fixed part, this does not
    // fail the read: the name stays empty and the numbers are kept.
    shortName.push_back(20);
    shortName.insert(shortName.end(), 20, 0x41);
    ResponderCfg cut;
    EXPECT_TRUE(cut.read(shortName.data(), shortName.size()));
    EXPECT_TRUE(cut.adapter.name.empty());
    EXPECT_EQ(cut.maxProfiles, 5u);
}
