#include "StoredName.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace ovt {
namespace {

constexpr int kHighestNumber = 9999;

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
        std::string stem = base + "_" + std::to_string(n);
        if (!NameIsTaken(stem, extension, exists)) return stem;
    }
    return std::nullopt;
}

}  // namespace

std::string ChooseStoredName(const std::string& fileName, std::string& lastBaseName,
                             const NameExists& exists) {
    const auto dot = fileName.rfind('.');
    const std::string base = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : fileName.substr(dot);
    const std::string kind = UpperCase(extension);

    const bool joinsLastPicture = !lastBaseName.empty() && lastBaseName.find(base) != std::string::npos;
    if ((kind == ".JPG" || kind == ".WAV") && joinsLastPicture) return lastBaseName + extension;

    const bool startsShot = kind == ".QRF" || kind == ".TIF" || kind == ".JPG";
    if (startsShot) lastBaseName.clear();
    const auto stem = MakeUniqueStem(base, extension, exists);
    if (!stem) return fileName;
    if (startsShot) lastBaseName = *stem;
    return *stem + extension;
}

std::string SafeComponent(const std::string& name) {
    std::string safe = name;
    std::replace(safe.begin(), safe.end(), '/', '_');
    std::replace(safe.begin(), safe.end(), '\0', '_');
    if (safe.empty() || safe == ".") return "_";
    if (safe == "..") return "__";
    return safe;
}

}  // namespace ovt
