// Typed reads of the constant lists.
#include "ui/QNConstants.h"

#include <limits>

#include "ui/QNAppKitExtend.h"

namespace qn {
namespace {

// Null stands alike for no resources, no such list and no such key, so the readers below need a
// single test. A found value still belongs to the resources' dictionary and is not copied.
const orvel::Value* Constant(QNBundleResources* resources, std::string_view file, std::string_view key) {
    if (resources == nullptr) return nullptr;
    const orvel::Value::Dictionary* dictionary = resources->dictionaryForConstantResource(file);
    if (dictionary == nullptr) return nullptr;
    const auto found = dictionary->find(key);
    return found == dictionary->end() ? nullptr : &found->second;
}

}  // namespace

double QNConstantDouble(QNBundleResources* resources, std::string_view file, std::string_view key,
                        double fallback) {
    const orvel::Value* value = Constant(resources, file, key);
    if (value == nullptr) return fallback;
    if (const double* real = value->asReal()) return *real;
    if (const auto* integer = value->asInteger()) {
        // Signed is tried first and covers negatives; unsigned then catches integers from 2^63 up.
        // Beyond 2^53 the conversion to double may round.
        if (const auto s = integer->asSigned()) return static_cast<double>(*s);
        if (const auto u = integer->asUnsigned()) return static_cast<double>(*u);
    }
    return fallback;
}

std::uint64_t QNConstantUnsigned(QNBundleResources* resources, std::string_view file, std::string_view key,
                                 std::uint64_t fallback) {
    const orvel::Value* value = Constant(resources, file, key);
    const auto* integer = value ? value->asInteger() : nullptr;
    // Without the sign test a -1 could not be told apart from a valid setting; it yields the
    // fallback, as does a real such as 5.0.
    if (integer == nullptr || integer->isNegative()) return fallback;
    return integer->asUnsigned().value_or(fallback);
}

int QNConstantInt(QNBundleResources* resources, std::string_view file, std::string_view key, int fallback) {
    const orvel::Value* value = Constant(resources, file, key);
    const auto* integer = value ? value->asInteger() : nullptr;
    const auto s = integer ? integer->asSigned() : std::nullopt;
    // The range is checked before the cast, so 3000000000 gives the fallback instead of a wrapped
    // negative number.
    if (!s || *s < std::numeric_limits<int>::min() || *s > std::numeric_limits<int>::max()) return fallback;
    return static_cast<int>(*s);
}

bool QNConstantBool(QNBundleResources* resources, std::string_view file, std::string_view key,
                    bool fallback) {
    const orvel::Value* value = Constant(resources, file, key);
    const bool* flag = value ? value->asBool() : nullptr;
    return flag ? *flag : fallback;
}

orvel::ui::Color QNConstantColor(QNBundleResources* resources, std::string_view file, std::string_view key,
                                 orvel::ui::Color fallback) {
    // A missing key or a value that is not text arrives as null, which colorWithRGBAString answers
    // with the fallback, just as it does for "255 0 0" with its three numbers.
    return colorWithRGBAString(QNConstantString(resources, file, key), fallback);
}

// Takes no fallback, so callers must handle null themselves. The text stays owned by the list, and
// the pointer must not be kept longer than that.
const std::string* QNConstantString(QNBundleResources* resources, std::string_view file,
                                    std::string_view key) {
    const orvel::Value* value = Constant(resources, file, key);
    return value ? value->asString() : nullptr;
}

}  // namespace qn
