// Inserting a responder into the chain and listing the chain.
#include <set>

#include "Borrin/FrameworkExtensions.h"

namespace borrin::XResponder {

void insertNextResponder(orvel::ui::Responder& receiver,
                         const std::shared_ptr<orvel::ui::Responder>& responder) {
    if (!responder) return;
    // Held across the swap, as nothing else may own it.
    const std::shared_ptr<orvel::ui::Responder> former = receiver.nextResponder();
    if (former == responder) return;
    receiver.setNextResponder(responder);
    if (former) responder->setNextResponder(former);
}

std::vector<orvel::ui::Responder*> nextResponderChain(orvel::ui::Responder& receiver) {
    std::vector<orvel::ui::Responder*> chain;
    std::set<const orvel::ui::Responder*> passed;
    std::shared_ptr<orvel::ui::Responder> held;
    for (orvel::ui::Responder* at = &receiver; at && passed.insert(at).second;) {
        chain.push_back(at);
        held = at->nextResponder();
        at = held.get();
    }
    return chain;
}

}  // namespace borrin::XResponder
