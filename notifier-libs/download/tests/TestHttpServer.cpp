/*
 * Runs a small scripted HTTP server on one background thread, so that tests can produce short,
 * slow, held or dropped answers at will. The constructor opens the listener and a wake pipe before
 * it starts the thread. The thread then accepts a client, reads its request head, records it, asks
 * the handler for a response and plays that response out. The waits for a client, for its data and
 * for pauses go through one poll that also watches the pipe, so another thread can end them by
 * setting a flag under the mutex and writing a byte. The recorded requests and both flags are
 * guarded by that mutex.
 */
#include "TestHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace kondra::test {
namespace {

std::string Lower(std::string text) {
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char may hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// A send may take only part of the data, so the rest is offered again until none is left.
// MSG_NOSIGNAL turns a closed peer into a false result; without it SIGPIPE would end the whole
// test program.
bool SendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

const char* Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 206:
            return "Partial Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 304:
            return "Not Modified";
        case 404:
            return "Not Found";
        case 416:
            return "Range Not Satisfiable";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

}  // namespace

// When a header was sent more than once, the first value in the order of arrival is returned.
std::optional<std::string> TestRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (Lower(key) == Lower(name)) return value;
    return std::nullopt;
}

TestResponse Respond(int status, std::vector<std::pair<std::string, std::string>> headers, std::string body,
                     bool contentLength) {
    TestResponse response;
    response.status = status;
    response.headers = std::move(headers);
    response.body = std::move(body);
    response.contentLength = contentLength;
    return response;
}

TestResponse ServeWithRanges(const TestRequest& request, const std::string& body,
                             std::vector<std::pair<std::string, std::string>> headers) {
    TestResponse response;
    response.body = body;
    response.headers = std::move(headers);
    const auto range = request.header("Range");
    // Without a Range header, or with a unit other than bytes, the whole body goes out with the
    // default status 200.
    if (!range || range->rfind("bytes=", 0) != 0) return response;
    const std::string spec = range->substr(6);
    // For "bytes=3-" on a body of 6 bytes, spec is "3-" and dash is 1, so first is 3 and last
    // stays 5. The answer holds 3 bytes and says "bytes 3-5/6".
    const std::size_t dash = spec.find('-');
    const std::size_t first = std::stoull(spec.substr(0, dash));
    // For an empty body this wraps round to a huge number, but the value is not used: any first is
    // then past the end and gets the 416 below.
    std::size_t last = body.size() - 1;
    if (dash + 1 < spec.size())
        last = std::min<std::size_t>(std::stoull(spec.substr(dash + 1)), body.size() - 1);
    // A client that already holds the whole body asks from its size onwards and ends up here.
    if (first >= body.size()) {
        response.status = 416;
        response.body.clear();
        return response;
    }
    response.status = 206;
    response.body = body.substr(first, last - first + 1);
    response.headers.push_back(
        {"Content-Range",
         "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(body.size())});
    return response;
}

TestHttpServer::TestHttpServer(Handler handler) : m_handler(std::move(handler)) {
    m_listener.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Port 0 lets the system choose a free port; getsockname then writes the chosen one back into
    // this same structure.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (!m_listener || ::bind(m_listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener.get(), 16) != 0 ||
        ::getsockname(m_listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("test server: no socket on 127.0.0.1");
    m_port = ntohs(address.sin_port);
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) throw std::runtime_error("test server: no pipe");
    m_wakeRead.reset(pipe[0]);
    m_wakeWrite.reset(pipe[1]);
    // Started last, because serve() uses the listener, the pipe and the handler at once.
    m_thread = std::thread([this] { serve(); });
}

TestHttpServer::~TestHttpServer() {
    {
        // The flag is set before the byte is written, so the woken thread is sure to find it.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    (void)!::write(m_wakeWrite.get(), "x", 1);
    m_thread.join();
}

std::string TestHttpServer::url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + target;
}

std::vector<TestRequest> TestHttpServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

// Ends one wait only. If no connection is open, the wait for the next client uses the request up
// and the server goes on listening.
void TestHttpServer::dropConnection() {
    {
        std::lock_guard lock(m_mutex);
        m_drop = true;
    }
    (void)!::write(m_wakeWrite.get(), "d", 1);
}

// A negative limit waits without end. True means that the descriptor is ready or the time is up,
// so callers that must know which have to try a recv. False also stands for a dropped connection,
// not only for stopping.
bool TestHttpServer::waitReadable(int fd, std::chrono::milliseconds limit) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {m_wakeRead.get(), POLLIN, 0}};
    const int timeout = limit.count() < 0 ? -1 : static_cast<int>(limit.count());
    for (;;) {
        const int n = ::poll(fds, 2, timeout);
        if (n < 0 && errno == EINTR) continue;
        // The pipe is looked at first, so a stop or drop wins over data that is ready as well. The
        // byte only wakes the thread and the flags decide: two quick drops may leave two bytes but
        // one flag, and the second byte then just resumes the wait.
        if (fds[1].revents) {
            char byte;
            (void)!::read(m_wakeRead.get(), &byte, 1);
            std::lock_guard lock(m_mutex);
            if (m_stopping || m_drop) {
                // Cleared here so that later connections are not dropped too; m_stopping stays set
                // for good.
                m_drop = false;
                return false;
            }
            fds[1].revents = 0;
            continue;
        }
        return true;  // readable, or the time is up
    }
}

