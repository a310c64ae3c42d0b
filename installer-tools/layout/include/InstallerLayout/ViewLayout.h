// The view layout helpers of the installer's panels: the edge-wise geometry applied to a view's
// frame, and a button that sizes to its caption with a minimum width growing to the left.
// Alerion knows them as ALNAppKitExtend, Tepsy as TPYAppKitExtend.
#pragma once

#include "InstallerLayout/RectGeometry.h"
#include "orvel/ui/button.h"
#include "orvel/ui/view.h"

namespace insttools {

// A toolkit frame as a float rectangle and back.
FloatRect floatRect(const orvel::ui::Rect& r);
orvel::ui::Rect toolkitRect(const FloatRect& r);

namespace ALNAppKitExtend {

// Readers of the view's frame.
float left(const orvel::ui::View& view);
float right(const orvel::ui::View& view);
float bottom(const orvel::ui::View& view);
float top(const orvel::ui::View& view);
float width(const orvel::ui::View& view);
float height(const orvel::ui::View& view);
FloatPoint leftBottom(const orvel::ui::View& view);
FloatPoint leftTop(const orvel::ui::View& view);
FloatPoint rightBottom(const orvel::ui::View& view);
FloatPoint rightTop(const orvel::ui::View& view);
FloatPoint center(const orvel::ui::View& view);
float verticalCenter(const orvel::ui::View& view);
float horizontalCenter(const orvel::ui::View& view);

// Changers: the frame is set back without asking for a redraw.
void leftMoveTo(orvel::ui::View& view, float v);
void rightMoveTo(orvel::ui::View& view, float v);
void bottomMoveTo(orvel::ui::View& view, float v);
void topMoveTo(orvel::ui::View& view, float v);
void horizontalMove(orvel::ui::View& view, float v);
void verticalMove(orvel::ui::View& view, float v);
void leftResize(orvel::ui::View& view, float v);
void rightResize(orvel::ui::View& view, float v);
void bottomResize(orvel::ui::View& view, float v);
void topResize(orvel::ui::View& view, float v);
void leftResizeTo(orvel::ui::View& view, float v);
void rightResizeTo(orvel::ui::View& view, float v);
void bottomResizeTo(orvel::ui::View& view, float v);
void topResizeTo(orvel::ui::View& view, float v);
void setWidthResizingLeft(orvel::ui::View& view, float v);
void setWidthResizingRight(orvel::ui::View& view, float v);
void setHeightResizingTop(orvel::ui::View& view, float v);
void setHeightResizingBottom(orvel::ui::View& view, float v);
void centerMoveTo(orvel::ui::View& view, FloatPoint point);
void verticalCenterMoveTo(orvel::ui::View& view, float v);
void horizontalCenterMoveTo(orvel::ui::View& view, float v);

// The toolkit's size-to-fit, then 12 points wider to the left, then at least minimumWidth, again
// growing to the left: the right edge stays where the toolkit's sizing left it.
void sizeToFit(orvel::ui::Button& button, float minimumWidth);

}  // namespace ALNAppKitExtend

namespace TPYAppKitExtend = ALNAppKitExtend;

}  // namespace insttools
