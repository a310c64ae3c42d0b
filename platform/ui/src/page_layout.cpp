/*
 * Runs the modal page setup panel, which edits the paper and scale of a PrintInfo. The window is
 * built once and kept; each run fills the controls from the given info and points running_ at it
 * for the length of the session. The OK button reads the controls through take, which changes the
 * info or returns the error to show.
 */
#include "orvel/ui/page_layout.h"

#include <charconv>
#include <cmath>

#include "orvel/ui/application.h"
#include "orvel/ui/panels.h"
#include "orvel/ui/pop_up_button.h"
#include "orvel/ui/text_field.h"
#include "orvel/ui/window.h"
#include "panel_form.h"

namespace orvel::ui {

namespace {

constexpr int kMinPercent = static_cast<int>(PrintInfo::kMinScale * 100);
constexpr int kMaxPercent = static_cast<int>(PrintInfo::kMaxScale * 100);

// The scale is typed as a whole percentage.
class PercentFormatter : public Formatter {
 public:
  bool isPartialStringValid(const std::string& partial, std::optional<std::string>&,
                            std::string& error) const override {
    // Judges text while it is being typed, so an empty field and numbers out of range pass here;
    // take checks the range.
    if (partial.find_first_not_of("0123456789") == std::string::npos && partial.size() <= 3) return true;
    error = "Type the scale in percent.";
    return false;
  }
};

}  // namespace

PageLayout::PageLayout() = default;

PageLayout::~PageLayout() = default;

void PageLayout::layOut() {
  // The window is created last and so marks a finished layout.
  if (window_) return;
  constexpr double kWidth = 380, kHeight = 160;
  auto content = std::make_shared<View>(Rect{0, 0, kWidth, kHeight});
  detail::addPanelLabel(*content, 116, "Paper:");
  paperPopUp_ = std::make_shared<PopUpButton>(Rect{detail::kPanelControlX, 116, 160, 26});
  paperPopUp_->setTag(kPaperPopUpTag);
  for (const PaperSize& size : paperSizes()) paperPopUp_->addItemWithTitle(size.title);
  content->addSubview(paperPopUp_);

  detail::addPanelLabel(*content, 84, "Scale (%):");
  scaleField_ = std::make_shared<TextField>(Rect{detail::kPanelControlX, 84, 60, 22});
  scaleField_->setTag(kScaleFieldTag);
  scaleField_->setFormatter(std::make_shared<PercentFormatter>());
  content->addSubview(scaleField_);

  errorLabel_ = detail::addPanelErrorLine(*content, 54, kErrorLabelTag);
  detail::addPanelButtons(*content, "OK", kOKButtonTag, kCancelButtonTag, *errorLabel_, [this] {
    // Ends editing first, so that take reads the text just typed.
    window_->endEditing();
    return take(*running_);
  });

  window_ = std::make_shared<Window>(Rect{0, 0, kWidth, kHeight}, Titled);
  window_->setTitle("Page Setup");
  window_->setLevel(ModalPanelLevel);
  window_->setContentView(content);
}

// Both controls are checked before the info is touched, so a refused entry leaves it unchanged.
std::optional<std::string> PageLayout::take(PrintInfo& info) const {
  const std::string text = scaleField_->stringValue();
  int percent = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), percent);
  // An empty field fails in from_chars, and text after the digits shows as an end before the last
  // character.
  if (ec != std::errc() || end != text.data() + text.size() || percent < kMinPercent || percent > kMaxPercent)
    return "Type a scale from " + std::to_string(kMinPercent) + " to " + std::to_string(kMaxPercent) + " %.";
  const int paper = paperPopUp_->indexOfSelectedItem();
  if (paper < 0) return "Choose a paper size.";
  // The pop-up was filled from paperSizes in order, so its index also finds the paper's name.
  info.setPaper(paperSizes()[static_cast<std::size_t>(paper)].name);
  info.setScalingFactor(percent / 100.0);
  return std::nullopt;
}

int PageLayout::runModalWithPrintInfo(PrintInfo& info) {
  layOut();
  // An unknown paper name falls back to the first size.
  int paper = 0;
  for (std::size_t i = 0; i < paperSizes().size(); ++i)
    if (paperSizes()[i].name == info.paper()) paper = static_cast<int>(i);
  paperPopUp_->selectItemAt(paper);
  // Rounded, because the product can fall just short of a whole number: 0.29 * 100 is slightly
  // below 29 and would be cut to 28.
  scaleField_->setStringValue(std::to_string(std::lround(info.scalingFactor() * 100)));
  detail::showPanelError(*errorLabel_, "");
  running_ = &info;
  window_->center();
  const int response = Application::shared().runModalForWindow(*window_);
  window_->orderOut();
  running_ = nullptr;
  return response == PanelOK ? PanelOK : PanelCancel;
}

}  // namespace orvel::ui
