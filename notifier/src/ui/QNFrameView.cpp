// Skinned views.
#include "ui/QNFrameView.h"

namespace qn {

const orvel::Value::Dictionary* QNSkinRule(QNBundleResources* resources, std::string_view file,
                                           std::string_view key) {
    return resources ? resources->constantDictionary(file, key) : nullptr;
}

// Built on first use and not in the constructor, because frameImageDrawRule is virtual and a
// derived class's rule can't be reached while the base is being constructed.
QNFrameImageDraw* QNFrameView::frameImageDraw() {
    if (!renderer_) renderer_ = std::make_shared<QNFrameImageDraw>(resources_, frameImageDrawRule());
    return renderer_.get();
}

// Doesn't redraw. A null renderer drops the current one, and the next frameImageDraw call builds a
// new one from the class's rule.
void QNFrameView::setFrameImageDraw(std::shared_ptr<QNFrameImageDraw> renderer) {
    if (renderer != renderer_) renderer_ = std::move(renderer);
}

void QNFrameView::setFrameImageDrawStateType(int state) {
    if (QNFrameImageDraw* renderer = frameImageDraw(); renderer && renderer->setStateType(state)) display();
}

void QNFrameView::setFrameImageDrawFraction(float fraction) {
    QNFrameImageDraw* renderer = frameImageDraw();
    if (renderer == nullptr || renderer->fraction() == fraction) return;
    renderer->setFraction(fraction);
    display();
}

void QNFrameView::draw(orvel::ui::Canvas& canvas, const orvel::ui::Rect& dirty) {
    View::draw(canvas, dirty);
    // Painted after View::draw, so the skin lies over whatever the base view draws.
    if (QNFrameImageDraw* renderer = frameImageDraw()) renderer->drawInRect(canvas, bounds());
}

// Without a handler the press ends here: the base class's mouseDown isn't called. Releases and
// drags work the same way.
void QNDraggableContentView::mouseDown(const orvel::ui::MouseEvent& event) {
    if (mouseDown_) mouseDown_(event);
}

void QNDraggableContentView::mouseUp(const orvel::ui::MouseEvent& event) {
    if (mouseUp_) mouseUp_(event);
}

void QNDraggableContentView::mouseDragged(const orvel::ui::MouseEvent& event) {
    if (mouseDragged_) mouseDragged_(event);
}

}  // namespace qn
