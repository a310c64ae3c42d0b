// Image Capture's per-host preferences of one user: read whole, edited, written back atomically.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "orvel/value.h"

namespace trlaunch {

// An error inside the library; every public call turns it into its code.
struct eOvvError {
    std::int32_t code;
};

// Low byte: what names the file (1 Ethernet address, 2 platform UUID); second byte: how it is
// written (1 XML, 2 binary).
enum : std::uint32_t { kModeXmlEthernet = 0x101, kModeBinaryEthernet = 0x201, kModeBinaryUuid = 0x202 };

inline constexpr const char* kHotPlugActionPath = "HotPlugActionPath";
inline constexpr const char* kHotPlugActionArray = "HotPlugActionArray";
inline constexpr std::size_t kMaxCandidates = 12;

class COvvICPrefControl {
public:
    // Decides the mode and the file name (`oldestSystem`: the XML mode named by the Ethernet
    // address); throws eOvvError(kTRGeneralError) when the host identifier the mode needs cannot
    // be read.
    explicit COvvICPrefControl(bool oldestSystem = false);

    std::uint32_t Mode() const { return m_mode; }
    const std::string& FileName() const { return m_fileName; }

    // Loads the file in `folder`: a missing file, a link, or content that is no dictionary
    // gives an empty dictionary; unknown keys are kept. Content that is no dictionary (a damaged
    // file) is moved aside by the next Synchronize, never written over. A file that is there but
    // cannot be read gives kTRGeneralError, so that it is never replaced by what little the
    // library knows.
    std::int32_t Initialize(const std::filesystem::path& folder);
    // Applies AutoLaunch, DisableAutoLaunch, SetImageCaptureList and RemoveImageCaptureList;
    // returns the first error, leaving the caller to write nothing.
    std::int32_t SetICPreference(const std::string& path, std::uint32_t flags);
    // Writes the dictionary through a temporary file and a rename, a damaged file read before
    // first kept as "<name>.damaged-<date>"; kTRGeneralError when it was not written (the old
    // file then stays as it was).
    std::int32_t Synchronize(const std::filesystem::path& folder) const;
    // Whether a string at the top level of the dictionary is `path`.
    bool HoldsPath(const std::string& path) const;

    const orvel::Value& Dictionary() const { return m_dictionary; }

private:
    std::int32_t SetString(const std::string& text);
    std::int32_t AddToArray(const std::string& text);
    std::int32_t RemoveFromArray(const std::string& text);
    orvel::Value::Array* Array(std::int32_t* result);

    orvel::Value m_dictionary{orvel::Value::Dictionary{}};
    mutable std::optional<struct stat> m_damaged;  // the damaged file Initialize read, to keep aside
    std::uint32_t m_mode = kModeBinaryUuid;
    std::string m_fileName;
};

// The system version in the four-digit binary-coded decimal form (10.9.9 is 0x1099): the answer
// the suite's Gestalt gives every program.
std::uint32_t GetOSVersion();
// Whether a system of that version supports the setting: every one past 0x1014.
bool IsAvailableVersion(std::uint32_t version);

// The application bundle rather than its classic executable.
std::string RemoveClassicPath(std::string path);

}  // namespace trlaunch
