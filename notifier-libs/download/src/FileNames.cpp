#include "FileNames.h"

namespace kondra {
namespace {

constexpr std::size_t kMaxFileNameBytes = 255;

}  // namespace

std::string SafeFileName(std::string_view name) {
    if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    std::string safe;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) safe += c;
    }
    const std::size_t limit = kMaxFileNameBytes - kTemporaryPrefix.size();
    if (safe.size() > limit) {
        std::size_t cut = limit;
        // Step back over continuation bytes so no character is split.
        while (cut > 0 && (static_cast<unsigned char>(safe[cut]) & 0xC0) == 0x80) --cut;
        safe.resize(cut);
    }
    if (safe.empty() || safe == "." || safe == "..") return "download";
    return safe;
}

std::string TemporaryName(std::string_view safeName) {
    return std::string(kTemporaryPrefix) + std::string(safeName);
}

std::string NumberedName(std::string_view base, std::string_view extension, int n) {
    std::string name = std::string(base) + "-" + std::to_string(n);
    if (!extension.empty()) name += "." + std::string(extension);
    return name;
}

}  // namespace kondra
