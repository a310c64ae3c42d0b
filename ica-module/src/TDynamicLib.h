// TDynamicLib: a bundle loaded by its path and the symbols of its code. The module carries it for
// add-ons; nothing in the module calls it yet.
#pragma once

#include <optional>

#include "orvel/bundle.h"

namespace kavrel {

class TDynamicLib {
public:
    TDynamicLib() = default;
    virtual ~TDynamicLib() = default;  // releases the bundle

    // Releases any bundle held, then takes the bundle folder at `path`; whether one is held now.
    bool Load(const char* path);
    // Releases the bundle. Its code, once looked into, stays loaded for the life of the process.
    bool Unload();
    bool IsLoaded() const { return m_bundle.has_value(); }
    // The address of the exported data or function `name` (ASCII) of the bundle's code in
    // *pointer; whether it is not null. False, with *pointer untouched, without a bundle.
    bool GetDataPointer(const char* name, void** pointer);
    bool GetFunctionPointer(const char* name, void** pointer);

private:
    bool LookUp(const char* name, void** pointer);

    std::optional<orvel::Bundle> m_bundle;
};

}  // namespace kavrel
