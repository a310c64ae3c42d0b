// A single download over the download module, with the connect test on a thread of its own.
#include "QNDownload.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "Kondra/Kondra.h"
#include "OvRSSLib/Q7R3XmlNode.h"
#include "Quillon/QNFoundationExtend.h"
#include "orvel/log.h"
#include "orvel/mutex.h"
#include "orvel/run_loop.h"
#include "orvel/stop_flag.h"

namespace qn {
namespace {

orvel::StopFlag g_cancelLoading;

// A file name the server suggests names one file inside the cache folder, nothing else.
bool IsOneComponent(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

}  // namespace

const std::uint64_t QNDownloadRequest::kFeedMaximumBytes = Q7R3RSSLib::Q7R3XmlFile::kMaximumFileBytes;

bool QNIsLoadingCancelled() { return g_cancelLoading.stopRequested(); }
void QNSetCancelLoading(bool cancel) {
    if (cancel) {
        g_cancelLoading.requestStop();
    } else {
        g_cancelLoading.reset();
    }
}

// Shared by the download, its connect thread and the module's callbacks, and owned by all of them:
// whichever ends last releases the module instance, so a thread left running never uses a released
// download or module.
struct QNDownload::ModuleParams {
    explicit ModuleParams(QNDownload* owner) : download(owner) {
        table.context = this;
        table.didReceiveProgressInformation = nullptr;
        table.didFinish = [](void* context, KDR_Handle, const _KDR_ConnectInfoStruct*) {
            if (auto* self = static_cast<ModuleParams*>(context); self->download) self->download->didFinish();
        };
        table.didFailWithError = [](void* context, KDR_Handle, const _KDR_ConnectInfoStruct*, int32_t code) {
            if (auto* self = static_cast<ModuleParams*>(context); self->download)
                self->download->didFail(code);
        };
        table.didCancelDownload = [](void* context, KDR_Handle, const _KDR_ConnectInfoStruct*) {
            if (auto* self = static_cast<ModuleParams*>(context); self->download) self->download->didCancel();
        };
    }
    ~ModuleParams() {
        if (module != nullptr) Kondra_ReleaseInstance(module);
    }

