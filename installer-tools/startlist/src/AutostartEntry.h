// Login items as XDG autostart entries: the file of an item, its text, and the item an entry holds.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace startlist {

// The command that opens the item at login: a bundle's executable, a program itself, or else
// xdg-open with the item.
std::vector<std::string> openingCommand(const std::filesystem::path& item);

// The file name of an item's entry: orvel-<name>-<hash>.desktop.
std::string entryFileName(const std::filesystem::path& item);

// The entry's text for the item (a standardized path without control characters).
std::string entryText(const std::filesystem::path& item);

// The item an entry stands for: its X-Orvel-Login-Item, else the program of its Exec line.
std::optional<std::filesystem::path> itemOfEntry(std::string_view text);

}  // namespace startlist
