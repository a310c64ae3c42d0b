// One document of the maker's portal, loaded and analysed: the outline (its links to the feeds that
// fit this computer) or a feed (its items that fit). Downloads conditionally into the cache folder,
// falls back to the cached copy, and announces its end (didEnd).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OvRSSLib/Q7R3Base.h"
#include "Q7R3RuleLibrary/Q7R3RuleEngine.h"
#include "QNDownload.h"
#include "QNFeedItems.h"
#include "QNRSSProcessResult.h"
#include "orvel/signal.h"
#include "orvel/value.h"

namespace qn {

class QNApplication;
class QNRSSCache;

inline constexpr std::string_view QNXMLTypeFeed = "Feed";
inline constexpr std::string_view QNXMLTypeOPML = "OPML";

// Keys of a link dictionary (one per accepted outline with a feed address).
inline constexpr std::string_view QNLink_Category = "Category";
inline constexpr std::string_view QNLink_ProductName = "Product Name";
inline constexpr std::string_view QNLink_Region = "Region";
inline constexpr std::string_view QNLink_Language = "Language";
inline constexpr std::string_view QNLink_XMLURL = "XMLURL";

enum QNRSSProcessStatus : std::int32_t {
    QNRSSProcessStatus_NotStarted = 0,
    QNRSSProcessStatus_Downloading = 1,
    QNRSSProcessStatus_Parsing = 2,
    QNRSSProcessStatus_Ended = INT32_MAX,
};

// What every process of a load works with; all of it lives on the main thread.
struct QNLoadServices {
    QNApplication& application;
    QNRSSCache& cache;
    Q7R3RSSLib::Q7R3Base& rssBase;
    Q7R3RuleLibrary::Q7R3RuleEngineInterface& ruleEngine;
};

class QNRSSProcess : public QNDownloadDelegate {
public:
    // The process's one feed library entry and rule engine, made on first use.
    static Q7R3RSSLib::Q7R3Base& RSSBase();
    static Q7R3RuleLibrary::Q7R3RuleEngine& RuleEngine();

    // When off, no process downloads and each analyses its cached file.
    static bool executeDownload();
    static void setExecuteDownload(bool execute);

    QNRSSProcess(QNLoadServices services, std::string targetURL);
    // For the link's "XMLURL", inheriting its non-empty category, product name, region and language.
    QNRSSProcess(QNLoadServices services, const orvel::Value::Dictionary& link);
    ~QNRSSProcess() override;
    QNRSSProcess(const QNRSSProcess&) = delete;
    QNRSSProcess& operator=(const QNRSSProcess&) = delete;

    void start();
    void cancelDownload();
    // Emitted once, on the main thread, when the process has ended (its results are final).
    orvel::Signal<>& didEnd() { return didEnd_; }
    // The end of the load this process belongs to: after it the process fetches nothing and reads
    // its cached copy, as after a failed download.
    void setLoadDeadline(std::optional<std::chrono::steady_clock::time_point> deadline) {
        loadDeadline_ = deadline;
    }
    bool isProcessing() const { return status_ >= 1 && status_ < QNRSSProcessStatus_Ended; }
    std::int32_t status() const { return status_; }
    std::int32_t result() const { return result_; }
    std::int64_t httpStatus() const { return httpStatus_; }
    const std::string& targetURL() const { return targetURL_; }
    const std::optional<std::filesystem::path>& downloadedFile() const { return downloadedFile_; }
    // "Feed" or "OPML" once the analysis has told; nothing before or for another kind.
    const std::optional<std::string>& XMLType() const { return XMLType_; }

    const std::vector<orvel::Value::Dictionary>& parsedLinks() const { return parsedLinks_; }
    const std::vector<orvel::Value::Dictionary>& parsedFeeds() const { return feedItems_.parsedFeeds(); }
    // In the order they were met, each once.
    const std::vector<std::string>& parsedFirmwareCategories() const { return firmwareCategories_; }
    const std::map<std::string, std::vector<orvel::Value::Dictionary>>& parsedFirmwareFeeds() const {
        return feedItems_.parsedFirmwareFeeds();
    }
    std::vector<orvel::Value::Dictionary>& parsedFirmwareFeedsForCategory(const std::string& productName) {
        return feedItems_.parsedFirmwareFeedsForCategory(productName);
    }
    const OPMLOutlineParsed& parentOutlineParsed() const { return feedItems_.inherited(); }

    // The addresses through which this document was reached, the portal first.
    const std::vector<std::string>& sourceURLArray() const { return sourceURLs_; }
    void addSourceURL(const std::string* url);
    void addSourceURLArray(const std::vector<std::string>* urls);

    // The same process, or both addresses equal without regard to case.
    bool isEqual(const QNRSSProcess& other) const;
    std::string description() const;

    // The download's reports.
    void downloadDidEnd(QNDownload& download) override;
    void downloadHttpStatus(std::uint64_t status) override;

private:
    void startDownload();
    // After the download, or at once when there is none: the new file, else the cached one.
    void downloadEnded(const QNDownload* download);
    void parse();
    void parseOPMLContent();
    // Walks one outline and its children with a copy of the attributes it inherits.
    void parseOPMLOutline(Q7R3RSSLib::OpmlOutline& outline, OPMLOutlineParsed inherited);
    // Whether an outline whose attributes are complete fits this computer.
    bool judgeOutline(const OPMLOutlineParsed& outline);
    void parseFeedContent();
    void endParse();
    void end();
    bool endIfCancelled();
    void addResult(std::int32_t bit) { result_ = QNAddResultBit(result_, bit); }

    QNLoadServices services_;
    std::string targetURL_;
    std::optional<std::filesystem::path> downloadedFile_;
    std::optional<std::string> XMLType_;
    std::vector<std::string> sourceURLs_;
    std::vector<orvel::Value::Dictionary> parsedLinks_;
    std::vector<std::string> firmwareCategories_;
    QNFeedItems feedItems_;
    std::int32_t status_ = QNRSSProcessStatus_NotStarted;
    std::int32_t result_ = 0;
    std::unique_ptr<QNDownload> download_;
    std::optional<std::chrono::steady_clock::time_point> loadDeadline_;
    std::int64_t httpStatus_ = 0;
    orvel::Signal<> didEnd_;
};

}  // namespace qn
