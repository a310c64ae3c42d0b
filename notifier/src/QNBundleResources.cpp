// Constant resources of the bundle, read once each.
#include "QNBundleResources.h"

#include "orvel/log.h"
#include "orvel/plist.h"

namespace qn {

// Refusing separators and the two dot names keeps a lookup inside the folder it was given; a NUL
// would cut the name short once it is passed on as a C string. Dots within a name are fine, as in
// "a..b".
bool IsPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

namespace {

// An unfit name and a missing file both come back as an empty path, so callers have one case to
// test.
std::filesystem::path ResourceIn(const orvel::Bundle& bundle, std::string_view folder,
                                 std::string_view name) {
    if (!IsPlainName(name)) return {};
    return bundle.resourcePath(name, "", {}, folder).value_or(std::filesystem::path());
}

}  // namespace

std::filesystem::path QNBundleResources::pathForConstantResource(std::string_view name) const {
    std::filesystem::path path = ResourceIn(bundle_, "Constants", name);
    if (path.empty())
        orvel::logFormatted(orvel::LogLevel::Error, "<!> no such constant resource: filename[%.*s]",
                            static_cast<int>(name.size()), name.data());
    return path;
}

// Entries are not removed or replaced once cached, and std::map keeps its nodes in place, so a
// returned pointer stays valid while this object lives, even as further files are read.
const orvel::Value::Dictionary* QNBundleResources::dictionaryForConstantResource(std::string_view name) {
    if (const auto found = constants_.find(name); found != constants_.end()) return &found->second;
    const std::filesystem::path path = pathForConstantResource(name);
    if (!path.empty()) {
        orvel::PlistResult read = orvel::readPlistFile(path);
        if (read.value && read.value->asDictionary()) {
            auto [entry, added] =
                constants_.emplace(std::string(name), std::move(*read.value->asDictionary()));
            return &entry->second;
        }
    }
    // A missing file logs twice, here and in pathForConstantResource(); one that exists but holds
    // no dictionary logs here alone. The length is passed along because a string_view need not end
    // in NUL.
    orvel::logFormatted(orvel::LogLevel::Error, "<!> no such constant resource dictionary: filename[%.*s]",
                        static_cast<int>(name.size()), name.data());
    return nullptr;
}

std::filesystem::path QNBundleResources::pathForGraphicResource(std::string_view name) const {
    return ResourceIn(bundle_, "Graphics", name);
}

// An empty name or a missing file gives null without a log line, while a file that cannot be read
// as PNG is logged. Returned pointers last as long as this object, as with the dictionaries.
const orvel::ui::Image* QNBundleResources::imageForGraphicResource(std::string_view name) {
    if (name.empty()) return nullptr;
    if (const auto found = images_.find(name); found != images_.end()) return &found->second;
    const std::filesystem::path path = pathForGraphicResource(name);
    if (path.empty()) return nullptr;
    std::string error;
    std::optional<orvel::ui::Image> image = orvel::ui::Image::fromPngFile(path, &error);
    if (!image) {
        orvel::logFormatted(orvel::LogLevel::Error, "<!> failed to read graphic resource: %s (%s)",
                            path.c_str(), error.c_str());
        return nullptr;
    }
    return &images_.emplace(std::string(name), std::move(*image)).first->second;
}

// The string belongs to the cached dictionary, so callers must not free it and should copy it if
// they outlive this object.
const std::string* QNBundleResources::constantString(std::string_view file, std::string_view key) {
    const orvel::Value::Dictionary* dictionary = dictionaryForConstantResource(file);
    if (dictionary == nullptr) return nullptr;
    const auto found = dictionary->find(key);
    return found == dictionary->end() ? nullptr : found->second.asString();
}

// Works like constantString() for a nested dictionary. The result is shared by all callers, so one
// who wants to change it takes a copy first.
const orvel::Value::Dictionary* QNBundleResources::constantDictionary(std::string_view file,
                                                                      std::string_view key) {
    const orvel::Value::Dictionary* dictionary = dictionaryForConstantResource(file);
    if (dictionary == nullptr) return nullptr;
    const auto found = dictionary->find(key);
    return found == dictionary->end() ? nullptr : found->second.asDictionary();
}

}  // namespace qn
