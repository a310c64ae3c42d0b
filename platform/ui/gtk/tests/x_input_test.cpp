#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../../tests/code_formatter.h"
#include "../../tests/sample_owner.h"
#include "gtk_test_support.h"
#include "orvel/ui/application.h"
#include "orvel/ui/gtk/presenter.h"
#include "orvel/ui/interface_file.h"
#include "orvel/ui/testing.h"

namespace orvel::ui::gtk {
namespace {

// What the sample window's owner heard, and the fields' texts.
struct Heard {
  std::vector<std::string> sent, changes, ends;
  std::string code, password;
  bool operator==(const Heard&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Heard& h) {
  const auto list = [&](const std::vector<std::string>& items) {
    out << "[";
    for (const auto& item : items) out << item << ";";
    out << "] ";
  };
  list(h.sent);
  list(h.changes);
  list(h.ends);
  return out << "code=" << h.code << " password=" << h.password;
}

class SampleWindow {
 public:
  SampleWindow() {
    const auto loaded = loadInterfaceFile(
        std::filesystem::path(ORVEL_SOURCE_DIR) / "platform/ui/tests/data/Sample.interface", &owner);
    if (!loaded) throw std::runtime_error(loaded.error);
    owner.code->setFormatter(std::make_shared<test::CodeFormatter>());
  }
  Heard heard() const {
    testing::Driver d(*owner.window);
    return {owner.sent, owner.changes, owner.ends, owner.code->stringValue(),
            d.find<TextField>(1002).stringValue()};
  }
  test::SampleOwner owner;
};

// Runs xdotool with the arguments, turning the loop (GTK takes the input meanwhile) until it ended.
void xdotool(const std::vector<std::string>& arguments) {
  std::vector<char*> argv{const_cast<char*>("xdotool")};
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execvp("xdotool", argv.data());
    _exit(127);
  }
  int status = -1;
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; },
                                       std::chrono::seconds(20)));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "xdotool failed";
  RunLoop::main().runUntilIdle();
}

// The middle of a view's widget on the X screen.
std::pair<std::string, std::string> screenPoint(const WindowMirror& mirror, const View& view) {
  GtkWidget* widget = mirror.widgetFor(view);
  GtkAllocation a;
  gtk_widget_get_allocation(widget, &a);
  int x = 0, y = 0;
  gtk_widget_translate_coordinates(widget, mirror.gtkWindow(), a.width / 2, a.height / 2, &x, &y);
  int originX = 0, originY = 0;
  gdk_window_get_origin(gtk_widget_get_window(mirror.gtkWindow()), &originX, &originY);
  return {std::to_string(originX + x), std::to_string(originY + y)};
}

// A person at the X server clicks and types into the sample window: the model hears the same calls
// and values as from the headless driver doing the same (formatter cleaning, focus by Tab, Escape
// and Return to the key-equivalent buttons).
TEST(XInput, APersonAtTheServerIsHeardAsTheDriver) {
  Application app(RunLoop::main());
  joinRunLoop();
  Heard byDriver;
  {
    SampleWindow sample;
    sample.owner.window->makeKeyAndOrderFront();
    testing::Driver d(*sample.owner.window);
    d.type(1001, "a-b");
    d.pressTab();
    d.typeKeys("pw");
    d.pressEscape();
    sample.owner.setValueForKey("canNext", PropertyValue(true));
    d.pressReturn();
    byDriver = sample.heard();
    sample.owner.window->close();
  }
  EXPECT_EQ(byDriver.code, "ab");
  EXPECT_EQ(byDriver.password, "pw");

  SampleWindow sample;
  Presenter presenter(app);
  sample.owner.window->makeKeyAndOrderFront();
  WindowMirror* mirror = presenter.mirrorFor(*sample.owner.window);
  ASSERT_NE(mirror, nullptr);
  support::waitUntilShown(*mirror);
  gtk_window_present(GTK_WINDOW(mirror->gtkWindow()));
  const auto [x, y] = screenPoint(*mirror, *sample.owner.code);
  xdotool({"mousemove", "--sync", x, y, "click", "1"});
  xdotool({"type", "--delay", "30", "a-b"});
  xdotool({"key", "Tab"});
  xdotool({"type", "--delay", "30", "pw"});
  xdotool({"key", "Escape"});
  sample.owner.setValueForKey("canNext", PropertyValue(true));
  RunLoop::main().runUntilIdle();
  xdotool({"key", "Return"});
  EXPECT_EQ(sample.heard(), byDriver);
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(mirror->widgetFor(*sample.owner.code))), "ab");

  // A click on Next at its place on the screen.
  const auto& next = testing::Driver(*sample.owner.window).find(101);
  const auto [nextX, nextY] = screenPoint(*mirror, next);
  xdotool({"mousemove", "--sync", nextX, nextY, "click", "1"});
  EXPECT_EQ(sample.owner.sent, (std::vector<std::string>{"cancel", "next", "next"}));
}

}  // namespace
}  // namespace orvel::ui::gtk
