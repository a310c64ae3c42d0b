// Folders reached without following a link someone else planted, and files written and removed
// through the held folder: for root's writes and removals below folders a user controls.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "orvel/plist.h"
#include "orvel/unique_fd.h"

namespace insttools {

// Opens `folder` (absolute, or against the current folder) one component at a time, none of them
// followed if it is a link, so that nothing on the way is swapped for one in between. A link is
// followed only when both it and the folder holding it belong to root or to this process's
// effective user and nobody else may write that folder; any other link ends the walk. With
// `create`, missing folders are made with that mode. An O_PATH descriptor of the folder, or an
// empty one with the reason in *error (and errno set).
orvel::UniqueFd openFolderHeld(const std::filesystem::path& folder, std::string* error,
                               std::optional<mode_t> create = std::nullopt);

// Writes `name` in the held folder whole: a temporary file beside it (owned by `owner` when
// given, mode `mode`), flushed, then renamed over the name, which replaces a link there rather
// than writing through it. False with the reason in *error (which calls the file `shownAs`, else
// its name); the old file then stays.
bool writeFileAtomicallyAt(int folder, const std::string& name, std::span<const std::uint8_t> bytes,
                           mode_t mode, std::optional<orvel::FileOwner> owner, std::string* error,
                           const std::string& shownAs = {});

}  // namespace insttools
