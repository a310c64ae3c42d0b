// Object helpers: comparisons of possibly missing values, the process-wide retain pool, and
// invocations of named selectors on objects that answer them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <orvel/value.h>

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace borrin {

enum NSComparisonResult : long { NSOrderedAscending = -1, NSOrderedSame = 0, NSOrderedDescending = 1 };

// False when either is missing (two missing values are not equal).
bool NSIsEqualTo(const orvel::Value* a, const orvel::Value* b);
bool NSStringIsEqual(const std::string* a, const std::string* b);
bool NSStringIsVoid(const std::string* string);
// Values carry no null object here: only a missing value is null.
bool NSIsNull(const orvel::Value* object);
NSComparisonResult NSComparisonResultFromLong(std::int64_t a, std::int64_t b);

// Keeps the object alive until the process exits (or XRetainPoolReleaseObject runs); the object
// itself is returned, null for null.
std::shared_ptr<const void> XRetainPoolAddObject(std::shared_ptr<const void> object);
template <class T>
std::shared_ptr<T> XRetainPoolAdd(std::shared_ptr<T> object) {
    XRetainPoolAddObject(object);
    return object;
}
// The exit handler: lets every kept object go.
void XRetainPoolReleaseObject();
// How many objects the pool keeps now.
std::size_t XRetainPoolCount();

namespace XObjectBasicProtocols {
// The value's hash cut to 32 bits, as an unsigned number.
orvel::Value hashNumber(const orvel::Value& object);
}  // namespace XObjectBasicProtocols

// The arguments of one invocation, after receiver and selector; unset ones are empty. A method
// may change them (an out-argument such as a stop flag is read back by the caller).
using InvocationArguments = std::vector<std::optional<orvel::Value>>;

// An object that answers named selectors ("compare:", "processNode:..."), each with a fixed count
// of arguments.
class XObject {
public:
    using Method = std::function<std::optional<orvel::Value>(InvocationArguments& arguments)>;

    void defineSelector(std::string selector, std::size_t argumentCount, Method method);
    bool respondsToSelector(std::string_view selector) const;
    // The number of arguments of the selector, nothing when it is not answered.
    std::optional<std::size_t> argumentCountOf(std::string_view selector) const;
    const Method* methodOf(std::string_view selector) const;

private:
    struct Signature {
        std::size_t argumentCount;
        Method method;
    };
    std::map<std::string, Signature, std::less<>> selectors_;
};

// A selector bound to its target with its arguments.
class NSInvocation {
public:
    NSInvocation(XObject& target, std::string selector, std::size_t argumentCount);

    XObject& target() const { return *target_; }
    const std::string& selector() const { return selector_; }
    InvocationArguments& arguments() { return arguments_; }
    const std::optional<orvel::Value>& returnValue() const { return returnValue_; }
    // Calls the target's method with the arguments and keeps its return value.
    void invoke();

private:
    XObject* target_;
    std::string selector_;
    InvocationArguments arguments_;
    std::optional<orvel::Value> returnValue_;
};

// An argument array: one pointer per argument, a null entry leaves that argument unset.
using ArgumentArray = const orvel::Value* const*;

namespace XInvocation {
// Sets the present entries of the first `count` arguments (as many as the invocation has).
void setArguments(NSInvocation& invocation, ArgumentArray arguments, std::uint32_t count);
// Invokes; the return value is copied to `returnValue` when given.
void invoke(NSInvocation& invocation, std::optional<orvel::Value>* returnValue);
}  // namespace XInvocation

namespace XObjectInvocation {
// Null for a missing selector or one the object does not answer.
std::unique_ptr<NSInvocation> invocationForSelector(XObject& object, const char* selector);
std::unique_ptr<NSInvocation> invocationForSelector(XObject& object, const char* selector,
                                                    ArgumentArray arguments);
// Null, invoking nothing, when the argument array is missing.
std::unique_ptr<NSInvocation> invokeSelector(XObject& object, const char* selector, ArgumentArray arguments,
                                             std::optional<orvel::Value>* returnValue);
}  // namespace XObjectInvocation

}  // namespace borrin

#pragma GCC visibility pop
