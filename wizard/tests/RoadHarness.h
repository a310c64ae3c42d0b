// The pairing and easy-setup roads in-process: the simulated adapter asking for pairing (wizard
// mode 2) or easy setup (1), its current profile paired with another computer so far, the
// transport that gives this computer's identifier, a daemon client framework that records the
// registration, passwords in memory and, for easy setup, the Wi-Fi layer's fake.
#pragma once

#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Adapter/HostEntry.h"
#include "Adapter/VendorCommands.h"
#include "ApplicationHarness.h"
#include "FileText.h"
#include "PairingEnterPasswordViewController.h"
#include "TempFolder.h"
#include "WiFiFake.h"
#include "orvel/notification_center.h"
#include "orvel/ui/text_field.h"

namespace lumetra::test {

using orvel::test::fileText;

// The simulated adapter's identifier, its key in the password store.
inline const std::string kSimulatedAdapterGuid = "{A3A2A1A0-A5A4-A7A6-A8A9-AAABACADAEAF}";
inline constexpr uint32_t kPairingCompleted = 0x2001;
inline constexpr uint32_t kPairingAbandoned = 0x2002;
// An adapter asking for pairing answers its configuration before it is signed in to.
inline const std::set<uint16_t> kPairingModeLocks = {kOpChangePassword, kOpSetResponderCfg,
                                                     kOpGetProfile,     kOpStoreProfile,
                                                     kOpDeleteProfile,  kOpSetProfileMode};

class RoadHarness : public ApplicationHarness {
public:
    RoadHarness(int wizardMode, std::vector<int> standIns) : ApplicationHarness(std::move(standIns)) {
        auto& adapter = *session.desk.adapter;
        adapter.setWizardMode(static_cast<uint32_t>(wizardMode));
        adapter.setPassword(u"secret");
        adapter.setNeedsAuthentication(kPairingModeLocks);
        passwords->passwords[kSimulatedAdapterGuid] = "secret";
        setAdapterProfile([](ConnectionProfile&) {});
        std::filesystem::remove(registrationRecord());
        completionObserver_ = orvel::NotificationCenter::defaultCenter().addObserver(
            signals::kCompletePairing, nullptr, [this](const orvel::Notification&) { ++completionAnswers_; });
    }
    ~RoadHarness() override {
        // A transaction a case held must not keep the worker from the next case's work.
        for (const uint16_t op : held) session.desk.adapter->release(op);
        orvel::NotificationCenter::defaultCenter().removeObserver(completionObserver_);
    }

    // The adapter's answer to the completion reached the main thread: a case that ends before
    // would leave that answer's event on its way at exit.
    bool waitForCompletionAnswer() {
        return driver->waitUntil([&] { return completionAnswers_ > 0; }, std::chrono::seconds(20));
    }

    // The current profile (index 0): a WPA2 network, paired with another computer so far.
    void setAdapterProfile(const std::function<void(ConnectionProfile&)>& change) {
        ConnectionProfile profile;
        profile.setProfileName("Studio");
        profile.setProfileType(1);
        profile.setLanMode(0);
        profile.setAuthenticationType(4);
        profile.setEncriptionMode(4);
        profile.setSsid("Lumetra Studio");
        profile.setEncriptionKey("correct horse");
        HostEntry other;
        other.identifier.fill(0x5A);
        other.name = ptpStringFromText("other computer");
        profile.setPairedHost(other);
        change(profile);
        session.desk.adapter->setProfiles(0, {profile.dataset()});
    }

