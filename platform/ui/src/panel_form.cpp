/*
 * Builds the labels, error line and buttons of a modal panel inside a content view the caller
 * supplies. The buttons end the modal session, but taking the window off the screen is left to the
 * caller.
 */
#include "panel_form.h"

#include "orvel/ui/application.h"
#include "orvel/ui/button.h"
#include "orvel/ui/panels.h"

namespace orvel::ui::detail {

void addPanelLabel(View& content, double y, const char* text) {
  // The y is that of the control beside it. The label is 90 wide and ends at 110, 10 before the
  // control; raised by 4, its 17 units sit about midway along a control 26 high.
  auto label = TextField::label({20, y + 4, kPanelControlX - 30, 17}, text);
  label->setAlignment(TextAlignment::Right);
  content.addSubview(label);
}

std::shared_ptr<TextField> addPanelErrorLine(View& content, double y, int tag) {
  auto line = TextField::label({20, y, content.frame().size.width - 40, 18}, "");
  line->setTag(tag);
  line->setTextColor({0.8, 0.1, 0.1, 1});
  content.addSubview(line);
  return line;
}

void showPanelError(TextField& errorLine, const std::string& text) {
  errorLine.setStringValue(text);
  errorLine.setHidden(text.empty());
}

void addPanelButtons(View& content, const char* defaultTitle, int defaultTag, int cancelTag,
                     TextField& errorLine, std::function<std::optional<std::string>()> accept) {
  const double width = content.frame().size.width;
  // In a view 380 wide, this button spans 270 to 360 and Cancel 170 to 260.
  auto ok = std::make_shared<Button>(Rect{width - 110, 12, 90, 32}, defaultTitle);
  ok->setTag(defaultTag);
  ok->setKeyEquivalent("\r");
  auto cancel = std::make_shared<Button>(Rect{width - 210, 12, 90, 32}, "Cancel");
  cancel->setTag(cancelTag);
  cancel->setKeyEquivalent("\x1b");
  content.addSubview(cancel);
  content.addSubview(ok);
  // The line lives as long as the content view that holds it, as the buttons do.
  ok->setAction([&errorLine, accept = std::move(accept)](Object&) {
    if (const auto error = accept()) {
      showPanelError(errorLine, *error);  // the panel stays open
      return;
    }
    Application::shared().stopModal(PanelOK);
  });
  cancel->setAction([](Object&) { Application::shared().stopModal(PanelCancel); });
}

}  // namespace orvel::ui::detail
