#include "StoredName.h"

#include "orvel/file_name.h"
#include "orvel/text.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace ovt {
namespace {

constexpr int kHighestNumber = 9999;

// base + suffix + extension within the longest name a folder can hold, the
// base shortened as needed.
std::string Fitted(const std::string& base, const std::string& suffix, const std::string& extension) {
    const std::size_t room = kMaxNameBytes - std::min(kMaxNameBytes, suffix.size() + extension.size());
    return std::string(orvel::text::cutAtCharacter(base, room)) + suffix + extension;
}

std::string UpperCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Whether any name that would belong to the same shot exists: the base (with
// its number) followed by each picture and memo ending, or by the object's own.
bool NameIsTaken(const std::string& stem, const std::string& extension, const NameExists& exists) {
    for (const char* ending : {".QRF", ".JPG", ".TIF", ".WAV"}) {
        if (exists(stem + ending)) return true;
    }
    return exists(stem + extension);
}

// The first free stem: the base itself, else base_1 ... base_9999.
std::optional<std::string> MakeUniqueStem(const std::string& base, const std::string& extension,
                                          const NameExists& exists) {
    if (!NameIsTaken(base, extension, exists)) return base;
    for (int n = 1; n <= kHighestNumber; ++n) {
        std::string stem = Fitted(base, "_" + std::to_string(n), extension);
        stem.resize(stem.size() - extension.size());
        if (!NameIsTaken(stem, extension, exists)) return stem;
    }
    return std::nullopt;
}

}  // namespace

std::string ChooseStoredName(const std::string& fileName, std::string& lastBaseName, const NameExists& exists,
                             bool mayJoin) {
    const auto dot = fileName.rfind('.');
    const std::string base = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : fileName.substr(dot);
    const std::string kind = UpperCase(extension);

    const bool joinsLastPicture =
        mayJoin && !lastBaseName.empty() && lastBaseName.find(base) != std::string::npos;
    if ((kind == ".JPG" || kind == ".WAV") && joinsLastPicture) return lastBaseName + extension;

    const bool startsShot = kind == ".QRF" || kind == ".TIF" || kind == ".JPG";
    if (startsShot) lastBaseName.clear();
    const auto stem = MakeUniqueStem(base, extension, exists);
    if (!stem) return fileName;
    if (startsShot) lastBaseName = *stem;
    return *stem + extension;
}

std::string SafeComponent(const std::string& name) {
    // A camera called ".." has always had its pictures in "__".
    return orvel::fileNameFrom(name, kMaxNameBytes, "_",
                               {orvel::ControlsInName::Replaced, orvel::DotsInName::DotNamesReplaced});
}

}  // namespace ovt
