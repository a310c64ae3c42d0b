#include <cstddef>
#include <cstdint>

#include "round_trip.h"

// Input is taken as a document body: the header is added so the fuzzer
// spends its time past the magic check.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orvel::Data doc{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
  doc.insert(doc.end(), data, data + size);
  const auto r = orvel::readBinaryPlist(doc);
  if (r) {
    orvel::fuzz::check_round_trip(*r.value, orvel::PlistFormat::Binary);
    orvel::fuzz::check_round_trip(*r.value, orvel::PlistFormat::Xml);
  }
  return 0;
}
