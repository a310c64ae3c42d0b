// A call of one member function on one target, made now and run later (a timer's or an observer's
// action).
#pragma once

#include <functional>
#include <utility>

namespace qn {

// The call of `selector` on `target` with the member's own signature; an empty function when either
// is missing. The target must outlive the call.
template <class Target, class Result, class... Arguments>
std::function<Result(Arguments...)> InvocationWithTarget(Target* target,
                                                         Result (Target::*selector)(Arguments...)) {
    if (target == nullptr || selector == nullptr) return {};
    return [target, selector](Arguments... arguments) -> Result {
        return (target->*selector)(std::forward<Arguments>(arguments)...);
    };
}

}  // namespace qn
