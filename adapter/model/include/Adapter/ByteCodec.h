// Little-endian integers of the adapter's datasets: the shared bounded reader and plain writers.
#pragma once

#include <cstdint>

#include "Ptpsock/PtpWire.h"

namespace lumetra {

// Reads values from a byte range without ever passing its end: a read that does not fit
// answers false and leaves the position where it was.
using ByteReader = ptpwire::Reader;

// Each writes at p and answers the position after the value.
inline uint8_t* writeU8(uint8_t* p, uint8_t value) { return ptpwire::storeU8(p, value); }
inline uint8_t* writeU16(uint8_t* p, uint16_t value) { return ptpwire::storeU16(p, value); }
inline uint8_t* writeU32(uint8_t* p, uint32_t value) { return ptpwire::storeU32(p, value); }

}  // namespace lumetra
