// The fixture list a notifier stand-in answers from: the property list beside its own file.
#pragma once

#include <dlfcn.h>

#include <filesystem>
#include <optional>

#include "orvel/plist.h"

namespace standin {

// The array of dictionaries in `name` beside the library that holds `anchor`; empty when the
// file is missing or holds something else.
inline orvel::Value::Array FixtureBeside(const void* anchor, const char* name) {
    Dl_info info{};
    if (::dladdr(anchor, &info) == 0 || info.dli_fname == nullptr) return {};
    const orvel::PlistResult read =
        orvel::readPlistFile(std::filesystem::path(info.dli_fname).parent_path() / name);
    if (!read.value || read.value->asArray() == nullptr) return {};
    return *read.value->asArray();
}

inline std::string Text(const orvel::Value& entry, const char* key) {
    const orvel::Value* value = entry.find(key);
    return value && value->asString() ? *value->asString() : std::string();
}

}  // namespace standin
