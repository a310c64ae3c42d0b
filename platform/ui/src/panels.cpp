/*
 * Runs the open and save panels, either as a modal window or as a sheet on a parent window. Both
 * ways build the window on first use and share its buttons: the prompt button resolves the typed
 * path and passes it to accept, which stores the choice or returns an error that keeps the panel
 * open. Once a choice is accepted or cancelled, finish ends the session in the way it was begun. A
 * table from window to panel lets Panel::of find the panel behind a window.
 */
#include "orvel/ui/panels.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "orvel/ui/application.h"
#include "orvel/ui/button.h"
#include "orvel/ui/text_field.h"

namespace orvel::ui {

namespace {

// The panels whose windows exist, by window (main thread only, as all of the toolkit).
std::map<const Window*, Panel*>& panelsByWindow() {
  static std::map<const Window*, Panel*> panels;
  return panels;
}

std::string lowercase(std::string text) {
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF.
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

Panel::~Panel() {
  // The table holds plain pointers, so the entry must go with the panel. A panel that was never
  // laid out has none.
  if (window_) panelsByWindow().erase(window_.get());
}

Panel* Panel::of(const Window& window) {
  const auto found = panelsByWindow().find(&window);
  return found == panelsByWindow().end() ? nullptr : found->second;
}

// Types are listed without the dot, and case does not matter: "TXT" allows "a.txt". Just the last
// extension counts, so "a.tar.gz" is compared as ".gz".
bool Panel::typeAllowed(const std::filesystem::path& path) const {
  if (allowed_.empty()) return true;
  const std::string extension = lowercase(path.extension().string());
  return std::any_of(allowed_.begin(), allowed_.end(),
                     [&](const std::string& t) { return "." + lowercase(t) == extension; });
}

std::filesystem::path Panel::resolve(const std::string& typed) const {
  const std::filesystem::path path(typed);
  // With "/tmp/in" as the directory, "a.txt" becomes "/tmp/in/a.txt", while an absolute path is
  // kept as typed.
  return path.is_absolute() || directory_.empty() ? path : directory_ / path;
}

std::shared_ptr<Window> Panel::window() {
  layOut();
  return window_;
}

void Panel::layOut() {
  if (window_) return;
  constexpr double kWidth = 460, kHeight = 150;
  auto content = std::make_shared<View>(Rect{0, 0, kWidth, kHeight});
  auto message = TextField::label({20, 110, kWidth - 40, 20}, message_);
  content->addSubview(message);
  // The starting text, like the message, prompt and title, is read when the window is built, on
  // the first call.
  pathField_ = std::make_shared<TextField>(Rect{20, 80, kWidth - 40, 22}, initialText());
  pathField_->setTag(kPathFieldTag);
  content->addSubview(pathField_);
  errorLabel_ = TextField::label({20, 56, kWidth - 40, 18}, "");
  errorLabel_->setTag(kErrorLabelTag);
  errorLabel_->setTextColor({0.8, 0.1, 0.1, 1});
  content->addSubview(errorLabel_);
  auto prompt = std::make_shared<Button>(Rect{kWidth - 110, 12, 90, 32}, prompt_);
  prompt->setTag(kPromptButtonTag);
  prompt->setKeyEquivalent("\r");
  auto cancel = std::make_shared<Button>(Rect{kWidth - 210, 12, 90, 32}, "Cancel");
  cancel->setTag(kCancelButtonTag);
  cancel->setKeyEquivalent("\x1b");
  content->addSubview(cancel);
  content->addSubview(prompt);
  prompt->setAction([this](Object&) {
    // Ends editing first, so that the field's value includes the text just typed.
    window_->endEditing();
    const std::string typed = pathField_->stringValue();
    std::optional<std::string> error =
        typed.empty() ? std::optional<std::string>("Type a name or a path.") : accept(resolve(typed));
    if (error) {
      errorLabel_->setStringValue(*error);  // the panel stays open
      return;
    }
    finish(PanelOK);
  });
  cancel->setAction([this](Object&) { finish(PanelCancel); });
  window_ = std::make_shared<Window>(Rect{0, 0, kWidth, kHeight}, Titled);
  window_->setTitle(title_);
  window_->setLevel(ModalPanelLevel);
  window_->setContentView(content);
  panelsByWindow()[window_.get()] = this;
}

void Panel::finish(int response) {
  Application& app = Application::shared();
  // Set by runModal or beginSheetModal before the window appears, as the two kinds of session are
  // ended by different calls.
  if (asSheet_) {
    app.endSheet(*window_, response);
  } else {
    app.stopModal(response);
    window_->orderOut();
  }
}

int Panel::runModal() {
  layOut();
  asSheet_ = false;
  window_->center();
  const int response = Application::shared().runModalForWindow(*window_);
  // Also hides the window when the session was stopped by something other than finish.
  window_->orderOut();
  return response == PanelOK ? PanelOK : PanelCancel;
}

void Panel::beginSheetModal(Window& parent, std::function<void(int)> completion) {
  layOut();
  asSheet_ = true;
  Application::shared().beginSheet(window_, parent, std::move(completion));
}

std::optional<std::string> OpenPanel::accept(const std::filesystem::path& chosen) {
  std::error_code ec;
  const auto status = std::filesystem::status(chosen, ec);
  // A status that cannot be read is treated as a missing file. The checks below use this one
  // status and do not ask the disk again.
  if (ec || !std::filesystem::exists(status)) return "\"" + chosen.string() + "\" does not exist.";
  const bool isFolder = std::filesystem::is_directory(status);
  if (isFolder && !folders_) return "Choose a file, not a folder.";
  if (!isFolder && !files_) return "Choose a folder, not a file.";
  if (!isFolder && !typeAllowed(chosen)) return "Files of this type cannot be opened here.";
  // Reached after the checks have passed, so a refused path leaves the earlier choice in place.
  urls_ = {chosen};
  return std::nullopt;
}

std::optional<std::string> SavePanel::accept(const std::filesystem::path& chosen) {
  std::filesystem::path target = chosen;
  // The first allowed type is appended, not put in place of another extension: with "txt" allowed,
  // "notes.md" becomes "notes.md.txt", while "notes.TXT" stays as it is.
  if (!allowedFileTypes().empty() && !typeAllowed(target)) target += "." + allowedFileTypes().front();
  std::error_code ec;
  // A bare file name has an empty parent path, which stands for the current directory.
  const auto folder = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
  if (!std::filesystem::is_directory(folder, ec))
    return "The folder \"" + folder.string() + "\" does not exist.";
  if (std::filesystem::is_directory(target, ec)) return "\"" + target.filename().string() + "\" is a folder.";
  name_ = target.filename().string();
  path_ = target;
  return std::nullopt;
}

}  // namespace orvel::ui
