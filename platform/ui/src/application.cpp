/*
 * Runs the life of a UI program around one run loop: launching, activation and hiding, modal
 * sessions, sheets, drags, context menus and termination. Work queued through perform reaches user
 * code by way of dispatch, which reports an exception instead of letting it unwind, and turnLoop
 * does the same for what the loop itself runs. Windows report to windowDidShow and windowDidHide,
 * which keep windows_ ordered front first; keyWindow, hiding and termination read that list. State
 * that observers follow changes between willChangeValueForKey and didChangeValueForKey, or through
 * changeMember, under the property names defined in the constructor.
 */
#include "orvel/ui/application.h"

#include <cxxabi.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#include "application_lifetime.h"
#include "orvel/paths.h"
#include "orvel/standard_user_defaults.h"
#include "orvel/ui/menu.h"
#include "orvel/ui/window.h"

namespace orvel::ui {

namespace {

// The newest application still alive, not owned here. Applications nest: each remembers the one
// before it as a plain pointer, so the newest must be destroyed first.
Application* g_currentApplication = nullptr;

// Falls back to the raw name when demangling fails. The buffer comes from malloc, so it is copied
// into the string and then freed; freeing null is harmless.
std::string demangled(const char* name) {
  int status = 0;
  char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string out = status == 0 && readable ? readable : name;
  std::free(readable);
  return out;
}

}  // namespace

Application& Application::shared() {
  if (!g_currentApplication) {
    // Made once and kept for the process, like the main run loop it turns.
    static Application* made = new Application(RunLoop::main());
    return *made;
  }
  return *g_currentApplication;
}

Application::Application(RunLoop& loop) : loop_(loop), previous_(g_currentApplication) {
  g_currentApplication = this;
  screens_.push_back(Screen{{0, 0, 1920, 1080}, {0, 0, 1920, 1080 - 24}});
  // The getters read the members when asked, so they hold no copies. The names must match the
  // strings given to changeMember and willChangeValueForKey elsewhere, or observers hear nothing.
  defineProperty("delegate", [this] { return PropertyValue(delegate_); });
  defineProperty("active", [this] { return PropertyValue(active_); });
  defineProperty("hidden", [this] { return PropertyValue(hidden_); });
  defineProperty("activationRequests",
                 [this] { return PropertyValue(static_cast<std::int64_t>(activationRequests_)); });
  // Observable so that a backend can show windows as they come and go; the value is their number.
  defineProperty("windows", [this] { return PropertyValue(static_cast<std::int64_t>(windows_.size())); });
  defineProperty("contextMenu", [this] { return PropertyValue(contextMenu_.has_value()); });
  defineProperty("dragging", [this] { return PropertyValue(dragging_.has_value()); });
}

Application::~Application() {
  // Ended first because queued actions capture this and were handed to the loop with liveness_;
  // the loop is only referenced here and can outlive the application.
  liveness_.end();
  // Walks a copy, since ordering a window out can lead to windowDidHide, which erases from
  // windows_.
  for (const auto windows = windows_; const auto& w : windows) w->orderOut();
  if (g_currentApplication == this) g_currentApplication = previous_;
}

void Application::setDelegate(std::shared_ptr<Object> delegate) {
  changeMember("delegate", delegate_, std::move(delegate));
}

// Null both when there is no delegate and when the object set is not an ApplicationDelegate, so
// callers test the result.
ApplicationDelegate* Application::delegate() const {
  return dynamic_cast<ApplicationDelegate*>(delegate_.get());
}

// Looks only at the first entry, the window shown last. A sheet attached to it takes its place as
// the key window.
Window* Application::keyWindow() const {
  for (const auto& w : windows_) {
    if (!w->attachedSheet()) return w.get();
    return w->attachedSheet();
  }
  return nullptr;
}

namespace {

// Orders out the shown windows that `leaves` picks and remembers them.
void takeOff(const std::vector<std::shared_ptr<Window>>& shown,
             const std::function<bool(const Window&)>& leaves, std::vector<std::weak_ptr<Window>>& taken) {
  // The argument is the application's own windows_, which shrinks as windows are ordered out,
  // hence the copy.
  for (const auto windows = shown; const auto& w : windows) {
    if (!leaves(*w)) continue;
    taken.push_back(w);
    w->orderOut();
  }
}

// Shows the remembered windows again, unless they were closed meanwhile.
void putBack(std::vector<std::weak_ptr<Window>>& taken) {
  // The list is emptied before any window is shown, so code that runs during orderFront can record
  // windows in it afresh.
  const auto windows = std::move(taken);
  taken.clear();
  for (const auto& weak : windows)
    if (const auto w = weak.lock(); w && !w->isClosed() && !w->isVisible()) w->orderFront();
}

}  // namespace

void Application::activate() {
  changeMember("active", active_, true);
  putBack(hiddenByDeactivation_);
}

// The count rises on each call, so observers get a new value even when the application was already
// active.
void Application::activateIgnoringOtherApps() {
  activate();
  changeMember("activationRequests", activationRequests_, activationRequests_ + 1);
}

void Application::deactivate() {
  if (!active_) return;
  changeMember("active", active_, false);
  // Deactivation and hiding keep separate lists, so activate brings back only what was taken here
  // and unhide only what hide took.
  takeOff(
      windows_, [](const Window& w) { return w.hidesOnDeactivate(); }, hiddenByDeactivation_);
}

void Application::hide() {
  if (hidden_) return;
  changeMember("hidden", hidden_, true);
  takeOff(
      windows_, [](const Window& w) { return w.canHide(); }, hiddenByHiding_);
}

void Application::unhide() {
  if (!hidden_) return;
  changeMember("hidden", hidden_, false);
  putBack(hiddenByHiding_);
}

// The delegate is fetched again for the second call because the first may have replaced it.
// running_ is set before activation; until then windowDidHide does not consider ending the
// application.
void Application::finishLaunching() {
  if (auto* d = delegate()) dispatch([&] { d->applicationWillFinishLaunching(*this); });
  running_ = true;
  activate();
  if (auto* d = delegate()) dispatch([&] { d->applicationDidFinishLaunching(*this); });
}

void Application::run() {
  // Launching is skipped if the caller has already done it. The hour in the loop below is only the
  // longest single wait, as terminated_ is tested again after every turn.
  if (!running_) finishLaunching();
  while (!terminated_) turnLoop(std::chrono::hours(1));
}

void Application::terminate() {
  if (terminated_) return;
  auto* d = delegate();
  // The delegate can refuse here, before anything has changed. This call is not wrapped in
  // dispatch, so an exception from it leaves terminate with the application still running.
  if (d && !d->applicationShouldTerminate(*this)) return;
  if (d) dispatch([&] { d->applicationWillTerminate(*this); });
  // Both flags change before the windows close: a repeated terminate then returns at once, and
  // windowDidHide does not ask about the last window again.
  terminated_ = true;
  running_ = false;
  for (const auto windows = windows_; const auto& w : windows) w->close();
  loop_.stop();
}

// Only an object made here is cached in defaults_. The shared answers are looked up on each call,
// so a main bundle set later still counts. The result is null when the user's folders cannot be
// found.
UserDefaults* Application::userDefaults() {
  if (defaults_) return defaults_.get();
  // The process's shared defaults, which the libraries loaded here use too, unless the main bundle
  // names another domain: two objects on one file would overwrite each other's settings.
  const auto identifier = mainBundle_ ? mainBundle_->identifier() : std::nullopt;
  if (!identifier || !isUsableDefaultsDomain(*identifier)) return standardUserDefaults();
  const auto folders = paths::userFolders(geteuid());
  if (!folders) return nullptr;
  if (*identifier == standardDefaultsDomain()) {
    auto* shared = standardUserDefaults();
    // The same domain is not enough: the shared object is used only if its file also lies in this
    // user's preferences folder, otherwise the two would be different files.
    if (shared && shared->file().parent_path() == folders->preferences) return shared;
  }
  defaults_ = std::make_unique<UserDefaults>(folders->preferences, *identifier);
  return defaults_.get();
}

std::vector<std::string> Application::localizations() const {
  std::vector<std::string> languages;
  if (!mainBundle_) return languages;
  std::error_code ec;
  // With the error code, a missing or unreadable folder gives an empty list instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(mainBundle_->resourcesFolder(), ec)) {
    const auto name = entry.path().filename().string();
    // The suffix has 6 characters, so "en.lproj" yields "en", while a folder named just ".lproj"
    // is left out.
    if (entry.is_directory(ec) && name.size() > 6 && name.ends_with(".lproj"))
      languages.push_back(name.substr(0, name.size() - 6));
  }
  // Directory order is unspecified; sorting keeps the last fallback of preferredLocalization, the
  // first entry, stable.
  std::sort(languages.begin(), languages.end());
  return languages;
}