    QNDownload* download;  // main thread only; cleared when the download lets go
    KDR_Delegate table{};
    std::string url, saveDir, userAgent, modifiedTime;  // the strings the records point to
    _KDR_ConnectInfoStruct record{};
    orvel::StopFlag didCancel;
    std::atomic<bool> threadRunning{false};
    std::thread thread;
    KDR_Handle module = nullptr;
    _KDR_ConnectInfoStruct connectedInfo{};
    std::int32_t connectedResult = 0;
    std::uint64_t httpStatus = 0;
};

namespace {

// Connect threads a download let go of while they ran; each is joined once it has returned, and
// all of them when the process ends.
class LeftThreads {
public:
    static LeftThreads& shared() {
        static LeftThreads threads;
        return threads;
    }
    void add(std::shared_ptr<QNDownload::ModuleParams> params) {
        orvel::MutexLock lock(mutex_);
        std::erase_if(left_, [](const std::shared_ptr<QNDownload::ModuleParams>& p) {
            if (p->threadRunning) return false;
            if (p->thread.joinable()) p->thread.join();
            return true;
        });
        left_.push_back(std::move(params));
    }
    ~LeftThreads() {
        orvel::MutexLock lock(mutex_);
        for (auto& params : left_) {
            if (params->thread.joinable()) params->thread.join();
        }
    }

private:
    orvel::Mutex mutex_;
    std::vector<std::shared_ptr<QNDownload::ModuleParams>> left_ ORVEL_GUARDED_BY(mutex_);
};

}  // namespace

void QNDownload::connectBody(const std::shared_ptr<ModuleParams>& params) {
    params->connectedResult = Kondra_ConnectToServer(params->module, &params->connectedInfo);
    if (!params->didCancel.stopRequested()) {
        orvel::RunLoop& main = orvel::RunLoop::main();
        // One hand-over the thread does not wait for: the record it shares keeps the module and its
        // strings alive until the main thread has copied them, so a thread left running never blocks
        // on a loop that may not run again.
        main.perform([params] {
            if (!params->download) return;
            params->download->getConnectToServerResult(*params);
            params->download->endConnectToServer(*params);
        });
    }
    params->threadRunning = false;
}

QNDownload::QNDownload(QNDownloadDelegate& delegate, QNDownloadRequest request)
    : delegate_(delegate), request_(std::move(request)) {}

QNDownload::~QNDownload() {
    if (params_) {
        params_->didCancel.requestStop();
        params_->download = nullptr;
    }
    releaseModule();
    restorePreviousCopy();
}

void QNDownload::start() {
    downloadFilename_.reset();
    downloadedFilePath_.reset();
    releaseModule();
    result_ = 0;
    ended_ = false;
    if (checkCancel()) return;
    params_ = std::make_shared<ModuleParams>(this);
    ModuleParams& p = *params_;
    p.url = request_.URLString;
    p.saveDir = request_.downloadDirectoryPath.string();
    p.userAgent = request_.userAgent;
    p.modifiedTime = request_.modifiedDate.value_or("");
    p.record.delegate = &p.table;
    p.record.targetURL = p.url.c_str();
    p.record.saveDir = p.saveDir.c_str();
    p.record.userAgent = p.userAgent.c_str();
    p.record.timeoutNum = 15;
    p.record.useResume = 1;
    p.record.modifiedTime = request_.modifiedDate ? p.modifiedTime.c_str() : nullptr;
    p.module = Kondra_MakeInstance(&p.record);
    if (p.module == nullptr) {
        orvel::logFormatted(orvel::LogLevel::Error, "<!> failed to create download module: download[%s]",
                            description().c_str());
    } else if (!setLimits()) {
        return;
    }
    if (p.module != nullptr && Kondra_CanUseNetwork() == 0) {
        if (checkCancel()) return;
        connect();
        return;
    }
    setResult(QNDownload_NetworkUnusable);
    end();
}

void QNDownload::connect() {
    ModuleParams& p = *params_;
    p.connectedInfo = p.record;
    p.connectedResult = 0;
    p.threadRunning = true;
    try {
        p.thread = std::thread(connectBody, params_);
    } catch (const std::system_error& error) {
        orvel::logFormatted(orvel::LogLevel::Error,
                            "<!> failed to thread connect to server (call sync): result[%i:%s] URL[%s]",
                            error.code().value(), error.code().message().c_str(), request_.URLString.c_str());
        connectBody(params_);
    }
}

void QNDownload::getConnectToServerResult(ModuleParams& params) {
    if (&params != params_.get()) return;
    const char* name = params.connectedInfo.downloadFileName;
    downloadFilename_ = name != nullptr ? std::string(name) : std::string();
    params.httpStatus = params.connectedInfo.httpStatus;
    // The module's strings belong to the connect thread's call and end with it.
    params.connectedInfo.targetRealURL = nullptr;
    params.connectedInfo.downloadFileName = nullptr;
}

void QNDownload::endConnectToServer(ModuleParams& params) {
    if (&params != params_.get() || ended_) return;
    if (params.thread.joinable()) params.thread.join();  // it has handed over and is returning
    if (checkCancel()) return;
    orvel::logFormatted(orvel::LogLevel::Info, "[i] connected to server: result[%i] status[%lu]",
                        params.connectedResult, static_cast<unsigned long>(params.httpStatus));
    if (params.connectedResult == 0 && downloadFilename_.value_or("").empty()) {
        orvel::logFormatted(orvel::LogLevel::Error,
                            "<!> connected to server, but failed to get downloaded file: %s",
                            downloadFilename_.value_or("").c_str());
    }
    delegate_.downloadHttpStatus(params.httpStatus);
    if (params.httpStatus < 300 && params.connectedResult == 0) {
        if (checkCancel()) return;
        startDownload();
    } else if (params.httpStatus == 304) {
        setResult(QNDownload_NotModified);
        end();
    } else {
        setResult(QNDownload_ConnectionFailed);
        end();
    }
}

void QNDownload::startDownload() {
    // The connect test took its part of the load's time: the body gets what is left.
    if (!setLimits()) return;
    const std::string name = downloadFilename_.value_or("");
    if (!IsOneComponent(name)) {
        orvel::logFormatted(orvel::LogLevel::Error, "<!> refused downloaded file name: %s", name.c_str());
        setResult(QNDownload_DownloadFailed);
        end();
        return;
    }
    // The copy in place is the load's fallback: it goes aside until a new file has arrived.
    const std::filesystem::path destination = request_.downloadDirectoryPath / name;
    const std::filesystem::path aside = request_.downloadDirectoryPath / ("." + name + ".previous");
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(destination, error))) {
        std::filesystem::rename(destination, aside, error);
        if (error) {
            orvel::logFormatted(orvel::LogLevel::Error,
                                "<!> failed to remove downloaded destination file: %s", destination.c_str());
        } else {
            previousCopy_ = destination;
            asideCopy_ = aside;
        }
    }
    if (Kondra_StartDownload(params_->module) != 0) {
        setResult(QNDownload_DownloadFailed);
        end();
    }
}

