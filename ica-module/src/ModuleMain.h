// The module's start: configuration, transport, callbacks, then the host's loop.
#pragma once

namespace kavrel {

enum : int { kNoConfiguration = -2, kNoEventHandler = -1 };

// The result of ICD_main, or kNoConfiguration, or 0 when the transport cannot be loaded.
int KavrelMain(int argc, char** argv);

}  // namespace kavrel