std::string Application::preferredLocalization() const {
  const auto available = localizations();
  for (const auto& wanted : preferredLanguages()) {
    // For "de_AT" this tries "de_AT" and then "de" before moving to the next wanted language.
    // Without an underscore find gives npos and the same text is simply tried twice.
    for (const auto& candidate : {wanted, wanted.substr(0, wanted.find('_'))}) {
      if (std::find(available.begin(), available.end(), candidate) != available.end()) return candidate;
    }
  }
  if (mainBundle_) {
    // The bundle's own region is returned even if no folder exists for it, so callers must not
    // assume that one does.
    if (const auto* region = mainBundle_->infoValue("CFBundleDevelopmentRegion");
        region && region->asString()) {
      return *region->asString();
    }
  }
  return available.empty() ? "en" : available.front();
}

// Takes the first name that is not empty: the bundle's two keys in order, then its folder name
// without extension ("Editor.app" gives "Editor"), then the name the process was started under.
std::string Application::applicationName() const {
  if (mainBundle_) {
    for (const char* key : {"CFBundleDisplayName", "CFBundleName"}) {
      const Value* value = mainBundle_->infoValue(key);
      if (const std::string* text = value ? value->asString() : nullptr; text && !text->empty()) return *text;
    }
    if (const std::string stem = mainBundle_->path().stem().string(); !stem.empty()) return stem;
  }
  return program_invocation_short_name ? program_invocation_short_name : std::string();
}

