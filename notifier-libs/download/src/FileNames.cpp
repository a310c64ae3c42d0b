/*
 * Makes the names downloads are stored under and checks whether a path is occupied. SafeFileName
 * leaves room for the prefix TemporaryName adds: 255 less 4 is 251 bytes.
 */
#include "FileNames.h"

#include <sys/stat.h>

#include "orvel/file_name.h"

namespace kondra {

std::string SafeFileName(std::string_view name) {
    if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    // Control characters have always gone from the names of downloads, not become '_'.
    return orvel::fileNameFrom(name, kMaxFileNameBytes - kTemporaryPrefix.size(), "download",
                               {orvel::ControlsInName::Dropped, orvel::DotsInName::DotNamesFallBack});
}

bool NameTaken(const std::string& path) {
    // lstat looks at a link itself, whereas stat would miss a dangling one.
    struct stat st;
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

std::string TemporaryName(std::string_view safeName) {
    return std::string(kTemporaryPrefix) + std::string(safeName);
}

// The extension comes without its dot: "report", "pdf" and 2 give "report-2.pdf".
std::string NumberedName(std::string_view base, std::string_view extension, int n) {
    std::string name = std::string(base) + "-" + std::to_string(n);
    if (!extension.empty()) name += "." + std::string(extension);
    return name;
}

}  // namespace kondra
