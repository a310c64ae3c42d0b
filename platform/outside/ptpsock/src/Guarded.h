// The transport's C entry and every slot of its function tables run through guarded(): an
// exception (a failed allocation or thread start) becomes a status code, never reaches the host.
#pragma once

#include <new>

#include "Ptpsock/PtpiStatus.h"
#include "Ptpsock/PtpiTransport.h"

namespace ptpsock {

template <typename Work>
PtpiStatus guarded(Work&& work) noexcept {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return PTPS_NO_MEMORY;
    } catch (...) {
        return PTPS_FAIL;
    }
}

}  // namespace ptpsock
