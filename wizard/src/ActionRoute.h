// The rules of the action choice (page 400) and of the profile reading after it (page 410): where
// each action leads, through the connection check when the adapter is not connected, and what the
// reading does after each answer of the adapter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lumetra {

class AdapterController;

// The actions of page 400, by the tag of their row.
inline constexpr int kProfilesActionTag = 1;
inline constexpr int kPasswordActionTag = 2;
inline constexpr int kPrinterActionTag = 3;  // its row is removed: the print proxy is not part of the suite
inline constexpr int kFolderActionTag = 4;

// What page 400 knows of the adapter.
struct AdapterReach {
    bool connected = false;          // a camera open and its responder configuration held
    bool allProfilesLoaded = false;  // and as many profiles held as the adapter reports
};
AdapterReach adapterReach(const AdapterController& session);

struct ActionRoute {
    std::optional<std::string> helpKey;  // none: the help text stays
    std::optional<int> next;             // none for an unknown action
    // Set in the window for an action on the adapter, so that the connection check leads on to
    // it; none leaves the window's target as it is.
    std::optional<int> forward;
};
ActionRoute actionRoute(int tag, const AdapterReach& reach);

// What page 410 does after the adapter's answer for `answeredIndex` (none: the profile mode was
// set, before the first read): read the next index, or go to a page.
struct LoadingStep {
    std::optional<int> readIndex;
    std::optional<int> page;
};
LoadingStep loadingStep(std::optional<int> answeredIndex, std::uint32_t profileCount,
                        std::uint32_t maxProfiles, bool imported);

}  // namespace lumetra
