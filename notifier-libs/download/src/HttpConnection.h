// One HTTP(S) GET on libcurl's multi interface, driven by the run loop of the thread that starts
// it. Redirects are followed one hop at a time, each hop put to the client first. The
// connections of one thread's own loop share one multi handle, so a connection to a host is kept
// alive from one transfer to the next, as one `curl` process keeps it.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

class HttpConnection;

// One libcurl multi handle driven by one run loop: its sockets are the loop's sources, its timer
// one of the loop's timers, and its connection cache keeps connections alive between transfers.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    // The calling thread's session for its own loop (RunLoop::current()), kept until the thread
    // ends; `loop` is that loop or any other (a private session, which ends with its last user).
    static std::shared_ptr<HttpSession> For(orvel::RunLoop& loop);
    explicit HttpSession(orvel::RunLoop& loop);
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    orvel::RunLoop& Loop() const { return m_loop; }
    bool Add(const std::shared_ptr<HttpConnection>& connection, CURL* easy);
    void Remove(CURL* easy);

private:
    static int OnSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* socketData);
    static int OnTimer(CURLM* multi, long milliseconds, void* self);
    void Watch(curl_socket_t socket, int what);
    // Lets libcurl act on `socket` (or its timer), then each transfer deliver what it has.
    void Drive(curl_socket_t socket, int events);

    orvel::RunLoop& m_loop;
    CURLM* m_multi;
    std::map<curl_socket_t, orvel::RunLoop::SourceId> m_sources;
    std::shared_ptr<orvel::Timer> m_timer;
    std::map<CURL*, std::weak_ptr<HttpConnection>> m_transfers;
};

class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
    // The first request goes out from a later pass of `loop`, which must be the calling thread's.
    static std::shared_ptr<HttpConnection> Start(orvel::RunLoop& loop, HttpRequest request,
                                                 HttpConnectionClient& client);
    HttpConnection(std::shared_ptr<HttpSession> session, HttpConnectionClient& client);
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
    friend class HttpSession;

    static std::size_t OnHeader(char* bytes, std::size_t size, std::size_t count, void* self);
    static std::size_t OnBody(char* bytes, std::size_t size, std::size_t count, void* self);

    void SendRequest(HttpRequest request, const HttpResponse* redirect);
    bool OpenTransfer();
    void CloseTransfer();
    void WatchIdle(orvel::Duration after);
    void WatchDeadline();
    void Deliver();
    void FollowRedirect();
    // The same request once more, its answer read to the connection's close.
    void AskAgainToTheClose();
    void End(CURLcode result);
    std::size_t TakeHeaderLine(std::string_view line);

    std::shared_ptr<HttpSession> m_session;
    orvel::RunLoop& m_loop;
    HttpConnectionClient* m_client;  // null once cancelled or ended
    CURL* m_easy = nullptr;
    std::optional<CURLcode> m_result;  // the transfer's end as libcurl reported it
    // The answer's length was no plain number: the request goes again, read to the close.
    bool m_toTheClose = false;
    bool m_askAgain = false;
    curl_slist* m_headerList = nullptr;
    HttpRequest m_request;
    HttpResponse m_response;
    bool m_headersComplete = false;
    bool m_responseDelivered = false;
    bool m_redirecting = false;
    std::string m_pending;  // body bytes libcurl handed over, not yet given to the client
    bool m_paused = false;
    // The idle limit: no byte from the server for the request's time-out ends the transfer.
    std::shared_ptr<orvel::Timer> m_idleTimer;
    std::chrono::steady_clock::time_point m_lastByte;
    // The request's deadline, armed when its first transfer opens; every hop gets what is left.
    std::shared_ptr<orvel::Timer> m_deadlineTimer;
    bool m_deadlinePassed = false;
};

}  // namespace kondra
