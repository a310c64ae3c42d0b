#include "StoredName.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace ovt {
namespace {

constexpr int kHighestNumber = 9999;
// A longer extension is not one: the whole name is cut then.
constexpr std::size_t kMaxKeptExtension = 16;

// The text cut to at most `bytes` bytes, never inside a UTF-8 character.
std::string CutAtCharacter(const std::string& text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// base + suffix + extension within the longest name a folder can hold, the
// base shortened as needed.
std::string Fitted(const std::string& base, const std::string& suffix, const std::string& extension) {
    const std::size_t room = kMaxNameBytes - std::min(kMaxNameBytes, suffix.size() + extension.size());
    return CutAtCharacter(base, room) + suffix + extension;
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
    std::string safe;
    safe.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        const bool c1Control = c == 0xC2 && i + 1 < name.size() &&
                               static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                               static_cast<unsigned char>(name[i + 1]) <= 0x9F;
        if (c1Control) ++i;
        safe += (c < 0x20 || c == 0x7F || c == '/' || c1Control) ? '_' : name[i];
    }
    if (safe.empty() || safe == ".") return "_";
    if (safe == "..") return "__";
    if (safe.size() <= kMaxNameBytes) return safe;
    const auto dot = safe.rfind('.');
    const std::size_t extension = dot == std::string::npos ? 0 : safe.size() - dot;
    if (extension == 0 || extension > kMaxKeptExtension) return CutAtCharacter(safe, kMaxNameBytes);
    return Fitted(safe.substr(0, dot), "", safe.substr(dot));
}

}  // namespace ovt
