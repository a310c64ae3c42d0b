/*
 * Checks how identifiers and host names pass between text, wire bytes and a connection profile.
 * The first two tests convert in memory. The pairing tests build a temporary application folder
 * with or without the staged framework, because looking up this computer's identifier depends on
 * it, and then let a profile take this computer as its paired host.
 */
#include <gtest/gtest.h>
#include "TestPlaces.h"

#include "Adapter/AppUtilities.h"
#include "Adapter/ConnectionProfile.h"
#include "Adapter/HostEntry.h"
#include "TempFolder.h"

using namespace lumetra;
using orvel::test::TempFolder;
namespace fs = std::filesystem;

// The first three groups are little-endian, so bytes 00 01 02 03 read as 03020100, while the last
// two groups keep byte order. A refused text must leave the target as it was, which the 0x77
// marker shows.
TEST(GuidText, ByteOrderOfTheGroups) {
    Guid counting;
    for (int i = 0; i < 16; ++i) counting[i] = static_cast<uint8_t>(i);
    const std::wstring text = guidToText(counting);
    EXPECT_EQ(text, L"{03020100-0504-0706-0809-0A0B0C0D0E0F}");
    Guid back{};
    ASSERT_TRUE(guidFromText(text, back));
    EXPECT_EQ(back, counting);
    Guid lower{};
    ASSERT_TRUE(guidFromText(L"{03020100-0504-0706-0809-0a0b0c0d0e0f}", lower));
    EXPECT_EQ(lower, counting);
    Guid untouched{};
    untouched[0] = 0x77;
    EXPECT_FALSE(guidFromText(L"{0302}", untouched));
    EXPECT_FALSE(guidFromText(L"{03020100-0504-0706-0809-0A0B0C0D0EXF}", untouched));
    EXPECT_EQ(untouched[0], 0x77);
}

TEST(HostEntryWire, ReadWriteAndBounds) {
    HostEntry entry;
    entry.identifier[15] = 0xAB;
    entry.name = ptpStringFromText("PC");
    std::vector<uint8_t> bytes(entry.size());
    // 23 bytes: 16 for the identifier, 1 for the count and 2 each for 'P', 'C' and the terminator.
    EXPECT_EQ(entry.write(bytes.data()), bytes.data() + 23);
    HostEntry back;
    ByteReader reader(bytes.data(), bytes.size());
    EXPECT_TRUE(back.read(reader));
    EXPECT_EQ(back, entry);
    ByteReader shortReader(bytes.data(), 10);
    HostEntry none;
    EXPECT_FALSE(none.read(shortReader));
    EXPECT_EQ(shortReader.position(), 0u);
}

namespace {

// An application folder holding the staged transport, or without it.
struct AppFolder {
    TempFolder folder;
    // A link is enough here: remove_all deletes the link itself and does not follow it into the
    // stage folder.
    void addTransport() {
        fs::create_directory_symlink(fs::path(orvel::test::stageFolder()) / "lib/orvel/Ptpsock.framework",
                                     folder.path() / "Ptpsock.framework");
    }
};

}  // namespace

TEST(PairWithThisComputer, WritesThisComputersGuidAndShortName) {
    AppFolder app;
    app.addTransport();
    Guid guid{};
    ASSERT_TRUE(hostGuid(guid, app.folder.path()));
    EXPECT_NE(guid, Guid{});
    ConnectionProfile profile;
    HostEntry other;
    // One entry is already present, so a size of 1 afterwards proves that pairing replaces it
    // instead of appending.
    profile.setPairedHost(other);
    ASSERT_TRUE(profile.pairWithThisComputer(app.folder.path()));
    ASSERT_EQ(profile.pairedHosts().size(), 1u);
    EXPECT_EQ(profile.pairedHosts()[0].identifier, guid);
    EXPECT_EQ(ptpStringToText(profile.pairedHosts()[0].name), hostName());
}

TEST(PairWithThisComputer, FailsWithoutTheTransportAndChangesNothing) {
    AppFolder app;
    Guid guid{};
    guid[0] = 0x55;
    EXPECT_FALSE(hostGuid(guid, app.folder.path()));
    EXPECT_EQ(guid[0], 0x55);
    ConnectionProfile profile;
    HostEntry kept;
    kept.name = ptpStringFromText("kept");
    profile.setPairedHost(kept);
    EXPECT_FALSE(profile.pairWithThisComputer(app.folder.path()));
    ASSERT_EQ(profile.pairedHosts().size(), 1u);
    EXPECT_EQ(profile.pairedHosts()[0], kept);
}

TEST(HostName, CutTo39Characters) {
    EXPECT_EQ(hostNameFrom(std::string(60, 'h')), std::string(39, 'h'));
    EXPECT_EQ(hostNameFrom("ten-chars!"), "ten-chars!");
    // 39 characters plus the terminator make 40 units.
    EXPECT_EQ(ptpStringFromText(hostNameFrom(std::string(50, 'h'))).size(), 40u);
    // The limit counts characters but size() counts bytes, and UTF-8 needs up to four bytes for
    // one character.
    EXPECT_LE(hostName().size(), 39u * 4);
}
