// The printers a print panel offers: the print system's queues (CUPS), or a fixed list that a demo
// or a test puts in their place.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvel::ui {

struct Printer {
  std::string identifier;  // the queue's name ("name/instance" for an instance)
  std::string name;        // what a person reads: the queue's description, else its identifier
  bool operator==(const Printer&) const = default;
};

// The printers in the print system's order; empty when there are none or the print system
// cannot be reached (then *error says why). Asks the server named now (CUPS_SERVER,
// client.conf), not one an earlier call found.
std::vector<Printer> availablePrinters(std::string* error = nullptr);
// A fixed list in place of the print system; none gives the print system back.
void usePrinterList(std::optional<std::vector<Printer>> fixed);

std::optional<Printer> printerWithIdentifier(std::string_view identifier);
// The first printer a person reads under that name.
std::optional<Printer> printerWithName(std::string_view name);

}  // namespace orvel::ui
