#include "orvel/ui/alert.h"

#include <algorithm>

#include "orvel/ui/application.h"
#include "orvel/ui/canvas.h"
#include "orvel/ui/text_field.h"
#include "orvel/ui/text_metrics.h"

namespace orvel::ui {

namespace {

constexpr double kWidth = 420;

constexpr double kIconSize = 48;
constexpr double kMargin = 20;
constexpr double kButtonGap = 12;
constexpr double kMinimumButtonWidth = 82;
const Font kMessageFont{"Sans Bold 10"};
const Font kInformativeFont{"Sans 9"};

// The cancelling button: the one given Escape, else the second (Cancel, No), else the only one.
int cancellingIndex(const std::vector<std::shared_ptr<Button>>& buttons) {
  for (std::size_t k = 0; k < buttons.size(); ++k) {
    if (buttons[k]->keyEquivalent() == "\x1b") return static_cast<int>(k);
  }
  return buttons.size() >= 2 ? 1 : 0;
}

// The alert's sign: a rounded square in the style's colour with an exclamation mark.
class AlertIcon : public View {
 public:
  AlertIcon(Rect frame, AlertStyle style) : View(frame), style_(style) {}
  std::string className() const override { return "AlertIcon"; }
  void draw(Canvas& canvas, const Rect&) override {
    const Color fill = style_ == AlertStyle::Critical        ? Color{0.85, 0.2, 0.15, 1}
                       : style_ == AlertStyle::Informational ? Color{0.2, 0.45, 0.85, 1}
                                                             : Color{0.95, 0.7, 0.1, 1};
    canvas.setFillColor(fill);
    canvas.fill(Path().roundedRect(insetBy(bounds(), 2, 2), 10));
    canvas.drawText(style_ == AlertStyle::Informational ? "i" : "!", insetBy(bounds(), 0, 8),
                    TextStyle{Font{"Sans Bold 20"}, Color::white(), false, TextAlignment::Center, false});
  }
  std::string dumpDetails() const override {
    return style_ == AlertStyle::Critical        ? "critical"
           : style_ == AlertStyle::Informational ? "informational"
                                                 : "warning";
  }

 private:
  AlertStyle style_;
};

// A text of the alert as its label draws it: wrapped within the label's insets at its width (a
// word too long for a line broken where it must), as tall as its lines.
std::shared_ptr<TextField> alertTextLabel(const std::string& text, const Font& font, double width, int tag) {
  auto label = TextField::label(Rect{0, 0, width, 0}, text);
  label->setFont(font);
  label->setWraps(true);
  label->setTag(tag);
  label->sizeToFit();
  return label;
}

}  // namespace

Alert::Alert() = default;

Button& Alert::addButtonWithTitle(std::string title) {
  auto button = std::make_shared<Button>(Rect{}, std::move(title));
  if (buttons_.empty())
    button->setKeyEquivalent("\r");
  else if (button->title() == "Cancel")
    button->setKeyEquivalent("\x1b");
  button->setTag(static_cast<int>(AlertFirstButtonReturn + buttons_.size()));
  buttons_.push_back(std::move(button));
  laidOut_ = false;
  return *buttons_.back();
}

std::shared_ptr<Window> Alert::window() {
  layOut();
  return window_;
}

void Alert::layOut() {
  if (laidOut_ && window_) return;
  if (buttons_.empty()) addButtonWithTitle("OK");
  const double textX = kMargin + kIconSize + 16;
  const double textWidth = kWidth - textX - kMargin;
  const auto message = alertTextLabel(message_, kMessageFont, textWidth, 1);
  const auto informative =
      informative_.empty() ? nullptr : alertTextLabel(informative_, kInformativeFont, textWidth, 2);
  const double messageHeight = message->frame().height();
  const double informativeHeight = informative ? informative->frame().height() : 0;
  const double buttonHeight = metricsFor(ControlKind::PushButton).height;
  const double textHeight = messageHeight + (informativeHeight > 0 ? 8 + informativeHeight : 0);
  const double height = kMargin + std::max(kIconSize, textHeight) + 16 + buttonHeight + kMargin / 2;

  auto content = std::make_shared<View>(Rect{0, 0, kWidth, height});
  content->addSubview(
      std::make_shared<AlertIcon>(Rect{kMargin, height - kMargin - kIconSize, kIconSize, kIconSize}, style_));
  message->setFrameOrigin({textX, height - kMargin - messageHeight});
  content->addSubview(message);
  if (informative) {
    informative->setFrameOrigin({textX, height - kMargin - messageHeight - 8 - informativeHeight});
    content->addSubview(informative);
  }
  // Buttons from the right edge leftwards, in the order they were added.
  double right = kWidth - kMargin;
  for (const auto& button : buttons_) {
    button->sizeToFit();
    const double width = std::max(kMinimumButtonWidth, button->frame().width());
    button->setFrame({right - width, kMargin / 2, width, buttonHeight});
    right -= width + kButtonGap;
    content->addSubview(button);
  }
  window_ = std::make_shared<Window>(Rect{0, 0, kWidth, height}, Titled);
  // The buttons answer through the window, so an alert shown as a sheet may go out of scope.
  for (const auto& button : buttons_) {
    button->setAction(
        [window = std::weak_ptr<Window>(window_), sheet = asSheet_, response = button->tag()](Object&) {
          const auto shown = window.lock();
          if (!shown) return;
          Application& app = Application::shared();
          if (*sheet) {
            app.endSheet(*shown, response);
          } else {
            app.stopModal(response);
            shown->orderOut();
          }
        });
  }
  // Escape that no button takes answers as the cancelling button.
  window_->setEscapeAction(
      [cancelling = std::weak_ptr<Button>(buttons_[static_cast<std::size_t>(cancellingIndex(buttons_))])] {
        const auto button = cancelling.lock();
        if (!button || !button->isEnabled()) return false;
        button->performClick();
        return true;
      });
  // A title bar holds one line and never wraps: a longer message, whole in the alert, would be cut
  // there, so the title then names the application.
  const bool oneLine = message_.find('\n') == std::string::npos &&
                       measureText(message_, kMessageFont).width <=
                           textWidth - metricsFor(ControlKind::Label).horizontalPadding;
  window_->setTitle(oneLine ? message_ : Application::shared().applicationName());
  window_->setLevel(ModalPanelLevel);
  window_->setContentView(content);
  laidOut_ = true;
}

int Alert::runModal() {
  layOut();
  *asSheet_ = false;
  window_->center();
  const int response = Application::shared().runModalForWindow(*window_);
  window_->orderOut();
  return response;
}

void Alert::beginSheetModal(Window& parent, std::function<void(int)> completion) {
  layOut();
  *asSheet_ = true;
  Application::shared().beginSheet(window_, parent, std::move(completion));
}

}  // namespace orvel::ui
