/*
 * Gives each test a fresh transport and runs whole transactions through the device's function
 * table. SetUp points the lock folder at a scratch folder and turns DNS-SD browsing off before it
 * creates the transport. Settings are handed over at that moment, so a changed setting needs
 * makeTransport before a device is opened. With an open device, transact goes through one
 * transaction and reports the failing step by name, which the tests compare.
 */
#include "TransportFixture.h"

#include "WideText.h"

#include <cstdlib>

std::wstring widen(const std::string& text) { return ptpsock::wideFromUtf8(text); }

void TransportFixture::SetUp() {
    settings.lockFolder = folder.string();
    settings.browseDnsSd = false;
    settings.timeouts.connectMs = 5000;
    makeTransport();
}

void TransportFixture::makeTransport() {
    if (transport) transport->vtbl->Release(transport);
    ASSERT_EQ(ptpsock::createTransport(settings, &transport), PTPS_OK);
}

void TransportFixture::TearDown() {
    if (transport) transport->vtbl->Release(transport);
}

PtpiStatus TransportFixture::open(const FakeCamera& camera, PtpiDev** dev) {
    return createDev(camera.devicePath(), dev);
}

PtpiStatus TransportFixture::createDev(const std::string& path, PtpiDev** dev) {
    return transport->vtbl->CreateDev(transport, widen(path).c_str(), 0, dev);
}

PtpiStatus TransportFixture::connectDev(const std::string& path, uint32_t flags) {
    return transport->vtbl->ConnectDev(transport, widen(path).c_str(), flags);
}

Outcome transact(PtpiDev* dev, uint16_t code, std::vector<uint32_t> params,
                 const std::vector<uint8_t>* dataOut, size_t readPiece) {
    Outcome out;
    auto fail = [&](PtpiStatus s, const char* step) {
        out.status = s;
        out.failedStep = step;
        return out;
    };
    PtpiCommand cmd{};
    cmd.opCode = code;
    cmd.paramCount = uint32_t(params.size());
    std::copy(params.begin(), params.end(), cmd.params);
    cmd.dataOutSize = dataOut ? uint32_t(dataOut->size()) : 0;
    if (auto s = dev->vtbl->SendCmd(dev, &cmd)) return fail(s, "SendCmd");
    if (dataOut) {
        uint64_t size = dataOut->size();
        if (auto s = dev->vtbl->WriteData(dev, dataOut->data(), &size)) return fail(s, "WriteData");
        EXPECT_EQ(size, dataOut->size());
    }
    uint32_t inSize = 0;
    if (auto s = dev->vtbl->WaitAck(dev, &inSize)) return fail(s, "WaitAck");
    // Zero means that no data is to be read, and the other two values are not taken as byte
    // counts, which would ask for a buffer of nearly 4 GiB.
    if (inSize != 0 && inSize != 0xFFFF0001 && inSize != 0xFFFFFFFF) {
        out.dataIn.resize(inSize);
        size_t offset = 0;
        while (offset < inSize) {
            // ReadData may deliver less than asked, so the loop advances by what room holds
            // afterwards; a piece of 0 bytes would otherwise repeat forever.
            uint64_t room = std::min<uint64_t>(readPiece, inSize - offset);
            if (auto s = dev->vtbl->ReadData(dev, out.dataIn.data() + offset, &room))
                return fail(s, "ReadData");
            if (room == 0) return fail(PTPS_FAIL, "ReadData (no progress)");
            offset += room;
        }
    }
    if (auto s = dev->vtbl->GetRsp(dev, &out.response)) return fail(s, "GetRsp");
    return out;
}

std::vector<uint8_t> patternBytes(size_t size) {
    std::vector<uint8_t> bytes(size);
    // Adding i / 251 breaks the cycle of 256 bytes that i * 7 alone would have: byte 256 is 1, not
    // 0 like byte 0, so shifted or swapped blocks show.
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 7 + i / 251);
    return bytes;
}
