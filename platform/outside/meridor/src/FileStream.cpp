#include <cstring>

#include "MeridorErrors.h"
#include "MeridorObjects.h"

namespace meridor {

IPeltaError* FileStream::Open(const PeltaFile* readFrom, const PeltaFile* writeTo) {
    if (readFrom == nullptr || static_cast<const char*>(*readFrom)[0] == '\0') {
        return Fail(__LINE__, kInvalidArgument);
    }
    readPath_ = static_cast<const char*>(*readFrom);
    writePath_ = writeTo ? static_cast<const char*>(*writeTo) : "";
    return nullptr;
}

IPeltaError* XMPControl::SetSetting(int value) {
    setting = value;
    return nullptr;
}

}  // namespace meridor
