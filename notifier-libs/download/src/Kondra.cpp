/*
 * Holds one resource's connect information as owned strings and numbers and translates it to and
 * from the C record callers exchange. SetConnectInfoStruct copies a record in, FillRecord builds
 * one from the current fields, and the connect test and the download update those fields in
 * between. BaseRequest turns them into a request, while CountRequest and AddCallerHeaders serve
 * each hop as it is about to be sent. One lock guards all this state.
 */
#include "Kondra.h"

#include "UrlText.h"

namespace kondra {
namespace {

constexpr int kDefaultIdleTimeoutSeconds = 60;
// The ninth request of one connection is refused.
constexpr std::int32_t kMaxRequests = 9;

// The pointer leads into `keep`, not `value`, so a later change of the field leaves a record
// already handed out intact. An empty string goes out as null.
const char* HandOut(std::string& keep, const std::string& value) {
    keep = value;
    return keep.empty() ? nullptr : keep.c_str();
}

std::string Text(const char* text) { return text ? text : ""; }

// A header value that could end the line it sits on is not sent at all.
bool IsSafeHeaderValue(const std::string& value) {
    // The explicit 3 keeps the NUL in the set; a view made from the bare literal would end before
    // it.
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

}  // namespace

int IdleTimeoutSeconds(std::int32_t timeoutNum) {
    return timeoutNum > 0 ? timeoutNum : kDefaultIdleTimeoutSeconds;
}

TransferEstimates EstimateTransfer(std::uint64_t bytes, std::optional<std::uint64_t> total,
                                   double elapsedSeconds) {
    TransferEstimates estimates;
    // Written as a negation so that NaN is turned away too.
    if (!(elapsedSeconds > 0)) return estimates;
    // 5000 bytes of 20000 in 2 seconds give rate 2500, time 8 and remaining 6.
    estimates.rate = static_cast<std::uint64_t>(static_cast<double>(bytes) / elapsedSeconds);
    // Less than one byte a second truncates to 0 and must not reach the division.
    if (estimates.rate == 0 || !total) return estimates;
    estimates.time = *total / estimates.rate;
    // Signed arithmetic: when overdue, an unsigned difference would wrap to a huge number.
    const double remaining = static_cast<double>(estimates.time) - elapsedSeconds;
    estimates.remaining = remaining > 0 ? static_cast<std::uint64_t>(remaining) : 0;
    return estimates;
}

std::unique_ptr<Kondra> Kondra::Make(const _KDR_ConnectInfoStruct& info, RecordsLookup records) {
    if (!HttpOrNot(info.targetURL)) return nullptr;
    auto kondra = std::make_unique<Kondra>(records);
    kondra->SetConnectInfoStruct(info);
    return kondra;
}

Kondra::Kondra(RecordsLookup records) : m_records(records) {}

// A download still held is detached from this object first, and no callback reports its end.
Kondra::~Kondra() { DownloaderCleanup(); }

bool Kondra::HttpOrNot(const char* url) { return url && IsHttpUrl(url); }

void Kondra::SetConnectInfoStruct(const _KDR_ConnectInfoStruct& info) {
    orvel::MutexLock lock(m_lock);
    m_delegate = info.delegate;
    m_targetURL = Text(info.targetURL);
    m_targetRealURL = Text(info.targetRealURL);
    m_saveDir = Text(info.saveDir);
    m_userAgent = Text(info.userAgent);
    m_timeoutNum = info.timeoutNum;
    m_downloadedSize = info.downloadedSize;
    m_downloadFileSize = info.downloadFileSize;
    // The order follows TransferEstimates: time, remaining, rate.
    m_estimates = {info.downloadTime, info.downloadRemainTime, info.downloadTransmitRate};
    m_downloadStatus = info.downloadStatus;
    m_useResume = (info.useResume & 0xFF) != 0;  // the flag is the field's low byte
    m_downloadFileName = Text(info.downloadFileName);
    m_httpStatus = info.httpStatus;
    m_modifiedTime = Text(info.modifiedTime);
}

_KDR_ConnectInfoStruct Kondra::ConnectInfoStruct() {
    orvel::MutexLock lock(m_lock);
    return FillRecord();
}

// Progress, finish, failure, cancel and the connect test build records here too, so each of them
// ends the strings of the one before.
_KDR_ConnectInfoStruct Kondra::FillRecord() {
    _KDR_ConnectInfoStruct info{};
    info.delegate = m_delegate;
    info.targetURL = HandOut(m_handedOut.targetURL, m_targetURL);
    info.targetRealURL = HandOut(m_handedOut.targetRealURL, m_targetRealURL);
    info.saveDir = HandOut(m_handedOut.saveDir, m_saveDir);
    info.userAgent = HandOut(m_handedOut.userAgent, m_userAgent);
    info.timeoutNum = m_timeoutNum;
    info.downloadFileName = HandOut(m_handedOut.downloadFileName, m_downloadFileName);
    info.downloadedSize = m_downloadedSize;
    info.downloadFileSize = m_downloadFileSize;
    info.downloadTime = m_estimates.time;
    info.downloadRemainTime = m_estimates.remaining;
    info.downloadTransmitRate = m_estimates.rate;
    info.downloadStatus = m_downloadStatus;
    info.useResume = m_useResume ? 1 : 0;
    info.httpStatus = m_httpStatus;
    info.modifiedTime = HandOut(m_handedOut.modifiedTime, m_modifiedTime);
    return info;
}

bool Kondra::SetDownloadDataSize(std::int32_t size) {
    // The progress check casts this to unsigned, where a negative size would never be reached; 0
    // reports every piece of data.
    if (size < 0) return false;
    orvel::MutexLock lock(m_lock);
    m_downloadDataSize = size;
    return true;
}

bool Kondra::SetLimits(std::uint64_t maximumBytes, std::int32_t deadlineSeconds) {
    if (deadlineSeconds < 0) return false;
    orvel::MutexLock lock(m_lock);
    m_maximumBytes = maximumBytes;
    m_deadlineSeconds = deadlineSeconds;
    return true;
}

std::int32_t Kondra::DownloadStatus() const {
    orvel::MutexLock lock(m_lock);
    return m_downloadStatus;
}

HttpRequest Kondra::BaseRequest() const {
    HttpRequest request;
    {
        orvel::MutexLock lock(m_lock);
        request.url = m_targetURL;
        request.idleTimeoutSeconds = IdleTimeoutSeconds(m_timeoutNum);
        request.deadlineSeconds = m_deadlineSeconds;
    }
    AddCallerHeaders(request);
    return request;
}

void Kondra::AddCallerHeaders(HttpRequest& request) const {
    orvel::MutexLock lock(m_lock);
    if (!m_userAgent.empty() && IsSafeHeaderValue(m_userAgent) && !request.header("User-Agent"))
        request.setHeader("User-Agent", m_userAgent);
    if (!m_modifiedTime.empty() && IsSafeHeaderValue(m_modifiedTime) && !request.header("If-Modified-Since"))
        request.setHeader("If-Modified-Since", m_modifiedTime);
}

bool Kondra::CountRequest() {
    orvel::MutexLock lock(m_lock);
    // At 8 the call still passes and leaves 9; the next is refused. FetchWhole does not reset the
    // count.
    if (m_redirectNum >= kMaxRequests) return false;
    ++m_redirectNum;
    return true;
}

}  // namespace kondra
