// The destinations the plug-in has stored into, kept in the console user's
// temporary folder, so that temporaries a killed session left in a
// destination the user has since changed away from are still removed.
#pragma once

#include <filesystem>

namespace ovt {

// Removes the leftovers of every listed destination other than `current`
// (which the caller sweeps itself), then lists `current` and those that still
// hold a temporary someone is writing or cannot be reached now, at most 32, the
// oldest going first. An unreadable list is started afresh.
void SweepEarlierDestinations(const std::filesystem::path& list, const std::filesystem::path& current);

}  // namespace ovt