bool Application::showHelp() {
  if (!helpOpener_ || !mainBundle_) return false;
  const auto resources = mainBundle_->resourcesFolder();
  std::error_code ec;
  // Help in the preferred language wins over the general folder. Errors count as a missing file,
  // and false tells the caller that nothing was opened.
  for (const auto& folder : {resources / (preferredLocalization() + ".lproj") / "Help", resources / "Help"}) {
    if (std::filesystem::is_regular_file(folder / "index.html", ec)) {
      helpOpener_(folder / "index.html");
      return true;
    }
  }
  return false;
}

// Throws the exception again to learn its type, so error must not be null. NamedException comes
// first so that its own name is printed rather than its C++ type; typeid gives the dynamic type of
// the others.
void Application::reportException(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const NamedException& e) {
    std::fprintf(stderr, "Uncaught exception %s: %s\n", e.name().c_str(), e.what());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Uncaught exception %s: %s\n", demangled(typeid(e).name()).c_str(), e.what());
  } catch (...) {
    std::fprintf(stderr, "Uncaught exception of unknown type\n");
  }
  std::fflush(stderr);
}

// An exception ends only the action. The caller goes on, so terminate still finishes when
// applicationWillTerminate throws.
void Application::dispatch(const std::function<void()>& action) {
  try {
    action();
  } catch (...) {
    reportException(std::current_exception());
  }
}

void Application::perform(std::function<void()> action) {
  loop_.perform(liveness_, [this, action = std::move(action)] { dispatch(action); });
}

void Application::performInDefaultMode(std::function<void()> action) {
  loop_.perform(liveness_, [this, action = std::move(action)] {
    // Tested when the action's turn comes, not when it was queued, so an action queued before a
    // session began is held back too.
    if (!modal_.empty())
      waitingForDefaultMode_.push_back(action);
    else
      dispatch(action);
  });
}

bool Application::turnLoop(Duration timeout) {
  try {
    return loop_.runOnce(timeout);
  } catch (...) {
    reportException(std::current_exception());
    // A throw means that something ran, so the draining loops in runUntil go on instead of taking
    // the loop for idle.
    return true;
  }
}

