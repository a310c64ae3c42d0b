// One outline or feed of the portal: download or cached copy, analysis, and the end report.
#include "QNRSSProcess.h"

#include <chrono>
#include <cstdio>

#include "QNApplication.h"
#include "QNFoundationHolders.h"
#include "QNLibraryExtend.h"
#include "QNRSSCache.h"
#include "Quillon/QNFoundationExtend.h"
#include "ValueFields.h"
#include "orvel/log.h"

namespace qn {
namespace {

// Takes one address from download to end report. start() clears the last run's output,
// startDownload() fetches the file or goes straight on when it cannot, downloadEnded() settles on
// the new file or the cached copy, and parse() analyses it and records it in the cache. Reasons
// gather as bits in result_, and each path shown here finishes in end(), which emits didEnd_.
// Cancellation is checked before the download and again before parsing. This flag is shared by all
// processes: when off, they work from cached copies alone.
bool g_executeDownload = true;

// The attributes a link hands down: each that is a non-empty text.
OPMLOutlineParsed InheritedOf(const orvel::Value::Dictionary& link) {
    OPMLOutlineParsed inherited;
    const auto take = [&](std::string_view key, std::string& field) {
        // A missing or empty attribute leaves the field at its initial value.
        if (const std::string* text = Text(link, key); text != nullptr && !text->empty()) field = *text;
    };
    take(QNLink_Category, inherited.category);
    take(QNLink_ProductName, inherited.productName);
    take(QNLink_Region, inherited.region);
    take(QNLink_Language, inherited.language);
    return inherited;
}

std::string TargetOf(const orvel::Value::Dictionary& link) {
    const std::string* url = Text(link, QNLink_XMLURL);
    return url == nullptr ? std::string() : *url;
}

// "DLModifiedDateAdjustMinutes" of Application.plist: how far the cached date is moved before it is sent.
double ModifiedDateAdjustSeconds(QNBundleResources& resources) {
    const orvel::Value::Dictionary* application =
        resources.dictionaryForConstantResource(QNResource_Application);
    if (application == nullptr) return 0;
    const auto found = application->find("DLModifiedDateAdjustMinutes");
    if (found == application->end() || found->second.asBool() != nullptr) return 0;
    // 525600 is 365 * 24 * 60 minutes. A setting of -15 gives -900 seconds; one of 525600 or more
    // gives 0, and so does a NaN, since its comparisons are false.
    const auto minutes = found->second.toDouble();
    // A shift beyond a year is no adjustment but a broken setting.
    return minutes && *minutes > -525600 && *minutes < 525600 ? *minutes * 60 : 0;
}

double NowUnix() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The engine has virtual members but no virtual destructor: held as a final type, deleting it names
// its whole type.
struct HeldRuleEngine final : Q7R3RuleLibrary::Q7R3RuleEngine {};

// The deadline of one download ("DLDeadlineSeconds"; up to a day), else the default.
int DownloadDeadlineSeconds(QNBundleResources& resources) {
    const orvel::Value::Dictionary* application =
        resources.dictionaryForConstantResource(QNResource_Application);
    if (application == nullptr) return QNDownloadRequest::kDefaultDeadlineSeconds;
    const auto found = application->find("DLDeadlineSeconds");
    if (found == application->end() || found->second.asBool() != nullptr)
        return QNDownloadRequest::kDefaultDeadlineSeconds;
    const auto seconds = found->second.toDouble();
    // The range test comes before the cast, so the value fits an int. 90.7 becomes 90, 86400 is
    // still accepted, and 0.5 or 86401 gives the default.
    return seconds && *seconds >= 1 && *seconds <= 86400 ? static_cast<int>(*seconds)
                                                         : QNDownloadRequest::kDefaultDeadlineSeconds;
}

}  // namespace

// Made on first use, deleted at program exit.
Q7R3RSSLib::Q7R3Base& QNRSSProcess::RSSBase() {
    // A function-local static is initialised once, even if several threads arrive together, and
    // later calls return the same object.
    static const QNFoundation::CAutoPointer<Q7R3RSSLib::Q7R3Base> base(
        std::make_unique<Q7R3RSSLib::Q7R3Base>());
    return *base.Get();
}

Q7R3RuleLibrary::Q7R3RuleEngine& QNRSSProcess::RuleEngine() {
    static const QNFoundation::CAutoPointer<HeldRuleEngine> engine(std::make_unique<HeldRuleEngine>());
    return *engine.Get();
}

bool QNRSSProcess::executeDownload() { return g_executeDownload; }
void QNRSSProcess::setExecuteDownload(bool execute) { g_executeDownload = execute; }

QNRSSProcess::QNRSSProcess(QNLoadServices services, std::string targetURL)
    : services_(services),
      targetURL_(std::move(targetURL)),
      feedItems_({}, services.ruleEngine, &services.cache, services.application.isVerboseLog()) {}

// The address and the inherited attributes are copied out of `link`, so the dictionary need not
// outlive the constructor.
QNRSSProcess::QNRSSProcess(QNLoadServices services, const orvel::Value::Dictionary& link)
    : services_(services),
      targetURL_(TargetOf(link)),
      feedItems_(InheritedOf(link), services.ruleEngine, &services.cache,
                 services.application.isVerboseLog()) {}

QNRSSProcess::~QNRSSProcess() = default;

void QNRSSProcess::addSourceURL(const std::string* url) {
    if (url != nullptr) sourceURLs_.push_back(*url);
}

void QNRSSProcess::addSourceURLArray(const std::vector<std::string>* urls) {
    if (urls != nullptr) sourceURLs_.insert(sourceURLs_.end(), urls->begin(), urls->end());
}

bool QNRSSProcess::isEqual(const QNRSSProcess& other) const {
    // Two different processes without an address are not equal, so links lacking one are not taken
    // for duplicates of each other.
    return &other == this || (!targetURL_.empty() && !other.targetURL_.empty() &&
                              IsEqualToStringCaseInsensitive(targetURL_, other.targetURL_));
}

std::string QNRSSProcess::description() const {
    std::string sources;
    for (const std::string& url : sourceURLs_) sources += (sources.empty() ? "" : ", ") + url;
    char self[32];
    std::snprintf(self, sizeof self, "%p", static_cast<const void*>(this));
    return "<QNRSSProcess: " + std::string(self) + ">: URL[" + targetURL_ + "] userInfo[(" + sources + ")]";
}

void QNRSSProcess::start() {
    // A second start during a run is ignored, since the resets below would take the file and the
    // parsed links away from that run.
    if (isProcessing()) {
        orvel::logFormatted(orvel::LogLevel::Warning, "[?] called start but now processing: %s",
                            description().c_str());
        return;
    }
    // The output of an earlier run goes, so the object can be started again; the source addresses
    // stay.
    downloadedFile_.reset();
    XMLType_.reset();
    parsedLinks_.clear();
    firmwareCategories_.clear();
    feedItems_.clearParsedItems();
    result_ = 0;
    if (endIfCancelled()) return;
    startDownload();
}

void QNRSSProcess::startDownload() {
    status_ = QNRSSProcessStatus_Downloading;
    const std::optional<std::filesystem::path> folder =
        g_executeDownload ? services_.cache.downloadFolderForURL(targetURL_) : std::nullopt;
    if (!folder) {
        if (g_executeDownload) orvel::logLine(orvel::LogLevel::Error, "<!> no cache folder to download into");
        // Without a download the same end step runs with null, so a cached copy is still analysed.
        downloadEnded(nullptr);
        return;
    }
    QNDownloadRequest request{targetURL_, *folder, std::nullopt, services_.application.userAgent(),
                              services_.application.isVerboseLog()};
    request.deadlineSeconds = DownloadDeadlineSeconds(services_.application.resources());
    request.loadDeadline = loadDeadline_;
    // A cached copy makes the request conditional on the time it was last analysed.
    if (orvel::Value::Dictionary* info = services_.cache.fileInfoForURL(targetURL_)) {
        const auto date = info->find(QNCache_ModifiedDate);
        // fileInfoForURL() has already emptied an entry whose file is gone, so a path here means a
        // readable copy. Without one the request must stay unconditional: a "not modified" answer
        // would leave nothing to parse.
        if (info->contains(QNCache_Path) && date != info->end() && date->second.asDate() != nullptr) {
            const double adjust = ModifiedDateAdjustSeconds(services_.application.resources());
            // With an adjustment of -900 seconds, a copy analysed at 10:00:00 is sent as 09:45:00.
            request.modifiedDate = DescriptionWithRFC1123Format(date->second.asDate()->toUnix() + adjust);
        }
    }
    // Stored before it starts, so that cancelDownload() can reach it.
    download_ = std::make_unique<QNDownload>(*this, std::move(request));
    download_->start();
}

void QNRSSProcess::downloadDidEnd(QNDownload& download) { downloadEnded(&download); }

void QNRSSProcess::downloadEnded(const QNDownload* download) {
    if (download != nullptr) {
        result_ |= download->result();
        downloadedFile_ = download->downloadedFilePath();
    }
    // No new file, whether the download failed, brought nothing or never ran: the cached copy is
    // used, and the bits the download reported stay in the result.
    if (!downloadedFile_) {
        if (orvel::Value::Dictionary* info = services_.cache.fileInfoForURL(targetURL_)) {
            if (const std::string* path = Text(*info, QNCache_Path)) downloadedFile_ = *path;
        }
    }
    if (endIfCancelled()) return;
    if (downloadedFile_) {
        parse();
        return;
    }
    // The mask covers bits 0 to 7 and 16 to 23. With none of them set, as when no download ran and
    // the result is 0, the general failure is added; otherwise the download's own bits stand. The
    // missing file is reported in both cases.
    if ((result_ & 0xFF00FF) == 0) addResult(QNRSSProcess_DownloadFailed);
    addResult(QNRSSProcess_NoFile);
    end();
}

void QNRSSProcess::downloadHttpStatus(std::uint64_t status) {
    // Clamped, because a value above INT64_MAX would turn negative in the signed field.
    httpStatus_ = status > INT64_MAX ? INT64_MAX : static_cast<std::int64_t>(status);
}

void QNRSSProcess::cancelDownload() {
    // Does nothing once parsing has begun or before a download object exists.
    if (status_ == QNRSSProcessStatus_Downloading && download_) download_->cancelDownload();
}

void QNRSSProcess::parse() {
    status_ = QNRSSProcessStatus_Parsing;
    Q7R3RSSLib::Q7R3String path = Q7R3StringOf(downloadedFile_->string());
    Q7R3RSSLib::PathStatusVector files{{path, false}};
    // One file is handed over, so a count below 1 means it failed. The cache entry is left as it
    // was, since it is updated only after the format is known.
    if (services_.rssBase.AnalyzeContentFiles(files) < 1) {
        addResult(QNRSSProcess_ParseFailed);
        orvel::logFormatted(orvel::LogLevel::Error, "<!> failed to analyze file: %s",
                            downloadedFile_->c_str());
        endParse();
        return;
    }
    const std::string format = StringWithQ7R3String(services_.rssBase.GetFormat(path));
    // The format is matched in any case, but the constant is stored, so the exact comparisons in
    // parse() and endParse() hold.
    if (IsEqualToStringCaseInsensitive(format, QNXMLTypeFeed)) {
        XMLType_ = std::string(QNXMLTypeFeed);
    } else if (IsEqualToStringCaseInsensitive(format, QNXMLTypeOPML)) {
        XMLType_ = std::string(QNXMLTypeOPML);
    } else {
        addResult(QNRSSProcess_ParseFailed);
        orvel::logFormatted(orvel::LogLevel::Error, "<!> unknown file format: %s", downloadedFile_->c_str());
        endParse();
        return;
    }
    // The type chooses the section, and the entry is made if missing. The date recorded is this
    // machine's clock at analysis, which the next startDownload() sends back after its adjustment.
    if (orvel::Value::Dictionary* info = services_.cache.fileInfoForURL(targetURL_, *XMLType_, true)) {
        info->insert_or_assign(std::string(QNCache_Path), orvel::Value(downloadedFile_->string()));
        info->insert_or_assign(std::string(QNCache_ModifiedDate),
                               orvel::Value(orvel::Date::fromUnix(NowUnix())));
    }
    if (*XMLType_ == QNXMLTypeFeed) {
        parseFeedContent();
    } else {
        parseOPMLContent();
    }
}

void QNRSSProcess::parseFeedContent() {
    Q7R3RSSLib::Q7R3String path = Q7R3StringOf(downloadedFile_->string());
    // Content of another class gives null here; the run then ends without items and without an
    // added failure.
    if (auto* feed = dynamic_cast<Q7R3RSSLib::FeedContent*>(services_.rssBase.GetContent(path))) {
        for (Q7R3RSSLib::Channel& channel : feed->GetChannels()) {
            for (Q7R3RSSLib::Item& item : channel.GetChildItems()) {
                // Leaves just the current channel; the next one is still read.
                if (!feedItems_.checkItem(item)) break;
            }
        }
    }
    endParse();
}

void QNRSSProcess::endParse() {
    // After a failed analysis the type is still unset from start(), so a broken file is not also
    // reported as an outline without links.
    if (XMLType_ && *XMLType_ == QNXMLTypeOPML && parsedLinks_.empty()) addResult(QNRSSProcess_NoLink);
    end();
}

bool QNRSSProcess::endIfCancelled() {
    // When this returns true, end() has already run and the listeners have been told, so the
    // caller must return at once.
    if (!QNIsLoadingCancelled()) return false;
    addResult(QNRSSProcess_Cancelled);
    end();
    return true;
}

void QNRSSProcess::end() {
    status_ = QNRSSProcessStatus_Ended;
    // This mask covers the other bits, 8 to 15 and 24 to 31. A result of 0x4 still gets the
    // clean-end bit, one of 0x400 does not. The cast keeps the test unsigned, as the mask uses the
    // top bit.
    if ((static_cast<std::uint32_t>(result_) & 0xFF00FF00u) == 0) result_ |= QNRSSProcess_EndedCleanly;
    // Emitted last, so listeners read the final status and result.
    didEnd_.emit();
}

}  // namespace qn
