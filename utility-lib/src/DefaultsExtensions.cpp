// Sleeping, defaults as copies the caller may change, and the shared boolean numbers.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "Borrin/FrameworkExtensions.h"
#include "Borrin/XObject.h"

namespace borrin {

namespace {

// Makes a new object on each call; it is the statics in YESNumber and NONumber that make the
// numbers shared.
std::shared_ptr<const orvel::Value> SharedNumber(bool value) {
    return XRetainPoolAdd(std::make_shared<const orvel::Value>(value));
}

}  // namespace

namespace XThread {

void sleepForTimeInterval(double interval) {
    // Written as a negated test so that NaN returns at once, along with zero and negative
    // intervals.
    if (!(interval > 0)) return;
    // The cap of 1e9 seconds keeps the conversion to clock ticks in range: it is 1e18 nanoseconds,
    // while a signed 64-bit count ends near 9.2e18. Infinity is cut to the same value. A steady
    // clock keeps wall-clock changes from altering the sleep.
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(std::min(interval, 1e9)));
    std::this_thread::sleep_until(until);
}

}  // namespace XThread

namespace XUserDefaults {

orvel::Value::Array mutableArrayForKey(const orvel::UserDefaults& defaults, const std::string* key) {
    if (!key) return {};
    const auto value = defaults.value(*key);
    const orvel::Value::Array* array = value ? value->asArray() : nullptr;
    // Returns a copy, so changing it does not change the defaults. A missing key and a value of
    // another type both give an empty array.
    return array ? *array : orvel::Value::Array{};
}

orvel::Value::Dictionary mutableDictionaryForKey(const orvel::UserDefaults& defaults,
                                                 const std::string* key) {
    if (!key) return {};
    const auto value = defaults.value(*key);
    const orvel::Value::Dictionary* dictionary = value ? value->asDictionary() : nullptr;
    return dictionary ? *dictionary : orvel::Value::Dictionary{};
}

void removeAllObject(orvel::UserDefaults& defaults) {
    for (const auto& [key, value] : defaults.dictionaryRepresentation()) defaults.remove(key);
    // Synchronising once after the loop covers all the removals together.
    defaults.synchronize();
}

}  // namespace XUserDefaults

namespace XUserDefaultsUIValue {

std::int64_t cellStateForBoolKey(const orvel::UserDefaults& defaults, const std::string* key) {
    if (!key) return 0;
    const auto value = defaults.value(*key);
    // A missing value, or one that cannot be read as a boolean, counts as off.
    return value && value->toBool().value_or(false) ? 1 : 0;
}

}  // namespace XUserDefaultsUIValue

namespace XNumber {

std::shared_ptr<const orvel::Value> YESNumber() {
    // Initialised once, on the first call, even with several threads calling; every later call
    // returns the same object.
    static const std::shared_ptr<const orvel::Value> number = SharedNumber(true);
    return number;
}

std::shared_ptr<const orvel::Value> NONumber() {
    static const std::shared_ptr<const orvel::Value> number = SharedNumber(false);
    return number;
}

}  // namespace XNumber

}  // namespace borrin
