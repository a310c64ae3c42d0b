// The print information's page: the paper's size from its PWG name, and the scale.
#include <cassert>
#include <charconv>
#include <string_view>

#include "orvel/ui/print_panel.h"

namespace orvel::ui {

namespace {

// Cairo's PDF surfaces measure in points, 72 to an inch, so paper sizes are kept in that unit.
constexpr double kPointsPerInch = 72.0;
constexpr double kPointsPerMillimetre = kPointsPerInch / 25.4;

// Accepts a number only if it fills the whole text: "210" passes, while "210a", an empty text,
// zero and negatives give nullopt. Writing the test as !(number > 0) turns NaN away too.
std::optional<double> numberFrom(std::string_view text) {
  double number = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (ec != std::errc() || end != text.data() + text.size() || !(number > 0)) return std::nullopt;
  return number;
}

// A PWG media name ends in its size: "iso_a4_210x297mm", "na_letter_8.5x11in".
std::optional<Size> sizeOfPwgName(std::string_view name) {
  // The last underscore is the one that counts, since the names hold several: "iso_a4_210x297mm"
  // leaves "210x297mm", which becomes about 595.3 by 841.9 points.
  const auto lastPart = name.rfind('_');
  if (lastPart == std::string_view::npos) return std::nullopt;
  std::string_view dimensions = name.substr(lastPart + 1);
  double unit = 0;
  if (dimensions.ends_with("mm"))
    unit = kPointsPerMillimetre;
  else if (dimensions.ends_with("in"))
    unit = kPointsPerInch;
  else
    return std::nullopt;
  dimensions.remove_suffix(2);
  const auto by = dimensions.find('x');
  if (by == std::string_view::npos) return std::nullopt;
  const auto width = numberFrom(dimensions.substr(0, by));
  const auto height = numberFrom(dimensions.substr(by + 1));
  if (!width || !height) return std::nullopt;
  return Size{*width * unit, *height * unit};
}

}  // namespace

// A name that does not parse falls back to the first listed paper, whose own name must therefore
// always parse.
Size PrintInfo::paperSize() const {
  if (const auto size = sizeOfPwgName(paper_)) return *size;
  return *sizeOfPwgName(paperSizes().front().name);
}

void PrintInfo::setScalingFactor(double scale) {
  // PrintOperation::printableSize() divides by this scale, so it must not be zero.
  assert(scale >= kMinScale && scale <= kMaxScale && "scale");
  scale_ = scale;
}

}  // namespace orvel::ui
