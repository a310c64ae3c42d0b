// The print panel: a person chooses the printer, the number of copies and the paper; the choices
// are the print information's settings, which a program keeps as a property list.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orvel/ui/geometry.h"
#include "orvel/ui/printers.h"
#include "orvel/value.h"

namespace orvel::ui {

class PopUpButton;
class TextField;
class Window;

// A paper size: its name in the print system (PWG) and what a person reads.
struct PaperSize {
  const char* name;
  const char* title;
};
// The sizes the panel offers; the first is the default.
const std::vector<PaperSize>& paperSizes();

class PrintInfo {
 public:
  static constexpr int kMaxCopies = 999;

  // The process's print information, which panels start from unless given another.
  static PrintInfo& shared();

  const std::optional<Printer>& printer() const { return printer_; }
  void setPrinter(std::optional<Printer> printer) { printer_ = std::move(printer); }
  int copies() const { return copies_; }
  // 1 to kMaxCopies.
  void setCopies(int copies);
  // A name of paperSizes().
  const std::string& paper() const { return paper_; }
  void setPaper(std::string paper);

  // The paper's size in points, upright (print_info.cpp).
  Size paperSize() const;
  // The margins in points; a new information has 72 left and right, 90 top and bottom.
  struct Margins {
    double left = 72, right = 72, top = 90, bottom = 90;
  };
  const Margins& margins() const { return margins_; }
  void setMargins(const Margins& margins) { margins_ = margins; }
  // What a view's points become on paper: kMinScale to kMaxScale.
  static constexpr double kMinScale = 0.1, kMaxScale = 4.0;
  double scalingFactor() const { return scale_; }
  void setScalingFactor(double scale);
  // A view shorter than a page stands in the page's middle rather than at its top.
  bool isVerticallyCentered() const { return verticallyCentered_; }
  void setVerticallyCentered(bool on) { verticallyCentered_ = on; }
  // A job with a saving path is written there as a PDF file rather than sent to the printer.
  const std::optional<std::filesystem::path>& jobSavingPath() const { return savingPath_; }
  void setJobSavingPath(std::optional<std::filesystem::path> path) { savingPath_ = std::move(path); }

  // The dictionary: "printer" (the identifier; absent without a printer), "copies", "paper".
  Value printSettings() const;

 private:
  std::optional<Printer> printer_;
  int copies_ = 1;
  std::string paper_ = paperSizes().front().name;
  Margins margins_;
  double scale_ = 1.0;
  bool verticallyCentered_ = true;
  std::optional<std::filesystem::path> savingPath_;
};

class PrintPanel {
 public:
  // Tags of the panel's controls, for the driver.
  static constexpr int kPrinterPopUpTag = 1;
  static constexpr int kCopiesFieldTag = 2;
  static constexpr int kPaperPopUpTag = 3;
  static constexpr int kErrorLabelTag = 4;
  static constexpr int kPrintButtonTag = 5;
  static constexpr int kCancelButtonTag = 6;

  PrintPanel();
  ~PrintPanel();
  PrintPanel(const PrintPanel&) = delete;
  PrintPanel& operator=(const PrintPanel&) = delete;

  // Shows the available printers with the information's choices (its printer, else the first)
  // and runs modally; Print takes the person's choices into `info` and answers PanelOK, Cancel
  // leaves it as it was and answers PanelCancel. Without printers the error line says why.
  int runModalWithPrintInfo(PrintInfo& info);

 private:
  void layOut();
  void show(const PrintInfo& info);
  // Why the choices are refused (or, without printers, why there are none); the line is hidden
  // while there is nothing to say.
  void showError(const std::string& text);
  // The person's choices, or why they cannot be taken.
  std::optional<std::string> take(PrintInfo& info) const;

  std::vector<Printer> printers_;
  // Why printers_ is empty: there are none, or the print system's reason for listing none.
  std::string noPrinter_;
  std::shared_ptr<Window> window_;
  std::shared_ptr<PopUpButton> printerPopUp_;
  std::shared_ptr<TextField> copiesField_;
  std::shared_ptr<PopUpButton> paperPopUp_;
  std::shared_ptr<TextField> errorLabel_;
  PrintInfo* running_ = nullptr;
};

}  // namespace orvel::ui
