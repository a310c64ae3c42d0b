// The standard properties the host answers from its own record of an object.
#include <cstring>
#include <string>

#include "icahost_state.h"

namespace orvel::icahost {
namespace {

// The shift picks byte i of the number, so the least significant byte comes first whatever the
// machine's own byte order: 0x01020304 gives 04 03 02 01.
std::string littleEndian(uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[size_t(i)] = char(value >> (8 * i));
  return bytes;
}

}  // namespace

ICAError standardPropertyData(const ICAObjectInfo& object, ICAGetPropertyDataPB& request) {
  std::string value;
  switch (request.property) {
    case ICAFourCC("name"):
      value = object.name;
      break;
    case ICAFourCC("date"):
      value = object.creationDate;
      break;
    case ICAFourCC("dsiz"):
      value = littleEndian(object.dataSize);
      break;
    case ICAFourCC("type"):
      value = littleEndian(object.type);
      break;
    case ICAFourCC("styp"):
      value = littleEndian(object.subtype);
      break;
    case ICAFourCC("thsz"):
      value = littleEndian(object.thumbnailSize);
      break;
    case ICAFourCC("wdth"):
      value = littleEndian(object.width);
      break;
    case ICAFourCC("hght"):
      value = littleEndian(object.height);
      break;
    default:
      return kICAParamError;
  }
  // Set before the room is checked, so a caller refused below still learns how many bytes it
  // needs.
  request.actualSize = uint32_t(value.size());
  // A value is copied whole or not at all. A null buffer is refused even for an empty value, and a
  // larger buffer keeps its old bytes past actualSize.
  if (!request.dataPtr || request.dataSize < value.size()) return kICAMemoryFull;
  std::memcpy(request.dataPtr, value.data(), value.size());
  return kICANoError;
}

}  // namespace orvel::icahost