bool Application::runUntil(const std::function<bool()>& done, Duration limit) {
  if (auto* testClock = dynamic_cast<TestClock*>(&loop_.clock())) {
    // Time moves only as far as the wait needs: from one timer firing to the next.
    const auto end = testClock->now() + limit;
    // Runs all that is ready, then jumps to the next timer. With a limit of 10 s and timers at 3 s
    // and 12 s, the clock moves to 3, that timer fires, and since 12 lies past the end the clock
    // stops at 10 for a last drain.
    for (;;) {
      while (turnLoop(Duration::zero())) {
        if (done()) return true;
      }
      if (done()) return true;
      const auto next = loop_.nextFireDate();
      if (!next || *next > end) {
        testClock->advanceTo(end);
        while (turnLoop(Duration::zero())) {
        }
        return done();
      }
      // An overdue timer lies in the past; max keeps the clock from going back.
      testClock->advanceTo(std::max(*next, testClock->now()));
    }
  }
  const auto end = loop_.clock().now() + limit;
  // done is asked before the time, so a condition that already holds succeeds even with a zero
  // limit. Waits of at most 50 ms let it notice changes that do not wake the loop.
  while (!done()) {
    const auto now = loop_.clock().now();
    if (now >= end) return false;
    turnLoop(std::min<Duration>(end - now, std::chrono::milliseconds(50)));
  }
  return true;
}

int Application::runModalForWindow(Window& window) {
  // Shared with modal_, so the answer stays readable here whatever nested sessions do to that
  // vector.
  auto session = std::make_shared<ModalSession>(ModalSession{&window, std::nullopt});
  modal_.push_back(session);
  window.makeKeyAndOrderFront();
  announceModal(window);
  while (!session->response) {
    // A window closed or taken off screen without an answer ends the session as aborted; otherwise
    // this loop would never finish.
    if (window.isClosed() || !window.isVisible())
      session->response = ModalResponseAbort;
    else
      turnLoop(std::chrono::milliseconds(100));
  }
  std::erase(modal_, session);
  // When a nested session ends, an outer one is still running and the actions stay held.
  if (modal_.empty()) {
    // Ordinary actions held back by the session run now, in their order.
    auto waiting = std::move(waitingForDefaultMode_);
    waitingForDefaultMode_.clear();
    for (auto& action : waiting) perform(std::move(action));
  }
  return *session->response;
}

void Application::stopModal(int response) {
  // Answers the innermost session only, and the first answer stands.
  if (!modal_.empty() && !modal_.back()->response) modal_.back()->response = response;
  loop_.perform([] {});  // wakes the loop so the session sees its answer
}

Window* Application::modalWindow() const { return modal_.empty() ? nullptr : modal_.back()->window; }

int Application::addModalHook(ModalHook hook) {
  modalHooks_.push_back({nextHookId_, std::move(hook)});
  return nextHookId_++;
}

void Application::removeModalHook(int id) {
  std::erase_if(modalHooks_, [id](const auto& entry) { return entry.first == id; });
}

void Application::announceModal(Window& window) {
  for (const auto hooks = modalHooks_; const auto& entry : hooks) {
    // Each hook runs inside the session's loop, as a person would act on the shown window.
    perform([hook = entry.second, w = window.weak_from_this()] {
      // The hook runs later, so the window is held weakly and the hook is skipped if it has gone.
      if (const auto shown = w.lock()) hook(*shown);
    });
  }
}

void Application::beginSheet(std::shared_ptr<Window> sheet, Window& parent,
                             std::function<void(int)> completion) {
  if (!sheet || parent.attachedSheet()) throw std::logic_error("a window shows one sheet at a time");
  // The reference is taken before the pointer is moved into the parent.
  Window& s = *sheet;
  parent.setSheet(std::move(sheet));
  sheets_.push_back(Sheet{&s, &parent, std::move(completion)});
  s.orderFront();
  announceModal(s);
}

void Application::endSheet(Window& sheet, int response) {
  const auto found =
      std::find_if(sheets_.begin(), sheets_.end(), [&](const Sheet& s) { return s.sheet == &sheet; });
  if (found == sheets_.end()) return;
  // The record leaves sheets_ before any window code runs, so a second endSheet for this sheet
  // finds nothing and callbacks may change the list.
  Sheet ended = std::move(*found);
  sheets_.erase(found);
  // clearSheet may drop the parent's hold on the sheet; this one lasts through the function and,
  // if there is a completion, until that has run.
  const auto keep = sheet.shared_from_this();
  sheet.orderOut();
  ended.parent->clearSheet();
  // The completion runs once the sheet is gone, on a later pass.
  if (ended.completion)
    perform([completion = std::move(ended.completion), response, keep] { completion(response); });
}

