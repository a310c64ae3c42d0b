/*
 * Checks how the shared DocumentController works out the current document from whichever window is
 * key. Documents own up to their windows through addWindow and must also be registered with the
 * controller to be found. A sheet counts for the window it is attached to, and a key window
 * without a document gives null.
 */
#include "orvel/ui/document.h"

#include <gtest/gtest.h>

#include <memory>

#include "orvel/ui/application.h"
#include "orvel/ui/window.h"

namespace orvel::ui {
namespace {

class DocumentTest : public ::testing::Test {
 protected:
  // The controller is shared between tests, so leftover documents would break the first null check
  // of the next one. The loop walks a copy because removeDocument alters the controller's list.
  ~DocumentTest() override {
    for (auto& document : std::vector(DocumentController::shared().documents()))
      DocumentController::shared().removeDocument(*document);
  }
  RunLoop loop;
  Application app{loop};
};

TEST_F(DocumentTest, TheCurrentDocumentIsTheOneOfTheKeyWindow) {
  auto& controller = DocumentController::shared();
  EXPECT_EQ(controller.currentDocument(), nullptr);
  auto letter = std::make_shared<Document>();
  auto notes = std::make_shared<Document>();
  auto letterWindow = std::make_shared<Window>(Rect{0, 0, 200, 100});
  auto notesWindow = std::make_shared<Window>(Rect{50, 50, 200, 100});
  auto palette = std::make_shared<Window>(Rect{300, 0, 80, 80});
  letter->addWindow(letterWindow);
  notes->addWindow(notesWindow);
  controller.addDocument(letter);
  controller.addDocument(notes);
  controller.addDocument(notes);
  EXPECT_EQ(controller.documents().size(), 2u);

  letterWindow->makeKeyAndOrderFront();
  EXPECT_EQ(controller.currentDocument(), letter);
  notesWindow->makeKeyAndOrderFront();
  EXPECT_EQ(controller.currentDocument(), notes);

  // A sheet over the notes speaks for them.
  app.beginSheet(std::make_shared<Window>(Rect{0, 0, 100, 50}), *notesWindow, [](int) {});
  EXPECT_EQ(controller.currentDocument(), notes);
  app.endSheet(*notesWindow->attachedSheet(), 0);

  palette->makeKeyAndOrderFront();
  EXPECT_EQ(controller.currentDocument(), nullptr);
  notesWindow->makeKeyAndOrderFront();
  notesWindow->close();
  letterWindow->makeKeyAndOrderFront();
  // The letter's window is still key, yet an unregistered document is no longer an answer.
  controller.removeDocument(*letter);
  EXPECT_EQ(controller.currentDocument(), nullptr);
}

}  // namespace
}  // namespace orvel::ui
