// The object behind a Kondra handle: one resource's connect information, its connect test and
// its download (as the file download's delegate), every field under the object's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "HttpMessage.h"
#include "Kondra/Kondra.h"
#include "VXURLDownload.h"
#include "VXURLDownloadResumeData.h"
#include "orvel/mutex.h"
#include "orvel/run_loop.h"

namespace kondra {

// The estimates of a transfer: rate from bytes and elapsed seconds, duration from the total and
// the rate, remaining time the difference. What cannot be known (no time passed, no rate, no
// length, already overdue) is 0.
struct TransferEstimates {
    std::uint64_t time = 0, remaining = 0, rate = 0;
};
TransferEstimates EstimateTransfer(std::uint64_t bytes, std::optional<std::uint64_t> total,
                                   double elapsedSeconds);

// The idle limit in seconds a record's time-out stands for.
int IdleTimeoutSeconds(std::int32_t timeoutNum);

class Kondra final : private VXURLDownloadDelegate {
public:
    // Where the resume records are kept. Asked only by a download that may resume or has a
    // record: the shared list reads the user defaults, which a download without resumption never needs.
    using RecordsLookup = VXURLDownloadResumeDataManager& (*)();

    // Null when the record names no URL whose scheme is exactly "http" or "https".
    static std::unique_ptr<Kondra> Make(
        const _KDR_ConnectInfoStruct& info,
        RecordsLookup records = &VXURLDownloadResumeDataManager::SharedManager);
    explicit Kondra(RecordsLookup records);
    ~Kondra();
    Kondra(const Kondra&) = delete;
    Kondra& operator=(const Kondra&) = delete;

    KDR_Handle Handle() { return reinterpret_cast<KDR_Handle>(this); }
    static Kondra* FromHandle(KDR_Handle handle) { return reinterpret_cast<Kondra*>(handle); }

    static bool HttpOrNot(const char* url);
    void SetConnectInfoStruct(const _KDR_ConnectInfoStruct& info);
    // A record of the object's fields; its strings stay valid until the next record is made.
    _KDR_ConnectInfoStruct ConnectInfoStruct();

    // The connect test, blocking the caller until it has an answer; then writes size, file name,
    // status and final URL into `info`. True when a response arrived that was not 404.
    bool ConnectToServer(_KDR_ConnectInfoStruct& info);
    bool SetDownloadDataSize(std::int32_t size);
    bool SetLimits(std::uint64_t maximumBytes, std::int32_t deadlineSeconds);
    // Starts the download on the calling thread's run loop.
    bool GoDownload();
    // True when a download ran; its cancel callback has then come.
    bool CancelDownload();
    std::int32_t DownloadStatus() const;

private:
    friend class ConnectTest;

    // The download's delegate.
    void URLDownloadDidBegin(VXURLDownload& download) override;
    std::optional<HttpRequest> URLDownloadWillSendRequest(VXURLDownload& download, HttpRequest request,
                                                          const HttpResponse* redirect) override;
    void URLDownloadDidReceiveResponse(VXURLDownload& download, const HttpResponse& response) override;
    void URLDownloadWillResumeWithResponse(VXURLDownload& download, const HttpResponse& response,
                                           std::uint64_t fromByte) override;
    void URLDownloadDecideDestination(VXURLDownload& download, const std::string& suggestedFilename) override;
    void URLDownloadDidCreateDestination(VXURLDownload& download, const std::string& path) override;
    void URLDownloadDidReceiveDataOfLength(VXURLDownload& download, std::uint64_t length) override;
    void URLDownloadDidFinish(VXURLDownload& download) override;
    void URLDownloadDidFailWithError(VXURLDownload& download, int code) override;

