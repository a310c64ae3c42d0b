/*
 * Keeps a process-wide pool of shared references, compares values and strings with null checks,
 * and calls methods by selector name. An XObject maps a selector to an argument count and a
 * callable, and NSInvocation looks the callable up again at each invoke. The XObjectInvocation
 * functions build an invocation sized from that count, fill its slots and run it. Pool state sits
 * behind one mutex, and the first addition registers the release function to run at exit.
 */
#include "Borrin/XObject.h"

#include <cstdlib>
#include <functional>

#include <orvel/mutex.h>

#include "Borrin/Logger.h"

namespace borrin {

namespace {

// Guarded, so that first additions from two threads make one pool.
orvel::Mutex g_poolMutex;
// Null until the first addition and again after a release, which takes the whole list by swapping
// this one pointer.
std::vector<std::shared_ptr<const void>>* g_pool ORVEL_GUARDED_BY(g_poolMutex) = nullptr;
// Stays true after a release, so a second pool does not register the exit handler twice.
bool g_exitHandlerRegistered ORVEL_GUARDED_BY(g_poolMutex) = false;

}  // namespace

// Two nulls do not count as equal: a missing value matches nothing.
bool NSIsEqualTo(const orvel::Value* a, const orvel::Value* b) { return a && b && *a == *b; }

bool NSStringIsEqual(const std::string* a, const std::string* b) { return a && b && *a == *b; }

bool NSStringIsVoid(const std::string* string) { return !string || string->empty(); }

bool NSIsNull(const orvel::Value* object) { return object == nullptr; }

NSComparisonResult NSComparisonResultFromLong(std::int64_t a, std::int64_t b) {
    // Compared rather than subtracted, since a difference such as INT64_MIN - 1 would overflow.
    return a == b ? NSOrderedSame : a < b ? NSOrderedAscending : NSOrderedDescending;
}

// Adding the same object twice makes two entries, and each holds its own reference until the
// release.
std::shared_ptr<const void> XRetainPoolAddObject(std::shared_ptr<const void> object) {
    if (!object) return nullptr;
    orvel::MutexLock lock(g_poolMutex);
    if (!g_pool) {
        if (!g_exitHandlerRegistered) {
            if (std::atexit(XRetainPoolReleaseObject) != 0) {
                static const LogInfo info{"XRetainPoolAddObject", __LINE__};
                LogFormat(&info, nullptr, "Sorry, XRetainPoolReleaseObject() wasn't registered.");
                // The caller still gets its object, but the pool holds no reference. The flag
                // stays false, so the next addition tries again.
                return object;
            }
            g_exitHandlerRegistered = true;
        }
        g_pool = new std::vector<std::shared_ptr<const void>>;
    }
    g_pool->push_back(object);
    return object;
}

void XRetainPoolReleaseObject() {
    std::vector<std::shared_ptr<const void>>* pool = nullptr;
    {
        orvel::MutexLock lock(g_poolMutex);
        pool = g_pool;
        g_pool = nullptr;
    }
    // Released outside the lock: an object's destructor may add to a new pool.
    delete pool;
}

std::size_t XRetainPoolCount() {
    orvel::MutexLock lock(g_poolMutex);
    return g_pool ? g_pool->size() : 0;
}

namespace XObjectBasicProtocols {
// Equal descriptions give equal hashes. std::hash promises the same result only within one run, so
// the number must not be stored.
orvel::Value hashNumber(const orvel::Value& object) {
    return orvel::Value(static_cast<std::uint32_t>(std::hash<std::string>{}(object.description())));
}
}  // namespace XObjectBasicProtocols

void XObject::defineSelector(std::string selector, std::size_t argumentCount, Method method) {
    selectors_[std::move(selector)] = Signature{argumentCount, std::move(method)};
}

bool XObject::respondsToSelector(std::string_view selector) const { return selectors_.contains(selector); }

std::optional<std::size_t> XObject::argumentCountOf(std::string_view selector) const {
    const auto found = selectors_.find(selector);
    if (found == selectors_.end()) return std::nullopt;
    return found->second.argumentCount;
}

// The pointer leads into selectors_, so it must not outlive the entry. Null means an unknown
// selector.
const XObject::Method* XObject::methodOf(std::string_view selector) const {
    const auto found = selectors_.find(selector);
    return found == selectors_.end() ? nullptr : &found->second.method;
}

// Only the target's address is kept, so the target must outlive the invocation.
NSInvocation::NSInvocation(XObject& target, std::string selector, std::size_t argumentCount)
    : target_(&target), selector_(std::move(selector)), arguments_(argumentCount) {}

void NSInvocation::invoke() {
    const XObject::Method* method = target_->methodOf(selector_);
    // Cleared before the call, so an unknown selector or an empty method leaves no result from an
    // earlier invoke.
    returnValue_.reset();
    if (method && *method) returnValue_ = (*method)(arguments_);
}

namespace XInvocation {

void setArguments(NSInvocation& invocation, ArgumentArray arguments, std::uint32_t count) {
    if (!arguments) return;
    InvocationArguments& slots = invocation.arguments();
    // Extra arguments are dropped: a count of 3 with 2 slots fills slots 0 and 1. A null entry
    // leaves its slot as it was.
    for (std::uint32_t i = 0; i < count && i < slots.size(); ++i) {
        if (arguments[i]) slots[i] = *arguments[i];
    }
}

void invoke(NSInvocation& invocation, std::optional<orvel::Value>* returnValue) {
    invocation.invoke();
    if (returnValue) *returnValue = invocation.returnValue();
}

}  // namespace XInvocation

namespace XObjectInvocation {

std::unique_ptr<NSInvocation> invocationForSelector(XObject& object, const char* selector) {
    if (!selector) return nullptr;
    const auto count = object.argumentCountOf(selector);
    if (!count) return nullptr;
    return std::make_unique<NSInvocation>(object, selector, *count);
}

std::unique_ptr<NSInvocation> invocationForSelector(XObject& object, const char* selector,
                                                    ArgumentArray arguments) {
    auto invocation = invocationForSelector(object, selector);
    if (invocation) {
        XInvocation::setArguments(*invocation, arguments,
                                  static_cast<std::uint32_t>(invocation->arguments().size()));
    }
    return invocation;
}

std::unique_ptr<NSInvocation> invokeSelector(XObject& object, const char* selector, ArgumentArray arguments,
                                             std::optional<orvel::Value>* returnValue) {
    // Unlike setArguments, a null array stops the call here, so a selector without arguments still
    // needs a non-null array.
    if (!arguments) return nullptr;
    auto invocation = invocationForSelector(object, selector, arguments);
    if (invocation) XInvocation::invoke(*invocation, returnValue);
    return invocation;
}

}  // namespace XObjectInvocation

}  // namespace borrin
