// The interfaces' factory functions.
#include <new>

#include "MeridorErrors.h"
#include "MeridorObjects.h"

namespace {

// On success the result is null and the caller owns *out, to be ended through Release. A failed
// allocation leaves *out null beside the returned error; a null `out` is refused before anything
// is made.
template <typename Concrete, typename Interface>
IPeltaError* Make(Interface** out) {
    if (out == nullptr) return meridor::Fail(__LINE__, meridor::kInvalidArgument);
    // Does its work once per process, so whichever factory is called first sets the engine up
    // before an object exists.
    meridor::InitialiseEngine();
    *out = new (std::nothrow) Concrete();
    return *out ? nullptr : meridor::Fail(__LINE__, meridor::kOutOfMemory);
}

}  // namespace

IPeltaError* IPeltaTagControl::CreateTagControl(IPeltaTagControl** control) {
    return Make<meridor::TagControl>(control);
}

IPeltaError* IPeltaFileStream::CreateFileStream(IPeltaFileStream** stream) {
    return Make<meridor::FileStream>(stream);
}

IPeltaError* IPeltaIPTCControl::CreateIPTCControl(IPeltaIPTCControl** control) {
    return Make<meridor::IPTCControl>(control);
}

IPeltaError* IPeltaXMPControl::CreateXMPControl(IPeltaXMPControl** control) {
    return Make<meridor::XMPControl>(control);
}

IPeltaError* IPeltaLoad::CreateLoad(IPeltaLoad** load) { return Make<meridor::Load>(load); }
