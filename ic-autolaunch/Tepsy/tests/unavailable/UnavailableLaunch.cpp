// Stands in for OvTRLaunch in a copy of Tepsy.app: a system that does not support the setting.
#include "OvTRLaunch/OvTRLaunch.h"

extern "C" std::int32_t SetLaunchTransfer(std::uint32_t, TRLaunchParam* param) noexcept {
    if (!param || param->version != kTRLaunchParamVersion) return kTRGeneralError;
    param->bIsAvailable = false;
    return kTRNoError;
}
