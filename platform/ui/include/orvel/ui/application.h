// The application: its windows and menu, its delegate, its defaults and bundle, and the event
// loop on the main run loop with nested modal sessions.
#pragma once

#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orvel/bundle.h"
#include "orvel/liveness.h"
#include "orvel/run_loop.h"
#include "orvel/ui/dragging.h"
#include "orvel/ui/geometry.h"
#include "orvel/ui/object.h"
#include "orvel/user_defaults.h"

namespace orvel::ui {

class Application;
class Menu;
class View;
class Window;

class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual void applicationWillFinishLaunching(Application&) {}
  virtual void applicationDidFinishLaunching(Application&) {}
  virtual bool applicationShouldTerminate(Application&) { return true; }
  virtual void applicationWillTerminate(Application&) {}
  virtual bool applicationShouldTerminateAfterLastWindowClosed(Application&) { return false; }
};

struct Screen {
  Rect frame;
  Rect visibleFrame;  // without the menu bar and docks
};

// An error with a name of its own, reported by name and reason when it reaches the event loop.
class NamedException : public std::runtime_error {
 public:
  NamedException(std::string name, const std::string& reason)
      : std::runtime_error(reason), name_(std::move(name)) {}
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

// Answers of modal sessions.
enum ModalResponse : int {
  ModalResponseStop = -1000,
  ModalResponseAbort = -1001,
  ModalResponseContinue = -1002
};

class Application : public Object {
 public:
  // The application of this process; made on first use over RunLoop::main() unless one was
  // made before (one made explicitly is the shared one while it lives).
  static Application& shared();
  explicit Application(RunLoop& loop = RunLoop::main());
  ~Application() override;
  std::string className() const override { return "Application"; }

  RunLoop& runLoop() const { return loop_; }

  // The delegate is an object too, so that key paths such as "delegate.windowController" reach it.
  void setDelegate(std::shared_ptr<Object> delegate);
  const std::shared_ptr<Object>& delegateObject() const { return delegate_; }
  ApplicationDelegate* delegate() const;

  const std::shared_ptr<Menu>& mainMenu() const { return mainMenu_; }
  void setMainMenu(std::shared_ptr<Menu> menu) { mainMenu_ = std::move(menu); }

  // Shown windows, front to back (observable as "windows").
  const std::vector<std::shared_ptr<Window>>& windows() const { return windows_; }
  Window* keyWindow() const;
  bool isActive() const { return active_; }
  // Windows that hide on deactivation leave the screen with the application's activity and
  // come back with it; so do those that can hide when the application hides and unhides.
  void activate();
  void deactivate();
  // Activates the application even while another one has the focus: a backend brings the key
  // window to the front with the focus. The observable "activationRequests" counts these calls.
  void activateIgnoringOtherApps();
  unsigned long activationRequests() const { return activationRequests_; }
  bool isHidden() const { return hidden_; }
  void hide();
  void unhide();

  // Tells the delegate that launching begins and has finished.
  void finishLaunching();
  bool isRunning() const { return running_; }
  // Turns the main loop until terminate().
  void run();
  // Asks the delegate, tells it, closes the windows and stops run().
  void terminate();
  bool isTerminated() const { return terminated_; }

  // The application's defaults: those set here, else the process's shared defaults
  // (standardUserDefaults) when the main bundle is the program's own or names no usable domain,
  // else made on first use in the user's preferences folder (under the paths root) under the
  // main bundle's identifier. Null when the user's folders are unknown.
  void setUserDefaults(std::unique_ptr<UserDefaults> defaults) { defaults_ = std::move(defaults); }
  UserDefaults* userDefaults();
  void setMainBundle(std::optional<Bundle> bundle) { mainBundle_ = std::move(bundle); }
  const std::optional<Bundle>& mainBundle() const { return mainBundle_; }
  // The name a person knows the application by: the main bundle's CFBundleDisplayName or
  // CFBundleName, else the bundle's name without its extension, else the program's name.
  std::string applicationName() const;
  // The bundle's languages (its <lang>.lproj folders), and the one the user gets first.
  std::vector<std::string> localizations() const;
  std::string preferredLocalization() const;
  // Opens the application's help: the opener gets Resources/<lang>.lproj/Help/index.html (or the
  // bundle's Help folder). Without an opener nothing happens.
  void setHelpOpener(std::function<void(const std::filesystem::path&)> opener) {
    helpOpener_ = std::move(opener);
  }
  bool showHelp();

  // Tells the user that something was refused; the backend makes the sound.
  void beep();
  std::size_t beepCount() const { return beepCount_; }
  void setBeeper(std::function<void()> beeper) { beeper_ = std::move(beeper); }

