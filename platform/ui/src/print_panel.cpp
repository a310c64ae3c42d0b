/*
 * Lets the user choose printer, copies and paper in a modal panel, and holds the paper list and
 * the PrintInfo setters behind it. A run builds the window if there is none yet, fills the
 * controls from the given PrintInfo and then enters the modal loop. The Print button calls take(),
 * which checks the controls and writes them back into that same PrintInfo or returns a message.
 * Pop-up items are matched to printers_ and paperSizes() by index alone, so both must keep the
 * order in which the items were added.
 */
#include "orvel/ui/print_panel.h"

#include <cassert>
#include <charconv>

#include "orvel/ui/application.h"
#include "orvel/ui/panels.h"
#include "orvel/ui/pop_up_button.h"
#include "orvel/ui/text_field.h"
#include "orvel/ui/window.h"
#include "panel_form.h"

namespace orvel::ui {

namespace {

// Counts decimal digits by dividing by ten until one is left: 250 goes to 25, then 2, which gives
// 3. Being constexpr, it lets the length limit follow kMaxCopies by itself.
constexpr std::size_t digitsOf(int number) { return number < 10 ? 1 : 1 + digitsOf(number / 10); }
constexpr std::size_t kCopiesDigits = digitsOf(PrintInfo::kMaxCopies);

// Copies are typed as digits, at most as many as kMaxCopies has.
class CopiesFormatter : public Formatter {
 public:
  // Judges text while it is being typed, so it is laxer than copiesFrom(): an empty field and "0"
  // pass here, and the range is checked only when the panel is accepted.
  bool isPartialStringValid(const std::string& partial, std::optional<std::string>&,
                            std::string& error) const override {
    const bool digits = partial.find_first_not_of("0123456789") == std::string::npos;
    if (digits && partial.size() <= kCopiesDigits) return true;
    error = "Type the number of copies.";
    return false;
  }
};

// The final check on the copies: the whole text must be one integer from 1 to kMaxCopies. An empty
// text or one too large for an int fails in from_chars and gives nullopt as well.
std::optional<int> copiesFrom(const std::string& text) {
  int copies = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), copies);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (copies < 1 || copies > PrintInfo::kMaxCopies) return std::nullopt;
  return copies;
}

}  // namespace

// The first entry is also what PrintInfo::paperSize() falls back to and what show() selects for an
// unlisted paper, so reordering the list changes both defaults.
const std::vector<PaperSize>& paperSizes() {
  static const std::vector<PaperSize> sizes = {{"iso_a4_210x297mm", "A4"},
                                               {"na_letter_8.5x11in", "US Letter"},
                                               {"na_legal_8.5x14in", "US Legal"},
                                               {"iso_a5_148x210mm", "A5"},
                                               {"iso_a3_297x420mm", "A3"}};
  return sizes;
}

// One instance for the whole process, made on first use. printView() hands it to its
// PrintOperation.
PrintInfo& PrintInfo::shared() {
  static PrintInfo info;
  return info;
}

void PrintInfo::setCopies(int copies) {
  assert(copies >= 1 && copies <= kMaxCopies && "copies");
  copies_ = copies;
}

// The name is not checked here; paperSize() copes with one it cannot parse.
void PrintInfo::setPaper(std::string paper) { paper_ = std::move(paper); }

// The "printer" key is left out when no printer is set, so a reader must expect it to be missing.
Value PrintInfo::printSettings() const {
  Value::Dictionary settings;
  if (printer_) settings.emplace("printer", Value(printer_->identifier));
  settings.emplace("copies", Value(copies_));
  settings.emplace("paper", Value(paper_));
  return Value(std::move(settings));
}

PrintPanel::PrintPanel() = default;

PrintPanel::~PrintPanel() = default;

