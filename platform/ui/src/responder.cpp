/*
 * Keeps named action handlers for each responder and looks along the responder chain for the first
 * one that can perform an action.
 */
#include "orvel/ui/responder.h"

#include <set>

namespace orvel::ui {

// An empty handler removes the action, so respondsTo() never reports one that cannot be called.
void Responder::setActionHandler(std::string action, std::function<void()> handler) {
  if (handler) {
    actions_[std::move(action)] = std::move(handler);
  } else {
    actions_.erase(action);
  }
}

bool Responder::respondsTo(std::string_view action) const { return actions_.find(action) != actions_.end(); }

bool Responder::performAction(std::string_view action) {
  const auto found = actions_.find(action);
  if (found == actions_.end()) return false;
  // A copy, so that a handler may replace itself.
  const auto handler = found->second;
  handler();
  return true;
}

Responder* Responder::targetForAction(std::string_view action) {
  // Remembers who has been asked, so a chain that loops back on itself ends the search with
  // nullptr instead of running forever.
  std::set<const Responder*> passed;
  std::shared_ptr<Responder> held;  // keeps the responder being asked alive
  for (Responder* at = this; at && passed.insert(at).second;) {
    if (at->respondsTo(action)) return at;
    held = at->nextResponder();
    at = held.get();
  }
  return nullptr;
}

bool Responder::tryToPerform(std::string_view action) {
  // The search starts with this responder itself, and the result is false when nobody in the chain
  // has a handler.
  Responder* target = targetForAction(action);
  return target && target->performAction(action);
}

}  // namespace orvel::ui
