// Loading the PTP-over-TCP transport bundle (e.g. ".../Ptpsock.framework").
#pragma once

#include "Ptpsock/PtpiTransport.h"

#include <cstdint>

// Loads the bundle at `bundlePath` (a folder holding Contents/MacOS/<name>)
// and calls its PtpiCreateTransport with `transport`.
// 0x80070057 when an argument is null (nothing stored); otherwise stores null
// first, then answers 0x80004005 when the bundle or its entry cannot be had,
// or else what the entry answers. Bundle code, once loaded, stays loaded for
// the rest of the process.
uint32_t loadTransportFramework(const char* bundlePath, PtpiTransport** transport);
