// Named actions past the focused view: objects a program puts into a view's chain of responders
// (a controller serving a table), asked in turn when a menu item sends an action.
#pragma once

#include <string_view>

namespace orvel::ui {

class Object;

class Responder {
 public:
  virtual ~Responder() = default;
  // Whether the responder takes the action now (a menu item is enabled while one does).
  virtual bool respondsTo(std::string_view action) const = 0;
  virtual void perform(std::string_view action, Object& sender) = 0;

  Responder* nextResponder() const { return next_; }
  void setNextResponder(Responder* next) { next_ = next; }
  // Puts `responder` directly after this one, before what followed it; null, this one itself or
  // the next one already changes nothing.
  void insertNextResponder(Responder* responder) {
    if (!responder || responder == this || responder == next_) return;
    responder->setNextResponder(next_);
    next_ = responder;
  }

 private:
  Responder* next_ = nullptr;
};

}  // namespace orvel::ui
