// Helpdoor's one job: open the help book its bundle carries with the desktop's program for it.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "orvel/bundle.h"

namespace insttools {

// <lang>.lproj/<CFBundleHelpBookName>/index.html among the bundle's resources, for the first of
// the languages the bundle serves (the bundle's localized lookup); nothing without a book, or when
// the book's name is no plain folder name.
std::optional<std::filesystem::path> helpBookIndex(const orvel::Bundle& bundle,
                                                   std::span<const std::string> languages);

// Hands the page to the desktop's default program for its type (GIO, as xdg-open does), started
// as the user this process runs as; false with the reason when none could be started.
bool openWithDefaultApplication(const std::filesystem::path& page, std::string* error);

// A book no program took: its page and why.
struct HelpNotShown {
    std::filesystem::path page;
    std::string reason;
};

// Opens the book in the first of the languages, or logs why it cannot; a book no program took is
// returned, for the person to be told. A viewer reads the book's files every time it opens them,
// so there is no registration to refresh first.
std::optional<HelpNotShown> openHelpBook(const orvel::Bundle& bundle, std::span<const std::string> languages);

// The text of `key` in the bundle's Localizable.strings for the first of the languages; the key
// itself when no table has it.
std::string helpdoorText(const orvel::Bundle& bundle, std::span<const std::string> languages,
                         std::string_view key);

}  // namespace insttools
