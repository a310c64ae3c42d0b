// Text measured with Pango, without a display: the sizes controls fit themselves to.
#pragma once

#include <string>
#include <string_view>

#include "orvel/ui/geometry.h"

typedef struct _PangoLayout PangoLayout;

namespace orvel::ui {

// A Pango font description ("Sans 10", "Sans Bold 12"); one font table per control kind lives
// in control_metrics.h.
struct Font {
  std::string description = "Sans 10";
  bool operator==(const Font&) const = default;
};

enum class TextAlignment { Left, Center, Right };

// How one line of text that is wider than its box ends: cut off at the box's edge, or shortened
// with an ellipsis ("…") at its start, in its middle or at its end.
enum class LineBreakMode { Clipping, TruncatingHead, TruncatingMiddle, TruncatingTail };

// The logical size of one line (or of text with its own line breaks), in whole pixels rounded up
// (points at 96 dots per inch), as Pango lays it out at the measuring scale.
Size measureText(std::string_view text, const Font& font);
// The height of text wrapped at word boundaries into `width`.
double wrappedTextHeight(std::string_view text, const Font& font, double width);
// The first line of the text as drawn in `width`: shortened with "…" by a truncating mode, whole
// (and cut off by the box) when clipping.
std::string shownLine(std::string_view text, const Font& font, double width, LineBreakMode mode);
// The distance from the top of a line to its baseline.
double baselineOffset(const Font& font);
// Texts measured as a screen at `scale` pixels per point draws them (a backend's layout scale), the
// sizes still in points: frames made to fit a text then fit it on that screen. 1 unless set.
void setMeasuringScale(double scale);

namespace detail {
// A layout of the text in the shared measuring context; the caller unrefs it.
PangoLayout* makeLayout(std::string_view text, const Font& font);
// Lays the layout out as one line in `width` the mode's way; clipping leaves it unbounded.
void setOneLine(PangoLayout* layout, double width, LineBreakMode mode);
}  // namespace detail

}  // namespace orvel::ui
