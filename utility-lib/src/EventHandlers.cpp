/*
 * Keeps this process's event handlers by event name and answers events that other processes send
 * to its local-message socket. The first installation starts the server and removing the last
 * handler drops it. An event that wants a reply is handled while its sender waits; another is
 * acknowledged and queued on the main run loop. Both ways end in HandleEvent, which can also be
 * called directly. One mutex guards the table, the server and the serving flag, but is not held
 * while a handler runs.
 */
#include "EventHandlers.h"

#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>
#include <system_error>

#include <orvel/local_messages.h>
#include <orvel/mutex.h>
#include <orvel/processes.h>
#include <orvel/run_loop.h>

#include "UnexpectedException.h"

namespace borrin {

namespace {

struct Installed {
    AEEventHandler handler;
    std::intptr_t refcon;
};

class HandlerTable {
public:
    // Returns a copy so that the handler can be called without the lock; it may then install or
    // uninstall handlers without deadlock. A handler removed just after this lookup can still run
    // once.
    std::optional<Installed> find(const std::string& name) ORVEL_EXCLUDES(mutex_) {
        orvel::MutexLock lock(mutex_);
        const auto found = handlers_.find(name);
        return found == handlers_.end() ? std::nullopt : std::optional<Installed>(found->second);
    }

    bool install(const std::string& name, Installed installed) ORVEL_EXCLUDES(mutex_) {
        orvel::MutexLock lock(mutex_);
        if (!server_) {
            try {
                // Senders derive the same address from the target's executable name, user and
                // process id, so both sides must build it alike.
                const auto own = orvel::ownExecutable().filename().string();
                server_ = std::make_unique<orvel::LocalMessageServer>(
                    orvel::RunLoop::main(), orvel::localMessageAddress(own, geteuid(), getpid()),
                    orvel::LocalMessageServer::Handlers{
                        [this](const orvel::LocalMessage& message, const orvel::PeerCredentials&) {
                            return serve(message);
                        },
                        {}});
            } catch (const std::exception& exception) {
                BORRIN_LOG_INFO(info);
                LogUnexpectedException(&info, exception);
                // Without a server no event could arrive, so nothing is entered in the table. The
                // next installation tries again.
                return false;
            }
        }
        // A second installation for the same event replaces both the handler and its refcon.
        handlers_[name] = installed;
        return true;
    }

    bool uninstall(const std::string& name, AEEventHandler handler) ORVEL_EXCLUDES(mutex_) {
        orvel::MutexLock lock(mutex_);
        const auto found = handlers_.find(name);
        // The handler must be the one now installed, so an earlier owner cannot remove its
        // successor's. The refcon is not compared.
        if (found == handlers_.end() || found->second.handler != handler) return false;
        handlers_.erase(found);
        if (handlers_.empty()) {
            // The server must outlive its own callback: from within it, it goes on a later pass.
            if (serving_) {
                orvel::RunLoop::main().perform([this] { dropIdleServer(); });
            } else {
                server_.reset();
            }
        }
        return true;
    }

private:
    std::string serve(const orvel::LocalMessage& message) ORVEL_EXCLUDES(mutex_) {
        auto incoming = DecodeEvent(message.name, message.body);
        if (!incoming) return EncodeAnswer({errAECorruptData, {}});
        if (incoming->wantsReply) {
            // While this is set, a handler that uninstalls the last entry leaves the server in
            // place, since the server is still waiting for this call to return.
            setServing(true);
            const EventAnswer answer = HandleEvent(incoming->event);
            setServing(false);
            return EncodeAnswer(answer);
        }
        // Taken now, handled on a later pass, so the sender does not wait for the handler.
        if (!find(message.name)) return EncodeAnswer({errAEEventNotHandled, {}});
        // The handler is looked up again when the queued call runs, as it may have been
        // uninstalled by then. Its reply is discarded, because the sender has already had its
        // answer.
        orvel::RunLoop::main().perform([event = std::move(incoming->event)] { HandleEvent(event); });
        return EncodeAnswer({});
    }

    void setServing(bool serving) ORVEL_EXCLUDES(mutex_) {
        orvel::MutexLock lock(mutex_);
        serving_ = serving;
    }

    void dropIdleServer() ORVEL_EXCLUDES(mutex_) {
        orvel::MutexLock lock(mutex_);
        // Checked again because a handler may have been installed between queueing and this pass,
        // and the server is then needed.
        if (handlers_.empty() && !serving_) server_.reset();
    }

    orvel::Mutex mutex_;
    std::map<std::string, Installed> handlers_ ORVEL_GUARDED_BY(mutex_);
    std::unique_ptr<orvel::LocalMessageServer> server_ ORVEL_GUARDED_BY(mutex_);
    bool serving_ ORVEL_GUARDED_BY(mutex_) = false;
};

HandlerTable& Table() {
    // The main run loop is made first, so that it outlives the server at the process's end.
    orvel::RunLoop::main();
    static HandlerTable table;
    return table;
}

}  // namespace

EventAnswer HandleEvent(const AppleEvent& event) {
    const auto name = EventName(event.eventClass, event.eventID);
    const auto installed = name ? Table().find(*name) : std::nullopt;
    if (!installed) return {errAEEventNotHandled, {}};
    AppleEvent reply{kCoreEventClass, kAEAnswer, {}};
    BORRIN_LOG_INFO(info);
    const OSErr result = Guarded(info, errAEEventFailed,
                                 [&] { return installed->handler(&event, &reply, installed->refcon); });
    // A handler's error travels as a parameter and the outer result stays noErr, which tells the
    // sender that the event was delivered. A handler returning -50 yields noErr with
    // keyErrorNumber -50, replacing an error number it had set itself; its other parameters are
    // kept.
    if (result != noErr) {
        AEDesc code{typeSInt16, std::vector<std::uint8_t>(sizeof result), {}};
        std::memcpy(code.data.data(), &result, sizeof result);
        std::erase_if(reply.parameters,
                      [](const auto& parameter) { return parameter.first == keyErrorNumber; });
        reply.parameters.emplace_back(keyErrorNumber, std::move(code));
    }
    return {noErr, std::move(reply.parameters)};
}

bool AppleEventInstallHandler(AEEventClass eventClass, AEEventID eventID, AEEventHandler handler,
                              std::intptr_t refcon) {
    const auto name = EventName(eventClass, eventID);
    // False for a null handler or an event without a name, before the table is touched.
    return handler && name && Table().install(*name, {handler, refcon});
}

bool AppleEventUninstallHandler(AEEventClass eventClass, AEEventID eventID, AEEventHandler handler) {
    const auto name = EventName(eventClass, eventID);
    return handler && name && Table().uninstall(*name, handler);
}

}  // namespace borrin
