// The process-wide pool that error chains come from and go back to.
#pragma once

#include <orvel/mutex.h>
#include <list>

namespace pelta {

class CPeltaErrorChain;

// The process-wide pool of error chains. It is made when the library is loaded and lives
// until the process ends: other threads may still release chains while the process exits.
class CPeltaErrorPool {
public:
    static constexpr int kChainsAtLoad = 3;
    static constexpr int kChainsPerGrowth = 2;

    static CPeltaErrorPool& Instance();

    // A free chain (the most recently released first), or null when the pool cannot grow.
    CPeltaErrorChain* Take();
    // Empties the chain and makes it free; a chain not in use is left alone.
    void Give(CPeltaErrorChain* chain);

private:
    explicit CPeltaErrorPool(int chains);
    bool Grow(int chains) ORVEL_REQUIRES(m_mutex);

    orvel::Mutex m_mutex;
    std::list<CPeltaErrorChain*> m_inUse ORVEL_GUARDED_BY(m_mutex);
    std::list<CPeltaErrorChain*> m_free ORVEL_GUARDED_BY(m_mutex);
};

}  // namespace pelta
