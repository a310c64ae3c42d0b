// Bundle, file-manager and data extensions: paths beside a bundle and its executable, a walk over
// every entry below a folder (links listed, never entered), data from and to property lists, a
// plain copy of bytes, dropping the head of data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <orvel/bundle.h>
#include <orvel/value.h>

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace borrin {

// Property lists here are always mutable copies; the option is kept for the callers' sake.
using CFOptionFlags = std::uint64_t;
inline constexpr CFOptionFlags kCFPropertyListImmutable = 0;
inline constexpr CFOptionFlags kCFPropertyListMutableContainers = 1;
inline constexpr CFOptionFlags kCFPropertyListMutableContainersAndLeaves = 2;

namespace XBundleInfo {
std::string identifiedName(const orvel::Bundle& bundle);
}  // namespace XBundleInfo

// A name that would leave its folder (absolute, or with a ".." component) gives the empty string.
namespace XBundlePath {
std::string executablePath(const orvel::Bundle& bundle, const std::string& name);
std::string directoryPath(const orvel::Bundle& bundle);
std::string neighborPath(const orvel::Bundle& bundle, const std::string& name);
}  // namespace XBundlePath

// The root, one entry's path relative to it and the caller's data; false ends the walk.
using XSubpathFunction = bool (*)(const std::string& root, const std::string& relative, void* userData);

namespace XFileManager {
// Every entry below the root (the folder as given; links below it are listed, never entered), in
// name order. True when every entry was offered or the function ended the walk; false when the
// walk was cut short (no folder at the root, a folder that could not be read, a tree deeper than
// 512 levels) and for a missing root or function.
bool enumerateSubpathsAtPath(const std::string* root, XSubpathFunction function, void* userData);
}  // namespace XFileManager

namespace XDataCreate {
// The list's XML representation.
std::optional<orvel::Data> dataWithPropertyList(const orvel::Value* propertyList);
}  // namespace XDataCreate

namespace XDataValue {
// A malloc'd copy of the bytes; null for empty data.
std::uint8_t* callocCopy(const orvel::Data& data);
}  // namespace XDataValue

namespace XMutableData {
void deleteHead(orvel::Data& data, std::uint32_t count);
}  // namespace XMutableData

namespace XPropertyListObject {
orvel::Value propertyListCopyForMutability(const orvel::Value& object, CFOptionFlags option);
std::optional<std::string> propertyListXMLString(const orvel::Value& object);
}  // namespace XPropertyListObject

namespace XPropertyListString {
std::optional<orvel::Value> propertyListForMutability(const std::string& string, CFOptionFlags option);
}  // namespace XPropertyListString

}  // namespace borrin

#pragma GCC visibility pop
