/*
 * Keeps the encoding name in an atomic pointer; the setter copies no text, so the string must stay
 * alive.
 */
#include "SystemEncoding.h"

#include <atomic>

namespace ovv {
namespace {
std::atomic<const char*> gSystemEncoding{"UTF-8"};
}

const char* SystemEncoding() { return gSystemEncoding.load(std::memory_order_acquire); }

void SetSystemEncodingForTesting(const char* iconvName) {
    gSystemEncoding.store(iconvName, std::memory_order_release);
}

}  // namespace ovv
