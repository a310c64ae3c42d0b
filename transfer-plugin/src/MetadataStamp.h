// Stamping a received picture: the date and time of the transfer (tag 306)
// and the storing software (tag 305), with the picture's IPTC and XMP data kept
// as they are. The received file itself is never changed (the storage server
// may resume into it): the stamped picture is a new file beside it.
#pragma once

#include <ctime>
#include <filesystem>

namespace ovt {

constexpr unsigned int kStampNotStamped = 4354;   // skip key set, or not a picture we can write

struct StampOutcome {
    unsigned int result = 0;          // 0 stamped; a runtime-library failure code otherwise
    std::filesystem::path stamped;    // the stamped copy, when result is 0 (the caller deletes it)
};

// `now` is the moment written as DateTime, in local time.
StampOutcome StampMetadata(const std::filesystem::path& received, std::time_t now);

}  // namespace ovt
