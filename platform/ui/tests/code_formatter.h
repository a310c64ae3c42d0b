// A formatter of the tests: letters and digits only, at most 16 of them. A refused character is
// cleaned out of the text; a 17th character is refused outright.
#pragma once

#include <cctype>
#include <optional>
#include <string>

#include "orvel/ui/control.h"

namespace orvel::ui::test {

class CodeFormatter : public Formatter {
 public:
  bool isPartialStringValid(const std::string& partial, std::optional<std::string>& replacement,
                            std::string& error) const override {
    std::string cleaned;
    for (const char c : partial) {
      if (std::isalnum(static_cast<unsigned char>(c))) cleaned += c;
    }
    if (cleaned.size() > 16) {
      error = "at most 16 characters";
      return false;
    }
    if (cleaned != partial) {
      error = "letters and digits only";
      replacement = cleaned;
      return false;
    }
    return true;
  }
};

}  // namespace orvel::ui::test
