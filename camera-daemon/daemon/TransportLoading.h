// Loading the PTP-over-TCP transport bundle and making its transport object.
#pragma once

#include "Ptpsock/PtpiTransport.h"

#include <string>

// Loads the bundle's executable (Contents/MacOS/<bundle name>), looks up
// PtpiCreateTransport and returns what it returns; *transport holds the
// object on success and null otherwise. The bundle stays loaded.
PtpiStatus LoadTransport(const std::string& bundlePath, PtpiTransport** transport);
