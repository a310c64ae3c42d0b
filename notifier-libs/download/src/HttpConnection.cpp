/*
 * Runs HTTP GET transfers on libcurl's multi interface without blocking the run loop's thread. The
 * loop's socket sources and timer call Drive, which lets libcurl work; libcurl's callbacks only
 * store headers, body bytes and flags in the connection. After libcurl has returned, Deliver
 * passes the stored state to the client in order: response, data, end. Because of this split a
 * client may cancel or start transfers from its calls, so no client call may be added to a libcurl
 * callback. A redirect, or a second try after an unreadable length, closes the transfer and opens
 * a new one on the same connection object.
 */
#include "HttpConnection.h"

#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "Descriptions.h"
#include "UrlErrors.h"
#include "UrlText.h"
#include "orvel/log.h"

namespace kondra {
namespace {

// Body bytes held between two deliveries; beyond it the transfer pauses until they are taken.
constexpr std::size_t kMaxPending = 4 * 1024 * 1024;
constexpr long kReceiveBufferSize = 256 * 1024;

// libcurl's global set-up must come before its other calls, and sessions may be made on several
// threads at once; call_once lets one of them do it while the rest wait.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsRedirectStatus(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Header lines arrive with their line ending, so CR and LF are cut from the end too. A blank line
// thus becomes empty, which is how TakeHeaderLine sees the end of the headers.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// Connections now outlive a transfer: none may leak into a program the host starts.
int CloseOnExec(void*, curl_socket_t socket, curlsocktype) {
    const int flags = ::fcntl(socket, F_GETFD);
    if (flags >= 0) ::fcntl(socket, F_SETFD, flags | FD_CLOEXEC);
    return CURL_SOCKOPT_OK;
}

}  // namespace

std::shared_ptr<HttpSession> HttpSession::For(orvel::RunLoop& loop) {
    thread_local std::shared_ptr<HttpSession> session;
    // The session made for this thread's own loop answers for it without asking the system again
    // which thread this is (two calls per download).
    if (session && &session->Loop() == &loop) return session;
    // The thread's loop is made before its session, so it is still there when the session goes.
    orvel::RunLoop& own = orvel::RunLoop::current();
    // A session for another loop is not kept in the thread's slot, where it would be mistaken for
    // the thread's own.
    if (&loop != &own) return std::make_shared<HttpSession>(loop);
    if (!session) session = std::make_shared<HttpSession>(own);
    return session;
}

HttpSession::HttpSession(orvel::RunLoop& loop) : m_loop(loop) {
    InitCurlOnce();
    m_multi = curl_multi_init();
    if (!m_multi) throw std::bad_alloc();
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &HttpSession::OnSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &HttpSession::OnTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
}

// Each connection owns a reference to its session and closes its transfer before letting go, so no
// easy handle is left in the multi handle by now.
HttpSession::~HttpSession() {
    for (const auto& [socket, id] : m_sources) m_loop.removeFdSource(id);
    m_sources.clear();
    if (m_timer) m_timer->invalidate();
    // Cached connections close now; their sockets are no longer watched.
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, nullptr);
    // libcurl may call back while it cleans up; with the callbacks unset it cannot reach this
    // half-destroyed object.
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, nullptr);
    curl_multi_cleanup(m_multi);
}

// On failure the entry is taken back, so a later Remove does nothing with a handle libcurl did not
// accept. The easy handle still belongs to the connection, which frees it in CloseTransfer.
bool HttpSession::Add(const std::shared_ptr<HttpConnection>& connection, CURL* easy) {
    m_transfers[easy] = connection;
    if (curl_multi_add_handle(m_multi, easy) == CURLM_OK) return true;
    m_transfers.erase(easy);
    return false;
}

// The map tells whether the handle was added, so calling this for one that was refused or already
// removed has no effect.
void HttpSession::Remove(CURL* easy) {
    if (m_transfers.erase(easy) != 0) curl_multi_remove_handle(m_multi, easy);
}

int HttpSession::OnSocket(CURL*, curl_socket_t socket, int what, void* self, void*) {
    static_cast<HttpSession*>(self)->Watch(socket, what);
    return 0;
}