    std::filesystem::path registrationRecord() const {
        return session.applicationFolder.path() / "registration.txt";
    }
    sim::SimulatedAdapter& adapter() { return *session.desk.adapter; }
    void hold(uint16_t op) {
        adapter().inject(op, sim::Fault::hold());
        held.push_back(op);
    }
    void release(uint16_t op) {
        adapter().release(op);
        std::erase(held, op);
    }
    void failNext(uint16_t op) { adapter().inject(op, sim::Fault::respond(sim::kRspGeneralError)); }
    bool waitForEnd() {
        return driver->waitUntil([&] { return app.isTerminated(); }, std::chrono::seconds(20));
    }
    bool storedAProfile() const {
        for (const auto& t : session.desk.adapter->log())
            if (t.opCode == kOpStoreProfile) return true;
        return false;
    }
    std::vector<HostEntry> pairedHostsOnTheAdapter() {
        const auto stored = adapter().profiles(0);
        if (stored.empty()) return {};
        ConnectionProfile profile;
        profile.readDataset(stored[0].data(), stored[0].size());
        return profile.pairedHosts();
    }
    // The adapter's profile is paired with this computer alone, as the transport beside the
    // application names it, and the adapter heard the pairing completed.
    ::testing::AssertionResult pairedWithThisComputerAlone() {
        Guid thisComputer{};
        if (!hostGuid(thisComputer, session.applicationFolder.path()))
            return ::testing::AssertionFailure() << "the transport gives no identifier for this computer";
        const auto hosts = pairedHostsOnTheAdapter();
        if (hosts.size() != 1) return ::testing::AssertionFailure() << hosts.size() << " paired hosts";
        if (!(hosts[0].identifier == thisComputer))
            return ::testing::AssertionFailure() << "another computer is the paired host";
        if (adapter().pairingResult() != kPairingCompleted)
            return ::testing::AssertionFailure() << "the adapter did not hear the pairing completed";
        return ::testing::AssertionSuccess();
    }
    // Replaces the password entry's text as a person would.
    void typePassword(const std::string& text) {
        constexpr int field = PairingEnterPasswordViewController::kPasswordFieldTag;
        driver->deleteBackward(
            field, static_cast<int>(driver->find<orvel::ui::TextField>(field).stringValue().size()));
        driver->type(field, text);
    }

    std::vector<uint16_t> held;

private:
    orvel::NotificationCenter::ObserverId completionObserver_ = 0;
    int completionAnswers_ = 0;
};

class PairingRoad : public RoadHarness {
public:
    PairingRoad() : RoadHarness(2, {150, 2200}) {}
};

struct FakeInterface {
    std::string name, definedName;
};
struct FakeJoin {
    int result = 0;
    int delayMilliseconds = 0;
    bool refuse = false;
};

class EasySetupRoad : public RoadHarness {
public:
    EasySetupRoad() : RoadHarness(1, {150, 2000}) {
        useFake({{"wlan1", "Wi-Fi"}, {"wlp2s0", "USB Wi-Fi"}, {"wlan0", "Wi-Fi"}, {"wlx00", ""}}, {{}});
    }
    ~EasySetupRoad() override { useWiFiSettings(nullptr); }

    // Every PomeloWifiSetting made from now on answers from this fake.
    void useFake(const std::vector<FakeInterface>& interfaces, const std::vector<FakeJoin>& joins) {
        std::ofstream out(fake);
        out << "<plist><dict><key>Interfaces</key><array>";
        for (const auto& i : interfaces)
            out << "<dict><key>name</key><string>" << i.name << "</string><key>definedName</key><string>"
                << i.definedName << "</string></dict>";
        out << "</array><key>Joins</key><array>";
        for (const auto& j : joins)
            out << "<dict><key>Result</key><integer>" << j.result
                << "</integer><key>DelayMilliseconds</key><integer>" << j.delayMilliseconds
                << "</integer><key>Refuse</key>" << (j.refuse ? "<true/>" : "<false/>") << "</dict>";
        out << "</array><key>CallLog</key><string>" << calls.string() << "</string></dict></plist>\n";
        useWiFiSettings(wiFiFakeFrom(fake));
    }
    bool joined() const { return fileText(calls).find("registProfileAndConnect") != std::string::npos; }
    // On page 2300: chooses the interface shown under `title` and goes on with Next.
    void chooseAndGoOn(const std::string& title) {
        ASSERT_TRUE(waitForPage(2300)) << "on page " << currentPage();
        driver->choose(1002, title);
        driver->click("Next");
    }

    orvel::test::TempFolder wifi{"lumetra-wifi"};
    const std::filesystem::path fake = wifi.path() / "fake.plist";
    const std::filesystem::path calls = wifi.path() / "calls.log";
};

}  // namespace lumetra::test
