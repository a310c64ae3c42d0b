// The camera check that pages 150 and 200 share: once the camera has told its possession faculty,
// the adapter hardware it supports is asked for and handed to the page.
#pragma once

#include <functional>

namespace lumetra {

class AdapterController;

// Observes, for `owner` (removed with its other observers), the camera's answers from its
// possession faculty on; `answered` gets whether the hardware query succeeded and the hardware
// flags to go by: the camera's, or only the first adapter model's when the query failed.
void observeHardwareTypeQuery(AdapterController& session, const void* owner,
                              std::function<void(bool succeeded, int flags)> answered);

}  // namespace lumetra
