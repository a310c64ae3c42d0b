// The page layout panel: a person chooses the paper and the scale at which views print; the
// choices go into a print information.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "orvel/ui/print_panel.h"

namespace orvel::ui {

class PopUpButton;
class TextField;
class Window;

class PageLayout {
 public:
  // Tags of the panel's controls, for the driver.
  static constexpr int kPaperPopUpTag = 1;
  static constexpr int kScaleFieldTag = 2;  // in percent
  static constexpr int kErrorLabelTag = 3;
  static constexpr int kOKButtonTag = 4;
  static constexpr int kCancelButtonTag = 5;

  PageLayout();
  ~PageLayout();
  PageLayout(const PageLayout&) = delete;
  PageLayout& operator=(const PageLayout&) = delete;

  // Shows the information's paper and scale and runs modally: OK takes the person's choices into
  // `info` and answers PanelOK, Cancel leaves it as it was and answers PanelCancel. A scale
  // outside what the information takes keeps the panel open with the reason.
  int runModalWithPrintInfo(PrintInfo& info);

 private:
  void layOut();
  std::optional<std::string> take(PrintInfo& info) const;

  std::shared_ptr<Window> window_;
  std::shared_ptr<PopUpButton> paperPopUp_;
  std::shared_ptr<TextField> scaleField_;
  std::shared_ptr<TextField> errorLabel_;
  PrintInfo* running_ = nullptr;
};

}  // namespace orvel::ui