void TestHttpServer::serve() {
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            // Needed because a wait inside answer() may already have taken the stop byte out of
            // the pipe; the listener's poll below would then sleep for ever and the join would
            // hang.
            if (m_stopping) return;
        }
        if (!waitReadable(m_listener.get(), std::chrono::milliseconds(-1))) {
            std::lock_guard lock(m_mutex);
            if (m_stopping) return;
            continue;
        }
        // Owns the connection for this one pass, so it closes however answer() returns.
        orvel::UniqueFd client(::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (client) answer(client.get());
    }
}

void TestHttpServer::answer(int client) {
    std::string head;
    char buffer[4096];
    // The head may arrive in several pieces, so reading goes on until the blank line or the 64 KiB
    // cap. A request body is not parsed.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        if (!waitReadable(client, std::chrono::milliseconds(-1))) return;
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    TestRequest request;
    std::size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const std::size_t space = requestLine.find(' ');
    // In "GET /rest HTTP/1.1" the first space is at 3 and the last at 9, which gives the 5
    // characters "/rest".
    request.target = requestLine.substr(space + 1, requestLine.rfind(' ') - space - 1);
    for (std::size_t at = lineEnd + 2; at < head.size();) {
        const std::size_t end = head.find("\r\n", at);
        // A line that ends where it begins is the blank one that closes the head.
        if (end == std::string::npos || end == at) break;
        const std::string line = head.substr(at, end - at);
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::size_t value = colon + 1;
            while (value < line.size() && line[value] == ' ') ++value;
            request.headers.push_back({line.substr(0, colon), line.substr(value)});
        }
        at = end + 2;
    }
    {
        std::lock_guard lock(m_mutex);
        // Recorded before the handler runs, so even a request that is never answered shows up in
        // requests(). The lock is released again first, so a handler may call requests() without a
        // deadlock.
        m_requests.push_back(request);
    }
    const TestResponse response = m_handler(request);
    // Whatever the client still sends is read and thrown away until it closes, the test drops the
    // connection or the server stops.
    if (response.neverAnswer) {
        while (waitReadable(client, std::chrono::milliseconds(-1)))
            if (::recv(client, buffer, sizeof buffer, 0) <= 0) return;
        return;
    }
    if (response.delayBeforeAnswer.count() > 0 && waitReadable(client, response.delayBeforeAnswer)) {
        // Readable before the time: the peer went away, or it sent more; either way answer now.
    }
    std::string text = "HTTP/1.1 " + std::to_string(response.status) + " " + Reason(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers) text += name + ": " + value + "\r\n";
    // Announces the full body size even when bodyBytes cuts the body short, which is how a test
    // makes a transfer that breaks off.
    if (response.contentLength) text += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    text += "Connection: close\r\n\r\n";
    const std::size_t bodyBytes =
        std::min(response.bodyBytes.value_or(response.body.size()), response.body.size());
    text += response.body.substr(0, bodyBytes);
    if (!SendAll(client, text)) return;
    if (response.dripEvery.count() > 0) {
        for (std::size_t at = bodyBytes; at < response.body.size(); ++at) {
            // The pause ends early when the server stops; a peer that went away fails the send.
            if (!waitReadable(client, response.dripEvery)) return;
            if (!SendAll(client, response.body.substr(at, 1))) return;
        }
        return;
    }
    // With a body of 6 and bodyBytes of 3, the client was promised 6 bytes, has 3, and waits on an
    // open connection.
    if (response.bodyBytes && !response.closeAfterBodyBytes) {
        while (waitReadable(client, std::chrono::milliseconds(-1)))
            if (::recv(client, buffer, sizeof buffer, 0) <= 0) return;
    }
}

}  // namespace kondra::test
