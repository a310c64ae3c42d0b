// The root folder a notifier runs under, read from its command line: a notifier is one per user
// and root folder, so a running one counts only for callers under the same root.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace qnlaunch {

// The root of `folder` as a process working in `workingFolder` names it: absolute, links and
// dots resolved; empty for no root.
std::filesystem::path QNAbsoluteRoot(const std::filesystem::path& folder,
                                     const std::filesystem::path& workingFolder);

// The root the process `pid` was started under ("--root <folder>" first among its arguments, as
// the notifier takes it), as QNAbsoluteRoot gives it; empty for none, nothing when its command
// line or working folder cannot be read.
std::optional<std::filesystem::path> QNProcessRoot(pid_t pid);

}  // namespace qnlaunch
