// Checks of the storage server's own preconditions that stay in every build:
// a broken one is a programming error, and running on would act on a bad state.
#pragma once

namespace storage {

[[noreturn]] void FNAssertFailed(const char* text, const char* file, int line);

}  // namespace storage

#define FN_ASSERT(condition, text) \
    ((condition) ? void(0) : ::storage::FNAssertFailed(text, __FILE__, __LINE__))
