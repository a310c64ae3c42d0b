// A screen reader's walk of a window over the accessibility bus (AT-SPI), as Orca makes it: a
// private bus of the accessibility kind with its registry, a program showing the sample window with
// GTK's bridge on, and this test as the screen reader. Every control a person can use is found
// with its role and name, and a skinned button's press reaches the program.
#include <atspi/atspi.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "WaitFor.h"
#include "orvel/processes.h"
#include "orvel/unique_fd.h"

namespace orvel::ui::gtk {
namespace {

using namespace std::chrono_literals;

struct Found {
  std::string role, name;
  bool usable = false;  // focusable, or with an action
  bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Found& f) {
  return out << f.role << " '" << f.name << "'" << (f.usable ? " usable" : "");
}

std::string taken(gchar* text) {
  std::string copy = text ? text : "";
  g_free(text);
  return copy;
}

// What the screen reader learns of one accessible.
Found foundOf(AtspiAccessible* accessible) {
  Found found;
  found.role = taken(atspi_accessible_get_role_name(accessible, nullptr));
  found.name = taken(atspi_accessible_get_name(accessible, nullptr));
  if (AtspiStateSet* states = atspi_accessible_get_state_set(accessible)) {
    found.usable = atspi_state_set_contains(states, ATSPI_STATE_FOCUSABLE);
    g_object_unref(states);
  }
  if (AtspiAction* action = atspi_accessible_get_action_iface(accessible)) {
    found.usable = found.usable || atspi_action_get_n_actions(action, nullptr) > 0;
    g_object_unref(action);
  }
  return found;
}

// The accessible and everything below it, parents first.
void walk(AtspiAccessible* accessible, const std::function<void(AtspiAccessible*)>& visit, int depth = 0) {
  if (depth > 32) return;
  visit(accessible);
  const gint children = atspi_accessible_get_child_count(accessible, nullptr);
  for (gint i = 0; i < children; ++i)
    if (AtspiAccessible* child = atspi_accessible_get_child_at_index(accessible, i, nullptr)) {
      walk(child, visit, depth + 1);
      g_object_unref(child);
    }
}

// The first line the program writes within the limit, without its newline.
std::string lineFrom(int fd, std::chrono::milliseconds limit) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (char c = 0; c != '\n';) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd readable{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0 ||
        ::read(fd, &c, 1) != 1)
      return line;
    if (c != '\n') line += c;
  }
  return line;
}

class AccessibilityBus : public ::testing::Test {
 protected:
  AccessibilityBus() {
    address_ = "unix:path=" + (folder_.path() / "bus").string();
    SpawnRequest bus;
    bus.program = *programOnPath("dbus-daemon");
    bus.arguments = {"--config-file=/usr/share/defaults/at-spi2/accessibility.conf", "--address=" + address_,
                     "--nofork"};
    // The registry it starts for the screen reader finds the bus by the same address.
    bus.environment = ownEnvironmentWith({"AT_SPI_BUS_ADDRESS=" + address_});
    bus.endsWithStarter = true;
    bus_ = spawnProcess(bus);
    EXPECT_TRUE(::waitFor([&] { return std::filesystem::exists(folder_.path() / "bus"); }));

    int input[2], output[2];
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    UniqueFd inputRead(input[0]), outputWrite(output[1]);
    probeInput_.reset(input[1]);
    probeOutput_.reset(output[0]);
    SpawnRequest probe;
    probe.program = ORVEL_ACCESSIBILITY_PROBE;
    probe.environment = ownEnvironmentWith({"AT_SPI_BUS_ADDRESS=" + address_}, {"NO_AT_BRIDGE"});
    probe.standardInput = inputRead.get();
    probe.standardOutput = outputWrite.get();
    probe.endsWithStarter = true;
    probe_ = spawnProcess(probe);
    EXPECT_EQ(lineFrom(probeOutput_.get(), 20s), "shown");
    ::setenv("AT_SPI_BUS_ADDRESS", address_.c_str(), 1);
    atspi_init();
  }
  ~AccessibilityBus() override {
    atspi_exit();
    ::unsetenv("AT_SPI_BUS_ADDRESS");
    probeInput_.reset();  // the probe ends
    waitForExit(probe_);
    ::kill(bus_, SIGTERM);
    waitForExit(bus_);
  }

  // The probe's application as the registry lists it.
  AtspiAccessible* probeApplication() {
    AtspiAccessible* found = nullptr;
    ::waitFor(
        [&] {
          AtspiAccessible* desktop = atspi_get_desktop(0);
          const gint count = atspi_accessible_get_child_count(desktop, nullptr);
          for (gint i = 0; i < count && !found; ++i) {
            AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, i, nullptr);
            if (!application) continue;
            if (static_cast<pid_t>(atspi_accessible_get_process_id(application, nullptr)) == probe_)
              found = application;
            else
              g_object_unref(application);
          }
          g_object_unref(desktop);
          return found != nullptr;
        },
        10s);
    return found;
  }

  test::TempFolder folder_{"orvel-atspi"};
  std::string address_;
  pid_t bus_ = -1, probe_ = -1;
  UniqueFd probeInput_, probeOutput_;
};

TEST_F(AccessibilityBus, AScreenReaderFindsEveryControlNamedAndPressesASkinnedButton) {
  AtspiAccessible* application = probeApplication();
  ASSERT_NE(application, nullptr) << "the probe never joined the accessibility bus";
  std::vector<Found> found;
  AtspiAccessible* reload = nullptr;
  walk(application, [&](AtspiAccessible* accessible) {
    found.push_back(foundOf(accessible));
    if (!reload && found.back().name == "Reload")
      reload = static_cast<AtspiAccessible*>(g_object_ref(accessible));
  });
  std::vector<Found> unnamed;
  for (const auto& f : found)
    if (f.usable && f.name.empty() && f.role != "label" && f.role != "filler" && f.role != "panel" &&
        f.role != "scroll bar")
      unnamed.push_back(f);
  EXPECT_EQ(unnamed, std::vector<Found>{});
  for (const Found& wanted : {Found{"password text", "Password:", true}, Found{"push button", "Reload", true},
                              Found{"check box", "Remember", true}, Found{"push button", "Help", true},
                              Found{"list", "Title", true}})
    EXPECT_NE(std::find(found.begin(), found.end(), wanted), found.end()) << wanted;

  // The screen reader presses the skinned Reload button through its action.
  ASSERT_NE(reload, nullptr);
  AtspiAction* action = atspi_accessible_get_action_iface(reload);
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(taken(atspi_action_get_action_name(action, 0, nullptr)), "click");
  EXPECT_TRUE(atspi_action_do_action(action, 0, nullptr));
  EXPECT_EQ(lineFrom(probeOutput_.get(), 10s), "pressed Reload");
  g_object_unref(action);
  g_object_unref(reload);
  g_object_unref(application);
}

}  // namespace
}  // namespace orvel::ui::gtk
