// The notifier's application, cache and a load controller over the test portal.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "QNRSSCache.h"
#include "QNRSSProcessController.h"
#include "QuillonFixture.h"
#include "TestPortal.h"

namespace qn::test {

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

    void Serve(const std::string& name, const std::string& text) { portal_->Serve(name, text); }
    std::string Url(const std::string& path) const { return portal_->Url(path); }
    // The portal address the notifier loads (a user default).
    void SetPortal(const std::string& url);
    void SetFirmware(bool enabled, int count);
    // Starts a load and runs the main loop until it has ended.
    void Load(std::int32_t type = QNLoadType_Full);
    std::vector<std::string> Titles() const;
    std::size_t Requests(const std::string& path) const { return portal_->Requests(path); }
    std::size_t Logged(const std::string& part) const;
    void MakeController();

    std::unique_ptr<TestPortal> portal_ = std::make_unique<TestPortal>();
    ScriptedRuleEngine engine_;
    Q7R3RSSLib::Q7R3Base rssBase_;
    std::unique_ptr<QNRSSCache> cache_;
    std::unique_ptr<QNRSSProcessController> controller_;
    int ended_ = 0;
    orvel::Connection endConnection_;
};

}  // namespace qn::test
