// Documents of a document-based program: each a file with its windows, listed by the process's
// document controller, whose current document is the one whose window is the key window.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "orvel/ui/object.h"

namespace orvel::ui {

class Window;

class Document : public Object {
 public:
  std::string className() const override { return "Document"; }
  const std::string& fileName() const { return fileName_; }
  void setFileName(std::string path) { changeMember("fileName", fileName_, std::move(path)); }
  // The document's windows are held by whoever shows them; a closed one drops out.
  void addWindow(const std::shared_ptr<Window>& window);
  bool hasWindow(const Window& window) const;

 private:
  std::string fileName_;
  std::vector<std::weak_ptr<Window>> windows_;
};

class DocumentController {
 public:
  static DocumentController& shared();
  void addDocument(std::shared_ptr<Document> document);
  void removeDocument(const Document& document);
  const std::vector<std::shared_ptr<Document>>& documents() const { return documents_; }
  // The document of the application's key window; null when there is none or it has none.
  std::shared_ptr<Document> currentDocument() const;

 private:
  std::vector<std::shared_ptr<Document>> documents_;
};

}  // namespace orvel::ui
