/*
 * Reads file and http URLs through the library and compares the bytes, using a real HTTP server on
 * a loopback socket for the network cases. The server's thread takes one connection at a time,
 * cuts the path out of the request line and sends back, byte for byte, the string a callback gives
 * for it, so a test can also send a false length or none. The test thread ends that loop through a
 * pipe, which the loop polls together with the listening socket.
 */
#include "URLFetch.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <orvel/unique_fd.h>

#include "Borrin/XString.h"
#include "TempFolder.h"

namespace borrin {
namespace {

// An HTTP server on 127.0.0.1 (a port the system picks) that answers each request with what
// `answer` gives for its path; an empty answer holds the connection open, saying nothing, until
// the server stops.
class LocalHttpServer {
public:
    explicit LocalHttpServer(std::function<std::string(const std::string&)> answer)
        : answer_(std::move(answer)) {
        listener_.reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        // The port stays zero from the empty initialiser, so bind picks a free one; getsockname
        // then writes the chosen port back into this same structure.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The pipe is made last in the chain, so a throw from here leaves no pipe descriptors
        // open; the destructor would not run to close them.
        if (!listener_ || bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_.get(), 8) != 0 ||
            getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            pipe2(stop_, O_CLOEXEC) != 0)
            throw std::runtime_error("no local server");
        port_ = ntohs(address.sin_port);
        // Started last, because the loop uses the listener and the pipe from its first step.
        thread_ = std::thread([this] { serve(); });
    }
    ~LocalHttpServer() {
        // Closing the write end makes the read end report a hang-up, which wakes the poll in
        // serve() although nothing was written. The read end is closed after the join, as the
        // thread may still be polling it.
        close(stop_[1]);
        thread_.join();
        close(stop_[0]);
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    bool stopped() const {
        pollfd stop{stop_[0], POLLIN, 0};
        return poll(&stop, 1, 0) != 0;
    }
    void serve() {
        for (;;) {
            pollfd ready[] = {{listener_.get(), POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (poll(ready, 2, -1) < 0 || ready[1].revents) return;
            const orvel::UniqueFd client(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!client) continue;
            std::string request;
            char chunk[4096];
            // The headers end at the first blank line and no body is expected. The size cap ends a
            // request that never gets there.
            while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
                const ssize_t got = read(client.get(), chunk, sizeof chunk);
                if (got <= 0) break;
                request.append(chunk, static_cast<std::size_t>(got));
            }
            // For "GET /big HTTP/1.1" start is 4 and end is 8, giving "/big". With no space at
            // all, find gives npos, start wraps to 0 and the whole request is taken as the path.
            const std::size_t start = request.find(' ') + 1, end = request.find(' ', start);
            const std::string response = answer_(request.substr(start, end - start));
            if (response.empty()) {
                // Blocks until the destructor closes the pipe, then leaves the loop for good, so a
                // request after a silent one gets no answer.
                pollfd stop{stop_[0], POLLIN, 0};
                poll(&stop, 1, -1);
                return;
            }
            // send may take part of the data, so the rest is offered again. MSG_NOSIGNAL turns a
            // client that has hung up, as one may when a body passes its bound, into an error
            // instead of a signal that ends the test program.
            for (std::size_t sent = 0; sent < response.size();) {
                const ssize_t put =
                    send(client.get(), response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
                if (put <= 0) break;
                sent += static_cast<std::size_t>(put);
            }
        }
    }

    std::function<std::string(const std::string&)> answer_;
    orvel::UniqueFd listener_;
    int stop_[2] = {-1, -1};
    int port_ = 0;
    std::thread thread_;
};

// Each extra header must bring its own line end, because the blank line that closes the headers
// follows directly.
std::string Answer(const std::string& status, const std::string& body, const std::string& headers = {}) {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + headers + "\r\n" + body;
}

TEST(URLContents, FileUrlsAreDecodedAndTakeLocalhost) {
    orvel::test::TempFolder folder{"borrin-url"};
    const auto file = folder.file("read me #1.txt", "abc");
    const std::string escaped = folder.path().string() + "/read%20me%20%231.txt";
    const orvel::Data abc{'a', 'b', 'c'};
    struct Case {
        std::string url;
        bool read;
    };
    for (const auto& c : {Case{"file://" + escaped, true}, Case{"file://localhost" + escaped, true},
                          Case{"FILE://LocalHost" + escaped, true}, Case{"file:" + escaped, true},
                          Case{"file://" + escaped + "?query#part", true}, Case{file.string(), true},
                          Case{"file://elsewhere" + escaped, false}, Case{"file://" + file.string(), false},
                          Case{"file://" + folder.path().string() + "/read%2", false},
                          Case{"file://" + folder.path().string() + "/read%00me", false},
                          Case{"file://" + folder.path().string() + "/read%zzme", false},
                          Case{"gopher://127.0.0.1/x", false}, Case{(folder / "missing").string(), false}}) {
        EXPECT_EQ(XStringText::URLContents(c.url), c.read ? std::optional(abc) : std::nullopt) << c.url;
    }
}

TEST(URLContents, NetworkUrlsAreFetchedWithinTheirBounds) {
    // Declared before the server, which answers from it by reference, and so destroyed after the
    // server's thread has been joined.
    const std::string big(2000, 'b');
    LocalHttpServer server([&](const std::string& path) -> std::string {
        if (path == "/hello%20world") return Answer("200 OK", "hi there");
        if (path == "/moved") return Answer("302 Found", "", "Location: /hello%20world\r\n");
        if (path == "/to-file") return Answer("302 Found", "", "Location: file:///etc/hostname\r\n");
        if (path == "/big") return Answer("200 OK", big);
        // Announces far more than the two bytes it sends, so the length header alone puts it past
        // the bound.
        if (path == "/announced") return "HTTP/1.1 200 OK\r\nContent-Length: 999999999\r\n\r\nxx";
        // Gives no length, so the bound has to be kept by counting the bytes that arrive.
        if (path == "/unbounded") return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + big;
        if (path == "/silent") return "";
        return Answer("404 Not Found", "no");
    });
    EXPECT_EQ(XStringText::URLContents(server.url("/hello%20world")),
              (orvel::Data{'h', 'i', ' ', 't', 'h', 'e', 'r', 'e'}));
    EXPECT_EQ(FetchUrl(server.url("/moved"), {1000}), "hi there");
    EXPECT_FALSE(FetchUrl(server.url("/to-file"), {1000})) << "a redirect leaves http only for https";
    EXPECT_FALSE(XStringText::URLContents(server.url("/missing"))) << "an error status";
    // The bound is inclusive: 2000 bytes pass a limit of 2000 and fail one of 1999.
    EXPECT_EQ(FetchUrl(server.url("/big"), {2000}), big);
    for (const char* path : {"/big", "/announced", "/unbounded"})
        EXPECT_FALSE(FetchUrl(server.url(path), {1999})) << path << " is past the bound";
    // This request comes last, since the server's loop ends with it.
    FetchLimits quick{1000};
    quick.idle = std::chrono::seconds(1);
    EXPECT_FALSE(FetchUrl(server.url("/silent"), quick)) << "a server that says nothing is given up";
}

}  // namespace
}  // namespace borrin
