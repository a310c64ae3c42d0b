// Inserting a responder into the chain and listing the chain.
#include <set>

#include "Borrin/FrameworkExtensions.h"

namespace borrin::XResponder {

void insertNextResponder(orvel::ui::Responder& receiver, orvel::ui::Responder* responder) {
    receiver.insertNextResponder(responder);
}

void insertNextResponder(orvel::ui::View& receiver, orvel::ui::Responder* responder) {
    receiver.insertNextResponder(responder);
}

std::vector<orvel::ui::Responder*> nextResponderChain(orvel::ui::Responder& receiver) {
    std::vector<orvel::ui::Responder*> chain;
    std::set<const orvel::ui::Responder*> passed;
    // The set ends the walk at the first responder met a second time: a chain that loops as a, b,
    // a gives a, b instead of running forever. The receiver comes first, and the result is never
    // empty.
    for (orvel::ui::Responder* at = &receiver; at && passed.insert(at).second; at = at->nextResponder())
        chain.push_back(at);
    return chain;
}

}  // namespace borrin::XResponder
