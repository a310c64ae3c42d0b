/*
 * Prepares what a handler command needs: its environment, built from a base list plus the target's
 * values, and the choice between running it and sending a message. Neither function keeps state.
 */
#include "CameraEnvironment.h"

#include "Ptpipstorage/FNString.h"

namespace nimbrel {

namespace {

std::string Narrow(const std::wstring& text) { return FNString(text.c_str()).Text(); }

// Only the two-letter prefix is tested, and case counts: "peVendorID=4b0" is dropped, "PATH=/bin"
// is kept.
bool IsCameraVariable(const std::string& entry) {
    return entry.size() >= 2 && entry.compare(0, 2, "pe") == 0;
}

}  // namespace

std::vector<std::string> CameraEnvironment(const std::vector<std::string>& base, const LaunchTarget& target) {
    std::vector<std::string> environment;
    for (const std::string& entry : base) {
        if (!IsCameraVariable(entry)) environment.push_back(entry);
    }
    environment.push_back("peDevicePath=" + Narrow(target.devicePath));
    environment.push_back("peFriendlyName=" + Narrow(target.friendlyName));
    environment.push_back("peDeviceID=" + Narrow(target.deviceId));
    environment.push_back("peVendorID=" + Narrow(target.vendorId));
    environment.push_back("peProductID=" + Narrow(target.productId));
    // A target without a protocol is passed on as $DSC, so the variable is never empty for that
    // reason.
    environment.push_back("peAppProtocol=" +
                          Narrow(target.appProtocol.empty() ? L"$DSC" : target.appProtocol));
    return environment;
}

int MessageToolCase(const std::string& command, const std::wstring& appProtocol) {
    auto names = [&](const char* program) { return command.find(program) != std::string::npos; };
    if (names("Pickwell.app/Contents/Frameworks/OvtAutoLauncher")) return 1;
    if (names("OvWirelessPrint.app/Contents/MacOS/OvWirelessPrint")) return 2;
    // The protocol is searched for LM8S first, so one naming both gives 1. With neither, the
    // command is run.
    if (names("LMMessage.app/Contents/MacOS/LMMessage")) {
        if (appProtocol.find(L"LM8S") != std::wstring::npos) return 1;
        if (appProtocol.find(L"$DPS") != std::wstring::npos) return 2;
    }
    return 0;
}

}  // namespace nimbrel
