#include "PortalFixture.h"

#include <chrono>
#include <fstream>

#include "Quillon/QNDownload.h"
#include "orvel/run_loop.h"

namespace qn::test {

using namespace std::chrono_literals;

std::string Rss10(const std::vector<FeedItem>& items) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
        "xmlns=\"http://purl.org/rss/1.0/\"\n"
        " xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
        "<channel rdf:about=\"http://portal/\"><title>Notices</title><link>http://portal/</link>"
        "<description>Notices</description></channel>\n";
    for (const FeedItem& item : items) {
        text += "<item rdf:about=\"http://portal/" + item.title + "\"><title>" + item.title +
                "</title><link>http://portal/" + item.title + "</link><description>About " + item.title +
                "</description><dc:date>" + item.date + "</dc:date>";
        for (const std::string& rule : item.rules) text += "<!-- " + rule + " -->";
        text += "</item>\n";
    }
    return text + "</rdf:RDF>\n";
}

void ServePortalFile(const kondra::test::NginxServer& server, const std::string& name,
                     const std::string& text) {
    std::string served = text;
    const std::string base = server.url("/");
    for (std::size_t at = 0; (at = served.find("@/", at)) != std::string::npos; at += base.size())
        served.replace(at, 2, base);
    const std::filesystem::path file = server.html() / name;
    const bool changed = std::filesystem::exists(file);
    std::ofstream(file) << served;
    // A first version is older than any analysis of it; a changed one is newer than every analysis,
    // so nginx's If-Modified-Since answer never depends on the second a test runs in.
    const auto now = std::filesystem::file_time_type::clock::now();
    std::filesystem::last_write_time(file,
                                     changed ? now + std::chrono::hours(1) : now - std::chrono::hours(1));
}

std::size_t RequestsFor(const kondra::test::NginxServer& server, const std::string& path) {
    std::size_t count = 0;
    for (const std::string& line : server.accessLog()) count += line.rfind(path + "|", 0) == 0;
    return count;
}

bool ScriptedRuleEngine::IsTargetProductGroup(std::string& group) { return groups.contains(group); }

bool ScriptedRuleEngine::IsTargetProductName(std::string& group, std::string&) {
    return groups.contains(group);
}

bool ScriptedRuleEngine::IsTargetProductRegionLanguage(std::string&, std::string& name, std::string& region,
                                                       std::string& language, std::string* otherRegion,
                                                       std::string* otherLanguage) {
    if (otherRegion != nullptr && otherLanguage != nullptr)
        return region == *otherRegion && language == *otherLanguage;
    return regionLanguages.contains(name + "/" + region + "/" + language);
}

bool ScriptedRuleEngine::IsTargetProductVersion(std::string&, std::string&, std::string& version,
                                                std::string&) {
    version = "rewritten";  // as the real engine does with its codes
    return true;
}

bool ScriptedRuleEngine::IsTargetProductOS(std::string& os, std::string&, std::string&) {
    return os.empty() || os == "Macintosh" || os == "Both";
}

PortalFixture::PortalFixture() {
    MakeApplication();
    cache_ = std::make_unique<QNRSSCache>(*resources_, *defaults_, folder_.path() / "cache-home",
                                          folder_.path() / "run");
    endObserver_ = orvel::NotificationCenter::defaultCenter().addObserver(
        std::string(QNRSSProcessControllerDidEndLoadItemsNotification), nullptr,
        [this](const orvel::Notification&) { ++ended_; });
    MakeController();
}

PortalFixture::~PortalFixture() {
    orvel::NotificationCenter::defaultCenter().removeObserver(endObserver_);
    controller_.reset();
    // Whatever the last load left for a later pass goes now, while the objects it names exist.
    orvel::RunLoop::main().runUntilIdle();
    QNSetCancelLoading(false);
    QNRSSProcess::setExecuteDownload(true);
}

void PortalFixture::MakeController() {
    controller_ =
        std::make_unique<QNRSSProcessController>(QNLoadServices{*application_, *cache_, rssBase_, engine_});
}

void PortalFixture::SetPortal(const std::string& url) {
    defaults_->set(std::string(QNPref_PortalURL), orvel::Value(url));
}

void PortalFixture::SetFirmware(bool enabled, int count) {
    application_->preferences().insert_or_assign(std::string(QNPref_FirmwareEnabled), orvel::Value(enabled));
    application_->preferences().insert_or_assign(std::string(QNPref_FirmwareCategoryCount),
                                                 orvel::Value(std::int64_t{count}));
}

void PortalFixture::Load(std::int32_t type) {
    const int before = ended_;
    controller_->startLoadItems(type);
    // A broken load fails the test after a minute instead of hanging it.
    ASSERT_TRUE(orvel::RunLoop::main().runUntil([&] { return ended_ > before; }, 60s));
    EXPECT_FALSE(controller_->nowLoading());
}

std::vector<std::string> PortalFixture::Titles() const {
    std::vector<std::string> titles;
    for (const auto& item : controller_->loadedItems()) titles.push_back(*item.at("Title").asString());
    return titles;
}

std::size_t PortalFixture::Logged(const std::string& part) const {
    std::size_t count = 0;
    for (const std::string& line : log_) count += line.find(part) != std::string::npos;
    return count;
}

}  // namespace qn::test
