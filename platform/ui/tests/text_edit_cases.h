// Edits a person makes in a field, shared by the headless tests and the on-screen ones: where the
// insertion point or selection goes, what is typed, deleted or pasted, and what the field holds
// after.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "orvel/ui/control.h"
#include "orvel/ui/text_field.h"

namespace orvel::ui {

// Ranges in test messages as {location, length}.
inline void PrintTo(const TextRange& range, std::ostream* out) {
  *out << "{" << range.location << ", " << range.length << "}";
}

}  // namespace orvel::ui

namespace orvel::ui::test {

struct PlaceCursor {
  std::size_t at;
};
struct SelectText {
  std::size_t from, length;
};
struct TypeText {
  std::string text;
};
struct Backspace {};
struct ForwardDelete {};
struct PasteText {
  std::string text;
};
using EditStep = std::variant<PlaceCursor, SelectText, TypeText, Backspace, ForwardDelete, PasteText>;

struct EditCase {
  const char* name;
  const char* start;
  std::vector<EditStep> steps;
  const char* text;
  TextRange selection;
};

// Refuses any text with an exclamation mark outright (no cleaned text in its place).
class NoExclamationFormatter : public Formatter {
 public:
  bool isPartialStringValid(const std::string& partial, std::optional<std::string>&,
                            std::string& error) const override {
    if (partial.find('!') == std::string::npos) return true;
    error = "no exclamation marks";
    return false;
  }
};

inline const std::vector<EditCase>& editCases() {
  static const std::vector<EditCase> cases{
      {"InsertInTheMiddle", "x/tmp", {PlaceCursor{3}, TypeText{"Q"}}, "x/tQmp", {4, 0}},
      {"BackspaceInTheMiddle", "x/tmp", {PlaceCursor{3}, Backspace{}}, "x/mp", {2, 0}},
      {"DeleteInTheMiddle", "x/tmp", {PlaceCursor{1}, ForwardDelete{}}, "xtmp", {1, 0}},
      {"DeleteAtTheStart", "x/tmp", {PlaceCursor{0}, ForwardDelete{}}, "/tmp", {0, 0}},
      {"TypeOverASelection", "192.168.1.20", {SelectText{8, 4}, TypeText{"10"}}, "192.168.10", {10, 0}},
      {"BackspaceOverASelection", "192.168.1.20", {SelectText{3, 4}, Backspace{}}, "192.1.20", {3, 0}},
      {"PasteOverASelection", "192.168.1.20", {SelectText{0, 3}, PasteText{"10"}}, "10.168.1.20", {2, 0}},
      {"PasteInTheMiddle", "ab", {PlaceCursor{1}, PasteText{"XY"}}, "aXYb", {3, 0}},
      {"RefusedKeyKeepsTheSelection",
       "192.168.1.20",
       {SelectText{4, 3}, TypeText{"!"}},
       "192.168.1.20",
       {4, 3}},
      {"RefusedKeyKeepsTheInsertionPoint", "x/tmp", {PlaceCursor{2}, TypeText{"!"}}, "x/tmp", {2, 0}},
      {"RefusedPasteKeepsTheSelection", "x/tmp", {SelectText{0, 2}, PasteText{"a!"}}, "x/tmp", {0, 2}},
  };
  return cases;
}

}  // namespace orvel::ui::test
