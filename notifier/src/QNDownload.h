// One file fetched over HTTP into the cache folder through the download module: a network check,
// the module's connect test on a thread of its own, then the download, a 304, or an error, ending
// with a result word told to the delegate.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace qn {

// Result bits of a download (the load process adds its own to the same word).
inline constexpr std::int32_t QNDownload_Downloaded = 0x1;
inline constexpr std::int32_t QNDownload_NotModified = 0x2;
inline constexpr std::int32_t QNDownload_NetworkUnusable = 0x10000;
inline constexpr std::int32_t QNDownload_ConnectionFailed = 0x20000;
inline constexpr std::int32_t QNDownload_DownloadFailed = 0x40000;
inline constexpr std::int32_t QNDownload_Cancelled = 0x80000;

// The process-wide request to stop loading (set by the load controller, read by every download).
bool QNIsLoadingCancelled();
void QNSetCancelLoading(bool cancel);

class QNDownload;

class QNDownloadDelegate {
public:
    virtual ~QNDownloadDelegate() = default;
    // Once per connection test, with the HTTP status it saw.
    virtual void downloadHttpStatus(std::uint64_t) {}
    // Once per start, on the main thread.
    virtual void downloadDidEnd(QNDownload& download) = 0;
};

struct QNDownloadRequest {
    std::string URLString;
    std::filesystem::path downloadDirectoryPath;
    std::optional<std::string> modifiedDate;  // sent as If-Modified-Since
    std::string userAgent;
    bool verboseLog = false;
    // The rest of a larger body is refused (the feed library parses no more than this), and a
    // download still running this long after its start fails; neither leaves a partial file.
    std::uint64_t maximumBytes = kFeedMaximumBytes;
    int deadlineSeconds = kDefaultDeadlineSeconds;
    // The end of the whole load: the download's deadline is cut to what is left of it, and a
    // download that would start after it fails at once.
    std::optional<std::chrono::steady_clock::time_point> loadDeadline{};

    static const std::uint64_t kFeedMaximumBytes;
    static constexpr int kDefaultDeadlineSeconds = 300;
};

// Lives on the main thread, whose run loop carries the module's callbacks.
class QNDownload {
public:
    QNDownload(QNDownloadDelegate& delegate, QNDownloadRequest request);
    ~QNDownload();
    QNDownload(const QNDownload&) = delete;
    QNDownload& operator=(const QNDownload&) = delete;

    void start();
    void cancelDownload();
    std::int32_t result() const { return result_; }
    std::string description() const { return "QNDownload(" + request_.URLString + ")"; }
    const std::string& URLString() const { return request_.URLString; }
    // The finished file; nothing unless the download ended with a new file.
    const std::optional<std::filesystem::path>& downloadedFilePath() const { return downloadedFilePath_; }

    struct ModuleParams;

private:
    friend struct ModuleParams;
    // The connect thread's work: the blocking test, then the hand-over to the main thread.
    static void connectBody(const std::shared_ptr<ModuleParams>& params);
    void connect();
    void getConnectToServerResult(ModuleParams& params);
    void endConnectToServer(ModuleParams& params);
    void startDownload();
    bool checkCancel();
    // Sets the module's limits for its next request; false (the download failed) when the load's
    // deadline has passed.
    bool setLimits();
    void setResult(std::int32_t bit);
    void end();
    void releaseModule();
    void restorePreviousCopy();

    // Module callbacks.
    void didFinish();
    void didFail(std::int32_t errorCode);
    void didCancel();

    QNDownloadDelegate& delegate_;
    QNDownloadRequest request_;
    std::optional<std::string> downloadFilename_;
    std::optional<std::filesystem::path> downloadedFilePath_;
    std::optional<std::filesystem::path> previousCopy_, asideCopy_;
    std::shared_ptr<ModuleParams> params_;
    std::int32_t result_ = 0;
    bool ended_ = true;
};

}  // namespace qn
