/*
 * Reports a broken precondition in the log and on stderr, then aborts, so callers never resume.
 */
#include "FNAssert.h"

#include "FNLogger.h"

#include <cstdio>
#include <cstdlib>

namespace storage {

void FNAssertFailed(const char* text, const char* file, int line) {
    FN_LOG_ERROR("Assertion failed: %s (%s:%d)", text, file, line);
    std::fprintf(stderr, "Assertion failed: %s (%s:%d)\n", text, file, line);
    std::abort();
}

}  // namespace storage