// Builds the window once per panel. Later runs return at the first line, so they keep the printers
// listed the first time.
void PrintPanel::layOut() {
  if (window_) return;
  std::string unlisted;
  printers_ = availablePrinters(&unlisted);
  // An empty list has two causes, no printers or a failed listing, and the message tells them
  // apart. It is kept in noPrinter_ because show() displays it and take() returns it.
  if (printers_.empty())
    noPrinter_ =
        unlisted.empty() ? "There is no printer to choose." : "The printers cannot be listed: " + unlisted;
  constexpr double kWidth = 420, kHeight = 200, kControlX = detail::kPanelControlX;
  auto content = std::make_shared<View>(Rect{0, 0, kWidth, kHeight});
  const auto addLabel = [&](double y, const char* text) { detail::addPanelLabel(*content, y, text); };
  addLabel(156, "Printer:");
  printerPopUp_ = std::make_shared<PopUpButton>(Rect{kControlX, 156, kWidth - kControlX - 20, 26});
  printerPopUp_->setTag(kPrinterPopUpTag);
  for (const Printer& printer : printers_) printerPopUp_->addItemWithTitle(printer.name);
  // The placeholder item has no entry in printers_, which is why take() must test for an empty
  // list before it uses the selected index.
  if (printers_.empty()) {
    printerPopUp_->addItemWithTitle("No printers");
    printerPopUp_->setEnabled(false);
  }
  printerPopUp_->selectItemAt(0);
  content->addSubview(printerPopUp_);

  addLabel(122, "Copies:");
  copiesField_ = std::make_shared<TextField>(Rect{kControlX, 122, 60, 22});
  copiesField_->setTag(kCopiesFieldTag);
  copiesField_->setFormatter(std::make_shared<CopiesFormatter>());
  content->addSubview(copiesField_);

  addLabel(88, "Paper:");
  paperPopUp_ = std::make_shared<PopUpButton>(Rect{kControlX, 88, 160, 26});
  paperPopUp_->setTag(kPaperPopUpTag);
  for (const PaperSize& size : paperSizes()) paperPopUp_->addItemWithTitle(size.title);
  content->addSubview(paperPopUp_);

  errorLabel_ = detail::addPanelErrorLine(*content, 58, kErrorLabelTag);
  // The button's action reads running_, which is set only while the modal loop runs. Editing is
  // ended first, before take() reads the copies field.
  detail::addPanelButtons(*content, "Print", kPrintButtonTag, kCancelButtonTag, *errorLabel_, [this] {
    window_->endEditing();
    return take(*running_);
  });

  window_ = std::make_shared<Window>(Rect{0, 0, kWidth, kHeight}, Titled);
  window_->setTitle("Print");
  window_->setLevel(ModalPanelLevel);
  window_->setContentView(content);
}

// Resets each control from info on every run, so edits from a cancelled run do not linger. A
// printer or paper that is not in its list selects item 0.
void PrintPanel::show(const PrintInfo& info) {
  int printer = 0;
  for (std::size_t i = 0; info.printer() && i < printers_.size(); ++i)
    if (printers_[i].identifier == info.printer()->identifier) printer = static_cast<int>(i);
  printerPopUp_->selectItemAt(printer);
  copiesField_->setStringValue(std::to_string(info.copies()));
  int paper = 0;
  for (std::size_t i = 0; i < paperSizes().size(); ++i)
    if (paperSizes()[i].name == info.paper()) paper = static_cast<int>(i);
  paperPopUp_->selectItemAt(paper);
  showError(noPrinter_);
}

void PrintPanel::showError(const std::string& text) { detail::showPanelError(*errorLabel_, text); }

// Returns nullopt on success, otherwise the message for the user. Every check comes before the
// first setter, so a refused panel leaves info unchanged.
std::optional<std::string> PrintPanel::take(PrintInfo& info) const {
  if (printers_.empty()) return noPrinter_;
  const auto copies = copiesFrom(copiesField_->stringValue());
  if (!copies) return "Type a number of copies from 1 to " + std::to_string(PrintInfo::kMaxCopies) + ".";
  const int printer = printerPopUp_->indexOfSelectedItem();
  const int paper = paperPopUp_->indexOfSelectedItem();
  if (printer < 0 || paper < 0) return "Choose a printer and a paper size.";
  info.setPrinter(printers_[static_cast<std::size_t>(printer)]);
  info.setCopies(*copies);
  info.setPaper(paperSizes()[static_cast<std::size_t>(paper)].name);
  return std::nullopt;
}

int PrintPanel::runModalWithPrintInfo(PrintInfo& info) {
  layOut();
  show(info);
  // Must be set before the modal loop starts, since the Print button dereferences it, and is
  // cleared afterwards because info belongs to the caller.
  running_ = &info;
  window_->center();
  const int response = Application::shared().runModalForWindow(*window_);
  window_->orderOut();
  running_ = nullptr;
  // Any response other than PanelOK counts as a cancel, so callers have two results to handle.
  return response == PanelOK ? PanelOK : PanelCancel;
}

}  // namespace orvel::ui
