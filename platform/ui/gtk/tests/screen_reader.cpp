/*
 * Runs a private accessibility bus and a probe program as child processes, then reads the probe's
 * accessibles over AT-SPI in this process. A test makes the bus first, starts the probe with the
 * bus's address, waits for a line from it, and looks up its application by process id. From there,
 * walks and list reads copy roles, names and states into plain values. References from AT-SPI are
 * released here, except the accessibles returned to the caller, who must release them.
 */
#include "screen_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "WaitFor.h"
#include "orvel/processes.h"

namespace orvel::ui::gtk::support {

namespace {

// False also when the accessible gives no state set. The set is a reference of our own and is
// released here.
bool hasState(AtspiAccessible* accessible, AtspiStateType state) {
  AtspiStateSet* states = atspi_accessible_get_state_set(accessible);
  if (!states) return false;
  const bool has = atspi_state_set_contains(states, state);
  g_object_unref(states);
  return has;
}

}  // namespace

ScreenReaderBus::ScreenReaderBus() : address_("unix:path=" + (folder_.path() / "bus").string()) {
  SpawnRequest bus;
  // Needs dbus-daemon on the path, as the result is dereferenced unchecked.
  bus.program = *programOnPath("dbus-daemon");
  // Without forking, the spawned process is the daemon itself, so bus_ is the right one to signal
  // and wait for at the end.
  bus.arguments = {"--config-file=/usr/share/defaults/at-spi2/accessibility.conf", "--address=" + address_,
                   "--nofork"};
  // The registry it starts for the screen reader finds the bus by the same address.
  bus.environment = ownEnvironmentWith({addressSetting()});
  bus.endsWithStarter = true;
  bus_ = spawnProcess(bus);
  // The daemon makes its socket file when it starts listening, so nothing should connect before
  // this. A timeout is recorded as a test failure, but construction goes on.
  EXPECT_TRUE(::waitFor([&] { return std::filesystem::exists(folder_.path() / "bus"); }));
}

// This process leaves the bus before the daemon is stopped. The folder with the socket is a
// member, so it is removed after the daemon's exit has been waited for.
ScreenReaderBus::~ScreenReaderBus() {
  if (joined_) {
    atspi_exit();
    ::unsetenv("AT_SPI_BUS_ADDRESS");
  }
  ::kill(bus_, SIGTERM);
  waitForExit(bus_);
}

// Joins the bus on the first call, with the address set before atspi_init so that AT-SPI connects
// to this bus and not the desktop's. The desktop's children are then read afresh on each try, as
// the program may register late. The match keeps its reference for the caller, and the others are
// released.
AtspiAccessible* ScreenReaderBus::applicationOf(pid_t program) {
  if (!joined_) {
    ::setenv("AT_SPI_BUS_ADDRESS", address_.c_str(), 1);
    atspi_init();
    joined_ = true;
  }
  AtspiAccessible* found = nullptr;
  ::waitFor(
      [&] {
        AtspiAccessible* desktop = atspi_get_desktop(0);
        const gint count = atspi_accessible_get_child_count(desktop, nullptr);
        for (gint i = 0; i < count && !found; ++i) {
          AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, i, nullptr);
          if (!application) continue;
          if (static_cast<pid_t>(atspi_accessible_get_process_id(application, nullptr)) == program)
            found = application;
          else
            g_object_unref(application);
        }
        g_object_unref(desktop);
        return found != nullptr;
      },
      std::chrono::seconds(10));
  return found;
}

ProbeProgram::ProbeProgram(const ScreenReaderBus& bus, const std::string& program,
                           std::vector<std::string> arguments) {
  int input[2], output[2];
  // Close-on-exec keeps these ends out of other children. A stray copy of the write end would keep
  // the probe from seeing the end of its input.
  if (::pipe2(input, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  // The probe's own ends are locals, closed here when the constructor returns. With no writer left
  // in this process, the probe's exit then shows as end of file in line().
  UniqueFd inputRead(input[0]);
  input_.reset(input[1]);
  if (::pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  UniqueFd outputWrite(output[1]);
  output_.reset(output[0]);
  SpawnRequest probe;
  probe.program = program;
  probe.arguments = std::move(arguments);
  probe.environment = ownEnvironmentWith({bus.addressSetting()}, {"NO_AT_BRIDGE"});
  probe.standardInput = inputRead.get();
  probe.standardOutput = outputWrite.get();
  probe.endsWithStarter = true;
  pid_ = spawnProcess(probe);
}

ProbeProgram::~ProbeProgram() {
  // Must come before the wait: the probe is not signalled, it ends when its input does.
  input_.reset();  // the probe ends
  waitForExit(pid_);
}

// The limit covers the whole line: with 1000 ms given and 300 gone, the next poll waits up to 700.
// Bytes are read singly, so what follows the newline stays in the pipe for the next call. On
// timeout, end of file or error it returns what it has, which may be empty or part of a line.
std::string ProbeProgram::line(std::chrono::milliseconds limit) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (char c = 0; c != '\n';) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd readable{output_.get(), POLLIN, 0};
    if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0 ||
        ::read(output_.get(), &c, 1) != 1)
      return line;
    if (c != '\n') line += c;
  }
  return line;
}

