// One run at a time: the running instance serves the local message service "Sweeptor"; a second
// start hands its module to it, which refuses it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <orvel/local_messages.h>
#include <orvel/run_loop.h>

namespace sweeptor {

inline constexpr const char* kServiceName = "Sweeptor";
// A module path longer than this is no module: the refusal names it cut.
inline constexpr std::size_t kMaxRefusedPathBytes = 4096;

// Serves `address` on `loop`; `refuse` gets each module handed over (the request is answered
// "refused" first). Throws std::system_error when the service is taken (a run under way).
std::unique_ptr<orvel::LocalMessageServer> ServeRun(orvel::RunLoop& loop,
                                                    const std::filesystem::path& address,
                                                    std::function<void(const std::string& module)> refuse);

// Hands the module to a run under way at `address`; true when there is such a run. A run that
// cannot be told (it serves another user) counts as under way too.
bool HandToRunUnderWay(const std::filesystem::path& address, const std::optional<std::string>& module);

}  // namespace sweeptor