// libcurl reports the full set of events it wants each time, not a change to it. The old source is
// therefore dropped first and a new one made, unless the socket is to be forgotten.
void HttpSession::Watch(curl_socket_t socket, int what) {
    if (const auto it = m_sources.find(socket); it != m_sources.end()) {
        m_loop.removeFdSource(it->second);
        m_sources.erase(it);
    }
    if (what == CURL_POLL_REMOVE) return;
    short events = 0;
    if (what & CURL_POLL_IN) events |= POLLIN;
    if (what & CURL_POLL_OUT) events |= POLLOUT;
    // The callback holds the session weakly: a strong reference would let the session's own
    // sources keep it alive for good.
    m_sources[socket] = m_loop.addFdSource(socket, events, [weak = weak_from_this(), socket](short revents) {
        int mask = 0;
        // A hang-up counts as readable, so that libcurl reads the remaining bytes and then finds
        // the end of the stream.
        if (revents & (POLLIN | POLLHUP)) mask |= CURL_CSELECT_IN;
        if (revents & POLLOUT) mask |= CURL_CSELECT_OUT;
        if (revents & (POLLERR | POLLNVAL)) mask |= CURL_CSELECT_ERR;
        if (const auto session = weak.lock()) session->Drive(socket, mask);
    });
}

// libcurl keeps one time-out per multi handle, so a new value replaces the old timer and a
// negative one just removes it. Even for 0 milliseconds Drive has to run from the loop, since
// libcurl must not be entered again from its own callback.
int HttpSession::OnTimer(CURLM*, long milliseconds, void* data) {
    auto* self = static_cast<HttpSession*>(data);
    if (self->m_timer) self->m_timer->invalidate();
    self->m_timer.reset();
    if (milliseconds >= 0) {
        self->m_timer =
            self->m_loop.addTimer(std::chrono::milliseconds(milliseconds), orvel::Duration::zero(),
                                  [weak = self->weak_from_this()](orvel::Timer&) {
                                      if (const auto session = weak.lock())
                                          session->Drive(CURL_SOCKET_TIMEOUT, 0);
                                  });
    }
    return 0;
}

void HttpSession::Drive(curl_socket_t socket, int events) {
    const auto keepAlive = shared_from_this();  // a client may let go of the last connection
    int running = 0;
    curl_multi_socket_action(m_multi, socket, events, &running);
    int left = 0;
    // The result is only noted here. Body bytes may still wait in the connection, and Deliver must
    // hand those over before it ends the transfer.
    while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        const auto found = m_transfers.find(message->easy_handle);
        if (found == m_transfers.end()) continue;
        if (const auto connection = found->second.lock()) connection->m_result = message->data.result;
    }
    // Each transfer delivers what it has; a delivery may start, cancel or end any of them.
    std::vector<std::shared_ptr<HttpConnection>> transfers;
    // Deliveries add and erase entries of m_transfers, which would break a loop over the map
    // itself. The strong references also keep each connection alive through its own Deliver.
    transfers.reserve(m_transfers.size());
    for (const auto& [easy, weak] : m_transfers) {
        if (auto connection = weak.lock()) transfers.push_back(std::move(connection));
    }
    for (const auto& connection : transfers) {
        // An earlier delivery in this loop may have cancelled this connection, which leaves it
        // without a handle.
        if (connection->m_easy) connection->Deliver();
    }
}

// The client is kept as a plain pointer: it must outlive the connection or cancel it first. As the
// request goes out from a later pass, the caller already holds the returned pointer when the first
// call arrives. Dropping or cancelling the connection before that pass means nothing is sent.
std::shared_ptr<HttpConnection> HttpConnection::Start(orvel::RunLoop& loop, HttpRequest request,
                                                      HttpConnectionClient& client) {
    auto connection = std::make_shared<HttpConnection>(HttpSession::For(loop), client);
    loop.perform([weak = std::weak_ptr<HttpConnection>(connection), request = std::move(request)]() mutable {
        if (const auto self = weak.lock(); self && self->m_client)
            self->SendRequest(std::move(request), nullptr);
    });
    return connection;
}

// m_loop is read from m_session, so m_session must stay declared before it in the class.
HttpConnection::HttpConnection(std::shared_ptr<HttpSession> session, HttpConnectionClient& client)
    : m_session(std::move(session)), m_loop(m_session->Loop()), m_client(&client) {}

