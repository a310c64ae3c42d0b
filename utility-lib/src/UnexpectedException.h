// The extensions' rule for an exception they catch: one log line with its type and its text, and
// the member's failure value.
#pragma once

#include <exception>
#include <string>
#include <utility>

#include "Borrin/Logger.h"

// The call site's record, named `name`.
#define BORRIN_LOG_INFO(name) \
    static const ::borrin::LogInfo name { __PRETTY_FUNCTION__, __LINE__ }

namespace borrin {

void LogUnexpectedException(const LogInfo* info, const std::exception& exception);
// The exception's type as it is spelled in the source.
std::string ExceptionTypeName(const std::exception& exception);

// The result of `work`, or `failure` after logging what it threw.
template <class Failure, class Work>
auto Guarded(const LogInfo& info, Failure&& failure, Work&& work) -> decltype(work()) {
    try {
        return work();
    } catch (const std::exception& exception) {
        LogUnexpectedException(&info, exception);
    }
    return std::forward<Failure>(failure);
}

}  // namespace borrin
