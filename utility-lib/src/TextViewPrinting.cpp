// A text view printed across the page's width.
#include <orvel/log.h>
#include <orvel/ui/page_layout.h>
#include <orvel/ui/print_operation.h>

#include "Borrin/FrameworkExtensions.h"

namespace borrin::XTextView {

bool runPrintModal(orvel::ui::TextView& view) {
    orvel::ui::PrintInfo& info = orvel::ui::PrintInfo::shared();
    orvel::ui::PageLayout layout;
    if (layout.runModalWithPrintInfo(info) != orvel::ui::PanelOK) return false;
    const orvel::ui::Rect remembered = view.frame();
    info.setVerticallyCentered(false);
    const orvel::ui::Size paper = info.paperSize();
    const double printableWidth =
        (paper.width - info.margins().left - info.margins().right) / info.scalingFactor();
    const double width = remembered.width();
    // A view without width has nothing to scale: it takes the printable width as it is.
    const float ratio = width > 0 ? static_cast<float>(printableWidth / width) : 1.0f;
    view.setFrameSize({width > 0 ? width * ratio : printableWidth, remembered.height()});
    // The toolkit's text view does not grow by itself as its width shrinks: the wrapped text
    // would be cut at its old height.
    view.sizeToFit();
    std::string error;
    if (!orvel::ui::printView(view, &error) && !error.empty())
        orvel::logLine(orvel::LogLevel::Warning, "the text could not be printed: " + error);
    view.setFrame(remembered);
    return true;
}

}  // namespace borrin::XTextView
