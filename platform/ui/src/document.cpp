/*
 * Tracks the open documents and finds the one the user is working in by way of the key window. The
 * controller owns its documents, while a document refers to its windows only weakly, so being
 * listed does not keep a window alive.
 */
#include "orvel/ui/document.h"

#include <algorithm>

#include "orvel/ui/application.h"
#include "orvel/ui/window.h"

namespace orvel::ui {

void Document::addWindow(const std::shared_ptr<Window>& window) {
  if (window && !hasWindow(*window)) windows_.push_back(window);
}

bool Document::hasWindow(const Window& window) const {
  return std::any_of(windows_.begin(), windows_.end(), [&](const std::weak_ptr<Window>& held) {
    const auto shown = held.lock();
    // A window that is gone locks to null and matches nothing. A closed one no longer counts even
    // while somebody still holds it.
    return shown.get() == &window && !shown->isClosed();
  });
}

DocumentController& DocumentController::shared() {
  static DocumentController controller;
  return controller;
}

void DocumentController::addDocument(std::shared_ptr<Document> document) {
  if (document && std::find(documents_.begin(), documents_.end(), document) == documents_.end())
    documents_.push_back(std::move(document));
}

void DocumentController::removeDocument(const Document& document) {
  std::erase_if(documents_, [&](const std::shared_ptr<Document>& held) { return held.get() == &document; });
}

std::shared_ptr<Document> DocumentController::currentDocument() const {
  // Without a key window there is no current document.
  const Window* key = Application::shared().keyWindow();
  if (!key) return nullptr;
  // A sheet in front speaks for the window it is attached to.
  const Window& main = key->sheetParent() ? *key->sheetParent() : *key;
  // If two documents share the window, the one added first is returned.
  for (const auto& document : documents_) {
    if (document->hasWindow(main)) return document;
  }
  return nullptr;
}

}  // namespace orvel::ui
