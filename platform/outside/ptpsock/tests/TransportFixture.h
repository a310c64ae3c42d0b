// A transport made with test settings (own lock folder, no DNS-SD, short
// bounds where a test asks), and a transaction runner in the order callers use.
#pragma once

#include "FakeCamera.h"
#include "Ptpsock/PtpiStatus.h"
#include "TempFolder.h"
#include "Transport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

std::wstring widen(const std::string& text);

class TransportFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    void makeTransport();  // again, after changing settings

    PtpiStatus open(const FakeCamera& camera, PtpiDev** dev);
    PtpiStatus createDev(const std::string& path, PtpiDev** dev);
    PtpiStatus connectDev(const std::string& path, uint32_t flags = 0);

    orvel::test::TempFolder scratch{"ptpsock-test"};
    const std::filesystem::path folder = scratch.path();
    ptpsock::TransportSettings settings;
    PtpiTransport* transport = nullptr;
};

struct Outcome {
    PtpiStatus status = 0;
    std::string failedStep;  // empty when every step succeeded
    PtpiResponse response{};
    std::vector<uint8_t> dataIn;
};

// SendCmd, WriteData (with `dataOut`), WaitAck, ReadData (in pieces of
// `readPiece` bytes), GetRsp; stops at the first failing step.
Outcome transact(PtpiDev* dev, uint16_t code, std::vector<uint32_t> params = {},
                 const std::vector<uint8_t>* dataOut = nullptr, size_t readPiece = SIZE_MAX);

std::vector<uint8_t> patternBytes(size_t size);
