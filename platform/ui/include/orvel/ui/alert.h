// Alerts: a message, an informative text and buttons, shown as a modal window or as a sheet and
// laid out as an ordinary window (so the driver and the dump see its controls).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "orvel/ui/button.h"
#include "orvel/ui/window.h"

namespace orvel::ui {

enum class AlertStyle { Warning = 0, Informational = 1, Critical = 2 };

// The answers: the first button, the second, the third, and so on.
enum AlertResponse : int {
  AlertFirstButtonReturn = 1000,
  AlertSecondButtonReturn = 1001,
  AlertThirdButtonReturn = 1002
};

class Alert {
 public:
  Alert();
  void setMessageText(std::string text) { message_ = std::move(text); }
  const std::string& messageText() const { return message_; }
  void setInformativeText(std::string text) { informative_ = std::move(text); }
  const std::string& informativeText() const { return informative_; }
  void setAlertStyle(AlertStyle style) { style_ = style; }
  AlertStyle alertStyle() const { return style_; }
  // The first button takes Return, a button titled "Cancel" Escape; others may be given keys.
  // Escape answers as the cancelling button does: the one given Escape, else the second (Cancel,
  // No), else the only one.
  Button& addButtonWithTitle(std::string title);
  const std::vector<std::shared_ptr<Button>>& buttons() const { return buttons_; }
  // Without buttons the alert shows one titled "OK".
  std::shared_ptr<Window> window();

  // Shows the alert and waits (the run loop turns) for a button: 1000 + its index.
  int runModal();
  // Shows it as a sheet of `parent`; the completion gets the answer after the sheet closed.
  void beginSheetModal(Window& parent, std::function<void(int)> completion);

 private:
  void layOut();

  std::string message_;
  std::string informative_;
  AlertStyle style_ = AlertStyle::Warning;
  std::vector<std::shared_ptr<Button>> buttons_;
  std::shared_ptr<Window> window_;
  std::shared_ptr<bool> asSheet_ = std::make_shared<bool>(false);
  bool laidOut_ = false;
};

}  // namespace orvel::ui
