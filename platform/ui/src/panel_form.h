// The form the toolkit's own modal panels share (print, page layout): right-aligned labels before
// their controls, a red error line, and a default and a Cancel button that end the modal session.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "orvel/ui/text_field.h"
#include "orvel/ui/view.h"

namespace orvel::ui::detail {

// Where a panel's controls start, right of their labels.
inline constexpr double kPanelControlX = 120;

void addPanelLabel(View& content, double y, const char* text);
std::shared_ptr<TextField> addPanelErrorLine(View& content, double y, int tag);
// Shows the text in the error line, hidden while empty.
void showPanelError(TextField& errorLine, const std::string& text);

// The default button (Return) asks `accept`: an error keeps the panel open and shows in the error
// line, none ends the session with PanelOK; Cancel (Escape) ends it with PanelCancel.
void addPanelButtons(View& content, const char* defaultTitle, int defaultTag, int cancelTag,
                     TextField& errorLine, std::function<std::optional<std::string>()> accept);

}  // namespace orvel::ui::detail
