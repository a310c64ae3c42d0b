#include "TDynamicLib.h"

#include <string_view>

#include "orvel/log.h"

namespace kavrel {

bool TDynamicLib::Load(const char* path) {
    m_bundle.reset();
    if (!path) return false;
    orvel::logFormatted(orvel::LogLevel::Debug, "TDynamicLib: file://%s/", path);
    m_bundle = orvel::Bundle::open(path);
    return m_bundle.has_value();
}

bool TDynamicLib::Unload() {
    m_bundle.reset();
    return true;
}

bool TDynamicLib::GetDataPointer(const char* name, void** pointer) { return LookUp(name, pointer); }

bool TDynamicLib::GetFunctionPointer(const char* name, void** pointer) { return LookUp(name, pointer); }

// Data and functions are both symbols of the bundle's shared object here.
bool TDynamicLib::LookUp(const char* name, void** pointer) {
    if (!m_bundle || !name || !pointer) return false;
    for (const char* c = name; *c; ++c) {
        if (static_cast<unsigned char>(*c) >= 0x80) return false;  // a name that is not ASCII names nothing
    }
    std::string error;
    *pointer = m_bundle->lookUpEntry(std::string_view(name), &error);
    if (!*pointer) orvel::logFormatted(orvel::LogLevel::Debug, "TDynamicLib: %s: %s", name, error.c_str());
    return *pointer != nullptr;
}

}  // namespace kavrel
