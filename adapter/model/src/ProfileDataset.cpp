// The profile's dataset: version, name, two date-times, the numeric fields, SSID, wireless key,
// FTP and proxy settings and the paired hosts, little-endian without padding.
#include "Adapter/ConnectionProfile.h"
#include "Adapter/SessionModes.h"

namespace lumetra {
namespace {

// Longer SSIDs are cut to this many bytes, both when the size is computed and when the field is
// written; the two must agree.
constexpr size_t kMaxSsidBytes = 32;
// The version, the seventeen other numeric fields and the four byte-array counts.
constexpr uint32_t kFixedBytes = 46;

// Writes a 32-bit count and then the bytes, and returns the position after them. With a limit of
// 32, a 40-byte string is written as count 32 and its first 32 bytes.
uint8_t* writeByteArray(uint8_t* p, const std::string& bytes, size_t limit = SIZE_MAX) {
    const size_t count = bytes.size() < limit ? bytes.size() : limit;
    p = writeU32(p, static_cast<uint32_t>(count));
    for (size_t i = 0; i < count; ++i) p = writeU8(p, static_cast<uint8_t>(bytes[i]));
    return p;
}

// A byte array whose count exceeds the bytes left is a failure: nothing read past the data.
bool readByteArray(ByteReader& reader, std::string& bytes) {
    uint32_t count = 0;
    if (!reader.readU32(count)) return false;
    return reader.readBytes(count, bytes);
}

}  // namespace

// Must add up exactly what writeDataset puts out, because dataset allocates this many bytes and
// the writer checks no bounds. A field added to one has to be added to the other and to
// readDataset.
uint32_t ConnectionProfile::datasetSize() const {
    size_t size = kFixedBytes + ptpStringSize(profileName_) + ptpDateTimeSize(created_) +
                  ptpDateTimeSize(modified_) + ptpStringSize(ftpServer_) + ptpStringSize(ftpPath_) +
                  ptpStringSize(proxyServer_);
    size += (ssid_.size() < kMaxSsidBytes ? ssid_.size() : kMaxSsidBytes) + encriptionKey_.size() +
            userID_.size() + password_.size();
    // The 32-bit host count, which kFixedBytes leaves out; it is written even when there are no
    // hosts.
    size += 4;
    for (const HostEntry& host : pairedHosts_) size += host.size();
    return static_cast<uint32_t>(size);
}

// The caller provides at least datasetSize() bytes; the return value points just past the last
// one. It is not const because it first settles the version for the current capability level and
// keeps it: at level 2 a profile holding 100 is written as 300 and stays 300. The version has a
// fixed width, so this does not alter the size.
uint8_t* ConnectionProfile::writeDataset(uint8_t* p) {
    version_ =
        static_cast<uint16_t>(sessionModes::datasetVersionFor(sessionModes::capabilityLevel(), version_));
    p = writeU16(p, version_);
    p = writePtpString(p, profileName_);
    p = writePtpDateTime(p, created_);
    p = writePtpDateTime(p, modified_);
    for (uint8_t value : {profileType_, currentMode_, interfaceType_}) p = writeU8(p, value);
    p = writeU32(p, ipAddress_);
    p = writeU8(p, subnetPrefix_);
    p = writeU32(p, defaultGateway_);
    p = writeU32(p, dnsServer_);
    for (uint8_t value : {tcpipFlags_, lanMode_, channel_, reserved_}) p = writeU8(p, value);
    p = writeByteArray(p, ssid_, kMaxSsidBytes);
    p = writeU8(p, authenticationType_);
    p = writeU8(p, encriptionMode_);
    p = writeByteArray(p, encriptionKey_);
    p = writeU8(p, keyIndex_);
    p = writePtpString(p, ftpServer_);
    p = writePtpString(p, ftpPath_);
    p = writeU16(p, ftpPort_);
    p = writeByteArray(p, userID_);
    p = writeByteArray(p, password_);
    p = writeU8(p, ftpFlags_);
    p = writePtpString(p, proxyServer_);
    p = writeU16(p, proxyPort_);
    p = writeU32(p, static_cast<uint32_t>(pairedHosts_.size()));
    for (const HostEntry& host : pairedHosts_) p = host.write(p);
    return p;
}

std::vector<uint8_t> ConnectionProfile::dataset() {
    std::vector<uint8_t> bytes(datasetSize());
    writeDataset(bytes.data());
    return bytes;
}

// Returns the number of bytes consumed, or 0 when a field before the host entries is missing or a
// date-time is malformed. On 0 the profile is unchanged.
size_t ConnectionProfile::readDataset(const uint8_t* data, size_t length) {
    ByteReader reader(data, length);
    // Read into a copy: a dataset refused halfway leaves nothing of it in the profile.
    ConnectionProfile read = *this;
    // Held apart from the copy because the value read still has to pass through datasetVersionFor
    // before it is stored.
    uint16_t version = version_;
    // A date-time needs both its full sixteen units and the right form; an all-zero one passes as
    // unset.
    const auto date = [&reader](PtpDateTime& dateTime) {
        return readPtpDateTime(reader, dateTime) && isPtpDateTimeForm(dateTime);
    };
    // The fields come in the order writeDataset writes them, and the chain stops at the first one
    // that fails, so nothing later is read from a wrong position.
    const bool whole =
        reader.readU16(version) && readPtpStringField(reader, read.profileName_) && date(read.created_) &&
        date(read.modified_) && reader.readU8(read.profileType_) && reader.readU8(read.currentMode_) &&
        reader.readU8(read.interfaceType_) && reader.readU32(read.ipAddress_) &&
        reader.readU8(read.subnetPrefix_) && reader.readU32(read.defaultGateway_) &&
        reader.readU32(read.dnsServer_) && reader.readU8(read.tcpipFlags_) && reader.readU8(read.lanMode_) &&
        reader.readU8(read.channel_) && reader.readU8(read.reserved_) && readByteArray(reader, read.ssid_) &&
        reader.readU8(read.authenticationType_) && reader.readU8(read.encriptionMode_) &&
        readByteArray(reader, read.encriptionKey_) && reader.readU8(read.keyIndex_) &&
        readPtpStringField(reader, read.ftpServer_) && readPtpStringField(reader, read.ftpPath_) &&
        reader.readU16(read.ftpPort_) && readByteArray(reader, read.userID_) &&
        readByteArray(reader, read.password_) && reader.readU8(read.ftpFlags_) &&
        readPtpStringField(reader, read.proxyServer_) && reader.readU16(read.proxyPort_);
    uint32_t hostCount = 0;
    if (!whole || !reader.readU32(hostCount)) return 0;
    // A host list that ends early keeps the entries read so far: an entry needs more than its 16
    // identifier bytes.
    for (uint32_t i = 0; i < hostCount && reader.remaining() > 16; ++i) {
        HostEntry host;
        host.read(reader);
        read.pairedHosts_.push_back(std::move(host));
    }
    // The capability level outranks the data: at level 1 a dataset marked 300 is stored as 100,
    // while at level 3 the marked version is kept.
    read.version_ =
        static_cast<uint16_t>(sessionModes::datasetVersionFor(sessionModes::capabilityLevel(), version));
    *this = std::move(read);
    // Bytes after the last host entry read are not counted, so a caller can tell how much of its
    // buffer the profile took.
    return reader.position();
}

}  // namespace lumetra
