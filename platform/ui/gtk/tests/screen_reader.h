// A screen reader's side of the accessibility bus (AT-SPI) for on-screen tests, as Orca meets a
// program: a private bus of the accessibility kind with its registry, the settings a program needs
// to show itself on it, and what a walk of the program's accessibles finds (roles, names, a list's
// rows and its selection).
#pragma once

#include <atspi/atspi.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "orvel/unique_fd.h"

namespace orvel::ui::gtk::support {

// The bus, and this process as the screen reader once it asks for an application; both end with the
// object.
class ScreenReaderBus {
 public:
  ScreenReaderBus();
  ~ScreenReaderBus();
  ScreenReaderBus(const ScreenReaderBus&) = delete;
  ScreenReaderBus& operator=(const ScreenReaderBus&) = delete;
  // What a program's environment adds ("AT_SPI_BUS_ADDRESS=..."); it also leaves NO_AT_BRIDGE out,
  // so that GTK's bridge joins the bus.
  std::string addressSetting() const { return "AT_SPI_BUS_ADDRESS=" + address_; }
  // The program's application as the registry lists it (the caller unrefs it), waited for up to
  // ten seconds; null when it never joined.
  AtspiAccessible* applicationOf(pid_t program);

 private:
  test::TempFolder folder_{"orvel-atspi"};
  std::string address_;
  pid_t bus_ = -1;
  bool joined_ = false;
};

// A program shown for the screen reader (screen_reader_probe.h), with GTK's bridge on the bus: a pipe
// to its standard input, whose end ends it when the object goes, and one from its output.
class ProbeProgram {
 public:
  ProbeProgram(const ScreenReaderBus& bus, const std::string& program,
               std::vector<std::string> arguments = {});
  ~ProbeProgram();
  ProbeProgram(const ProbeProgram&) = delete;
  ProbeProgram& operator=(const ProbeProgram&) = delete;
  pid_t pid() const { return pid_; }
  // The next line it writes within the limit, without its newline ("shown" once its window is up).
  std::string line(std::chrono::milliseconds limit);

 private:
  UniqueFd input_, output_;
  pid_t pid_ = -1;
};

// A string AT-SPI handed over, freed.
std::string taken(gchar* text);

struct Found {
  std::string role, name;
  bool usable = false;  // focusable, or with an action
  bool operator==(const Found&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Found& f);
// What the screen reader learns of one accessible.
Found foundOf(AtspiAccessible* accessible);
// The accessible and everything below it, parents first; a list's rows only up to `rowsRead` each,
// as a screen reader reads those in sight.
void walk(AtspiAccessible* accessible, const std::function<void(AtspiAccessible*)>& visit,
          int rowsRead = 100);
// The first accessible of the role (AT-SPI's name of it: "list") the walk meets; the caller unrefs it.
AtspiAccessible* firstOfRole(AtspiAccessible* root, const std::string& role);

// What a screen reader reads of a list: its name and count, its first rows' roles and names, the
// rows its selection names and the rows marked selected among those read, and the row marked
// focused.
struct ListRead {
  std::string name;
  int count = 0;
  std::vector<Found> rows;
  std::vector<std::string> selection, markedSelected;
  std::string focused;
};
ListRead readList(AtspiAccessible* list, int rowsRead = 100);

}  // namespace orvel::ui::gtk::support
