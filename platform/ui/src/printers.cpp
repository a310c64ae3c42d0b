#include "orvel/ui/printers.h"

#include <cups/cups.h>

#include <algorithm>

#include "orvel/text.h"

namespace orvel::ui {

namespace {

// CUPS allows 127 characters in a queue name; anything longer is no queue of a sound server.
constexpr std::size_t kMaxIdentifierBytes = 255;

std::optional<std::vector<Printer>> g_fixedPrinters;  // main thread only, as all of the toolkit

std::vector<Printer> cupsPrinters(std::string* error) {
  // Forget the server an earlier call settled on, so that the one named now is asked.
  cupsSetServer(nullptr);
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  if (count == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE && error)
    *error = cupsLastErrorString() ? cupsLastErrorString() : "the print system cannot be reached";
  std::vector<Printer> printers;
  for (int i = 0; i < count; ++i) {
    const cups_dest_t& dest = dests[i];
    std::string identifier = dest.name ? dest.name : "";
    if (dest.instance) identifier += std::string("/") + dest.instance;
    // The identifier is stored in files and shown: a name that is no text is passed over.
    if (identifier.empty() || identifier.size() > kMaxIdentifierBytes || !text::isValidUtf8(identifier))
      continue;
    const char* info = cupsGetOption("printer-info", dest.num_options, dest.options);
    std::string name = info ? info : "";
    if (name.empty() || !text::isValidUtf8(name)) name = identifier;
    printers.push_back({std::move(identifier), std::move(name)});
  }
  cupsFreeDests(count, dests);
  return printers;
}

}  // namespace

std::vector<Printer> availablePrinters(std::string* error) {
  if (g_fixedPrinters) return *g_fixedPrinters;
  return cupsPrinters(error);
}

void usePrinterList(std::optional<std::vector<Printer>> fixed) { g_fixedPrinters = std::move(fixed); }

std::optional<Printer> printerWithIdentifier(std::string_view identifier) {
  const auto printers = availablePrinters();
  const auto found = std::find_if(printers.begin(), printers.end(),
                                  [&](const Printer& p) { return p.identifier == identifier; });
  return found == printers.end() ? std::nullopt : std::optional(*found);
}

std::optional<Printer> printerWithName(std::string_view name) {
  const auto printers = availablePrinters();
  const auto found =
      std::find_if(printers.begin(), printers.end(), [&](const Printer& p) { return p.name == name; });
  return found == printers.end() ? std::nullopt : std::optional(*found);
}

}  // namespace orvel::ui
