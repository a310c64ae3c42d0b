// What every plug-in of the localisation framework implements, and the result codes they share.
#pragma once

#include <cstdint>
#include <string>

namespace orvel::ui {
class Object;
}

// Codes up to kRc2LastSuccess are successes; a walk stops at the first code above it.
inline constexpr std::int32_t kRc2Success = 0;
inline constexpr std::int32_t kRc2FrameChanged = 257;
inline constexpr std::int32_t kRc2LastSuccess = 4096;
inline constexpr std::int32_t kRc2MenuNeedsLocalise = 4097;
inline constexpr std::int32_t kRc2NotImplemented = 4099;
inline constexpr std::int32_t kRc2NoTitleAccessors = 4100;
inline constexpr std::int32_t kRc2NoControllerHost = 4101;

inline bool Rc2Failed(std::int32_t result) { return result > kRc2LastSuccess; }

class OvPluginHost;

// The record that travels with one call through a host; each host type has its own kind.
class OvContextInfo {
public:
    virtual ~OvContextInfo() = default;
};

class OvPluginClient {
public:
    virtual ~OvPluginClient() = default;
    virtual std::string pluginType() const = 0;
    virtual bool isTarget(orvel::ui::Object& object) = 0;
    virtual std::int32_t executeWithObject(orvel::ui::Object& object, OvPluginHost& sender,
                                           OvContextInfo* contextInfo) = 0;
};
