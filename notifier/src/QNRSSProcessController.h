// One load of the portal: the outline and every feed it leads to, one process at a time, their
// results merged into the items to show, the firmware lists, a progress count and the error type.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QNLoadItems.h"
#include "QNLoadNotices.h"
#include "QNRSSProcess.h"
#include "QNRSSProcessResult.h"
#include "orvel/liveness.h"
#include "orvel/signal.h"
#include "orvel/value.h"

namespace qn {

struct QNRSSProcessResults {
    std::uint64_t processCount = 0;        // processes ended
    std::uint64_t availableFileCount = 0;  // of them, those that had a file to analyse
    std::int32_t totalResultBits = 0;      // their result words ORed
    std::uint64_t httpStatus = 0;          // the HTTP status of the last one
};

// Lives on the main thread; a load needs the main run loop running (downloads, and each next
// process starts on a later pass).
class QNRSSProcessController {
public:
    // Over the process's one feed library entry and rule engine.
    QNRSSProcessController(QNApplication& application, QNRSSCache& cache);
    explicit QNRSSProcessController(QNLoadServices services);
    ~QNRSSProcessController();
    QNRSSProcessController(const QNRSSProcessController&) = delete;
    QNRSSProcessController& operator=(const QNRSSProcessController&) = delete;

    void startLoadItems(std::int32_t loadType);
    void cancelLoadItems();
    QNLoadNotices& notices() { return notices_; }

    bool nowLoading() const { return nowLoading_; }
    std::int32_t loadType() const { return loadType_; }
    bool isFirmwareEnabled() const { return isFirmwareEnabled_; }
    std::uint64_t firmwareCategoryCount() const { return firmwareCategoryCount_; }
    double progressMaxValue() const { return progressMaxValue_; }
    double progressCurrentValue() const { return progressCurrentValue_; }
    bool hasSelfFeed() const { return hasSelfFeed_; }
    const std::vector<orvel::Value::Dictionary>& loadedItems() const { return allFeeds_; }
    // Product name to its firmware items, as the last load found them.
    const std::map<std::string, std::vector<orvel::Value::Dictionary>>& loadedFirmwareItems() const {
        return firmwareFeeds_;
    }
    const QNRSSProcessResults* OPMLResults() const { return &opmlResults_; }
    const QNRSSProcessResults* RSSResults() const { return &rssResults_; }
    QNErrorMessageType errorMessage();

    void logProcessResults() const;
    // Rebuilds the settings' firmware category list from the categories the last load met.
    void setFirmwareCategories();

private:
    void startUnstartedProcess();
    // The next process starts on a later pass of the main run loop, never inside the ended
    // process's own report.
    void scheduleNextProcess();
    void addProcess(std::shared_ptr<QNRSSProcess> process);
    void removeProcess(const QNRSSProcess& process);
    void removeProcessForURL(const std::string& url);
    std::shared_ptr<QNRSSProcess> processForURL(const std::string& url) const;
    void processDidEnd(const QNRSSProcess* ended);
    void endLoadItems();
    void setAllFeeds();

    QNLoadServices services_;
    std::vector<orvel::Value::Dictionary> allFeeds_;
    std::vector<orvel::Value::Dictionary> softwareFeeds_;
    std::map<std::string, std::vector<orvel::Value::Dictionary>> firmwareFeeds_;
    std::vector<std::string> firmwareCategories_;  // in the order met, each once
    // Target address to its process, in the order added.
    std::vector<std::shared_ptr<QNRSSProcess>> processes_;
    // Every address the load reached (the portal, each link): the cache keeps these alone.
    std::set<std::string, std::less<>> listedURLs_;
    // After it the processes not yet fetched read their cached copies ("LoadDeadlineSeconds").
    std::optional<std::chrono::steady_clock::time_point> loadDeadline_;
    // Ended processes, kept until no call of theirs can be on the stack.
    std::vector<std::shared_ptr<QNRSSProcess>> ended_;
    bool nowLoading_ = false;
    std::int32_t loadType_ = 0;
    bool isFirmwareEnabled_ = false;
    std::uint64_t firmwareCategoryCount_ = QNFirmwareCategoryCountAll;
    QNRSSProcessResults opmlResults_, rssResults_;
    bool hasSelfFeed_ = false;
    double progressMaxValue_ = 0, progressCurrentValue_ = 0;
    QNLoadNotices notices_;
    // The end of each process listed in this load is heard.
    std::vector<orvel::Connection> processEnds_;
    // A scheduled step runs only while the controller is there.
    orvel::Liveness liveness_;
};

}  // namespace qn
