#include "choice_mark.h"

namespace orvel::ui::detail {
namespace {

void drawStateMark(Canvas& canvas, const Rect& mark, ButtonType type, int state) {
  const Color chosen{0.15, 0.35, 0.8, 1};
  canvas.setFillColor(chosen);
  if (type == ButtonType::Radio) {
    canvas.fill(Path().oval(insetBy(mark, 4, 4)));
  } else if (state == MixedState) {
    canvas.fillRect({mark.x() + 3, mark.midY() - 1, mark.width() - 6, 2});
  } else {
    canvas.setStrokeColor(chosen);
    canvas.setLineWidth(2);
    // The tick goes down-right then up-right in the drawing's own orientation.
    const double up = canvas.isFlipped() ? -1 : 1;
    canvas.stroke(Path()
                      .moveTo({mark.x() + 3, mark.midY() + up * 0.5})
                      .lineTo({mark.x() + 6, mark.midY() - up * 3})
                      .lineTo({mark.x() + 11, mark.midY() + up * 4}));
  }
}

}  // namespace

void drawChoiceMark(Canvas& canvas, const Rect& mark, ButtonType type, int state) {
  // The caller's colours and line width stay as they were (a table draws its grid after its rows).
  canvas.save();
  Path shape;
  if (type == ButtonType::Radio)
    shape.oval(mark);
  else
    shape.roundedRect(mark, 2);
  canvas.setFillColor(Color::white());
  canvas.fill(shape);
  canvas.setStrokeColor({0.45, 0.45, 0.45, 1});
  canvas.setLineWidth(1);
  canvas.stroke(shape);
  if (state != OffState) drawStateMark(canvas, mark, type, state);
  canvas.restore();
}

}  // namespace orvel::ui::detail
