/*
 * Keeps a bounded list of folders, one path a line, and rewrites it on each sweep. ReadPlaces
 * parses the old list, the sweep clears each folder it can reach, and those that still need a
 * later visit are written back behind the current one.
 */
#include "StorePlaces.h"

#include <orvel/plist.h>
#include <orvel/small_file.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "PendingFile.h"
#include "TextLimits.h"

namespace ovt {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxPlaces = 32;
// Room for a full list: each path at its longest plus its newline.
constexpr std::uintmax_t kMaxListBytes = kMaxPlaces * (kMaxPathBytes + 1);

// One absolute path a line; anything else in the file is passed over.
std::vector<fs::path> ReadPlaces(const fs::path& list) {
    std::vector<fs::path> places;
    const auto text = orvel::readSmallFile(list, kMaxListBytes);
    if (!text) return places;
    std::size_t at = 0;
    while (at < text->size() && places.size() < kMaxPlaces) {
        std::size_t end = text->find('\n', at);
        if (end == std::string::npos) end = text->size();
        const std::string line = text->substr(at, end - at);
        // Without a final newline, `end` is the text's size, so this steps past it and the loop
        // ends.
        at = end + 1;
        if (!line.empty() && line.size() <= kMaxPathBytes && line.front() == '/') places.emplace_back(line);
    }
    return places;
}

}  // namespace

void SweepEarlierDestinations(const fs::path& list, const fs::path& current) {
    std::vector<fs::path> keep;
    // A path holding a newline would be read back as two lines, so it is not listed.
    if (!current.empty() && current.is_absolute() && current.native().size() <= kMaxPathBytes &&
        current.native().find('\n') == std::string::npos) {
        keep.push_back(current);
    }
    for (const fs::path& place : ReadPlaces(list)) {
        // `current` already stands first, so a full list holds it and 31 earlier places; those
        // beyond are dropped unswept.
        if (place == current || keep.size() >= kMaxPlaces) continue;
        // A folder out of reach (a volume not mounted) is swept when it is back.
        std::error_code error;
        const bool reachable = fs::is_directory(place, error);
        if (!reachable || RemoveLeftoverPendingFiles(place) > 0) keep.push_back(place);
    }
    std::string text;
    for (const fs::path& place : keep) text += place.native() + "\n";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    orvel::writeFileAtomically(list, std::span<const std::uint8_t>(bytes, text.size()), nullptr, 0600);
}

}  // namespace ovt
