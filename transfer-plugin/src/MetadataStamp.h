// Stamping a received picture: the date and time of the transfer (tag 306)
// and the storing software (tag 305), with the picture's IPTC and XMP data kept
// as they are. The stamped picture is either written straight into a new file
// (SaveTo), or made as changes of the received file itself (Plan, for
// StampInPlace), so that each picture is written once here.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <Meridor/IPeltaLoad.h>
#include <OvbKestonRTL/OvvResultCodes.h>

namespace ovt {

// The stamped picture as one change of the picture file: its bytes [from, to)
// give way to `bytes`.
struct StampStep {
    uint64_t from = 0;
    uint64_t to = 0;
    std::string bytes;
};

constexpr unsigned int kStampNotStamped = kOvvWrongKind;  // skip key set, or not a picture we can write

// One stamp in two steps, so that each runs with the identity it needs: Open
// reads the received picture (with the process's rights) and sets the tags;
// SaveTo writes the stamped picture into a file (with the identity of the
// moment, the console user's for a file in the user's folder).
class MetadataStamp {
public:
    MetadataStamp() = default;
    // Releases the library's objects in the order loader, XMP, IPTC, input
    // stream, tag control.
    ~MetadataStamp();
    MetadataStamp(const MetadataStamp&) = delete;
    MetadataStamp& operator=(const MetadataStamp&) = delete;

    // 0 when the picture is ready to be saved; kStampNotStamped when it asks
    // not to be stamped or the library cannot write it; another runtime-library
    // failure code otherwise. `now` is written as DateTime, in local time.
    unsigned int Open(const std::filesystem::path& received, std::time_t now);

    // Writes the stamped picture into `target`, which is created or emptied.
    // 0, or a runtime-library failure code.
    unsigned int SaveTo(const std::filesystem::path& target);

    // What SaveTo would write, as changes of the opened picture's file, in file
    // order. 0, or a runtime-library failure code.
    unsigned int Plan(std::vector<StampStep>& steps);

private:
    IPeltaTagControl* tags_ = nullptr;
    IPeltaFileStream* input_ = nullptr;
    IPeltaIPTCControl* iptc_ = nullptr;
    IPeltaXMPControl* xmp_ = nullptr;
    IPeltaLoad* load_ = nullptr;
    bool opened_ = false;
};

}  // namespace ovt
