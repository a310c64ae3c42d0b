/*
 * Sets up the application, cache and load controller that portal tests run on, with a rule engine
 * that answers from two sets. A test first chooses the portal and firmware settings; Load then
 * starts a load and runs the main loop until the end notice has raised ended_. After that Titles
 * and Logged read what the load left behind.
 */
#include "PortalFixture.h"

#include <chrono>

#include "QNDownload.h"
#include "orvel/run_loop.h"

namespace qn::test {

using namespace std::chrono_literals;

bool ScriptedRuleEngine::IsTargetProductGroup(std::string& group) { return groups.contains(group); }

bool ScriptedRuleEngine::IsTargetProductName(std::string& group, std::string&) {
    return groups.contains(group);
}

// With both other values given, the item's region and language are compared with them and the set
// is not asked. Otherwise the set is searched for name, region and language joined by slashes,
// such as "Kavrel/EU/EN".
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
    // The cache has to exist before MakeController, which passes it to the controller.
    cache_ = std::make_unique<QNRSSCache>(*resources_, *defaults_, folder_.path() / "cache-home",
                                          folder_.path() / "run");
    MakeController();
}

PortalFixture::~PortalFixture() {
    controller_.reset();
    // Whatever the last load left for a later pass goes now, while the objects it names exist.
    orvel::RunLoop::main().runUntilIdle();
    // Both switches are global and would outlast this fixture, so a test that cancelled loading or
    // turned downloads off would otherwise change the next one.
    QNSetCancelLoading(false);
    QNRSSProcess::setExecuteDownload(true);
}

void PortalFixture::MakeController() {
    controller_ =
        std::make_unique<QNRSSProcessController>(QNLoadServices{*application_, *cache_, rssBase_, engine_});
    // A new controller needs a new connection, but ended_ counts on across controllers.
    endConnection_ = controller_->notices().didEndLoadItems.connect([this] { ++ended_; });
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
    // The count is taken before the start, so an end that comes during startLoadItems itself is
    // not missed.
    const int before = ended_;
    controller_->startLoadItems(type);
    // A broken load fails the test after a minute instead of hanging it.
    ASSERT_TRUE(orvel::RunLoop::main().runUntil([&] { return ended_ > before; }, 60s));
    EXPECT_FALSE(controller_->nowLoading());
}

std::vector<std::string> PortalFixture::Titles() const {
    std::vector<std::string> titles;
    // Throws if an item has no "Title"; the dereference also needs it to be a string.
    for (const auto& item : controller_->loadedItems()) titles.push_back(*item.at("Title").asString());
    return titles;
}

std::size_t PortalFixture::Logged(const std::string& part) const {
    std::size_t count = 0;
    // Counts lines, not occurrences: a line that holds the text twice adds one.
    for (const std::string& line : Log()) count += line.find(part) != std::string::npos;
    return count;
}

}  // namespace qn::test