HttpConnection::~HttpConnection() {
    m_client = nullptr;
    CloseTransfer();
    if (m_deadlineTimer) m_deadlineTimer->invalidate();
}

// Clearing the client is what stops a Deliver already running further up the stack: its loop tests
// m_client after every call. Calling this again does no harm.
void HttpConnection::Cancel() {
    m_client = nullptr;
    CloseTransfer();
    if (m_deadlineTimer) m_deadlineTimer->invalidate();
}

void HttpConnection::SendRequest(HttpRequest request, const HttpResponse* redirect) {
    std::optional<HttpRequest> next = m_client->willSendRequest(std::move(request), redirect);
    // The client may have cancelled from inside the call, and the request it returned must then
    // not go out.
    if (!m_client) return;
    if (!next) {
        // A refusal ends the connection without a word. A deadline timer still armed from an
        // earlier hop finds no client and does nothing.
        m_client = nullptr;
        return;
    }
    m_request = std::move(*next);
    // Described only where the line goes somewhere: with no journal running it cost two lines a file.
    if (orvel::logWanted()) orvel::logLine(orvel::LogLevel::Debug, DescribeRequest(m_request, &m_request));
    if (!OpenTransfer()) End(CURLE_OUT_OF_MEMORY);
}

// Starts a transfer for m_request with fresh per-transfer state; any earlier one must have been
// closed, or its handle would be lost. m_toTheClose and the deadline timer outlast the reset on
// purpose, as they belong to the whole request. When this returns false, a half-made handle or
// header list may remain, and End cleans it up.
bool HttpConnection::OpenTransfer() {
    m_response = HttpResponse{};
    m_response.url = m_request.url;
    m_headersComplete = m_responseDelivered = m_redirecting = m_paused = m_askAgain = false;
    m_result.reset();
    m_pending.clear();
    m_easy = curl_easy_init();
    if (!m_easy) return false;
    // A length that is no plain number ("-1", "12abc") is an unknown one as the module reads it:
    // such an answer is asked for again, this time to be read to the connection's close instead
    // of being refused (or cut) by libcurl. Otherwise the connection stays for the next request.
    if (m_toTheClose && !m_request.header("Connection")) {
        // curl_slist_append returns null on failure and leaves the old list as it was. Assigning
        // straight to m_headerList would lose that list.
        curl_slist* grown = curl_slist_append(m_headerList, "Connection: close");
        if (!grown) return false;
        m_headerList = grown;
    }
    for (const auto& header : m_request.headers) {
        curl_slist* grown = curl_slist_append(m_headerList, (header.name + ": " + header.value).c_str());
        if (!grown) return false;
        m_headerList = grown;
    }
    const long timeout = m_request.idleTimeoutSeconds;
    curl_easy_setopt(m_easy, CURLOPT_URL, m_request.url.c_str());
    curl_easy_setopt(m_easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    // Redirects are followed by FollowRedirect, so that the client is asked before each hop.
    curl_easy_setopt(m_easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Every hop opens here, so a Location that names some other scheme, such as "file:", is
    // refused by libcurl.
    curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // libcurl does not copy this list; it has to live until the handle is gone, which is why
    // CloseTransfer frees it last.
    curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_headerList);
    curl_easy_setopt(m_easy, CURLOPT_IGNORE_CONTENT_LENGTH, m_toTheClose ? 1L : 0L);
    curl_easy_setopt(m_easy, CURLOPT_SOCKOPTFUNCTION, &CloseOnExec);
    // Without this the header lines of a proxy's CONNECT answer would reach OnHeader and be taken
    // for the server's.
    curl_easy_setopt(m_easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // An idle limit, not one on the whole transfer: connecting, or no byte for that long.
    curl_easy_setopt(m_easy, CURLOPT_CONNECTTIMEOUT, timeout);
    m_lastByte = std::chrono::steady_clock::now();
    WatchIdle(std::chrono::seconds(timeout));
    if (m_request.deadlineSeconds > 0 && !m_deadlineTimer) WatchDeadline();
    curl_easy_setopt(m_easy, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &HttpConnection::OnHeader);
    curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &HttpConnection::OnBody);
    curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
    // Adding comes last, once the handle is fully set up. shared_from_this needs an owning
    // shared_ptr, so no transfer can be opened from the constructor.
    return m_session->Add(shared_from_this(), m_easy);
}

// The timer is not moved for each byte, which would be costly; it checks the silence when it
// fires. With a limit of 60 seconds and the last byte at second 20, it fires at 60, finds 40
// seconds of silence and arms itself for the remaining 20.
void HttpConnection::WatchIdle(orvel::Duration after) {
    if (m_idleTimer) m_idleTimer->invalidate();
    m_idleTimer = m_loop.addTimer(after, orvel::Duration::zero(), [weak = weak_from_this()](orvel::Timer&) {
        const auto self = weak.lock();
        if (!self || !self->m_easy) return;
        const auto limit = std::chrono::seconds(self->m_request.idleTimeoutSeconds);
        const auto silent = std::chrono::steady_clock::now() - self->m_lastByte;
        if (silent >= limit)
            self->End(CURLE_OPERATION_TIMEDOUT);
        else
            self->WatchIdle(std::chrono::duration_cast<orvel::Duration>(limit - silent));
    });
}

void HttpConnection::WatchDeadline() {
    // One timer for the whole request, redirects included; libcurl's own time-out is not used, as
    // its clock and rounding differ from ours and its expiry could not be told from the idle limit.
    m_deadlineTimer = m_loop.addTimer(std::chrono::seconds(m_request.deadlineSeconds),
                                      orvel::Duration::zero(), [weak = weak_from_this()](orvel::Timer&) {
                                          const auto self = weak.lock();
                                          if (!self || !self->m_client) return;
                                          // Set before End, because the client may ask
                                          // DeadlinePassed from within didFail.
                                          self->m_deadlinePassed = true;
                                          self->End(CURLE_OPERATION_TIMEDOUT);
                                      });
}

// Ends the current transfer but leaves the deadline running, since a redirect or a second try must
// not gain new time. The handle leaves the multi handle before it is freed, and the header list
// goes after the handle that uses it. It must not run inside a libcurl callback; those return 0 to
// stop a transfer instead.
void HttpConnection::CloseTransfer() {
    if (m_idleTimer) m_idleTimer->invalidate();
    m_idleTimer.reset();
    if (m_easy) {
        m_session->Remove(m_easy);
        curl_easy_cleanup(m_easy);
        m_easy = nullptr;
    }
    curl_slist_free_all(m_headerList);
    m_headerList = nullptr;
}

std::size_t HttpConnection::OnHeader(char* bytes, std::size_t size, std::size_t count, void* self) {
    return static_cast<HttpConnection*>(self)->TakeHeaderLine(std::string_view(bytes, size * count));
}

// Takes one header line. Returning its length goes on; returning 0 makes libcurl abort with a
// write error. Deliver acts on m_redirecting or m_askAgain before that error could count as a
// failure.
std::size_t HttpConnection::TakeHeaderLine(std::string_view line) {
    m_lastByte = std::chrono::steady_clock::now();
    if (line.substr(0, 5) == "HTTP/") {
        // Each status line starts a new block of headers, so those of an interim answer such as
        // 100 do not mix with the final ones.
        m_response.headers.clear();
        return line.size();
    }
    const std::string_view text = Trimmed(line);
    if (text.empty()) {
        long status = 0;
        curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200) return line.size();  // an interim answer; the real one follows
        m_response.status = status;
        m_headersComplete = true;
        const std::string* length = m_response.header("Content-Length");
        // A Content-Length that is there but cannot be read as a number leads to the second try; a
        // missing one is fine.
        if (!m_toTheClose && length && !m_response.expectedContentLength()) {
            m_askAgain = true;
            return 0;
        }
        // A redirect's body is of no use: the transfer stops here and the next hop starts.
        if (IsRedirectStatus(status) && m_response.header("Location")) {
            m_redirecting = true;
            return 0;
        }
        return line.size();
    }
    // A line that starts with a blank continues the previous header: "X-A: one" followed by "
    // two" gives the value "one two".
    if ((line.front() == ' ' || line.front() == '\t') && !m_response.headers.empty()) {
        m_response.headers.back().value += " " + std::string(text);
    } else if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
        m_response.headers.push_back(
            {std::string(Trimmed(text.substr(0, colon))), std::string(Trimmed(text.substr(colon + 1)))});
    }
    return line.size();
}