  const std::vector<Screen>& screens() const { return screens_; }
  void setScreens(std::vector<Screen> screens) { screens_ = std::move(screens); }
  const Screen& mainScreen() const { return screens_.front(); }

  // Runs an action; an exception it throws is written to standard error with its name and
  // reason and goes no further.
  void dispatch(const std::function<void()>& action);
  static void reportException(std::exception_ptr error);
  // Runs an action on a later pass of the main loop, through dispatch.
  void perform(std::function<void()> action);
  // As perform, but it waits while a modal session runs.
  void performInDefaultMode(std::function<void()> action);
  // One pass of the loop, exceptions reported.
  bool turnLoop(Duration timeout);
  // Turns the loop until the condition holds; false when the limit ran out first. On a loop
  // with a test clock the clock is moved on from timer to timer, up to the limit.
  bool runUntil(const std::function<bool()>& done, Duration limit);

  // Modal sessions nest: the window is shown and the loop turns until stopModal (the answer) or
  // its window closes (ModalResponseAbort). Timers and ordinary actions go on meanwhile.
  int runModalForWindow(Window& window);
  void stopModal(int response = ModalResponseStop);
  Window* modalWindow() const;
  std::size_t modalDepth() const { return modal_.size(); }
  // Hooks told whenever a modal session or sheet begins (the headless driver answers through them).
  using ModalHook = std::function<void(Window&)>;
  int addModalHook(ModalHook hook);
  void removeModalHook(int id);

  // A sheet: attached to `parent` (which then takes no input), shown; endSheet detaches it and,
  // on a later pass, runs the completion with the answer.
  void beginSheet(std::shared_ptr<Window> sheet, Window& parent, std::function<void(int)> completion);
  void endSheet(Window& sheet, int response);

  // A menu shown at a point of a window (for a view) until an item is chosen or it is dismissed;
  // a new one takes its place. Observable as "contextMenu".
  struct ContextMenu {
    std::shared_ptr<Menu> menu;
    Window* window = nullptr;
    Point location;  // in the window
    View* view = nullptr;
  };
  void popUpContextMenu(std::shared_ptr<Menu> menu, Window& window, Point inWindow, View* view = nullptr);
  const ContextMenu* contextMenu() const { return contextMenu_ ? &*contextMenu_ : nullptr; }
  void dismissContextMenu();

  // The drag under way (View::dragImage began it), or null; one at a time, a new one replaces it.
  // Observable as "dragging".
  const DraggingSession* draggingSession() const { return dragging_ ? &*dragging_ : nullptr; }
  void beginDragging(DraggingSession session);
  // The drag ends over a point of a window: the deepest visible view there registered for one of
  // its types takes it (or the nearest such view above it). True when a view took it.
  bool dropDragging(Window& window, Point inWindow);
  // The drag ends where no view of ours is (a backend whose drag left for another program).
  void endDragging();

 private:
  friend class Window;
  void windowDidShow(Window& window);
  void windowDidHide(Window& window);
  void announceModal(Window& window);

  struct ModalSession {
    Window* window;
    std::optional<int> response;
  };
  struct Sheet {
    Window* sheet;
    Window* parent;
    std::function<void(int)> completion;
  };

  RunLoop& loop_;
  Application* previous_;
  // Actions queued on the loop run only while the application is there.
  Liveness liveness_;
  std::shared_ptr<Object> delegate_;
  std::shared_ptr<Menu> mainMenu_;
  std::vector<std::shared_ptr<Window>> windows_;
  bool active_ = false;
  unsigned long activationRequests_ = 0;
  bool hidden_ = false;
  // Windows taken off the screen by deactivation or hiding, to be shown again.
  std::vector<std::weak_ptr<Window>> hiddenByDeactivation_, hiddenByHiding_;
  bool running_ = false;
  bool terminated_ = false;
  std::unique_ptr<UserDefaults> defaults_;
  std::optional<Bundle> mainBundle_;
  std::function<void(const std::filesystem::path&)> helpOpener_;
  std::vector<Screen> screens_;
  std::size_t beepCount_ = 0;
  std::function<void()> beeper_;
  std::vector<std::shared_ptr<ModalSession>> modal_;
  std::deque<std::function<void()>> waitingForDefaultMode_;
  std::vector<std::pair<int, ModalHook>> modalHooks_;
  int nextHookId_ = 1;
  std::vector<Sheet> sheets_;
  std::optional<DraggingSession> dragging_;
  std::optional<ContextMenu> contextMenu_;
};

}  // namespace orvel::ui
