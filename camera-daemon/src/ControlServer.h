// The loopback control server: a listening socket on 127.0.0.1, one thread
// per client connection, and the change notices to the connections that asked
// for them.
#pragma once

#include "AccessPolicy.h"
#include "ControlMessages.h"

#include <orvel/mutex.h>
#include <orvel/stop_flag.h>
#include <orvel/unique_fd.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace nimbrel {

class ControlServer {
public:
    // Root, the console user and the daemon's own user ("privileged") are
    // bounded only by maxClients; every other user gets a few connections and
    // notice subscriptions of its own, and together never the slots kept for
    // the privileged ones.
    struct Limits {
        size_t maxClients = 128;            // connections served at once; more are closed at once
        int messageTimeoutMs = 5000;        // a message that began must arrive whole within this
        int sendTimeoutMs = 5000;           // a reply a client does not take ends its connection
        size_t reservedForPrivileged = 32;  // of maxClients, never given to other users
        size_t maxClientsPerUid = 8;        // connections of one other user
        size_t maxSubscriptionsPerUid = 2;  // notice connections of one other user
        int idleTimeoutMs = 60000;          // a connection without notices that sends nothing is closed
    };

    ControlServer(PairedList& list, DaemonControl& daemon, const AccessPolicy& policy, Limits limits);
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    // Listens on a port the system chooses and writes it to `portFile` (when
    // not empty). False when no socket could be bound: the daemon then runs
    // without its control protocol and no port file is written.
    bool Listen(const std::string& portFile);
    // Starts the server thread on the listening socket.
    bool Start();
    uint16_t Port() const { return m_port; }
    // Sends the change notice to every connection that asked for notices; a
    // connection that does not take it whole is dropped.
    void BroadcastNotice();
    // Closes the listener, ends every connection and joins all threads.
    void Stop();

    struct Client;

private:
    void ServeAccepts();
    bool AdmitLocked(const Client& client) const ORVEL_REQUIRES(m_mutex);
    bool MaySubscribeLocked(const Client& client) const ORVEL_REQUIRES(m_mutex);
    void ServeClient(const std::shared_ptr<Client>& client);
    void ReapFinished();
    void Wake();

    PairedList& m_list;
    DaemonControl& m_daemon;
    const AccessPolicy& m_policy;
    const Limits m_limits;
    orvel::UniqueFd m_listenFd;
    orvel::UniqueFd m_wakeFd;
    uint16_t m_port = 0;
    orvel::StopFlag m_stopping;
    std::thread m_serverThread;

    orvel::Mutex m_mutex;
    uint64_t m_nextId ORVEL_GUARDED_BY(m_mutex) = 0;
    std::map<uint64_t, std::shared_ptr<Client>> m_clients ORVEL_GUARDED_BY(m_mutex);
    std::map<uint64_t, std::thread> m_threads ORVEL_GUARDED_BY(m_mutex);
    std::vector<uint64_t> m_finished ORVEL_GUARDED_BY(m_mutex);
    std::vector<std::shared_ptr<Client>> m_subscribers ORVEL_GUARDED_BY(m_mutex);
};

}  // namespace nimbrel
