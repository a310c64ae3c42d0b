// A test portal served by nginx on 127.0.0.1: an outline leading to software and firmware feeds in
// RSS 1.0, the notifier's application, cache and a load controller over them.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "NginxServer.h"
#include "Quillon/QNRSSCache.h"
#include "Quillon/QNRSSProcessController.h"
#include "QuillonFixture.h"

namespace qn::test {

// One item of a test feed: its texts and its rule comments.
struct FeedItem {
    std::string title;
    std::string date;
    std::vector<std::string> rules;
};

std::string Rss10(const std::vector<FeedItem>& items);

// Writes a file of the portal; "@/" in the text stands for the server's address. A file served
// again counts as changed since every earlier load.
void ServePortalFile(const kondra::test::NginxServer& server, const std::string& name,
                     const std::string& text);
// How many requests of the server's access log asked for the path.
std::size_t RequestsFor(const kondra::test::NginxServer& server, const std::string& path);

// Installed product groups; a region and language check answers for the pairs given; every version
// applies; the system is "Macintosh".
class ScriptedRuleEngine : public Q7R3RuleLibrary::Q7R3RuleEngineInterface {
public:
    bool IsTargetProductGroup(std::string& group) override;
    bool IsTargetProductName(std::string& group, std::string& name) override;
    bool IsTargetProductRegionLanguage(std::string& group, std::string& name, std::string& region,
                                       std::string& language, std::string* otherRegion,
                                       std::string* otherLanguage) override;
    bool IsTargetProductVersion(std::string& group, std::string& name, std::string& version,
                                std::string& targetVersion) override;
    bool IsTargetProductOS(std::string& os, std::string& osVersions, std::string& processors) override;

    std::set<std::string> groups{"Kavrel", "Lumetra"};
    std::set<std::string> regionLanguages{"Kavrel/EU/EN"};
};

class PortalFixture : public QuillonFixture {
protected:
    PortalFixture();
    ~PortalFixture() override;

    void Serve(const std::string& name, const std::string& text) { ServePortalFile(*server_, name, text); }
    std::string Url(const std::string& path) const { return server_->url(path); }
    // The portal address the notifier loads (a user default).
    void SetPortal(const std::string& url);
    void SetFirmware(bool enabled, int count);
    // Starts a load and runs the main loop until it has ended.
    void Load(std::int32_t type = QNLoadType_Full);
    std::vector<std::string> Titles() const;
    std::size_t Requests(const std::string& path) const { return RequestsFor(*server_, path); }
    std::size_t Logged(const std::string& part) const;
    void MakeController();

    std::unique_ptr<kondra::test::NginxServer> server_ = std::make_unique<kondra::test::NginxServer>();
    ScriptedRuleEngine engine_;
    Q7R3RSSLib::Q7R3Base rssBase_;
    std::unique_ptr<QNRSSCache> cache_;
    std::unique_ptr<QNRSSProcessController> controller_;
    int ended_ = 0;
    orvel::NotificationCenter::ObserverId endObserver_ = 0;
};

}  // namespace qn::test
