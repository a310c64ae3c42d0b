/*
 * ServeRun passes the body of each request to the callback, and HandToRunUnderWay sends such a
 * request and turns the outcome into whether a run exists.
 */
#include "RunService.h"

#include <chrono>

namespace sweeptor {
namespace {

constexpr const char* kOpenFileMessage = "openFile";

}  // namespace

std::unique_ptr<orvel::LocalMessageServer> ServeRun(orvel::RunLoop& loop,
                                                    const std::filesystem::path& address,
                                                    std::function<void(const std::string& module)> refuse) {
    return std::make_unique<orvel::LocalMessageServer>(
        loop, address,
        orvel::LocalMessageServer::Handlers{
            [refuse = std::move(refuse)](const orvel::LocalMessage& message, const orvel::PeerCredentials&) {
                // The cut counts bytes: a body of 5000 bytes reaches the callback as its first
                // 4096.
                refuse(message.body.substr(0, kMaxRefusedPathBytes));
                return std::string("refused");
            },
            nullptr});
}

bool HandToRunUnderWay(const std::filesystem::path& address, const std::optional<std::string>& module) {
    try {
        // Without a module the body is empty, and the serving side's callback gets an empty
        // string.
        orvel::sendLocalRequest(address, {kOpenFileMessage, module.value_or("")}, std::chrono::seconds(5));
        return true;
    } catch (const orvel::LocalMessageError& error) {
        // Only NotListening gives false.
        return error.kind() != orvel::LocalMessageError::Kind::NotListening;
    } catch (const std::exception&) {
        return true;
    }
}

}  // namespace sweeptor
