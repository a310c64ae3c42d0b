// The load queue: one process at a time, their results merged, the end announced.
#include "QNRSSProcessController.h"

#include <algorithm>

#include "QNApplication.h"
#include "QNRSSCache.h"
#include "Quillon/QNFoundationExtend.h"
#include "orvel/log.h"
#include "orvel/run_loop.h"

namespace qn {
namespace {

// Runs one load as a queue on the main run loop. startLoadItems resets the results and queues the
// portal address; when a process ends, processDidEnd merges its results, queues its links as
// further processes and schedules the next start. New processes join the back of processes_, so
// the portal's links run before the links found inside them. When the list is empty or the load is
// cancelled, endLoadItems builds the items to show and announces the end. The process-wide cancel
// flag and the service end state of the application are consulted at these steps, so both must be
// set before the step that reads them.
constexpr int kDefaultLoadDeadlineSeconds = 300;

// The deadline of one whole load ("LoadDeadlineSeconds" of Application.plist; up to a day), else
// the default.
int LoadDeadlineSeconds(QNBundleResources& resources) {
    const orvel::Value::Dictionary* application =
        resources.dictionaryForConstantResource(QNResource_Application);
    if (application == nullptr) return kDefaultLoadDeadlineSeconds;
    const auto found = application->find("LoadDeadlineSeconds");
    // A boolean entry is turned away before the number conversion, so a yes/no value cannot pass
    // as a count of seconds.
    if (found == application->end() || found->second.asBool() != nullptr) return kDefaultLoadDeadlineSeconds;
    const auto seconds = found->second.toDouble();
    // The range is tested before the cast, so the conversion to int cannot overflow. Fractions are
    // cut off: 90.7 gives 90, while 0.5 and 86401 both give 300.
    return seconds && *seconds >= 1 && *seconds <= 86400 ? static_cast<int>(*seconds)
                                                         : kDefaultLoadDeadlineSeconds;
}

}  // namespace

// Takes the static feed library entry and rule engine, so controllers made this way share them;
// the other constructor lets the caller supply its own services.
QNRSSProcessController::QNRSSProcessController(QNApplication& application, QNRSSCache& cache)
    : QNRSSProcessController(
          QNLoadServices{application, cache, QNRSSProcess::RSSBase(), QNRSSProcess::RuleEngine()}) {}

QNRSSProcessController::QNRSSProcessController(QNLoadServices services) : services_(services) {}

QNRSSProcessController::~QNRSSProcessController() = default;

// Does nothing while a load is running. Once the service has ended, it goes straight to
// endLoadItems, so observers hear the end notice without a start notice.
void QNRSSProcessController::startLoadItems(std::int32_t loadType) {
    if (nowLoading_) return;
    QNApplication& application = services_.application;
    if (application.isServiceEnd()) {
        endLoadItems();
        return;
    }
    // Must come before the first startUnstartedProcess: a flag left over from a cancelled load
    // would end this one at once.
    QNSetCancelLoading(false);
    softwareFeeds_.clear();
    firmwareFeeds_.clear();
    firmwareCategories_.clear();
    processes_.clear();
    processEnds_.clear();
    listedURLs_.clear();
    // Worked out once and handed to each process by addProcess, so the time covers the whole load
    // and does not start afresh for each document.
    loadDeadline_ =
        std::chrono::steady_clock::now() + std::chrono::seconds(LoadDeadlineSeconds(application.resources()));
    loadType_ = loadType;
    // The firmware settings are copied here, so a change made during the load does not affect how
    // its items are chosen at the end.
    isFirmwareEnabled_ = application.isFirmwareEnabled();
    firmwareCategoryCount_ = application.firmwareCategoryCount();
    opmlResults_ = {};
    rssResults_ = {};
    hasSelfFeed_ = false;
    progressMaxValue_ = 0;
    progressCurrentValue_ = 0;
    // Set before the start notice, so an observer that calls startLoadItems from it returns at
    // once, and one that calls cancelLoadItems is heeded.
    nowLoading_ = true;
    // Only a periodical load that comes before the connection period has passed works from cached
    // files; the other load types download. The switch is static and so holds for all processes of
    // the load.
    QNRSSProcess::setExecuteDownload(
        !(loadType == QNLoadType_Periodical && !application.isPastServerConnectionPeriod()));
    notices_.willStartLoadItems.emit();
    // Without a portal address the target is empty, addProcess refuses it, and the call below
    // finds an empty list and ends the load immediately.
    addProcess(std::make_shared<QNRSSProcess>(services_, application.portalURL().value_or("")));
    startUnstartedProcess();
}

// Does not finish the load itself: the flag makes the next startUnstartedProcess skip the
// remaining queue and go to endLoadItems.
void QNRSSProcessController::cancelLoadItems() {
    if (!nowLoading_) return;
    QNSetCancelLoading(true);
    // A process may end, and leave the list, while it is told.
    const std::vector<std::shared_ptr<QNRSSProcess>> processes = processes_;
    for (const auto& process : processes) process->cancelDownload();
}

void QNRSSProcessController::startUnstartedProcess() {
    if (!processes_.empty() && !QNIsLoadingCancelled()) {
        // The loops run over a copy because removeProcess erases from processes_, and a process
        // that ends inside start() appends its links to it.
        const std::vector<std::shared_ptr<QNRSSProcess>> snapshot = processes_;
        for (const auto& process : snapshot) {
            if (process->status() == QNRSSProcessStatus_Ended) removeProcess(*process);
        }
        // Processes removed above are still in the copy, but their Ended status is INT32_MAX, so
        // this test passes over them.
        for (const auto& process : snapshot) {
            if (process->status() < QNRSSProcessStatus_Downloading) {
                orvel::logFormatted(orvel::LogLevel::Info, "[i] start process: [%s]",
                                    process->targetURL().c_str());
                process->start();
                // One start per call keeps the processes strictly one after another.
                return;
            }
        }
        // Every process has started: the next end report calls again.
        if (!processes_.empty()) return;
    }
    // Reached when the list was empty, when removing ended processes emptied it, or when the load
    // was cancelled.
    endLoadItems();
}

void QNRSSProcessController::scheduleNextProcess() {
    orvel::RunLoop::main().perform(liveness_, [this] {
        // On this later pass the ended process has returned from its report, so it can be
        // destroyed. The nowLoading_ test keeps a step left over from a finished load from
        // announcing the end a second time.
        ended_.clear();
        if (nowLoading_) startUnstartedProcess();
    });
}

// Compares addresses exactly, including case, unlike QNRSSProcess::isEqual.
std::shared_ptr<QNRSSProcess> QNRSSProcessController::processForURL(const std::string& url) const {
    const auto found = std::find_if(processes_.begin(), processes_.end(),
                                    [&](const auto& process) { return process->targetURL() == url; });
    return found == processes_.end() ? nullptr : *found;
}

void QNRSSProcessController::addProcess(std::shared_ptr<QNRSSProcess> process) {
    if (process->targetURL().empty()) {
        orvel::logFormatted(orvel::LogLevel::Error, "<!> URL of new process is nil: [process:%s]",
                            process->description().c_str());
        return;
    }
    listedURLs_.insert(process->targetURL());
    process->setLoadDeadline(loadDeadline_);
    if (processForURL(process->targetURL())) {
        orvel::logFormatted(orvel::LogLevel::Warning, "[?] URL is in process already: %s",
                            process->targetURL().c_str());
        return;
    }
    // The handler holds a bare pointer that is only compared or logged, never followed, so it does
    // not extend the life of the process. It must be taken before the move below empties the
    // shared pointer.
    processEnds_.push_back(
        process->didEnd().connect([this, ended = process.get()] { processDidEnd(ended); }));
    processes_.push_back(std::move(process));
}

void QNRSSProcessController::removeProcess(const QNRSSProcess& process) {
    removeProcessForURL(process.targetURL());
}

void QNRSSProcessController::removeProcessForURL(const std::string& url) {
    const auto found = std::find_if(processes_.begin(), processes_.end(),
                                    [&](const auto& process) { return process->targetURL() == url; });
    if (url.empty() || found == processes_.end()) {
        orvel::logFormatted(orvel::LogLevel::Error, "<!> failed to remove process: %s", url.c_str());
        return;
    }
    // Moved to ended_ rather than destroyed, because this often runs inside the process's own
    // didEnd report.
    ended_.push_back(std::move(*found));
    processes_.erase(found);
}

void QNRSSProcessController::processDidEnd(const QNRSSProcess* ended) {
    const auto found = std::find_if(processes_.begin(), processes_.end(),
                                    [&](const auto& process) { return process.get() == ended; });
    if (found == processes_.end()) {
        orvel::logFormatted(orvel::LogLevel::Warning, "[!] end notified process is unknown: %p", ended);
        return;
    }
    // A copy of the shared pointer, since addProcess below may reallocate processes_ and leave the
    // iterator dangling.
    const std::shared_ptr<QNRSSProcess> process = *found;
    QNApplication& application = services_.application;

    // A process that ended before its analysis counts as a feed when it was reached through a link.
    const bool isFeed = process->XMLType()
                            ? IsEqualToStringCaseInsensitive(*process->XMLType(), QNXMLTypeFeed)
                            : !process->sourceURLArray().empty();
    QNRSSProcessResults& results = isFeed ? rssResults_ : opmlResults_;
    ++results.processCount;
    if (process->downloadedFile()) ++results.availableFileCount;
    // A plain OR across processes: a bit set by one stays for the whole load, and errorMessage
    // later judges the sum.
    results.totalResultBits |= process->result();
    // A negative status becomes 0 instead of wrapping to a huge unsigned number.
    results.httpStatus = static_cast<std::uint64_t>(std::max<std::int64_t>(process->httpStatus(), 0));

    orvel::logFormatted(orvel::LogLevel::Info, "[i] end process: [%s] result[%s]",
                        process->targetURL().c_str(),
                        QNStringFromRSSProcessResult(process->result()).c_str());
    if (application.isVerboseLog()) {
        logProcessResults();
        std::string sources;
        for (const std::string& url : process->sourceURLArray()) sources += " [" + url + "]";
        orvel::logFormatted(orvel::LogLevel::Info, "\t\tsource url:%s", sources.c_str());
    }
    orvel::logLine(orvel::LogLevel::Info, "\t");

    // The number of source addresses tells the level: 0 for the portal, 1 for its direct links. A
    // portal with 4 links sets the maximum to 5 and the value to 1, and each of those links adds 1
    // as it ends; deeper documents do not move the count.
    const std::size_t depth = process->sourceURLArray().size();
    if (depth == 0) {
        progressMaxValue_ = static_cast<double>(process->parsedLinks().size() + 1);
        progressCurrentValue_ = 1;
        notices_.progressMaxValueDidSet.emit();
    } else if (depth == 1) {
        progressCurrentValue_ += 1;
        notices_.progressCurrentValueDidChange.emit();
    }

    // Handled before the merge, so nothing from this document is added and the queued processes
    // are not started. The application must know of the end before endLoadItems, which then leaves
    // the cache unpruned.
    if ((results.totalResultBits & QNRSSProcess_ServiceEnd) != 0) {
        application.setServiceEnd(true);
        removeProcess(*process);
        endLoadItems();
        return;
    }

    softwareFeeds_.insert(softwareFeeds_.end(), process->parsedFeeds().begin(), process->parsedFeeds().end());
    for (const orvel::Value::Dictionary& link : process->parsedLinks()) {
        auto next = std::make_shared<QNRSSProcess>(services_, link);
        // The parent's sources go first and its own address last, which keeps the portal in front
        // and makes the child one level deeper.
        next->addSourceURLArray(&process->sourceURLArray());
        next->addSourceURL(&process->targetURL());
        addProcess(std::move(next));
    }
    for (const std::string& category : process->parsedFirmwareCategories()) {
        if (std::find(firmwareCategories_.begin(), firmwareCategories_.end(), category) ==
            firmwareCategories_.end())
            firmwareCategories_.push_back(category);
    }
    for (const auto& [product, items] : process->parsedFirmwareFeeds()) {
        std::vector<orvel::Value::Dictionary>& list = firmwareFeeds_[product];
        list.insert(list.end(), items.begin(), items.end());
    }
    // Removed only after its links were queued, so a document that links to itself is refused as
    // already in process.
    removeProcess(*process);
    scheduleNextProcess();
}

void QNRSSProcessController::endLoadItems() {
    setAllFeeds();
    // Only a load whose every outline was read knows every address still listed.
    if (!QNIsLoadingCancelled() && !services_.application.isServiceEnd() && opmlResults_.processCount > 0 &&
        opmlResults_.availableFileCount == opmlResults_.processCount)
        services_.cache.pruneUnlisted(listedURLs_);
    // Cleared before the end notice, so an observer may start the next load from it.
    nowLoading_ = false;
    logProcessResults();
    notices_.didEndLoadItems.emit();
}

void QNRSSProcessController::setAllFeeds() {
    // A cancelled load leaves allFeeds_ as the previous load filled it.
    if (QNIsLoadingCancelled()) return;
    QNItemsToShow shown = QNItemsToShowOfLoad(softwareFeeds_, firmwareFeeds_,
                                              services_.application.recLibName(), firmwareCategoryCount_);
    allFeeds_ = std::move(shown.items);
    hasSelfFeed_ = shown.hasSelfFeed;
}

QNErrorMessageType QNRSSProcessController::errorMessage() {
    return QNErrorMessageTypeOfLoad({services_.application.isServiceEnd(), QNIsLoadingCancelled(),
                                     opmlResults_.totalResultBits, rssResults_.totalResultBits,
                                     opmlResults_.availableFileCount, rssResults_.httpStatus});
}

void QNRSSProcessController::logProcessResults() const {
    // The casts match %lu, as a 64-bit count is not unsigned long on every platform.
    orvel::logFormatted(orvel::LogLevel::Info,
                        "\t\tOPML: processCount[%lu] availableFileCount[%lu] totalResultBits[%s]",
                        static_cast<unsigned long>(opmlResults_.processCount),
                        static_cast<unsigned long>(opmlResults_.availableFileCount),
                        QNStringFromRSSProcessResult(opmlResults_.totalResultBits).c_str());
    orvel::logFormatted(orvel::LogLevel::Info,
                        "\t\tRSS: processCount[%lu] availableFileCount[%lu] totalResultBits[%s]",
                        static_cast<unsigned long>(rssResults_.processCount),
                        static_cast<unsigned long>(rssResults_.availableFileCount),
                        QNStringFromRSSProcessResult(rssResults_.totalResultBits).c_str());
}

void QNRSSProcessController::setFirmwareCategories() {
    services_.application.setFirmwareCategories(opmlResults_.totalResultBits, firmwareCategories_);
}

}  // namespace qn
