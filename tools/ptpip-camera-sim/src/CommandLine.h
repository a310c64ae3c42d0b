// The simulator's command line.
#pragma once

#include <Ptpsock/PtpipPacket.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "DeviceProperties.h"
#include "FaultPlan.h"

namespace camsim {

// How a camera whose responder is not up yet meets an initiator.
enum class NotReadyMode {
    Silent,    // accepts and never answers
    Close,     // accepts and closes at once
    InitFail,  // answers Init Command Request with Init Fail
};

struct Options {
    std::string host = "127.0.0.1";
    uint16_t port = ptpip::kDefaultPort;  // 0: any free port, printed on stdout
    std::string name = "Orvel Camera Simulator";
    ptpip::Guid guid = *ptpip::guidFromText("{4F52564C-4341-4D00-8000-000000000001}");
    uint32_t vendor = 0x0A;
    uint32_t product = 0;
    std::optional<std::filesystem::path> objects;
    std::vector<ptpip::Guid> paired;  // empty: accept every initiator
    bool announce = false;
    bool once = false;
    std::vector<Fault> faults;
    std::optional<std::string> logFile;
    bool writable = false;                               // DeleteObject removes files
    std::optional<std::filesystem::path> captureSample;  // InitiateCapture copies it
    uint32_t capacity = 0;                               // 0: no limit
    DeviceProperties properties;                         // listed in DeviceInfo when given
    uint32_t notReadySeconds = 0;                        // from the start, how the mode says
    NotReadyMode notReadyMode = NotReadyMode::Silent;
    bool oneInitiator = false;  // two connections at most: further connects are refused
};

const char* usageText();

// Returns the options, or nothing with `error` set (empty error: --help).
std::optional<Options> parseCommandLine(const std::vector<std::string>& args, std::string& error);

}  // namespace camsim
