/*
 * Small helpers for bundles, file trees, property lists and byte data, each a thin layer over the
 * orvel library or this library's own functions. Bundle paths are built from BundleFolderPath, and
 * a name that fails StaysInside gives an empty string instead of a path. The helpers share no
 * state and can be called in any order.
 */
#include "Borrin/FoundationExtensions.h"

#include <cstdlib>
#include <cstring>

#include <orvel/plist.h>

#include "Borrin/CFBundle.h"
#include "BundlePaths.h"
#include "FileTree.h"

namespace borrin {

namespace XBundleInfo {
// Falls back to the bundle's file name without its extension when the identifier is missing or
// empty. A path with a trailing slash has an empty filename, so "/Apps/Foo.app/" takes the stem
// from its parent path and gives "Foo", as "/Apps/Foo.app" does.
std::string identifiedName(const orvel::Bundle& bundle) {
    const auto identifier = bundle.identifier();
    if (identifier && !identifier->empty()) return *identifier;
    return bundle.path().filename().empty() ? bundle.path().parent_path().stem().string()
                                            : bundle.path().stem().string();
}
}  // namespace XBundleInfo

namespace XBundlePath {
std::string executablePath(const orvel::Bundle& bundle, const std::string& name) {
    if (!StaysInside(name)) return std::string();
    return (BundleFolderPath(bundle.path()) / "Contents/MacOS" / name).string();
}
std::string directoryPath(const orvel::Bundle& bundle) {
    return BundleFolderPath(bundle.path()).parent_path().string();
}
std::string neighborPath(const orvel::Bundle& bundle, const std::string& name) {
    if (!StaysInside(name)) return std::string();
    return (BundleFolderPath(bundle.path()).parent_path() / name).string();
}
}  // namespace XBundlePath

namespace XFileManager {
// The function gets the root as passed and each path relative to it. When it returns false the
// walk ends, and the result is still true unless a folder could not be read before that.
bool enumerateSubpathsAtPath(const std::string* root, XSubpathFunction function, void* userData) {
    if (!root || !function) return false;
    return WalkTree(*root,
                    [&](const WalkEntry& entry) { return function(*root, entry.relative(), userData); });
}
}  // namespace XFileManager

namespace XDataCreate {
std::optional<orvel::Data> dataWithPropertyList(const orvel::Value* propertyList) {
    if (!propertyList) return std::nullopt;
    const auto xml = orvel::writeXmlPlist(*propertyList);
    if (!xml) return std::nullopt;
    return orvel::Data(xml->begin(), xml->end());
}
}  // namespace XDataCreate

namespace XDataValue {
// The copy comes from calloc, so the caller releases it with free. Null stands for empty data as
// well as for failed memory, so a caller who must tell them apart checks the data first.
std::uint8_t* callocCopy(const orvel::Data& data) {
    if (data.empty()) return nullptr;
    auto* copy = static_cast<std::uint8_t*>(std::calloc(data.size(), 1));
    if (copy) std::memcpy(copy, data.data(), data.size());
    return copy;
}
}  // namespace XDataValue

namespace XMutableData {
// The count is limited to the size, so asking for 10 bytes off a 4-byte buffer empties it instead
// of running past its end.
void deleteHead(orvel::Data& data, std::uint32_t count) {
    data.erase(data.begin(),
               data.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(count, data.size())));
}
}  // namespace XMutableData

namespace XPropertyListObject {
// The option flags are ignored here and in propertyListForMutability; the result is a plain value
// copy.
orvel::Value propertyListCopyForMutability(const orvel::Value& object, CFOptionFlags) { return object; }
std::optional<std::string> propertyListXMLString(const orvel::Value& object) {
    return CFPropertyListCreateXMLString(&object);
}
}  // namespace XPropertyListObject

namespace XPropertyListString {
std::optional<orvel::Value> propertyListForMutability(const std::string& string, CFOptionFlags) {
    return CFPropertyListCreateFromXMLString(&string, nullptr);
}
}  // namespace XPropertyListString

}  // namespace borrin
