/*
 * Writes a window and its tree of views as indented text, one line each, with marks such as hidden
 * or disabled only where they apply. dumpWindow writes the head line, then dumpView appends each
 * view before its subviews to the same string.
 */
#include "orvel/ui/control.h"
#include "orvel/ui/testing.h"

namespace orvel::ui::testing {

namespace {

void dumpView(const View& view, int depth, std::string& out) {
  // Two spaces a level: the content view starts at depth 1, its subviews are indented by four.
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
  out += view.className();
  if (view.tag() != 0) out += " #" + std::to_string(view.tag());
  out += " " + toString(view.frame());
  if (const auto details = view.dumpDetails(); !details.empty()) out += " " + details;
  if (view.isHidden()) out += " hidden";
  if (const auto* control = dynamic_cast<const Control*>(&view); control && !control->isEnabled())
    out += " disabled";
  if (view.window() && view.window()->firstResponder() == &view) out += " focused";
  if (!view.toolTip().empty()) out += " tip=\"" + view.toolTip() + "\"";
  out += "\n";
  for (const auto& subview : view.subviews()) dumpView(*subview, depth + 1, out);
}

}  // namespace

std::string dumpWindow(const Window& window) {
  std::string out = window.className() + " \"" + window.title() + "\" " + toString(window.frame());
  if (window.isDocumentEdited()) out += " edited";
  if (window.attachedSheet()) out += " sheet=\"" + window.attachedSheet()->title() + "\"";
  out += "\n";
  if (window.contentView()) dumpView(*window.contentView(), 1, out);
  return out;
}

}  // namespace orvel::ui::testing
