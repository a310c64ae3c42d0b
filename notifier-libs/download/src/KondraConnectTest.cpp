// The connect test: a GET stopped at the final response's headers, on the caller's thread.
#include "Kondra.h"
#include "UrlText.h"

namespace kondra {

class ConnectTest final : public HttpConnectionClient {
public:
    explicit ConnectTest(Kondra& kondra) : m_kondra(kondra) {}

    // Blocks in the poll of a loop of its own until the test has an answer.
    bool Run(HttpRequest request) {
        orvel::RunLoop loop;
        m_connection = HttpConnection::Start(loop, std::move(request), *this);
        loop.runUntil([this] { return m_done; });
        m_connection.reset();
        return m_success;
    }

private:
    std::optional<HttpRequest> willSendRequest(HttpRequest request, const HttpResponse* redirect) override {
        if (redirect) {
            orvel::MutexLock lock(m_kondra.m_lock);
            m_kondra.m_httpStatus = static_cast<std::uint64_t>(redirect->status);
        }
        if (!m_kondra.CountRequest()) {
            m_done = true;  // too many redirects
            return std::nullopt;
        }
        m_kondra.AddCallerHeaders(request);
        return request;
    }

    void didReceiveResponse(const HttpResponse& response) override {
        m_connection->Cancel();  // the body is not wanted
        m_done = true;
        if (EndsInSlash(response.url)) return;
        orvel::MutexLock lock(m_kondra.m_lock);
        m_kondra.m_httpStatus = static_cast<std::uint64_t>(response.status);
        m_kondra.m_downloadFileSize = response.expectedContentLength().value_or(KDR_UNKNOWN_LENGTH);
        m_kondra.m_downloadFileName = response.suggestedFilename();
        m_kondra.m_targetRealURL = response.url;
        m_success = true;
    }

    void didReceiveData(std::string_view) override {}
    void didFinishLoading() override { m_done = true; }
    void didFail(int) override { m_done = true; }

    Kondra& m_kondra;
    std::shared_ptr<HttpConnection> m_connection;
    bool m_done = false;
    bool m_success = false;
};

bool Kondra::ConnectToServer(_KDR_ConnectInfoStruct& info) {
    {
        // Each test may follow its own eight redirects.
        orvel::MutexLock lock(m_lock);
        m_redirectNum = 0;
    }
    ConnectTest test(*this);
    const bool answered = test.Run(BaseRequest());
    orvel::MutexLock lock(m_lock);
    const _KDR_ConnectInfoStruct now = FillRecord();
    info.downloadFileSize = now.downloadFileSize;
    info.downloadFileName = now.downloadFileName;
    info.httpStatus = now.httpStatus;
    info.targetRealURL = now.targetRealURL;
    return answered && m_httpStatus != 404;
}

}  // namespace kondra
