// The download half of the object: start, resume, progress, finish, failure and cancel.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "FileNames.h"
#include "Kondra.h"
#include "UrlText.h"
#include "orvel/rename_without_replacing.h"

namespace kondra {
namespace {

namespace fs = std::filesystem;

double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::optional<std::uint64_t> RegularFileSize(const std::string& path) {
    struct stat st;
    if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

// The claim of the final name a kill left on a card's file system (Finish): an empty file under the
// final name while the temporary of that name is still there. It goes, so that the download runs
// again instead of taking the empty file for the one asked for.
void RemoveClaimLeftBeside(const std::string& finalPath, const std::string& temporaryPath) {
    if (RegularFileSize(finalPath) == std::uint64_t{0} && RegularFileSize(temporaryPath))
        ::unlink(finalPath.c_str());
}

std::string Join(const std::string& folder, const std::string& name) {
    return (fs::path(folder) / name).string();
}

// The file name a URL's own text suggests: its last path component, else its host.
std::string UrlFileName(const std::string& url) {
    std::string name = LastPathComponent(url);
    if (name.empty()) name = UrlHost(url);
    return SafeFileName(name);
}

}  // namespace

bool Kondra::GoDownload() {
    HttpRequest request = BaseRequest();
    bool useResume;
    {
        orvel::MutexLock lock(m_lock);
        if (m_downloadStatus == KDR_STATUS_DOWNLOADING || m_download) return false;
        m_downloadedSize = 0;
        m_downloadFileSize = 0;
        m_receiveLength = 0;
        m_estimates = {};
        useResume = m_useResume;
    }
    if (useResume) {
        const std::string resumePath = ResumePathFor(request.url);
        request = ResumeRequestFromRequest(std::move(request), resumePath);
    }
    m_loop = &orvel::RunLoop::current();
    m_download = std::make_unique<VXURLDownload>(*m_loop, std::move(request),
                                                 static_cast<VXURLDownloadDelegate*>(this));
    orvel::MutexLock lock(m_lock);
    m_downloadStatus = KDR_STATUS_DOWNLOADING;
    m_redirectNum = 0;
    return true;
}

std::string Kondra::ResumePathFor(const std::string& url) const {
    orvel::MutexLock lock(m_lock);
    return Join(m_saveDir, TemporaryName(UrlFileName(url)));
}

HttpRequest Kondra::ResumeRequestFromRequest(HttpRequest request, const std::string& destination) {
    if (destination.empty()) return request;
    const auto record = m_records().DataForURL(request.url, destination);
    if (!record) return request;
    const auto length = RegularFileSize(destination);
    const auto expected =
        static_cast<std::uint64_t>(std::max<std::int64_t>(record->ExpectedContentLength(), 0));
    // Without a validator nothing tells whether the server's file is still the one the partial
    // file began: its rest could be another version's (a record of an earlier build has none).
    if (!length || *length == 0 || *length >= expected || record->Validator().Empty()) {
        m_records().RemoveData(*record);
        return request;
    }
    // The rest up to the last byte, of this version only: another answers with the whole file.
    request.setHeader("Range", "bytes=" + std::to_string(*length) + "-" + std::to_string(expected - 1));
    request.setHeader("If-Range", record->Validator().IfRange());
    orvel::MutexLock lock(m_lock);
    m_resumeData = record;
    m_resumeDataSize = *length;
    m_downloadedSize = *length;
    m_nowResuming = true;
    return request;
}

void Kondra::URLDownloadDidBegin(VXURLDownload& download) {
    orvel::MutexLock lock(m_lock);
    if (!m_useResume) {
        download.SetResumeMode(false);
        download.SetDeletesFileUponFailure(true);
        // Nothing would ever continue a partial file: it needs no name until it is whole.
        download.SetUnnamedUntilFinished(true);
        return;
    }
    download.SetResumeMode(true);
    download.SetDeletesFileUponFailure(false);
    if (m_resumeData) download.SetDestination(m_resumeData->Destination(), true);
}

std::optional<HttpRequest> Kondra::URLDownloadWillSendRequest(VXURLDownload& download, HttpRequest request,
                                                              const HttpResponse*) {
    if (!CountRequest()) {
        download.Cancel();
        Fail(KDR_ERROR_HTTP_TOO_MANY_REDIRECTS);
        return std::nullopt;
    }
    bool useResume;
    {
        orvel::MutexLock lock(m_lock);
        m_nowResuming = false;
        useResume = m_useResume;
    }
    AddCallerHeaders(request);
    if (useResume) {
        // A range asked for on an earlier hop names another resource's part.
        request.removeHeader("Range");
        request.removeHeader("If-Range");
        {
            orvel::MutexLock lock(m_lock);
            m_resumeData.reset();
            m_resumeDataSize = 0;
        }
        const std::string resumePath = ResumePathFor(request.url);
        request = ResumeRequestFromRequest(std::move(request), resumePath);
        orvel::MutexLock lock(m_lock);
        download.SetDestination(m_resumeData ? std::optional(m_resumeData->Destination()) : std::nullopt,
                                true);
    }
    return request;
}

bool Kondra::TakeResponse(const HttpResponse& response, std::optional<std::uint64_t> fileSize) {
    orvel::MutexLock lock(m_lock);
    m_urlResponse = response;
    m_startTime = SteadySeconds();
    m_httpStatus = static_cast<std::uint64_t>(response.status);
    m_downloadFileSize = fileSize.value_or(KDR_UNKNOWN_LENGTH);
    m_downloadFileName = response.suggestedFilename();
    m_targetRealURL = response.url;
    m_preFilePath = Join(m_saveDir, m_downloadFileName);
    m_downloadingFilePath = Join(m_saveDir, TemporaryName(m_downloadFileName));
    m_replacesFinalFile = false;
    RemoveClaimLeftBeside(m_preFilePath, m_downloadingFilePath);
    if (!NameTaken(m_preFilePath)) return true;
    // A newer version replaces the file, but only once it is complete (at the finish).
    if (!m_modifiedTime.empty() && response.status != 304 &&
        ::access(fs::path(m_preFilePath).parent_path().c_str(), W_OK) == 0) {
        m_replacesFinalFile = true;
        return true;
    }
    return false;
}

void Kondra::URLDownloadDidReceiveResponse(VXURLDownload& download, const HttpResponse& response) {
    {
        // Also the whole resource answering a range request: the count starts again.
        orvel::MutexLock lock(m_lock);
        m_nowResuming = false;
        m_resumeDataSize = 0;
        m_downloadedSize = 0;
    }
    if (!TakeResponse(response, response.expectedContentLength())) {
        download.Cancel();
        Finish(false);
        return;
    }
    {
        // A file that replaces an older one is made under its temporary name and moved over it.
        orvel::MutexLock lock(m_lock);
        if (m_replacesFinalFile) download.SetUnnamedUntilFinished(false);
    }
    bool tooLarge;
    {
        orvel::MutexLock lock(m_lock);
        tooLarge = m_maximumBytes != 0 && m_downloadFileSize != KDR_UNKNOWN_LENGTH &&
                   m_downloadFileSize > m_maximumBytes;
    }
    if (tooLarge) {
        Refuse(download);
        return;
    }
    if (EndsInSlash(response.url)) {
        download.Cancel();
        Fail(KDR_ERROR_UNSUPPORTED_URL);
        return;
    }
    SendProgress();
}

void Kondra::URLDownloadWillResumeWithResponse(VXURLDownload& download, const HttpResponse& response,
                                               std::uint64_t) {
    std::optional<std::uint64_t> expected;
    bool sameVersion = false;
    bool repeated = false;
    {
        orvel::MutexLock lock(m_lock);
        if (m_resumeData) {
            expected = static_cast<std::uint64_t>(m_resumeData->ExpectedContentLength());
            // The rest must be of the version and the length the partial file began with.
            const std::string* header = response.header("Content-Range");
            const auto range = header ? ParseContentRange(*header) : std::nullopt;
            sameVersion =
                range && range->total == expected && !m_resumeData->Validator().Contradicts(response);
            repeated = m_resumeData->Validator().RepeatedBy(response);
        }
    }
    if (!sameVersion) {
        download.Cancel();
        Fail(KDR_ERROR_BAD_SERVER_RESPONSE, true);
        return;
    }
    // A rest that does not name its version could be any version's: the partial file is not
    // continued with it but fetched anew, whole.
    if (!repeated) {
        FetchWhole(download);
        return;
    }
    if (!TakeResponse(response, expected)) {
        download.Cancel();
        Finish(false);
        return;
    }
    SendProgress();
}

void Kondra::URLDownloadDecideDestination(VXURLDownload& download, const std::string&) {
    orvel::MutexLock lock(m_lock);
    download.SetDestination(m_downloadingFilePath, true);
}

void Kondra::URLDownloadDidCreateDestination(VXURLDownload& download, const std::string& path) {
    std::optional<std::uint64_t> length;
    ResumeValidator validator;
    {
        orvel::MutexLock lock(m_lock);
        // Without resumption nobody will ever read a record: keeping one cost two writes per file.
        if (!m_useResume) return;
        if (m_urlResponse) {
            length = m_urlResponse->expectedContentLength();
            validator = ResumeValidator::Of(*m_urlResponse);
        }
    }
    // A file without a validator is never resumed: a record of it would serve nothing.
    if (!length || *length < 1 || validator.Empty()) return;
    KeepRecord(VXURLDownloadResumeData(download.Request().url, path, static_cast<std::int64_t>(*length),
                                       std::move(validator)));
}

void Kondra::KeepRecord(const VXURLDownloadResumeData& record) {
    // An older record of the same file may hold another length: the new one replaces it.
    m_records().RemoveData(record);
    m_records().AddData(record);
    orvel::MutexLock lock(m_lock);
    m_resumeData = record;
}

void Kondra::URLDownloadDidReceiveDataOfLength(VXURLDownload& download, std::uint64_t length) {
    bool due;
    bool tooLarge;
    bool pastTheEnd;
    {
        orvel::MutexLock lock(m_lock);
        m_downloadedSize += length;
        tooLarge = m_maximumBytes != 0 && m_downloadedSize > m_maximumBytes;
        // A body running past the length it was announced with (a rest without a length of its
        // own) would leave a file that is no version of the resource.
        pastTheEnd = m_downloadFileSize != KDR_UNKNOWN_LENGTH && m_downloadedSize > m_downloadFileSize;
    }
    if (tooLarge) {
        Refuse(download);
        return;
    }
    if (pastTheEnd) {
        download.Cancel();
        Fail(KDR_ERROR_BAD_SERVER_RESPONSE, true);
        return;
    }
    {
        orvel::MutexLock lock(m_lock);
        if (!m_delegate || !m_delegate->didReceiveProgressInformation) return;
        const double elapsed = SteadySeconds() - m_startTime;
        std::uint64_t bytes = m_downloadedSize;
        std::optional<std::uint64_t> total;
        if (m_downloadFileSize != KDR_UNKNOWN_LENGTH) total = m_downloadFileSize;
        if (m_nowResuming) {
            bytes = m_downloadedSize - std::min(m_resumeDataSize, m_downloadedSize);
            if (total) total = *total - std::min(m_resumeDataSize, *total);
        }
        m_estimates = EstimateTransfer(bytes, total, elapsed);
        m_receiveLength += length;
        due = m_receiveLength >= static_cast<std::uint64_t>(m_downloadDataSize);
        if (due) m_receiveLength = 0;
    }
    if (due) SendProgress();
}

void Kondra::URLDownloadDidFinish(VXURLDownload& download) {
    // The folder the download made its file in moves it too: no second open of it per file.
    const auto& destination = download.Destination();
    std::string temporaryPath;
    {
        orvel::MutexLock lock(m_lock);
        temporaryPath = m_downloadingFilePath;
    }
    const bool sameFolder =
        destination && fs::path(*destination).parent_path() == fs::path(temporaryPath).parent_path();
    Finish(true, sameFolder ? download.DestinationFolder() : -1);
}

void Kondra::URLDownloadDidFailWithError(VXURLDownload& download, int code) {
    // The connection's deadline timer says so itself: a second clock read here could call the
    // same time-out resumable and keep the partial file.
    Fail(code, download.DeadlinePassed());
}

void Kondra::Refuse(VXURLDownload& download) {
    download.Cancel();
    Fail(KDR_ERROR_DATA_LENGTH_EXCEEDS_MAXIMUM, true);
}

void Kondra::Finish(bool bodyComplete, int folderFd) {
    std::string finalPath, temporaryPath;
    std::uint64_t expected;
    bool replaces;
    {
        orvel::MutexLock lock(m_lock);
        finalPath = m_preFilePath;
        temporaryPath = m_downloadingFilePath;
        expected = m_downloadFileSize;
        replaces = m_replacesFinalFile;
    }
    VXURLDownload* unnamed = m_download && m_download->FileIsUnnamed() ? m_download.get() : nullptr;
    const auto written = unnamed ? unnamed->UnnamedFileSize() : RegularFileSize(temporaryPath);
    // A body that ended short of its announced length is no finished file.
    if (bodyComplete && written && expected != KDR_UNKNOWN_LENGTH && *written != expected) {
        Fail(KDR_ERROR_NETWORK_CONNECTION_LOST);
        return;
    }
    if (written) {
        orvel::UniqueFd opened;
        if (folderFd < 0)
            opened.reset(
                ::open(fs::path(finalPath).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const int folder = folderFd >= 0 ? folderFd : opened.get();
        const std::string from = fs::path(temporaryPath).filename(), to = fs::path(finalPath).filename();
        // Unless the file replaces an older one, whatever lies under the final name stays (and a
        // named file under its temporary name). On a card's FAT or exFAT the name is claimed first:
        // the claim a kill leaves goes at the next download of the file (RemoveClaimLeftBeside).
        // An unnamed file (never one that replaces) is named once, under the final name.
        bool moved = false;
        if (folder >= 0 && unnamed) {
            errno = unnamed->LinkUnnamedFile(folder, to);
            moved = errno == 0;
        } else if (folder >= 0 && replaces) {
            moved = ::renameat(folder, from.c_str(), folder, to.c_str()) == 0;
        } else if (folder >= 0) {
            const orvel::ClaimRoad claim;
            errno = orvel::renameWithoutReplacing(folder, from, folder, to, &claim).error;
            moved = errno == 0;
        }
        if (!moved && (replaces || folder < 0 || errno != EEXIST)) {
            Fail(KDR_ERROR_CANNOT_MOVE_FILE);
            return;
        }
    }
    ForgetRecord();
    DownloaderCleanup();
    KDR_Delegate* delegate;
    _KDR_ConnectInfoStruct info;
    {
        orvel::MutexLock lock(m_lock);
        m_nowResuming = false;
        m_downloadStatus = KDR_STATUS_IDLE;
        delegate = m_delegate;
        info = FillRecord();
    }
    if (delegate && delegate->didFinish) delegate->didFinish(delegate->context, Handle(), &info);
}

void Kondra::FetchWhole(VXURLDownload& download) {
    download.Cancel();
    std::optional<std::string> partial;
    {
        orvel::MutexLock lock(m_lock);
        if (m_resumeData) partial = m_resumeData->Destination();
        m_nowResuming = false;
        m_resumeDataSize = 0;
        m_downloadedSize = 0;
    }
    ForgetRecord();
    if (partial) ::unlink(partial->c_str());
    DownloaderCleanup();
    // Without its record the request asks for no range.
    m_download =
        std::make_unique<VXURLDownload>(*m_loop, BaseRequest(), static_cast<VXURLDownloadDelegate*>(this));
}

void Kondra::ForgetRecord() {
    std::optional<VXURLDownloadResumeData> record;
    {
        orvel::MutexLock lock(m_lock);
        record.swap(m_resumeData);
    }
    if (record) m_records().RemoveData(*record);
}

void Kondra::Fail(int code, bool discard) {
    std::string temporaryPath;
    bool useResume;
    {
        orvel::MutexLock lock(m_lock);
        m_nowResuming = false;
        temporaryPath = m_downloadingFilePath;
        useResume = m_useResume;
    }
    std::optional<VXURLDownloadResumeData> record;
    {
        orvel::MutexLock lock(m_lock);
        record = m_resumeData;
    }
    DownloaderCleanup();
    if ((!useResume || discard) && !temporaryPath.empty()) ::unlink(temporaryPath.c_str());
    // Before any response the partial file being resumed is known only by its record.
    if (discard && record && record->Destination() != temporaryPath) ::unlink(record->Destination().c_str());
    // A record whose partial file is gone can resume nothing.
    if (record && (discard || !NameTaken(record->Destination()))) m_records().RemoveData(*record);
    KDR_Delegate* delegate;
    _KDR_ConnectInfoStruct info;
    {
        orvel::MutexLock lock(m_lock);
        m_downloadStatus = KDR_STATUS_IDLE;
        delegate = m_delegate;
        info = FillRecord();
    }
    if (delegate && delegate->didFailWithError)
        delegate->didFailWithError(delegate->context, Handle(), &info, code);
}

bool Kondra::CancelDownload() {
    {
        orvel::MutexLock lock(m_lock);
        m_nowResuming = false;
    }
    if (!m_download) return false;
    m_download->Cancel();
    DownloaderCleanup();
    KDR_Delegate* delegate;
    _KDR_ConnectInfoStruct info;
    {
        orvel::MutexLock lock(m_lock);
        m_downloadStatus = KDR_STATUS_CANCELLED;
        delegate = m_delegate;
        info = FillRecord();
    }
    if (delegate && delegate->didCancelDownload)
        delegate->didCancelDownload(delegate->context, Handle(), &info);
    return true;
}

void Kondra::DownloaderCleanup() {
    {
        orvel::MutexLock lock(m_lock);
        m_resumeData.reset();
        m_urlResponse.reset();
    }
    if (!m_download) return;
    m_download->ForgetDelegate();
    // The download may be the caller of this very step: it goes on a later pass of its loop.
    std::shared_ptr<VXURLDownload> leaving(std::move(m_download));
    m_loop->perform([leaving] {});
}

void Kondra::SendProgress() {
    KDR_Delegate* delegate;
    _KDR_ConnectInfoStruct info;
    {
        orvel::MutexLock lock(m_lock);
        delegate = m_delegate;
        info = FillRecord();
    }
    if (delegate && delegate->didReceiveProgressInformation)
        delegate->didReceiveProgressInformation(delegate->context, Handle(), &info);
}

}  // namespace kondra
