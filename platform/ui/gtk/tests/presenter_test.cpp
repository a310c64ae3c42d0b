/*
 * Drives the GTK presenter through an Application and its model windows, then asks GTK, the X
 * tools or the stacking order whether the screen agrees. A test orders a model window in or out,
 * looks up its WindowMirror in the presenter, and compares the GTK window behind it with the
 * model. Much of what GTK and the window manager do arrives later, so the tests turn the main run
 * loop until a condition holds before they judge. Modal sessions block the test body, so timers on
 * that same loop do the clicking and answering from inside them.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "TempFolder.h"
#include "gtk_test_support.h"
#include "orvel/ui/alert.h"
#include "orvel/ui/application.h"
#include "orvel/ui/button.h"
#include "orvel/ui/gtk/presenter.h"
#include "orvel/ui/panels.h"
#include "orvel/ui/testing.h"

namespace orvel::ui::gtk {
namespace {

// The run loop is the process's main one and outlives each test, while the Application is made
// anew. The destructor's body runs before app is destroyed, so the poll source is taken off the
// loop while the Application still exists.
class PresenterTest : public ::testing::Test {
 protected:
  PresenterTest() : app(RunLoop::main()) { joinRunLoop(); }
  ~PresenterTest() override { RunLoop::main().setOutsidePollSource(nullptr); }
  Application app;
};

TEST_F(PresenterTest, WindowsAndSheetsComeAndGoWithTheModel) {
  Presenter presenter(app);
  auto window = std::make_shared<Window>(Rect{100, 100, 300, 200});
  // Making a Window creates nothing on the screen: it has no mirror until it is ordered front, and
  // loses it again once ordered out.
  EXPECT_EQ(presenter.mirrorFor(*window), nullptr);
  window->makeKeyAndOrderFront();
  ASSERT_NE(presenter.mirrorFor(*window), nullptr);
  support::waitUntilShown(*presenter.mirrorFor(*window));

  auto sheet = std::make_shared<Window>(Rect{0, 0, 200, 80});
  // Starts at a value other than the 7 passed to endSheet, so the wait below can tell that the
  // completion handler ran with the right response.
  int answer = -1;
  app.beginSheet(sheet, *window, [&](int response) { answer = response; });
  WindowMirror* sheetMirror = presenter.mirrorFor(*sheet);
  ASSERT_NE(sheetMirror, nullptr);
  GtkWindow* shown = GTK_WINDOW(sheetMirror->gtkWindow());
  EXPECT_TRUE(gtk_window_get_modal(shown));
  EXPECT_EQ(gtk_window_get_transient_for(shown), GTK_WINDOW(presenter.mirrorFor(*window)->gtkWindow()));
  app.endSheet(*sheet, 7);
  // The answer is waited for on the loop, so the handler may run during endSheet or on a later
  // turn. The mirror is checked after it, when the sheet must be gone.
  EXPECT_TRUE(app.runUntil([&] { return answer == 7; }, std::chrono::seconds(5)));
  EXPECT_EQ(presenter.mirrorFor(*sheet), nullptr);

  window->orderOut();
  EXPECT_EQ(presenter.mirrorFor(*window), nullptr);
}

TEST_F(PresenterTest, AShownWindowOrderedFrontAgainComesAboveTheOthers) {
  Presenter presenter(app);
  auto first = std::make_shared<Window>(Rect{100, 100, 300, 200});
  auto second = std::make_shared<Window>(Rect{150, 150, 300, 200});
  // Each window is waited for before the next is ordered front, so that the starting order is
  // settled: first below second.
  for (const auto& window : {first, second}) {
    window->makeKeyAndOrderFront();
    support::waitUntilShown(*presenter.mirrorFor(*window));
  }
  GtkWidget* firstShown = presenter.mirrorFor(*first)->gtkWindow();
  GtkWidget* secondShown = presenter.mirrorFor(*second)->gtkWindow();
  // A precondition rather than the result: if first were on top already, the comparison after
  // ordering it front would prove nothing.
  ASSERT_LT(support::stackingPlace(firstShown), support::stackingPlace(secondShown));
  first->makeKeyAndOrderFront();
  EXPECT_GT(support::stackingPlace(firstShown), support::stackingPlace(secondShown));
  // The comparison above would also hold for two negative places, such as -1 over -2, so first's
  // place must be zero or more as well.
  EXPECT_EQ(support::stackingPlace(firstShown) >= 0, true);

  // Ordered front again while in front already, it comes above another program's window.
  GtkWidget* elsewhere = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // A plain GTK window that the presenter has no model for stands in for the other program's. It
  // is mapped after first was raised, so it lies above it.
  gtk_widget_show(elsewhere);
  ASSERT_TRUE(app.runUntil([&] { return gtk_widget_get_mapped(elsewhere); }, std::chrono::seconds(5)));
  ASSERT_LT(support::stackingPlace(firstShown), support::stackingPlace(elsewhere));
  first->makeKeyAndOrderFront();
  EXPECT_GT(support::stackingPlace(firstShown), support::stackingPlace(elsewhere));
  gtk_widget_destroy(elsewhere);
}

TEST_F(PresenterTest, AnActivationIgnoringOthersGivesTheKeyWindowTheFocus) {
  Presenter presenter(app);
  auto window = std::make_shared<Window>(Rect{100, 100, 300, 200});
  window->makeKeyAndOrderFront();
  support::waitUntilShown(*presenter.mirrorFor(*window));
  GtkWindow* shown = GTK_WINDOW(presenter.mirrorFor(*window)->gtkWindow());
  // Another program's window takes the focus.
  GtkWidget* elsewhere = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(elsewhere);
  gtk_window_present(GTK_WINDOW(elsewhere));
  // The window manager hands over the focus in its own time, so the loop turns until GTK reports
  // it. Without this, shown could still be active and the activation below would have nothing to
  // change.
  ASSERT_TRUE(
      app.runUntil([&] { return gtk_window_is_active(GTK_WINDOW(elsewhere)); }, std::chrono::seconds(5)));
  EXPECT_FALSE(gtk_window_is_active(shown));
  app.activateIgnoringOtherApps();
  // The request is counted at once, while the focus it asks for is waited for on the next line.
  EXPECT_EQ(app.activationRequests(), 1u);
  EXPECT_TRUE(app.runUntil([&] { return gtk_window_is_active(shown); }, std::chrono::seconds(5)));
  EXPECT_TRUE(app.isActive());
  gtk_widget_destroy(elsewhere);
}

TEST_F(PresenterTest, TheWindowManagersCloseIsTheModelsToDecide) {
  Presenter presenter(app);
  auto fixed = std::make_shared<Window>(Rect{100, 100, 300, 200}, Titled);
  auto closable = std::make_shared<Window>(Rect{150, 150, 300, 200}, Titled | Closable);
  for (const auto& window : {fixed, closable}) {
    window->makeKeyAndOrderFront();
    support::waitUntilShown(*presenter.mirrorFor(*window));
  }
  GtkWindow* fixedShown = GTK_WINDOW(presenter.mirrorFor(*fixed)->gtkWindow());
  // GTK's deletable flag follows the Closable style, but it is a hint about the close button. A
  // close can still be asked for, so the requests below check that the model refuses it too.
  EXPECT_FALSE(gtk_window_get_deletable(fixedShown));
  EXPECT_TRUE(gtk_window_get_deletable(GTK_WINDOW(presenter.mirrorFor(*closable)->gtkWindow())));
  // gtk_window_close queues the delete event instead of closing at once. The fixed window's
  // request is queued first, so once the closable one has closed, the refusal has had its turn as
  // well and needs no wait of its own.
  gtk_window_close(fixedShown);
  gtk_window_close(GTK_WINDOW(presenter.mirrorFor(*closable)->gtkWindow()));
  EXPECT_TRUE(app.runUntil([&] { return closable->isClosed(); }, std::chrono::seconds(5)));
  EXPECT_EQ(presenter.mirrorFor(*closable), nullptr);
  EXPECT_TRUE(fixed->isVisible());
  // Compares the pointer, so a window that was closed and made again under the same model would
  // fail here although it is visible.
  ASSERT_EQ(presenter.mirrorFor(*fixed)->gtkWindow(), GTK_WIDGET(fixedShown));
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(fixedShown)));
}

// Another program's window lies above the application's: a change of the window list that leaves
// the model's front window as it was, or makes it front only because the one before it went,
// raises nothing.
TEST_F(PresenterTest, ChangesBehindTheFrontWindowRaiseNothing) {
  Presenter presenter(app);
  auto main = std::make_shared<Window>(Rect{100, 100, 300, 200});
  auto other = std::make_shared<Window>(Rect{450, 100, 200, 100});
  auto ticker = std::make_shared<Window>(Rect{500, 400, 240, 60}, Borderless);
  ticker->setLevel(FloatingLevel);
  // Ordered front before main, so it ends up behind it. Its leaving therefore does not change
  // which window is in front.
  other->orderFront();
  main->makeKeyAndOrderFront();
  support::waitUntilShown(*presenter.mirrorFor(*main));
  GtkWidget* mainShown = presenter.mirrorFor(*main)->gtkWindow();
  GtkWidget* elsewhere = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(elsewhere);
  ASSERT_TRUE(app.runUntil([&] { return gtk_widget_get_mapped(elsewhere); }, std::chrono::seconds(5)));

  // Each case is a change of the window list, with a text that names it in a failure.
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  for (const Case& c : {Case{"a window behind it leaves", [&] { other->orderOut(); }},
                        Case{"a ticker comes and goes", [&] {
                               // The ticker is in front while it is shown. When it goes, main
                               // becomes the front window again without having been ordered front,
                               // and that must not raise it.
                               ticker->orderFront();
                               support::waitUntilShown(*presenter.mirrorFor(*ticker));
                               ticker->orderOut();
                             }}}) {
    // Puts the foreign window on top again before each case, so that the second does not depend on
    // how the first left the stacking.
    gdk_window_raise(gtk_widget_get_window(elsewhere));
    ASSERT_LT(support::stackingPlace(mainShown), support::stackingPlace(elsewhere)) << c.what;
    c.change();
    // Lets a raise that was merely queued take effect. Without it, the check below could pass
    // before the presenter had acted.
    RunLoop::main().runUntilIdle();
    EXPECT_LT(support::stackingPlace(mainShown), support::stackingPlace(elsewhere)) << c.what;
  }
  gtk_widget_destroy(elsewhere);
}

// While a modal alert is up, the loop's timer, a GTK click and a perform from another thread all
// run; the alert's answer is the button GTK clicked.
TEST_F(PresenterTest, AModalAlertKeepsTheLoopTurningAndAnswers) {
  // runModal blocks the test body, so everything that must happen meanwhile is set up before it: a
  // timer that fires once, a worker thread that hands a block to the main loop, and a repeating
  // timer that clicks when both have run.
  Presenter presenter(app);
  auto window = std::make_shared<Window>(Rect{100, 100, 400, 300});
  window->makeKeyAndOrderFront();
  Alert alert;
  alert.setMessageText("Replace the existing settings?");
  alert.setInformativeText("The camera keeps the settings it has until you send new ones.");
  alert.addButtonWithTitle("Replace");
  alert.addButtonWithTitle("Cancel");

  int fired = 0;
  bool performed = false, modalOnScreen = false;
  // A repeat interval of zero makes this a timer that fires once, which is why fired must be
  // exactly 1 at the end.
  auto timer =
      RunLoop::main().addTimer(std::chrono::milliseconds(10), Duration::zero(), [&](Timer&) { ++fired; });
  std::thread worker([&] { RunLoop::main().perform([&] { performed = true; }); });
  // A person's click, once the alert is on the screen and the others have run.
  auto clicker = RunLoop::main().addTimer(
      std::chrono::milliseconds(20), std::chrono::milliseconds(20), [&](Timer& self) {
        Window* shown = app.modalWindow();
        WindowMirror* mirror = shown ? presenter.mirrorFor(*shown) : nullptr;
        // Until the alert is mapped and the other two have run, this returns and the timer tries
        // again 20 ms later. The alert cannot be answered earlier, so its answer also shows that
        // the loop kept turning.
        if (!mirror || !gtk_widget_get_mapped(mirror->gtkWindow()) || fired == 0 || !performed) return;
        GtkWindow* gtkAlert = GTK_WINDOW(mirror->gtkWindow());
        modalOnScreen =
            gtk_window_get_modal(gtkAlert) &&
            gtk_window_get_transient_for(gtkAlert) == GTK_WINDOW(presenter.mirrorFor(*window)->gtkWindow());
        // Turns the loop from within the timer's own call, so that pending layout and drawing are
        // done before the picture is taken.
        RunLoop::main().runUntilIdle();
        const Image shot = mirror->snapshot();
        EXPECT_TRUE(shot.savePng(support::screensDir() / "gtk-alert.png"));
        // The colour at (1, 1), just inside the picture's corner, is given as the reference for
        // finding controls that drew nothing.
        EXPECT_EQ(support::blankControls(*shown->contentView(), shot, support::rgb(shot.pixel(1, 1))),
                  std::vector<std::string>{});
        EXPECT_EQ(support::misplacedWidgets(*mirror, *shown->contentView()), std::vector<std::string>{});
        EXPECT_EQ(support::cutTexts(*mirror, *shown->contentView()), std::vector<std::string>{});
        // The driver finds the button in the model by its title and the mirror gives the GTK
        // widget for it, so the click takes the way back from GTK to the model. Cancel was added
        // second, hence AlertSecondButtonReturn.
        gtk_button_clicked(GTK_BUTTON(mirror->widgetFor(testing::Driver(*shown).find("Cancel"))));
        // Stops the repeating timer, so that the alert is clicked once.
        self.invalidate();
      });
  const int answer = alert.runModal();
  // The worker's block writes to a local of this test, so the thread is joined before the results
  // are read and the locals go.
  worker.join();
  EXPECT_EQ(answer, AlertSecondButtonReturn);
  EXPECT_EQ(fired, 1);
  EXPECT_TRUE(performed);
  EXPECT_TRUE(modalOnScreen);
}

// The notifier's kind of window: no title bar, in the top-right corner of the visible frame, above
// other windows, its opacity stepped. X's own clients are the judges.
TEST_F(PresenterTest, ABorderlessWindowAboveOthersSitsWhereTheModelPutsIt) {
  Presenter presenter(app);
  const Rect visible = app.mainScreen().visibleFrame;
  auto ticker = std::make_shared<Window>(Rect{0, 0, 240, 60}, Borderless);
  // The model's y grows upwards from the bottom, X's grows downwards from the top. On a visible
  // frame of 800 x 600 the origin is (560, 540), the window's top edge is at 600, and X reports
  // its upper left at 560, 0.
  ticker->setFrameOrigin({visible.maxX() - 240, visible.maxY() - 60});
  ticker->setLevel(FloatingLevel);
  ticker->setAlphaValue(0.25);
  ticker->orderFront();
  WindowMirror* mirror = presenter.mirrorFor(*ticker);
  ASSERT_NE(mirror, nullptr);
  support::waitUntilShown(*mirror);

  const std::string place = support::xOutput("xwininfo", mirror->gtkWindow());
  EXPECT_EQ(support::xwininfoValue(place, "Absolute upper-left X:"), static_cast<int>(visible.maxX()) - 240)
      << place;
  EXPECT_EQ(support::xwininfoValue(place, "Absolute upper-left Y:"), 0) << place;
  EXPECT_EQ(support::xwininfoValue(place, "Width:"), 240) << place;
  EXPECT_EQ(support::xwininfoValue(place, "Height:"), 60) << place;
  const std::string properties = support::xOutput("xprop", mirror->gtkWindow());
  EXPECT_NE(properties.find("_NET_WM_STATE_ABOVE"), std::string::npos) << properties;
  // No decorations: the Motif hints' third field is 0.
  EXPECT_NE(properties.find("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x2, 0x0, 0x0"), std::string::npos)
      << properties;
  // X holds the opacity as a 32-bit fraction of 4294967295: 0.25 of it is 1073741823.75, cut to
  // 1073741823. In the same way, 0.5 below gives 2147483647.
  EXPECT_NE(properties.find("_NET_WM_WINDOW_OPACITY(CARDINAL) = 1073741823"), std::string::npos)
      << properties;

  // The model's next step reaches X once the loop turned.
  ticker->setAlphaValue(0.5);
  RunLoop::main().runUntilIdle();
  EXPECT_NE(
      support::xOutput("xprop", mirror->gtkWindow()).find("_NET_WM_WINDOW_OPACITY(CARDINAL) = 2147483647"),
      std::string::npos);
}

// An open panel is the desktop's file chooser: a file of a type the panel refuses keeps it open with
// the panel's reason; one it takes answers OK with that file. A save panel offers its name and adds
// the type.
TEST_F(PresenterTest, OpenAndSavePanelsAreTheDesktopsFileChooser) {
  const orvel::test::TempFolder folder("orvel-gtk-chooser");
  for (const char* name : {"camera.plist", "notes.txt"}) std::ofstream(folder.path() / name) << "x";
  Presenter presenter(app);
  auto window = std::make_shared<Window>(Rect{100, 100, 300, 200});
  window->makeKeyAndOrderFront();

  // Steps taken from inside the panel's modal session, each once the chooser is ready for it.
  const auto chooser = [&]() -> GtkFileChooser* {
    // Null while no modal chooser is mapped, such as before a panel is up or between two panels,
    // so the timer below then leaves the steps alone.
    Window* modal = app.modalWindow();
    GtkWidget* shown = modal ? presenter.gtkWindowFor(*modal) : nullptr;
    return shown && GTK_IS_FILE_CHOOSER_DIALOG(shown) && gtk_widget_get_mapped(shown)
               ? GTK_FILE_CHOOSER(shown)
               : nullptr;
  };
  const auto chosenIs = [](GtkFileChooser* c, const std::filesystem::path& path) {
    // The chooser hands over a string the caller must free, or null while nothing is chosen, which
    // counts as not the same.
    gchar* name = gtk_file_chooser_get_filename(c);
    const bool same = name && path == name;
    g_free(name);
    return same;
  };
  // The timer holds this list by reference, so assigning new steps before each runModal serves the
  // next panel with the same timer. A step returns false when the chooser is not ready, and is
  // then tried again 10 ms later.
  std::vector<std::function<bool(GtkFileChooser*)>> steps;
  auto run =
      RunLoop::main().addTimer(std::chrono::milliseconds(10), std::chrono::milliseconds(10), [&](Timer&) {
        // At most one step is taken per firing, and it leaves the list after it has returned, so
        // that a running step is never erased.
        if (GtkFileChooser* c = chooser(); c && !steps.empty() && steps.front()(c))
          steps.erase(steps.begin());
      });

  OpenPanel open;
  open.setDirectory(folder.path());
  open.setAllowedFileTypes({"plist"});
  std::string refusal;
  steps = {
      [&](GtkFileChooser* c) {
        EXPECT_EQ(gtk_file_chooser_get_action(c), GTK_FILE_CHOOSER_ACTION_OPEN);
        GtkFileFilter* filter = gtk_file_chooser_get_filter(c);
        EXPECT_NE(filter, nullptr);
        // The display name alone decides here. The upper-case ending shows that the type is
        // matched without regard to case.
        for (const auto& [name, shown] : {std::pair{"notes.txt", false}, {"camera.PLIST", true}}) {
          GtkFileFilterInfo file{GTK_FILE_FILTER_DISPLAY_NAME, nullptr, nullptr, name, nullptr};
          EXPECT_EQ(filter && gtk_file_filter_filter(filter, &file), shown) << name;
        }
        // Chosen by path, so the refused file can be selected although the filter hides it. The
        // chooser takes a selection up later, which is why the next step waits for it before
        // accepting.
        gtk_file_chooser_select_filename(c, (folder.path() / "notes.txt").c_str());
        return true;
      },
      [&](GtkFileChooser* c) {
        if (!chosenIs(c, folder.path() / "notes.txt")) return false;
        gtk_dialog_response(GTK_DIALOG(c), GTK_RESPONSE_ACCEPT);
        return true;
      },
      [&](GtkFileChooser* c) {
        // That this step runs at all shows that the refusal kept the chooser open. The reason is
        // the last label in the extra widget. Freeing the list leaves its widgets alone, as they
        // belong to the container.
        GtkWidget* extra = gtk_file_chooser_get_extra_widget(c);
        GList* lines = gtk_container_get_children(GTK_CONTAINER(extra));
        refusal = gtk_label_get_text(GTK_LABEL(g_list_last(lines)->data));
        g_list_free(lines);
        GtkWidget* dialog = GTK_WIDGET(c);
        // The reason has just been added, so the dialog is laid out again before its size is read
        // and it is drawn into the picture.
        gtk_container_check_resize(GTK_CONTAINER(dialog));
        Image shot(gtk_widget_get_allocated_width(dialog), gtk_widget_get_allocated_height(dialog));
        cairo_t* cr = cairo_create(shot.surface());
        gtk_widget_draw(dialog, cr);
        cairo_destroy(cr);
        EXPECT_TRUE(shot.savePng(support::screensDir() / "gtk-open-panel.png"));
        gtk_file_chooser_select_filename(c, (folder.path() / "camera.plist").c_str());
        return true;
      },
      [&](GtkFileChooser* c) {
        if (!chosenIs(c, folder.path() / "camera.plist")) return false;
        gtk_dialog_response(GTK_DIALOG(c), GTK_RESPONSE_ACCEPT);
        return true;
      },
  };
  EXPECT_EQ(open.runModal(), PanelOK);
  EXPECT_EQ(refusal, "Files of this type cannot be opened here.");
  EXPECT_EQ(open.urls(), std::vector<std::filesystem::path>{folder.path() / "camera.plist"});

  SavePanel save;
  save.setDirectory(folder.path());
  save.setAllowedFileTypes({"plist"});
  save.setNameFieldStringValue("settings");
  steps = {[&](GtkFileChooser* c) {
    EXPECT_EQ(gtk_file_chooser_get_action(c), GTK_FILE_CHOOSER_ACTION_SAVE);
    // Waits until both the folder and the offered name have reached the chooser. The name has no
    // ending here, and the panel turns settings into settings.plist in its own path.
    if (!chosenIs(c, folder.path() / "settings")) return false;
    gtk_dialog_response(GTK_DIALOG(c), GTK_RESPONSE_ACCEPT);
    return true;
  }};
  EXPECT_EQ(save.runModal(), PanelOK);
  EXPECT_EQ(save.path(), folder.path() / "settings.plist");

  SavePanel cancelled;
  steps = {[&](GtkFileChooser* c) {
    gtk_dialog_response(GTK_DIALOG(c), GTK_RESPONSE_CANCEL);
    return true;
  }};
  EXPECT_EQ(cancelled.runModal(), PanelCancel);
  EXPECT_TRUE(steps.empty());
  // The timer's function refers to locals of this test, so it must be stopped before they go out
  // of scope.
  run->invalidate();
}

}  // namespace
}  // namespace orvel::ui::gtk