void Application::windowDidShow(Window& window) {
  // Taken before the list changes, to tell the old key window afterwards that it resigned. Showing
  // the window already in front changes nothing and sends no message.
  Window* before = keyWindow();
  const auto keep = before ? before->weak_from_this().lock() : nullptr;
  willChangeValueForKey("windows");
  // Removing before inserting moves a window already listed to the front without a duplicate,
  // within a single change for observers.
  std::erase_if(windows_, [&](const auto& w) { return w.get() == &window; });
  windows_.insert(windows_.begin(), window.shared_from_this());
  didChangeValueForKey("windows");
  if (before && before != keyWindow() && before->delegate()) before->delegate()->windowDidResignKey(*before);
}

void Application::beep() {
  ++beepCount_;
  if (beeper_) beeper_();
}

void Application::windowDidHide(Window& window) {
  // The erase below may drop the last reference, yet the window is still asked isClosed
  // afterwards.
  const auto keep = window.weak_from_this().lock();
  willChangeValueForKey("windows");
  std::erase_if(windows_, [&](const auto& w) { return w.get() == &window; });
  didChangeValueForKey("windows");
  // Only closing the last window counts. Ordering it out, as hide does, also empties the list but
  // must not end the application.
  if (running_ && windows_.empty() && window.isClosed()) {
    if (auto* d = delegate(); d && d->applicationShouldTerminateAfterLastWindowClosed(*this)) {
      // Queued rather than called, so the closing under way can finish first.
      perform([this] { terminate(); });
    }
  }
}

}  // namespace orvel::ui

namespace orvel::ui {

namespace {

bool takesAnyOf(const View& view, const DraggingPasteboard& pasteboard) {
  return std::any_of(view.registeredDraggedTypes().begin(), view.registeredDraggedTypes().end(),
                     [&](const std::string& type) { return pasteboard.count(type) > 0; });
}

}  // namespace

void Application::beginDragging(DraggingSession session) {
  willChangeValueForKey("dragging");
  dragging_ = std::move(session);
  didChangeValueForKey("dragging");
}

bool Application::dropDragging(Window& window, Point inWindow) {
  if (!dragging_) return false;
  DraggingSession session = std::move(*dragging_);
  // Ended before the view is called: the drag is over whether or not a view takes it, and the
  // handler can begin a new one.
  endDragging();
  // Starts at the view hit and climbs until one has registered a type on the pasteboard. If
  // performDragOperation throws, the result stays false.
  View* target = window.contentView() ? window.contentView()->hitTest(inWindow) : nullptr;
  while (target && !takesAnyOf(*target, session.pasteboard)) target = target->superview();
  if (!target) return false;
  bool taken = false;
  dispatch([&] {
    taken =
        target->performDragOperation(DraggingInfo{std::move(session.pasteboard), inWindow, session.source});
  });
  return taken;
}

void Application::endDragging() {
  if (!dragging_) return;
  willChangeValueForKey("dragging");
  dragging_.reset();
  didChangeValueForKey("dragging");
}

}  // namespace orvel::ui

namespace orvel::ui {

void Application::popUpContextMenu(std::shared_ptr<Menu> menu, Window& window, Point inWindow, View* view) {
  if (!menu) return;
  willChangeValueForKey("contextMenu");
  // window and view are plain pointers; viewGoesAway and windowGoesAway dismiss the menu before
  // they dangle.
  contextMenu_ = ContextMenu{std::move(menu), &window, inWindow, view};
  didChangeValueForKey("contextMenu");
}

void Application::dismissContextMenu() {
  if (!contextMenu_) return;
  willChangeValueForKey("contextMenu");
  contextMenu_.reset();
  didChangeValueForKey("contextMenu");
}

}  // namespace orvel::ui

namespace orvel::ui::detail {

// Compares addresses only and calls nothing on the view, so it can be used while the view is being
// destroyed.
void viewGoesAway(const View& view) {
  Application* app = g_currentApplication;
  if (!app) return;
  if (const auto* drag = app->draggingSession(); drag && drag->source == &view) app->endDragging();
  if (const auto* shown = app->contextMenu(); shown && shown->view == &view) app->dismissContextMenu();
}

void windowGoesAway(const Window& window) {
  Application* app = g_currentApplication;
  if (!app) return;
  if (const auto* shown = app->contextMenu(); shown && shown->window == &window) app->dismissContextMenu();
}

}  // namespace orvel::ui::detail
