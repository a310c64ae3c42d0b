// The static append operations of IPeltaError: choosing the chain to append to, and joins.
#include "PeltaErrorChain.h"
#include "PeltaErrorPool.h"

namespace pelta {
namespace {

constexpr int kTraceCode = 1;

// The chain an object stands for: itself, or the chain of a view; null for another implementation.
CPeltaErrorChain* ChainOf(IPeltaError* object) {
    if (auto* chain = dynamic_cast<CPeltaErrorChain*>(object)) return chain;
    if (auto* view = dynamic_cast<CPeltaErrorProxy*>(object)) return &view->Chain();
    return nullptr;
}

IPeltaError* Held(IPeltaError** slot) { return slot ? *slot : nullptr; }

// Where an append goes: the held chain (or the chain of a held view), or a fresh chain from
// the pool. A held object of another implementation is released once the append succeeded.
struct AppendTarget {
    CPeltaErrorChain* chain = nullptr;
    IPeltaError* replaced = nullptr;
    bool fresh = false;
};

AppendTarget ChooseTarget(IPeltaError* held) {
    if (CPeltaErrorChain* chain = ChainOf(held)) return {chain, nullptr, false};
    return {CPeltaErrorPool::Instance().Take(), held, true};
}

// Finishes an append: on success stores the chain; on failure gives a fresh chain back and
// leaves the slot as it was.
IPeltaError* Finish(IPeltaError** slot, const AppendTarget& target, bool appended) {
    if (!appended) {
        if (target.fresh) target.chain->Release();
        return Held(slot);
    }
    if (target.replaced) target.replaced->Release();
    if (slot) *slot = target.chain;
    return target.chain;
}

IPeltaError* AppendCode(IPeltaError** slot, const char* file, unsigned int module, int line, int kind,
                        int code) {
    if (code == 0) return Held(slot);
    const AppendTarget target = ChooseTarget(Held(slot));
    if (!target.chain) return Held(slot);
    return Finish(slot, target, target.chain->AppendCode(file, module, line, kind, code));
}

IPeltaError* AppendString(IPeltaError** slot, const char* file, unsigned int module, int line,
                          const char* text) {
    if (!text || !*text) return Held(slot);
    const AppendTarget target = ChooseTarget(Held(slot));
    if (!target.chain) return Held(slot);
    return Finish(slot, target, target.chain->AppendText(module, file, line, text));
}

// What the caller holds after taking `cause` on: the caller's chain with the cause joined
// into it, or the cause in place of what the caller held.
IPeltaError* TakeOnCause(IPeltaError* held, IPeltaError* cause) {
    if (!held) return cause;
    CPeltaErrorChain* heldChain = ChainOf(held);
    CPeltaErrorChain* causeChain = ChainOf(cause);
    if (heldChain && heldChain == causeChain) return heldChain;  // one chain passed on twice: nothing to join
    const bool bothChains = heldChain == held && causeChain == cause;
    if (bothChains && heldChain->Join(*causeChain)) {
        causeChain->Release();
        return heldChain;
    }
    held->Release();
    return cause;
}

}  // namespace
}  // namespace pelta

using pelta::AppendCode;
using pelta::AppendString;

IPeltaError* IPeltaError::AppendErrorCode(IPeltaError** slot, const char* file, int line, int kind,
                                          int code) {
    return AppendCode(slot, file, 0, line, kind, code);
}

IPeltaError* IPeltaError::AppendErrorCode(IPeltaError** slot, unsigned int module, int line, int kind,
                                          int code) {
    return AppendCode(slot, nullptr, module, line, kind, code);
}

IPeltaError* IPeltaError::AppendErrorString(IPeltaError** slot, const char* file, int line,
                                            const char* text) {
    return AppendString(slot, file, 0, line, text);
}

IPeltaError* IPeltaError::AppendErrorString(IPeltaError** slot, unsigned int module, int line,
                                            const char* text) {
    return AppendString(slot, nullptr, module, line, text);
}

IPeltaError* IPeltaError::AppendNote(IPeltaError** slot, const char* text) {
    return AppendString(slot, nullptr, 0, 0, text);
}

IPeltaError* IPeltaError::DoAppendErrorWithTrace(IPeltaError** slot, const char* file, unsigned int module,
                                                 int line, IPeltaError* cause) {
    if (!cause) return pelta::Held(slot);
    IPeltaError* result = pelta::TakeOnCause(pelta::Held(slot), cause);
    AppendCode(&result, file, module, line, kKindLibrary,
               pelta::kTraceCode);  // a view gives way to its chain here
    if (slot) *slot = result;
    return result;
}

IPeltaError* IPeltaError::AppendErrorWithTrace(IPeltaError** slot, unsigned int module, int line,
                                               IPeltaError* cause) {
    return DoAppendErrorWithTrace(slot, nullptr, module, line, cause);
}
