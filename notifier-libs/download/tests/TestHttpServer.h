// A small HTTP/1.1 server on 127.0.0.1 (a port of the system's choice) for the module's tests:
// each request is answered as the test's handler says, one connection at a time, then closed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "orvel/unique_fd.h"

namespace kondra::test {

struct TestRequest {
    std::string target;  // path and query as sent
    std::vector<std::pair<std::string, std::string>> headers;
    // The value of a header (name in any case), or nothing.
    std::optional<std::string> header(const std::string& name) const;
};

struct TestResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool contentLength = true;                       // sends "Content-Length: <body size>"
    std::optional<std::size_t> bodyBytes;            // sends only this much of the body, then:
    bool closeAfterBodyBytes = true;                 //   closes; or holds the connection until it ends
    std::chrono::milliseconds delayBeforeAnswer{0};  // waits this long before the status line
    std::chrono::milliseconds dripEvery{0};          // sends the rest after bodyBytes a byte at a time
    bool neverAnswer = false;                        // keeps the connection open without a word
};

// A response of that status, headers and body.
TestResponse Respond(int status, std::vector<std::pair<std::string, std::string>> headers, std::string body,
                     bool contentLength = true);

// A response that serves `body` honouring a "Range: bytes=a-b" request with 206 and Content-Range,
// with `headers` (a validator) in either answer.
TestResponse ServeWithRanges(const TestRequest& request, const std::string& body,
                             std::vector<std::pair<std::string, std::string>> headers = {});

class TestHttpServer {
public:
    using Handler = std::function<TestResponse(const TestRequest&)>;
    explicit TestHttpServer(Handler handler);
    ~TestHttpServer();

    std::uint16_t port() const { return m_port; }
    std::string url(const std::string& target) const;
    std::vector<TestRequest> requests() const;
    // Ends a held or unanswered connection now (as a dropped line would).
    void dropConnection();

private:
    void serve();
    void answer(int client);
    bool waitReadable(int fd, std::chrono::milliseconds limit);  // false when stopping

    Handler m_handler;
    orvel::UniqueFd m_listener;
    orvel::UniqueFd m_wakeRead, m_wakeWrite;
    std::uint16_t m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<TestRequest> m_requests;
    bool m_stopping = false;
    bool m_drop = false;
    std::thread m_thread;
};

}  // namespace kondra::test
