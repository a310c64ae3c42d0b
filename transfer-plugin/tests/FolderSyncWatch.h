// Notes every fsync the plug-in makes of a folder, with the names the folder
// held at that moment: the names that sync made durable.
#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace ovt::test {

// The names `folder` held when it was last synced; empty when it never was.
std::set<std::string> NamesAtLastSyncOf(const std::filesystem::path& folder);

}  // namespace ovt::test