    HttpRequest BaseRequest() const;
    void AddCallerHeaders(HttpRequest& request) const;
    // Counts a request about to be sent; false when it would be the ninth.
    bool CountRequest();
    std::string ResumePathFor(const std::string& url) const;
    HttpRequest ResumeRequestFromRequest(HttpRequest request, const std::string& destination);
    // Takes a response's facts; false when an existing final file stands as the result.
    bool TakeResponse(const HttpResponse& response, std::optional<std::uint64_t> fileSize);
    void SendProgress();
    // `folderFd`: the final file's folder when the caller holds it open, else -1.
    void Finish(bool bodyComplete, int folderFd = -1);
    // `discard`: the partial file and its record go too, resumption or not.
    void Fail(int code, bool discard = false);
    // A refused body: the transfer stops and fails with -1103.
    void Refuse(VXURLDownload& download);
    void DownloaderCleanup();
    void KeepRecord(const VXURLDownloadResumeData& record);
    void ForgetRecord();
    // Drops the partial file being resumed and its record, and asks for the whole file instead.
    void FetchWhole(VXURLDownload& download);
    _KDR_ConnectInfoStruct FillRecord() ORVEL_REQUIRES(m_lock);

    const RecordsLookup m_records;
    orvel::RunLoop* m_loop = nullptr;  // the loop the download runs on
    std::unique_ptr<VXURLDownload> m_download;

    mutable orvel::Mutex m_lock;
    std::string m_preFilePath ORVEL_GUARDED_BY(m_lock);
    std::string m_downloadingFilePath ORVEL_GUARDED_BY(m_lock);
    double m_startTime ORVEL_GUARDED_BY(m_lock) = 0;
    std::int32_t m_redirectNum ORVEL_GUARDED_BY(m_lock) = 0;
    std::uint64_t m_receiveLength ORVEL_GUARDED_BY(m_lock) = 0;
    std::int32_t m_downloadDataSize ORVEL_GUARDED_BY(m_lock) = 0;
    std::uint64_t m_resumeDataSize ORVEL_GUARDED_BY(m_lock) = 0;
    bool m_nowResuming ORVEL_GUARDED_BY(m_lock) = false;
    bool m_replacesFinalFile ORVEL_GUARDED_BY(m_lock) = false;
    std::optional<VXURLDownloadResumeData> m_resumeData ORVEL_GUARDED_BY(m_lock);
    std::optional<HttpResponse> m_urlResponse ORVEL_GUARDED_BY(m_lock);
    KDR_Delegate* m_delegate ORVEL_GUARDED_BY(m_lock) = nullptr;
    std::string m_targetURL ORVEL_GUARDED_BY(m_lock);
    std::string m_targetRealURL ORVEL_GUARDED_BY(m_lock);
    std::string m_saveDir ORVEL_GUARDED_BY(m_lock);
    std::string m_userAgent ORVEL_GUARDED_BY(m_lock);
    std::int32_t m_timeoutNum ORVEL_GUARDED_BY(m_lock) = -1;
    std::uint64_t m_maximumBytes ORVEL_GUARDED_BY(m_lock) = 0;
    std::int32_t m_deadlineSeconds ORVEL_GUARDED_BY(m_lock) = 0;
    std::string m_downloadFileName ORVEL_GUARDED_BY(m_lock);
    std::uint64_t m_downloadedSize ORVEL_GUARDED_BY(m_lock) = 0;
    std::uint64_t m_downloadFileSize ORVEL_GUARDED_BY(m_lock) = 0;
    TransferEstimates m_estimates ORVEL_GUARDED_BY(m_lock);
    std::int32_t m_downloadStatus ORVEL_GUARDED_BY(m_lock) = KDR_STATUS_IDLE;
    bool m_useResume ORVEL_GUARDED_BY(m_lock) = false;
    std::uint64_t m_httpStatus ORVEL_GUARDED_BY(m_lock) = 0;
    std::string m_modifiedTime ORVEL_GUARDED_BY(m_lock);

    // Copies of the strings of the last record handed out, which point into them.
    struct HandedOut {
        std::string targetURL, targetRealURL, saveDir, userAgent, downloadFileName, modifiedTime;
    };
    HandedOut m_handedOut ORVEL_GUARDED_BY(m_lock);
};

}  // namespace kondra
