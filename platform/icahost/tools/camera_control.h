// icabrowse's camera control: properties, clock, capture, delete, refresh, pass-through and the
// camera's events, each through a message to the module.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ICAHost/browser_client.h"

namespace orvel::icahost {

struct ControlOptions {
  bool summary = false, capture = false, getClock = false, setClock = false, refresh = false;
  std::optional<size_t> deleteFile;  // a file number as --list-files gives it
  // --pass-through OPCODE [PARAM...]; data from --data-out FILE or into --data-in FILE; 'pas2' with --v2.
  std::optional<std::vector<uint32_t>> passThrough;  // the operation code, then its parameters
  std::string dataIn, dataOut;
  bool dictionaryForm = false;
  // --wait-event [COUNT|SECONDSs]: the events to wait for, or the seconds to watch.
  std::optional<uint32_t> waitCount, waitSeconds;

  bool any() const {
    return summary || capture || getClock || setClock || refresh || deleteFile || passThrough || waitCount ||
           waitSeconds;
  }
};

// Reads one control option at argv[i] (moving i past its values); false when argv[i] is none,
// an error text when its values are wrong.
bool parseControlOption(int argc, char** argv, int& i, ControlOptions& options, std::string& error);

// What a module result means to the user of icabrowse.
std::string resultText(ICAError result);

// Runs the control actions on `device`, printing what they give; returns the exit status.
int runControl(const BrowserClient& client, const ICAObjectInfo& device, const ControlOptions& options);

}  // namespace orvel::icahost
