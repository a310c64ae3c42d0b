#include "orvel/ui/clipboard.h"

namespace orvel::ui {

namespace {

// Headless, and for a program without a desktop: text kept while the process runs.
class ProcessClipboard : public Clipboard {
 public:
  std::optional<std::string> text() override { return text_; }
  void setText(const std::string& text) override { text_ = text; }

 private:
  std::optional<std::string> text_;
};

// Used on the main thread only, as every interface object.
std::shared_ptr<Clipboard>& inUse() {
  static std::shared_ptr<Clipboard> clipboard = std::make_shared<ProcessClipboard>();
  return clipboard;
}

}  // namespace

Clipboard& Clipboard::general() { return *inUse(); }

void Clipboard::setGeneral(std::shared_ptr<Clipboard> clipboard) {
  inUse() = clipboard ? std::move(clipboard) : std::make_shared<ProcessClipboard>();
}

}  // namespace orvel::ui
