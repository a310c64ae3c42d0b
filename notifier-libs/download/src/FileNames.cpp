#include "FileNames.h"

#include "orvel/file_name.h"

namespace kondra {
namespace {

constexpr std::size_t kMaxFileNameBytes = 255;

}  // namespace

std::string SafeFileName(std::string_view name) {
    if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    // Control characters have always gone from the names of downloads, not become '_'.
    return orvel::fileNameFrom(name, kMaxFileNameBytes - kTemporaryPrefix.size(), "download",
                               {orvel::ControlsInName::Dropped, orvel::DotsInName::DotNamesFallBack});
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