bool QNDownload::setLimits() {
    int deadline = request_.deadlineSeconds;
    if (request_.loadDeadline) {
        const auto left = std::chrono::ceil<std::chrono::seconds>(*request_.loadDeadline -
                                                                  std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            orvel::logFormatted(orvel::LogLevel::Warning, "[?] load deadline passed: %s not fetched",
                                request_.URLString.c_str());
            setResult(QNDownload_DownloadFailed);
            end();
            return false;
        }
        if (left.count() < deadline) deadline = static_cast<int>(left.count());
    }
    if (Kondra_SetLimits(params_->module, request_.maximumBytes, deadline) != 0)
        orvel::logFormatted(orvel::LogLevel::Error, "<!> refused download limits: deadline[%i]", deadline);
    return true;
}

bool QNDownload::checkCancel() {
    if (!QNIsLoadingCancelled()) return false;
    if (result_ == 0) result_ = QNDownload_Cancelled;
    end();
    return true;
}

void QNDownload::setResult(std::int32_t bit) {
    const bool byte2Bit = (bit & 0xFF0000) != 0;
    if (byte2Bit && (result_ & 0xFF0000) != 0) return;
    if ((bit == QNDownload_NotModified || bit == QNDownload_ConnectionFailed) && (result_ & 0xFF) != 0)
        return;
    result_ |= bit;
}

void QNDownload::cancelDownload() {
    if (!params_ || params_->module == nullptr || ended_) return;
    params_->didCancel.requestStop();
    if (!params_->threadRunning) {
        if (Kondra_CancelDownload(params_->module) == 0) return;  // its callback ended the download
    }
    didCancel();
}

void QNDownload::end() {
    if (ended_) return;
    ended_ = true;
    if (result_ == 0) result_ = QNDownload_Downloaded;
    if (downloadedFilePath_) {
        std::error_code error;
        if (asideCopy_) std::filesystem::remove(*asideCopy_, error);
        asideCopy_.reset();
        previousCopy_.reset();
    } else {
        restorePreviousCopy();
    }
    releaseModule();
    delegate_.downloadDidEnd(*this);
}

void QNDownload::restorePreviousCopy() {
    if (!asideCopy_ || !previousCopy_) return;
    std::error_code error;
    // A partial file the module left under the name gives way to the last good copy.
    std::filesystem::rename(*asideCopy_, *previousCopy_, error);
    if (error)
        orvel::logFormatted(orvel::LogLevel::Error, "<!> failed to restore cached file: %s",
                            previousCopy_->c_str());
    asideCopy_.reset();
    previousCopy_.reset();
}

void QNDownload::releaseModule() {
    if (!params_) return;
    std::shared_ptr<ModuleParams> params = std::move(params_);
    params->download = nullptr;
    if (params->threadRunning) {
        orvel::logLine(orvel::LogLevel::Warning, "[?] leave connect to server thread");
        params->didCancel.requestStop();
        LeftThreads::shared().add(std::move(params));
        return;
    }
    if (params->thread.joinable()) params->thread.join();
    // The module instance goes with the last owner of the record, on a later pass of the loop: this
    // may run inside one of the module's own callbacks.
    orvel::RunLoop::main().perform([params = std::move(params)] {});
}

void QNDownload::didFinish() {
    const std::string name = downloadFilename_.value_or("");
    if (request_.verboseLog)
        orvel::logFormatted(orvel::LogLevel::Info, "[i] download(delegate) finished: %s", name.c_str());
    const std::filesystem::path path = request_.downloadDirectoryPath / name;
    struct stat info {};
    if (IsOneComponent(name) && ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        if (::chmod(path.c_str(), kFileDefaultPermissions) != 0) {
            orvel::logFormatted(orvel::LogLevel::Error, "<!> failed to change downloaded file attributes: %s",
                                path.c_str());
        }
        downloadedFilePath_ = path;
    } else {
        setResult(QNDownload_DownloadFailed);
        orvel::logFormatted(orvel::LogLevel::Error, "<!> no downloaded file: %s", path.c_str());
    }
    end();
}

void QNDownload::didFail(std::int32_t errorCode) {
    if (request_.verboseLog) {
        orvel::logFormatted(orvel::LogLevel::Error, "<!> download(delegate) failed with error: %i",
                            errorCode);
    }
    setResult(QNDownload_DownloadFailed);
    end();
}

void QNDownload::didCancel() {
    if (request_.verboseLog) orvel::logLine(orvel::LogLevel::Info, "[i] download(delegate) canceled");
    setResult(QNDownload_Cancelled);
    end();
}

}  // namespace qn