std::size_t HttpConnection::OnBody(char* bytes, std::size_t size, std::size_t count, void* data) {
    auto* self = static_cast<HttpConnection*>(data);
    const std::size_t length = size * count;
    self->m_lastByte = std::chrono::steady_clock::now();
    // A paused chunk is not taken, and libcurl offers it again after the pause. An empty buffer
    // accepts a chunk of whatever size, so the transfer cannot get stuck on one larger than the
    // limit. With 4,190,000 bytes held, 16,384 more would pass 4,194,304 and pause.
    if (!self->m_pending.empty() && self->m_pending.size() + length > kMaxPending) {
        self->m_paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    self->m_pending.append(bytes, length);
    return length;
}

// Each round does one step and then starts over, since a client call may cancel and resuming
// libcurl may bring new bytes. The order of the checks gives the client the response first, then
// all the data, and the end last.
void HttpConnection::Deliver() {
    while (m_client) {
        if (m_headersComplete && !m_responseDelivered && !m_askAgain) {
            m_responseDelivered = true;
            if (orvel::logWanted())
                orvel::logLine(orvel::LogLevel::Debug, DescribeResponse(m_response, &m_response));
            if (m_redirecting) {
                FollowRedirect();
                return;
            }
            m_client->didReceiveResponse(m_response);
            continue;
        }
        if (!m_pending.empty()) {
            std::string data;
            // The bytes are moved out before the call, so the client's view stays valid whatever
            // happens to m_pending meanwhile.
            data.swap(m_pending);
            m_client->didReceiveData(data);
            data.clear();
            if (m_pending.empty()) m_pending.swap(data);  // keeps the buffer's room for the next bytes
            continue;
        }
        if (m_paused && m_easy) {
            // Cleared before the call, because libcurl may run OnBody inside curl_easy_pause and
            // that may pause again.
            m_paused = false;
            curl_easy_pause(m_easy, CURLPAUSE_CONT);
            continue;
        }
        if (m_result) {
            // libcurl refuses a negative length before we see it: that answer is asked for again too.
            if (!m_toTheClose && !m_responseDelivered &&
                (m_askAgain || *m_result == CURLE_WEIRD_SERVER_REPLY)) {
                AskAgainToTheClose();
                return;
            }
            End(*m_result);
        }
        return;
    }
}

void HttpConnection::FollowRedirect() {
    // A copy, because OpenTransfer resets m_response while the caller's chain still refers to the
    // redirect. Its Location is certain to exist: m_redirecting is set only when that header was
    // found.
    const HttpResponse redirect = m_response;
    CloseTransfer();
    const auto next = ResolveLocation(m_request.url, *redirect.header("Location"));
    if (!next) {
        End(CURLE_UNSUPPORTED_PROTOCOL);
        return;
    }
    HttpRequest request = m_request;
    request.url = *next;
    SendRequest(std::move(request), &redirect);
}

void HttpConnection::AskAgainToTheClose() {
    CloseTransfer();
    // Set before OpenTransfer, which reads it to ask for a closing connection and to ignore the
    // length. As the flag stays set, there is no third try. The client is not asked again and does
    // not notice the repetition.
    m_toTheClose = true;
    if (!OpenTransfer()) End(CURLE_OUT_OF_MEMORY);
}

// Cleans up completely before the one final call and touches no member after it, so the client may
// release the connection there. The pointer is cleared first, which rules out a second final call.
void HttpConnection::End(CURLcode result) {
    CloseTransfer();
    if (m_deadlineTimer) m_deadlineTimer->invalidate();
    HttpConnectionClient* client = m_client;
    m_client = nullptr;
    if (!client) return;
    // A transfer that libcurl calls successful but that brought no response is reported as a bad
    // server response.
    if (result == CURLE_OK && m_responseDelivered)
        client->didFinishLoading();
    else
        client->didFail(result == CURLE_OK ? KDR_ERROR_BAD_SERVER_RESPONSE : UrlErrorOf(result));
}

}  // namespace kondra