// Null becomes an empty string, so a failed AT-SPI call reads as no text.
std::string taken(gchar* text) {
  std::string copy = text ? text : "";
  g_free(text);
  return copy;
}

std::ostream& operator<<(std::ostream& out, const Found& f) {
  return out << f.role << " '" << f.name << "'" << (f.usable ? " usable" : "");
}

Found foundOf(AtspiAccessible* accessible) {
  Found found;
  found.role = taken(atspi_accessible_get_role_name(accessible, nullptr));
  found.name = taken(atspi_accessible_get_name(accessible, nullptr));
  found.usable = hasState(accessible, ATSPI_STATE_FOCUSABLE);
  // Null when the accessible has no actions interface. A control that cannot take the focus still
  // counts as usable if it offers an action.
  if (AtspiAction* action = atspi_accessible_get_action_iface(accessible)) {
    found.usable = found.usable || atspi_action_get_n_actions(action, nullptr) > 0;
    g_object_unref(action);
  }
  return found;
}

namespace {

// The root has depth 0, and nothing deeper than 32 is visited, which also ends a tree that loops.
// Where an accessible manages its descendants, as long lists do, the children are cut to rowsRead:
// of 5000 rows, 100 are read by default. A child is released after its subtree, so a visitor that
// keeps one must take its own reference.
void walkFrom(AtspiAccessible* accessible, const std::function<void(AtspiAccessible*)>& visit, int rowsRead,
              int depth) {
  if (depth > 32) return;
  visit(accessible);
  gint children = atspi_accessible_get_child_count(accessible, nullptr);
  if (hasState(accessible, ATSPI_STATE_MANAGES_DESCENDANTS)) children = std::min(children, rowsRead);
  for (gint i = 0; i < children; ++i)
    if (AtspiAccessible* child = atspi_accessible_get_child_at_index(accessible, i, nullptr)) {
      walkFrom(child, visit, rowsRead, depth + 1);
      g_object_unref(child);
    }
}

}  // namespace

void walk(AtspiAccessible* accessible, const std::function<void(AtspiAccessible*)>& visit, int rowsRead) {
  walkFrom(accessible, visit, rowsRead, 0);
}

// The walk cannot be stopped early, so it goes on after the match without asking for more roles.
// The extra reference outlives the one the walk releases.
AtspiAccessible* firstOfRole(AtspiAccessible* root, const std::string& role) {
  AtspiAccessible* found = nullptr;
  walk(root, [&](AtspiAccessible* accessible) {
    if (!found && taken(atspi_accessible_get_role_name(accessible, nullptr)) == role)
      found = static_cast<AtspiAccessible*>(g_object_ref(accessible));
  });
  return found;
}

// count is the list's full number even when fewer rows are read. Selection is learned in two ways,
// from the state of each row read and from the list's selection interface, so a test can compare
// them. The second is not limited by rowsRead and can name rows further down.
ListRead readList(AtspiAccessible* list, int rowsRead) {
  ListRead read;
  read.name = taken(atspi_accessible_get_name(list, nullptr));
  read.count = atspi_accessible_get_child_count(list, nullptr);
  for (gint i = 0; i < std::min(read.count, rowsRead); ++i) {
    AtspiAccessible* row = atspi_accessible_get_child_at_index(list, i, nullptr);
    if (!row) continue;
    read.rows.push_back(foundOf(row));
    if (hasState(row, ATSPI_STATE_SELECTED)) read.markedSelected.push_back(read.rows.back().name);
    // Stays empty when the focused row is not among those read.
    if (hasState(row, ATSPI_STATE_FOCUSED)) read.focused = read.rows.back().name;
    g_object_unref(row);
  }
  if (AtspiSelection* selection = atspi_accessible_get_selection_iface(list)) {
    const gint selected = atspi_selection_get_n_selected_children(selection, nullptr);
    for (gint i = 0; i < selected; ++i)
      if (AtspiAccessible* row = atspi_selection_get_selected_child(selection, i, nullptr)) {
        read.selection.push_back(taken(atspi_accessible_get_name(row, nullptr)));
        g_object_unref(row);
      }
    g_object_unref(selection);
  }
  return read;
}

}  // namespace orvel::ui::gtk::support
