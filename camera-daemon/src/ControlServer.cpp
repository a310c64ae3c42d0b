#include "ControlServer.h"

#include "DaemonLog.h"
#include "Nimbrel/NimbrelWire.h"
#include "PeerCredentials.h"
#include "TextFile.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace nimbrel {

// Held by shared_ptr from the tables, its thread and a running broadcast. The socket closes with
// the last of them, so its descriptor number can't be reused while one still sends on it. id, uid
// and privileged are set before the thread starts and then only read, without a lock.
struct ControlServer::Client {
    explicit Client(int socketFd) : socket(socketFd) {}
    int fd() const { return socket.get(); }
    const orvel::UniqueFd socket;
    uint64_t id = 0;
    std::optional<uid_t> uid;  // none when the kernel could not tell
    bool privileged = false;
    orvel::Mutex sendMutex;  // replies and notices never interleave on the wire
};

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kListenBacklog = 128;

// Reads until `size` bytes arrived or the deadline passed.
bool ReadBefore(int fd, uint8_t* data, size_t size, Clock::time_point deadline) {
    size_t done = 0;
    while (done < size) {
        // The time left shrinks with each round, so a peer that trickles bytes gains nothing: with
        // 5 s in all and data after 3 s, the next wait is 2 s at most.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        ssize_t n = recv(fd, data + done, size - done, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Lives on the stack of the client's thread, so m_deadline and m_subscribed need no lock;
// broadcasts go to the Client and not through here.
class SessionPeer : public ControlPeer {
public:
    SessionPeer(ControlServer::Client& client, int timeoutMs, int idleTimeoutMs,
                std::function<bool()> subscribe)
        : m_client(client),
          m_timeout(timeoutMs),
          m_idleTimeout(idleTimeoutMs),
          m_subscribe(std::move(subscribe)) {}

    bool ReadHeader(uint8_t* header) override {
        // A notice connection waits for its next message without a time
        // limit; any other may idle only so long, so that idle connections
        // cannot keep others out.
        if (!m_subscribed && !ReadBefore(m_client.fd(), header, 1, Clock::now() + m_idleTimeout))
            return false;
        // Blocks without limit until a byte comes or a shutdown() from Stop or BroadcastNotice
        // makes recv return 0.
        if (m_subscribed) {
            ssize_t n;
            do {
                n = recv(m_client.fd(), header, 1, 0);
            } while (n < 0 && errno == EINTR);
            if (n != 1) return false;
        }
        // The clock starts at the first byte and runs on through ReadBody: if the header takes 1 s
        // of 5, the body has 4.
        m_deadline = Clock::now() + m_timeout;
        return ReadBefore(m_client.fd(), header + 1, kNimbrelHeaderSize - 1, m_deadline);
    }

    bool ReadBody(uint8_t* body, size_t size) override {
        return ReadBefore(m_client.fd(), body, size, m_deadline);
    }

    bool Send(const std::vector<uint8_t>& message) override {
        orvel::MutexLock lock(m_client.sendMutex);
        // Notices wait for this lock: on a notice connection a reply the
        // client does not take ends the connection instead of holding them up.
        return SendAllBytes(m_client.fd(), message.data(), message.size(), m_subscribed ? MSG_DONTWAIT : 0);
    }

    bool SubscribeToNotices(const std::vector<uint8_t>& reply) override {
        // Held over enrolment and reply: a broadcast may find the client in m_subscribers at once,
        // but its notice waits for this lock until the reply is out. A repeated request isn't
        // enrolled twice, only answered again.
        orvel::MutexLock lock(m_client.sendMutex);
        if (!m_subscribed && !m_subscribe()) {
            // Too many notice connections of this user: it is told so and served on without notices.
            const std::vector<uint8_t> refused = BuildMessage(NIMBREL_MSG_CODE_ERROR);
            return SendAllBytes(m_client.fd(), refused.data(), refused.size());
        }
        m_subscribed = true;
        return SendAllBytes(m_client.fd(), reply.data(), reply.size());
    }

    bool MayChangeState() const override { return m_client.privileged; }
    std::optional<uid_t> PeerUid() const override { return m_client.uid; }

private:
    ControlServer::Client& m_client;
    const std::chrono::milliseconds m_timeout;
    const std::chrono::milliseconds m_idleTimeout;
    std::function<bool()> m_subscribe;
    Clock::time_point m_deadline;
    bool m_subscribed = false;
};

}  // namespace

ControlServer::ControlServer(PairedList& list, DaemonControl& daemon, const AccessPolicy& policy,
                             Limits limits)
    : m_list(list), m_daemon(daemon), m_policy(policy), m_limits(limits) {}

ControlServer::~ControlServer() { Stop(); }

bool ControlServer::Listen(const std::string& portFile) {
    m_listenFd.reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    m_wakeFd.reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!m_listenFd || !m_wakeFd) return false;
    try {
        m_stopping.descriptor();  // made here: the accept loop cannot fail on it
    } catch (const std::system_error&) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (bind(m_listenFd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(m_listenFd.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        listen(m_listenFd.get(), kListenBacklog) != 0)
        return false;
    m_port = ntohs(address.sin_port);
    // Clients read the port file as soon as it exists: it names a port that already listens.
    if (!portFile.empty()) WriteTextFile(portFile, std::to_string(m_port) + "\n");
    return true;
}

bool ControlServer::Start() {
    if (!m_listenFd || m_port == 0) return false;
    DebugLog("Nimbrel: starting server thread...\n");
    try {
        m_serverThread = std::thread(&ControlServer::ServeAccepts, this);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void ControlServer::Wake() {
    // Wakes add up in the eventfd until read, and one reap takes all queued ids, so a write that
    // fails on a full counter loses nothing.
    uint64_t one = 1;
    ssize_t ignored = write(m_wakeFd.get(), &one, sizeof one);
    (void)ignored;
}

void ControlServer::ServeAccepts() {
    while (!m_stopping.stopRequested()) {
        pollfd fds[3] = {
            {m_listenFd.get(), POLLIN, 0}, {m_wakeFd.get(), POLLIN, 0}, {m_stopping.descriptor(), POLLIN, 0}};
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents & POLLIN) {
            uint64_t count;
            // Reading resets the counter; otherwise poll would return at once each time. Reaping
            // before the accept frees slots that AdmitLocked would still count.
            ssize_t ignored = read(m_wakeFd.get(), &count, sizeof count);
            (void)ignored;
            ReapFinished();
        }
        if (m_stopping.stopRequested()) return;
        if (!(fds[0].revents & POLLIN)) continue;
        int fd = accept4(m_listenFd.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        auto client = std::make_shared<Client>(fd);
        uid_t uid = 0;
        if (LookupLoopbackPeerUid(fd, uid)) client->uid = uid;
        client->privileged = m_policy.MayChangeState(client->uid);
        // Whole seconds, then the remaining milliseconds as microseconds: 1500 gives 1 s and
        // 500000 microseconds.
        timeval sendTimeout{m_limits.sendTimeoutMs / 1000, (m_limits.sendTimeoutMs % 1000) * 1000};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
        // Room for the largest reply; a notice subscriber that lets more pile up is dropped.
        int sendBuffer = static_cast<int>(kNimbrelMaxMessage) + 1;
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        orvel::MutexLock lock(m_mutex);
        if (!AdmitLocked(*client)) continue;  // refused: the client object closes the connection
        client->id = m_nextId++;
        try {
            // The thread is entered first: if it can't be created, neither table has an entry and
            // the connection closes with `client`. m_mutex is held, so a client that ends at once
            // can't queue its id before both tables know it.
            m_threads.emplace(client->id, std::thread(&ControlServer::ServeClient, this, client));
            m_clients.emplace(client->id, client);
        } catch (const std::system_error&) {
        }
    }
}

bool ControlServer::AdmitLocked(const Client& client) const {
    if (m_clients.size() >= m_limits.maxClients) return false;
    if (client.privileged) return true;
    // With the defaults, 95 unprivileged clients let one more in (95 + 32 < 128) and 96 don't, so
    // 32 slots stay for privileged ones. Peers whose uid is unknown compare equal and share one
    // user's allowance.
    size_t others = 0, sameUser = 0;
    for (const auto& [id, served] : m_clients) {
        if (!served->privileged) {
            ++others;
            sameUser += served->uid == client.uid ? 1 : 0;
        }
    }
    return others + m_limits.reservedForPrivileged < m_limits.maxClients &&
           sameUser < m_limits.maxClientsPerUid;
}

bool ControlServer::MaySubscribeLocked(const Client& client) const {
    if (client.privileged) return true;
    return std::count_if(m_subscribers.begin(), m_subscribers.end(),
                         [&](const std::shared_ptr<Client>& other) { return other->uid == client.uid; }) <
           static_cast<std::ptrdiff_t>(m_limits.maxSubscriptionsPerUid);
}

void ControlServer::ServeClient(const std::shared_ptr<Client>& client) {
    SessionPeer peer(*client, m_limits.messageTimeoutMs, m_limits.idleTimeoutMs, [this, client] {
        // Limit check and enrolment share one lock, so two connections of a user can't both take
        // the last place.
        orvel::MutexLock lock(m_mutex);
        if (!MaySubscribeLocked(*client)) return false;
        m_subscribers.push_back(client);
        return true;
    });
    while (!m_stopping.stopRequested() && HandleControlMessage(peer, m_list, m_daemon)) {
    }
    shutdown(client->fd(), SHUT_RDWR);
    {
        orvel::MutexLock lock(m_mutex);
        std::erase(m_subscribers, client);
        m_finished.push_back(client->id);
    }
    DebugLog("Nimbrel: exiting client thread.\n");
    Wake();
}

void ControlServer::ReapFinished() {
    std::vector<std::thread> done;
    {
        orvel::MutexLock lock(m_mutex);
        for (uint64_t id : m_finished) {
            auto it = m_threads.find(id);
            if (it != m_threads.end()) {
                done.push_back(std::move(it->second));
                m_threads.erase(it);
            }
            m_clients.erase(id);
        }
        m_finished.clear();
    }
    // Joined without the lock, so that others needn't wait for a thread that is still logging or
    // waking.
    for (std::thread& thread : done) thread.join();
}

void ControlServer::BroadcastNotice() {
    std::vector<std::shared_ptr<Client>> subscribers;
    {
        orvel::MutexLock lock(m_mutex);
        // A copy, so that no send runs under m_mutex: taking sendMutex under it would reverse the
        // order in SubscribeToNotices and could deadlock.
        subscribers = m_subscribers;
    }
    const std::vector<uint8_t> notice = BuildMessage(NIMBREL_MSG_CODE_REFRESH);
    for (const auto& client : subscribers) {
        bool sent;
        {
            orvel::MutexLock lock(client->sendMutex);
            // Non-blocking, so one slow subscriber can't delay the others. A notice cut short
            // leaves the stream out of step, so that connection can't be kept.
            sent = SendAllBytes(client->fd(), notice.data(), notice.size(), MSG_DONTWAIT);
        }
        if (!sent) {
            // A subscriber that stopped reading is dropped; its thread then ends.
            {
                orvel::MutexLock lock(m_mutex);
                std::erase(m_subscribers, client);
            }
            shutdown(client->fd(), SHUT_RDWR);
        }
    }
}

void ControlServer::Stop() {
    if (!m_stopping.requestStop()) return;
    // Comes first, so that no client is added and nothing is reaped while the tables are taken
    // down.
    if (m_serverThread.joinable()) m_serverThread.join();
    m_listenFd.reset();
    std::map<uint64_t, std::thread> threads;
    {
        orvel::MutexLock lock(m_mutex);
        for (auto& [id, client] : m_clients) shutdown(client->fd(), SHUT_RDWR);
        // Moved out to be joined without m_mutex: each ending thread takes it to queue its id, and
        // joining under it would deadlock.
        threads.swap(m_threads);
        m_subscribers.clear();
    }
    for (auto& [id, thread] : threads) thread.join();
    orvel::MutexLock lock(m_mutex);
    m_clients.clear();
    m_finished.clear();
    // Closed last, because client threads write to it in Wake until they are joined.
    m_wakeFd.reset();
}

}  // namespace nimbrel
