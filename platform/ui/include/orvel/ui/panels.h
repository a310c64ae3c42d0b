// Open and save panels: a person names a file or folder; the panel checks it (exists, of an
// allowed type, a file or a folder as asked) before it answers OK (1) or Cancel (0).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "orvel/ui/window.h"

namespace orvel::ui {

enum PanelResponse : int { PanelCancel = 0, PanelOK = 1 };

class TextField;

// What both panels share: a window with a path field, a message line, Cancel and the prompt.
class Panel {
 public:
  // Tags of the panel's controls, for the driver.
  static constexpr int kPathFieldTag = 1;
  static constexpr int kErrorLabelTag = 2;
  static constexpr int kPromptButtonTag = 3;
  static constexpr int kCancelButtonTag = 4;

  virtual ~Panel();
  // The panel whose window this is, or null: a backend shows it as the desktop's file chooser.
  static Panel* of(const Window& window);
  void setTitle(std::string title) { title_ = std::move(title); }
  const std::string& title() const { return title_; }
  void setMessage(std::string message) { message_ = std::move(message); }
  const std::string& message() const { return message_; }
  void setPrompt(std::string prompt) { prompt_ = std::move(prompt); }
  const std::string& prompt() const { return prompt_; }
  void setDirectory(std::filesystem::path folder) { directory_ = std::move(folder); }
  const std::filesystem::path& directory() const { return directory_; }
  // Extensions without the dot ("plist", "txt"); empty allows every type.
  void setAllowedFileTypes(std::vector<std::string> types) { allowed_ = std::move(types); }
  const std::vector<std::string>& allowedFileTypes() const { return allowed_; }
  // Whether a file of this name is of an allowed type (folders are not asked).
  bool typeAllowed(const std::filesystem::path& path) const;
  // Whether the person may make a new folder from the panel (the desktop's chooser offers it).
  void setCanCreateDirectories(bool on) { createDirectories_ = on; }
  bool canCreateDirectories() const { return createDirectories_; }

  std::shared_ptr<Window> window();
  int runModal();
  // The panel must live until the completion ran (its buttons answer through it).
  void beginSheetModal(Window& parent, std::function<void(int)> completion);

 protected:
  Panel(std::string title, std::string prompt) : title_(std::move(title)), prompt_(std::move(prompt)) {}
  // Checks the typed path (relative paths start at the directory); an error text refuses it.
  virtual std::optional<std::string> accept(const std::filesystem::path& chosen) = 0;
  virtual std::string initialText() const { return {}; }
  std::filesystem::path resolve(const std::string& typed) const;

 private:
  void layOut();
  void finish(int response);

  std::string title_;
  std::string message_;
  std::string prompt_;
  std::filesystem::path directory_;
  std::vector<std::string> allowed_;
  bool createDirectories_ = false;
  std::shared_ptr<Window> window_;
  std::shared_ptr<TextField> pathField_;
  std::shared_ptr<TextField> errorLabel_;
  bool asSheet_ = false;
};

class OpenPanel : public Panel {
 public:
  OpenPanel() : Panel("Open", "Open") {}
  void setCanChooseFiles(bool on) { files_ = on; }
  bool canChooseFiles() const { return files_; }
  void setCanChooseDirectories(bool on) { folders_ = on; }
  bool canChooseDirectories() const { return folders_; }
  // The chosen file or folder after OK.
  const std::vector<std::filesystem::path>& urls() const { return urls_; }

 protected:
  std::optional<std::string> accept(const std::filesystem::path& chosen) override;

 private:
  bool files_ = true;
  bool folders_ = false;
  std::vector<std::filesystem::path> urls_;
};

class SavePanel : public Panel {
 public:
  SavePanel() : Panel("Save", "Save") { setCanCreateDirectories(true); }
  void setNameFieldStringValue(std::string name) { name_ = std::move(name); }
  const std::string& nameFieldStringValue() const { return name_; }
  // The path to save to after OK (the first allowed extension added when missing).
  const std::filesystem::path& path() const { return path_; }

 protected:
  std::optional<std::string> accept(const std::filesystem::path& chosen) override;
  std::string initialText() const override { return name_; }

 private:
  std::string name_;
  std::filesystem::path path_;
};

}  // namespace orvel::ui
