#include "PeltaErrorPool.h"

#include "PeltaErrorChain.h"

#include <algorithm>
#include <new>

namespace pelta {

CPeltaErrorPool& CPeltaErrorPool::Instance() {
    // Never destroyed, on purpose (see the class comment).
    static CPeltaErrorPool* const pool = new CPeltaErrorPool(kChainsAtLoad);
    return *pool;
}

namespace {
// Fill the pool when the library is loaded, so that reporting a failure does not allocate.
[[maybe_unused]] const bool poolMadeAtLoad = (CPeltaErrorPool::Instance(), true);
}  // namespace

CPeltaErrorPool::CPeltaErrorPool(int chains) { Grow(chains); }

bool CPeltaErrorPool::Grow(int chains) {
    try {
        for (int i = 0; i < chains; ++i) {
            auto* chain = new CPeltaErrorChain;
            try {
                m_free.push_back(chain);
            } catch (...) {
                delete chain;
                throw;
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

CPeltaErrorChain* CPeltaErrorPool::Take() {
    orvel::MutexLock lock(m_mutex);
    if (m_free.empty() && !Grow(kChainsPerGrowth) && m_free.empty()) return nullptr;
    m_inUse.splice(m_inUse.begin(), m_free, m_free.begin());
    return m_inUse.front();
}

void CPeltaErrorPool::Give(CPeltaErrorChain* chain) {
    orvel::MutexLock lock(m_mutex);
    const auto found = std::find(m_inUse.begin(), m_inUse.end(), chain);
    if (found == m_inUse.end()) return;
    chain->Reset();
    m_free.splice(m_free.begin(), m_inUse, found);
}

}  // namespace pelta
