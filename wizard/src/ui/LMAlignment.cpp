/*
 * Fits views to their texts and shifts the views after them by the size gained or lost, carrying a
 * running total along the list. The side-by-side pass sizes controls and containers by separate
 * rules, then cuts at the superview's edge; the stacked pass grows only text fields that are not
 * editable, with y counted upwards. Callers must therefore list the views in their order on
 * screen.
 */
#include "LMAlignment.h"

#include <algorithm>
#include <cmath>

#include "orvel/ui/text_field.h"
#include "orvel/ui/text_metrics.h"

namespace lumetra {

using orvel::ui::Control;
using orvel::ui::Rect;
using orvel::ui::TextField;
using orvel::ui::View;

namespace {

// The height a label's text needs within its width: its wrapped lines, or one line when it clips.
double neededHeight(TextField& field) {
    if (!field.wraps()) return std::ceil(orvel::ui::measureText(field.stringValue(), field.font()).height);
    const Rect old = field.frame();
    field.sizeToFit();  // a wrapping label keeps its width and takes its lines' height
    const double height = field.frame().height();
    // Measuring resized the real field, so its frame is put back; the caller decides whether to
    // use the height.
    field.setFrame(old);
    return height;
}

}  // namespace

void controlSizing(Control& control) {
    if (auto* field = dynamic_cast<TextField*>(&control)) {
        // Editable fields keep the designer's size; wrapping labels keep their frame.
        if (field->isEditable() || field->wraps()) return;
    }
    control.sizeToFit();
}

void viewSizingForWidth(View& view) {
    double right = 0;
    for (const auto& subview : view.subviews()) {
        if (auto* control = dynamic_cast<Control*>(subview.get())) controlSizing(*control);
        right = std::max(right, subview->frame().maxX());
    }
    // With subviews ending at 120 and 180 the width becomes 180. A view without subviews keeps its
    // size.
    if (right > 0) view.setFrameSize({right, view.frame().height()});
}

void sizeToFitIfWidened(Control& control) {
    const Rect old = control.frame();
    control.sizeToFit();
    // Restores the height and position too, not just the width.
    if (control.frame().width() < old.width()) control.setFrame(old);
}

void alignmentLeftToRight(const std::vector<View*>& views) {
    double shift = 0;
    for (View* view : views) {
        if (!view) continue;
        const double oldWidth = view->frame().width();
        if (auto* control = dynamic_cast<Control*>(view))
            controlSizing(*control);
        else
            viewSizingForWidth(*view);
        Rect frame = view->frame();
        frame.origin.x += shift;
        view->setFrame(frame);
        if (const View* superview = view->superview()) {
            const double limit = superview->frame().maxX();
            const double excess = frame.maxX() - limit;
            if (excess > 0) {
                frame.size.width -= excess;
                view->setFrame(frame);
                // Subviews that reach past the new edge are cut by the same amount.
                for (const auto& subview : view->subviews()) {
                    const Rect inSuper = superview->convertRectFromView(subview->frame(), view);
                    if (inSuper.maxX() > frame.maxX()) {
                        Rect cut = subview->frame();
                        cut.size.width -= excess;
                        subview->setFrame(cut);
                    }
                }
            }
        }
        // Taken after any cut: a view going from 100 to 130 wide moves the next by 30, but by 20
        // if cut to 120. One that shrinks moves it left.
        shift += view->frame().width() - oldWidth;
    }
}

void alignmentTopToBottom(const std::vector<View*>& views) {
    double offset = 0;
    for (View* view : views) {
        if (!view) continue;
        const Rect old = view->frame();
        Rect frame = old;
        if (auto* field = dynamic_cast<TextField*>(view); field && !field->isEditable()) {
            const double height = neededHeight(*field);
            if (height > old.height()) frame.size.height = height;
        }
        // A label at y 100 growing from 17 to 34 makes the offset -17 and lands at y 83, so its
        // top stays at 117; the next view also drops by 17.
        offset += old.height() - frame.height();
        frame.origin.y += offset;
        view->setFrame(frame);
    }
}

}  // namespace lumetra
