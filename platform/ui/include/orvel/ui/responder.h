// The responder chain: objects that take named actions ("cut:", "delete:") and pass the ones
// they do not take to their next responder.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace orvel::ui {

class Responder {
 public:
  virtual ~Responder() = default;

  // The next responder is not owned: one that has gone away ends the chain there.
  std::shared_ptr<Responder> nextResponder() const { return next_.lock(); }
  void setNextResponder(const std::shared_ptr<Responder>& next) { next_ = next; }

  // An action this responder takes; an empty handler removes it.
  void setActionHandler(std::string action, std::function<void()> handler);
  virtual bool respondsTo(std::string_view action) const;
  // Performs one of its own actions; false when it takes none of that name.
  virtual bool performAction(std::string_view action);
  // The first responder along the chain, from this one, that takes the action; null when none
  // does (a chain that comes back to a responder already passed ends there).
  Responder* targetForAction(std::string_view action);
  // That target performs the action; false when there is none.
  bool tryToPerform(std::string_view action);

 private:
  std::weak_ptr<Responder> next_;
  std::map<std::string, std::function<void()>, std::less<>> actions_;
};

}  // namespace orvel::ui
