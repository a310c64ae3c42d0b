/*
 * Parses arbitrary bytes as an XML property list; whatever is accepted gets described, then must
 * survive a round trip in both formats.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto r = orvel::readXmlPlist(std::string_view(reinterpret_cast<const char*>(data), size));
  if (r) {
    (void)r.value->description();
    orvel::fuzz::check_round_trip(*r.value, orvel::PlistFormat::Xml);
    orvel::fuzz::check_round_trip(*r.value, orvel::PlistFormat::Binary);
  }
  return 0;
}
