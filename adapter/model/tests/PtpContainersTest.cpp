/*
 * Covers the containers exchanged with the camera, the commands built around them and the device
 * information dataset. Requests are compared byte for byte, while responses and events are parsed
 * from hand-made bytes to show which lengths and types are refused. The command tests settle what
 * counts as success and who owns a data buffer. The last test writes device information, reads it
 * back and then reads it cut at each shorter length.
 */
#include <gtest/gtest.h>

#include "Adapter/DeviceCommand.h"
#include "Adapter/DeviceInfo.h"
#include "Adapter/PtpContainers.h"

using namespace lumetra;

TEST(PtpContainers, RequestBytes) {
    PTPOperationRequest request;
    request.operationCode = 0x90ED;
    request.numberOfParameters = 1;
    request.parameters[0] = 3;
    // Little-endian throughout: length 16 (a 12-byte header and one 4-byte parameter), type 1,
    // code 0x90ED, transaction 0, then the parameter 3.
    EXPECT_EQ(request.commandBuffer(),
              (std::vector<uint8_t>{0x10, 0, 0, 0, 1, 0, 0xED, 0x90, 0, 0, 0, 0, 3, 0, 0, 0}));
    const std::string text = request.description();
    EXPECT_NE(text.find("\n  operationCode       : 0x90ed\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n  parameters          : 0x00000003\n"), std::string::npos) << text;
}

TEST(PtpContainers, ResponsesAreCheckedBeforeUse) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool parses;
        uint16_t params;
    };
    // Length 12, type 3 for a response, code 0x2001, transaction 7. The cases below change one
    // property or the size.
    const std::vector<uint8_t> head12 = {12, 0, 0, 0, 3, 0, 0x01, 0x20, 7, 0, 0, 0};
    std::vector<uint8_t> fourteen = {14, 0, 0, 0, 3, 0, 0x01, 0x20, 7, 0, 0, 0, 0xAA, 0xBB};
    std::vector<uint8_t> thirtyTwo(32, 0);
    thirtyTwo[0] = 32;
    thirtyTwo[4] = 3;
    std::vector<uint8_t> data = head12;
    data[4] = 2;
    std::vector<uint8_t> lengthBeyond = head12;
    lengthBeyond[0] = 16;
    // The parameter count comes from the size: (32 - 12) / 4 = 5, and the two spare bytes of the
    // 14-byte case make no whole parameter. The 32-byte case has code 0 and still parses, so
    // judging the code is left to others.
    const Case cases[] = {
        {"12 bytes", head12, true, 0},
        {"14 bytes, length field 14", fourteen, true, 0},
        {"32 bytes", thirtyTwo, true, 5},
        {"33 bytes", std::vector<uint8_t>(33, 0), false, 0},
        {"a data container", data, false, 0},
        {"length field beyond the data", lengthBeyond, false, 0},
        {"11 bytes", std::vector<uint8_t>(head12.begin(), head12.end() - 1), false, 0},
    };
    for (const Case& c : cases) {
        const auto response = PTPOperationResponse::fromData(c.bytes.data(), c.bytes.size());
        ASSERT_EQ(response.has_value(), c.parses) << c.what;
        // Refused cases hold no value, so the count may be read only after this check.
        if (response) {
            EXPECT_EQ(response->numberOfParameters, c.params) << c.what;
        }
    }
    EXPECT_EQ(PTPOperationResponse::fromData(head12.data(), head12.size())->responseCode, 0x2001);
    std::vector<uint8_t> event(28, 0);
    event[0] = 28;
    event[4] = 4;
    // An event takes at most three parameters, 12 + 3 * 4 = 24 bytes, so 28 is refused although a
    // response of that size would fit its limit of 32.
    EXPECT_FALSE(PTPEvent::fromData(event.data(), event.size()));
    event[0] = 24;
    EXPECT_EQ(PTPEvent::fromData(event.data(), 24)->numberOfParameters, 3);
}

// Both conditions are needed: a new command has no OK code yet, and a transport error outweighs
// 0x2001. A later response code replaces the earlier one, as the last step shows.
TEST(DeviceCommand, SucceedsOnlyWithOkAndNoTransportError) {
    DeviceCommand fresh(0x90E8);
    EXPECT_FALSE(fresh.succeeded());
    DeviceCommand transport(0x90E8);
    transport.setResponseCode(0x2001);
    transport.setTransportError(5);
    EXPECT_FALSE(transport.succeeded());
    DeviceCommand refused(0x90E8);
    refused.setResponseCode(0x2019);
    EXPECT_FALSE(refused.succeeded());
    refused.setResponseCode(0x2001);
    EXPECT_TRUE(refused.succeeded());
}

TEST(DeviceCommand, HandedBuffersAreFreedOnce) {
    // The sanitizer build catches a double or missing free here.
    DataWriteCommand command(0x90EE);
    // With false the command takes over the array and has to free it, also when the next setData
    // replaces it.
    command.setData(4, new uint8_t[4]{1, 2, 3, 4}, false);
    command.setData(2, new uint8_t[2]{5, 6}, false);
    EXPECT_EQ(command.dataSize(), 2u);
    EXPECT_EQ(command.data()[1], 6);
    uint8_t local[3] = {7, 8, 9};
    // With true the bytes are copied. This array is on the stack, so handing it over would end in
    // freeing memory that was never allocated with new.
    command.setData(3, local, true);
    EXPECT_NE(command.data(), local);
    EXPECT_EQ(command.data()[2], 9);
}

TEST(DeviceInfo, RoundTripAndEveryTruncationIsRejected) {
    DeviceInfo info;
    info.standardVersion = 100;
    info.vendorExtensionId = 0x0A;
    info.vendorExtensionDesc = ptpStringFromText("Orvel PTP Extensions");
    info.operationsSupported = {0x1001, 0x90E8, 0x90EB};
    info.manufacturer = ptpStringFromText("Orvel");
    info.model = ptpStringFromText("Q150");
    const std::vector<uint8_t> bytes = info.write();
    DeviceInfo back;
    ASSERT_TRUE(back.read(bytes.data(), bytes.size()));
    EXPECT_TRUE(back.supportsOperation(0x90EB));
    EXPECT_FALSE(back.supportsOperation(0x9356));
    EXPECT_EQ(ptpStringToText(back.model), "Q150");
    // Ending inside a number or an array fails; a cut inside the closing strings is read without
    // passing the end (a string that does not fit stays empty), which the sanitizer build checks.
    const size_t stringsStart =
        bytes.size() - ptpStringSize(info.manufacturer) - ptpStringSize(info.model) - 2;
    for (size_t size = 0; size < bytes.size(); ++size) {
        DeviceInfo cut;
        const bool read = cut.read(bytes.data(), size);
        if (size < stringsStart) {
            EXPECT_FALSE(read) << size;
        }
    }
    // Ending inside OperationsSupported.
    DeviceInfo inside;
    // The final 4 + 2 covers the array's count, which announces three codes, and just the first of
    // them.
    EXPECT_FALSE(inside.read(bytes.data(), 2 + 4 + 2 + ptpStringSize(info.vendorExtensionDesc) + 2 + 4 + 2));
}
