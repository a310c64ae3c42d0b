// The clipboard that cut, copy and paste use: the process's own, or the desktop's once a backend
// puts it in place.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace orvel::ui {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // The text on the clipboard; nothing when it holds none.
  virtual std::optional<std::string> text() = 0;
  virtual void setText(const std::string& text) = 0;

  // The clipboard in use: the process's own unless another was put in place.
  static Clipboard& general();
  // Puts a clipboard in place (the GTK backend: the desktop's); null puts the process's own back.
  static void setGeneral(std::shared_ptr<Clipboard> clipboard);
};

}  // namespace orvel::ui
