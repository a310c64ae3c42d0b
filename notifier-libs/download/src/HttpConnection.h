// One HTTP(S) GET on libcurl's multi interface, driven by the run loop of the thread that starts
// it. Redirects are followed one hop at a time, each hop put to the client first.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "HttpMessage.h"
#include "orvel/run_loop.h"

namespace kondra {

// Hears of a connection's steps, always on the connection's run loop and never from inside
// libcurl, so each call may cancel the connection or let it go.
class HttpConnectionClient {
public:
    // Before each request, the first included (then `redirect` is null). Nothing refuses the
    // request; the connection then ends without a further call.
    virtual std::optional<HttpRequest> willSendRequest(HttpRequest request, const HttpResponse* redirect) = 0;
    virtual void didReceiveResponse(const HttpResponse& response) = 0;
    virtual void didReceiveData(std::string_view data) = 0;
    // Final calls: one of the two ends every connection that was not cancelled.
    virtual void didFinishLoading() = 0;
    virtual void didFail(int code) = 0;

protected:
    ~HttpConnectionClient() = default;
};

class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
    // The first request goes out from a later pass of `loop`, which must be the calling thread's.
    static std::shared_ptr<HttpConnection> Start(orvel::RunLoop& loop, HttpRequest request,
                                                 HttpConnectionClient& client);
    HttpConnection(orvel::RunLoop& loop, HttpConnectionClient& client);
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    // Stops the transfer; the client hears nothing more.
    void Cancel();
    const HttpRequest& CurrentRequest() const { return m_request; }
    // True once the request's deadline timer ended the transfer: the one judge of "the deadline
    // passed", so that no second clock can call the same time-out something else.
    bool DeadlinePassed() const { return m_deadlinePassed; }

private:
    static int OnSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* socketData);
    static int OnTimer(CURLM* multi, long milliseconds, void* self);
    static std::size_t OnHeader(char* bytes, std::size_t size, std::size_t count, void* self);
    static std::size_t OnBody(char* bytes, std::size_t size, std::size_t count, void* self);

    void SendRequest(HttpRequest request, const HttpResponse* redirect);
    bool OpenTransfer();
    void CloseTransfer();
    void WatchIdle(orvel::Duration after);
    void WatchDeadline();
    void Watch(curl_socket_t socket, int what);
    void Drive(curl_socket_t socket, int events);
    void Deliver();
    void FollowRedirect();
    void End(CURLcode result);
    std::size_t TakeHeaderLine(std::string_view line);

    orvel::RunLoop& m_loop;
    HttpConnectionClient* m_client;  // null once cancelled or ended
    CURLM* m_multi;
    CURL* m_easy = nullptr;
    curl_slist* m_headerList = nullptr;
    HttpRequest m_request;
    HttpResponse m_response;
    bool m_headersComplete = false;
    bool m_responseDelivered = false;
    bool m_redirecting = false;
    std::string m_pending;  // body bytes libcurl handed over, not yet given to the client
    bool m_paused = false;
    std::map<curl_socket_t, orvel::RunLoop::SourceId> m_sources;
    std::shared_ptr<orvel::Timer> m_timer;
    // The idle limit: no byte from the server for the request's time-out ends the transfer.
    std::shared_ptr<orvel::Timer> m_idleTimer;
    std::chrono::steady_clock::time_point m_lastByte;
    // The request's deadline, armed when its first transfer opens; every hop gets what is left.
    std::shared_ptr<orvel::Timer> m_deadlineTimer;
    bool m_deadlinePassed = false;
};

}  // namespace kondra
