// The property-list fake behind PomeloWifiSetting: its interfaces, joins, call record and file checks.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <thread>

#include "FileText.h"
#include "PomeloWiFi/FakeBackend.h"
#include "PomeloWiFi/PomeloWiFi.h"
#include "TempFolder.h"
#include "WaitFor.h"
#include "orvel/log.h"
#include "orvel/notification_center.h"

namespace {

// Drives PomeloWifiSetting through a backend whose interfaces and join outcomes come from a
// property list written by each test. The fixture turns a dictionary body into a file, loads the
// fake from it and wraps it in a setting. Outcomes come back on another thread as notifications,
// which a collector gathers under a lock while the test polls. The call log shows which requests
// got as far as the backend.
std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body +
           "</dict></plist>\n";
}

// Collects the join notifications of one setting, with the thread they came on.
class JoinResults {
public:
    // Only notifications sent by this setting are collected. Registering in the body means the
    // mutex, the list and the thread id are ready before a notification can arrive from another
    // thread. The setting's pointer is not kept, so the collector may outlive it.
    explicit JoinResults(const PomeloWifiSetting* setting) {
        id_ = orvel::NotificationCenter::defaultCenter().addObserver(
            kWiFiDidCoonectAndRegietNotification, setting, [this](const orvel::Notification& n) {
                std::lock_guard lock(mutex_);
                codes_.push_back(std::any_cast<int>(n.userInfo));
                // Once true it stays true, so one delivery on the wrong thread is not hidden by
                // later ones.
                onMainThread_ = onMainThread_ || std::this_thread::get_id() == main_;
            });
    }
    ~JoinResults() { orvel::NotificationCenter::defaultCenter().removeObserver(id_); }
    // Returns a copy made under the lock, so a test can look at it while the backend's thread
    // appends.
    std::vector<int> codes() {
        std::lock_guard lock(mutex_);
        return codes_;
    }
    bool anyOnMainThread() {
        std::lock_guard lock(mutex_);
        return onMainThread_;
    }

private:
    orvel::NotificationCenter::ObserverId id_;
    std::mutex mutex_;
    std::vector<int> codes_;
    bool onMainThread_ = false;
    const std::thread::id main_ = std::this_thread::get_id();
};

// Gives each test a temporary folder, a call log inside it and a WPA2 profile that passes
// planning. Tests copy the profile and spoil one field to get a bad one.
class FakeWiFi : public ::testing::Test {
protected:
    // Refusals are logged; a test writes nothing into the machine's journal.
    void SetUp() override {
        orvel::setLogSink([](orvel::LogLevel, std::string_view) {});
    }
    void TearDown() override { orvel::setLogSink({}); }

    // The body holds only the entries of the top dictionary; the wrapping and the CallLog entry
    // are added here, so a body must not bring a CallLog of its own. A failed load is reported
    // without stopping the test, which then goes on with a setting that has no backend.
    std::unique_ptr<PomeloWifiSetting> settingFrom(const std::string& body) {
        const auto file = folder.file(
            "fake.plist", plist(body + "<key>CallLog</key><string>" + log.string() + "</string>"));
        std::string error;
        auto backend = pomelo::FakeBackend::load(file, &error);
        EXPECT_TRUE(backend) << error;
        return std::make_unique<PomeloWifiSetting>(std::move(backend));
    }
    std::string calls() const { return orvel::test::fileText(log); }

    orvel::test::TempFolder folder{"pomelo-fake"};
    // Must stay below the folder, since members are initialised in order and this path is built
    // from it.
    std::filesystem::path log = folder / "calls.log";
    const WiFiProfile wpa2{"Studio", "correct horse", kWiFiDot11BssTypeInfrastructure,
                           kWiFiSecurityWPA2Personal};
};

// The file's order is kept. An empty definedName is accepted here, whereas leaving the key out
// makes the file invalid, as the test of broken files shows.
TEST_F(FakeWiFi, ListsItsInterfacesAndTheirNames) {
    auto setting = settingFrom(
        "<key>Interfaces</key><array>"
        "<dict><key>name</key><string>wlan1</string><key>definedName</key><string>Wi-Fi</string></dict>"
        "<dict><key>name</key><string>wlan0</string><key>definedName</key><string></string></dict></array>");
    const std::vector<WiFiInterfaceInfo> list = setting->getWLANInterfaceList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "wlan1");
    EXPECT_EQ(list[0].definedName, "Wi-Fi");
    EXPECT_EQ(list[1].definedName, "");
    EXPECT_EQ(setting->getInterfaceName("wlan1"), "Wi-Fi");
    EXPECT_EQ(setting->getInterfaceName("eth0"), "");
    EXPECT_NE(calls().find("getWLANInterfaceList\n"), std::string::npos);
}

// Four joins meet three entries: codes 0 and 5, then a refusal that serves both the third and the
// fourth call. Each outcome is awaited before the next join, so the 20 ms delay cannot change the
// order of the codes.
TEST_F(FakeWiFi, JoinsEndAsTheFileSaysInTurnTheLastRepeating) {
    auto setting = settingFrom(
        "<key>Joins</key><array>"
        "<dict><key>Result</key><integer>0</integer></dict>"
        "<dict><key>Result</key><integer>5</integer><key>DelayMilliseconds</key><integer>20</integer></dict>"
        "<dict><key>Refuse</key><true/></dict></array>");
    JoinResults results(setting.get());
    EXPECT_TRUE(setting->registProfileAndConnect({"wlan0", "Wi-Fi"}, wpa2));
    ASSERT_TRUE(waitFor([&] { return results.codes().size() == 1; }));
    EXPECT_TRUE(setting->registProfileAndConnect({"wlan0", "Wi-Fi"}, wpa2));
    ASSERT_TRUE(waitFor([&] { return results.codes().size() == 2; }));
    EXPECT_FALSE(setting->registProfileAndConnect({"wlan0", "Wi-Fi"}, wpa2));
    EXPECT_FALSE(setting->registProfileAndConnect({"wlan0", "Wi-Fi"}, wpa2));
    // The codes are read only after the backend is gone, so a stray code from a refused join would
    // be in the list by now.
    setting.reset();  // every delivery has ended
    EXPECT_EQ(results.codes(), (std::vector<int>{0, 5}));
    EXPECT_FALSE(results.anyOnMainThread());
}

// With no Joins entry a join still starts and ends with a code. The log says only that a key was
// given.
TEST_F(FakeWiFi, RecordsEachJoinWithoutItsKey) {
    auto setting = settingFrom("");
    JoinResults results(setting.get());
    ASSERT_TRUE(setting->registProfileAndConnect({"wlan0", "Wi-Fi"}, wpa2));
    ASSERT_TRUE(waitFor([&] { return results.codes().size() == 1; }));
    const std::string record = calls();
    EXPECT_NE(record.find("registProfileAndConnect interface=wlan0 ssid=Studio key-mgmt=wpa-psk key=given"),
              std::string::npos)
        << record;
    // Looks for the key's own text anywhere in the log, not just in its field.
    EXPECT_EQ(record.find(wpa2.networkKey), std::string::npos);
}

// Each of the four profiles differs from the good one in a single field and is stopped in
// planning. The last call has a good profile but no interface name, which is checked after
// planning. None of the five may leave a join line in the log.
TEST_F(FakeWiFi, ProfilesThatCannotBeSetUpNeverReachIt) {
    auto setting = settingFrom("");
    WiFiProfile adhoc = wpa2, wps = wpa2, none = wpa2, shortKey = wpa2;
    adhoc.dot11BssType = kWiFiDot11BssTypeHostAccessPoint;
    wps.securityMode = kWiFiSecurityWiFiProtectedSetup;
    none.securityMode = "";
    shortKey.networkKey = "short";
    for (const WiFiProfile& profile : {adhoc, wps, none, shortKey})
        EXPECT_FALSE(setting->registProfileAndConnect({"wlan0", "Wi-Fi"}, profile)) << profile.securityMode;
    EXPECT_FALSE(setting->registProfileAndConnect({"", ""}, wpa2));
    EXPECT_EQ(calls().find("registProfileAndConnect"), std::string::npos);
}

// The delay of 600000 ms is ten minutes, the longest this file uses without a refusal. If
// destruction waited for the join, the test would hang that long; if it reported the join, the
// collector, which outlives the setting, would hold a code.
TEST_F(FakeWiFi, EndingWithAJoinPendingReportsNothingAndDoesNotWaitForIt) {
    auto setting = settingFrom(
        "<key>Joins</key><array><dict><key>DelayMilliseconds</key><integer>600000</integer></dict></array>");
    JoinResults results(setting.get());
    ASSERT_TRUE(setting->registProfileAndConnect({"wlan0", "Wi-Fi"}, wpa2));
    setting.reset();
    EXPECT_TRUE(results.codes().empty());
}

// Each body breaks the format in one place: a wrong type, a missing definedName, a name of 256
// letters, 65 interfaces, results of -1 and 256, or a delay of 600001 ms. Loading must give no
// backend and say why.
TEST_F(FakeWiFi, BrokenFilesAreRefusedWithAReason) {
    const std::string interface =
        "<dict><key>name</key><string>wlan0</string><key>definedName</key><string>W</string></dict>";
    std::string many;
    for (int i = 0; i < 65; ++i) many += interface;
    const std::string bodies[] = {
        "<key>Interfaces</key><string>wlan0</string>",
        "<key>Interfaces</key><array><dict><key>name</key><string>wlan0</string></dict></array>",
        "<key>Interfaces</key><array><dict><key>name</key><string>" + std::string(256, 'w') +
            "</string><key>definedName</key><string>W</string></dict></array>",
        "<key>Interfaces</key><array>" + many + "</array>",
        "<key>Joins</key><array><dict><key>Result</key><integer>-1</integer></dict></array>",
        "<key>Joins</key><array><dict><key>Result</key><integer>256</integer></dict></array>",
        "<key>Joins</key><array><dict><key>Result</key><string>0</string></dict></array>",
        "<key>Joins</key><array><dict><key>DelayMilliseconds</key><integer>600001</integer></dict></array>",
        "<key>Joins</key><array><dict><key>Refuse</key><string>yes</string></dict></array>",
        "<key>Joins</key><array><integer>0</integer></array>",
        "<key>CallLog</key><integer>1</integer>",
    };
    for (const std::string& body : bodies) {
        std::string error;
        EXPECT_FALSE(pomelo::FakeBackend::load(folder.file("bad.plist", plist(body)), &error)) << body;
        EXPECT_FALSE(error.empty()) << body;
    }
    std::string error;
    // These fail before any entry matters: the root is an array, the text breaks off, or there is
    // no file.
    EXPECT_FALSE(pomelo::FakeBackend::load(folder.file("array.plist", "<plist><array/></plist>"), &error));
    EXPECT_FALSE(pomelo::FakeBackend::load(folder.file("torn.plist", "<plist><dict><key>"), &error));
    EXPECT_FALSE(pomelo::FakeBackend::load(folder / "missing.plist", &error));
}

TEST_F(FakeWiFi, TheShippedLayerNeverAnswersFromAFakeTheEnvironmentNames) {
    // The variable the layer once read: a setting made without a backend asks NetworkManager alone,
    // here on a system bus that does not exist.
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (folder / "no-bus").string()).c_str(), 1);
    ::setenv("ORVEL_POMELO_WIFI_FAKE",
             folder
                 .file("env.plist",
                       plist("<key>Interfaces</key><array><dict><key>name</key><string>wlp2s0</string>"
                             "<key>definedName</key><string>Intel Wi-Fi</string></dict></array>"))
                 .c_str(),
             1);
    // Built while both variables are set, so a layer that read the fake's variable would list
    // wlp2s0 below.
    PomeloWifiSetting setting;
    ::unsetenv("ORVEL_POMELO_WIFI_FAKE");
    EXPECT_TRUE(setting.getWLANInterfaceList().empty());
    EXPECT_EQ(setting.getInterfaceName("wlp2s0"), "");
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

// Hands over a null backend directly, so neither a bus nor a file plays a part. The profile is a
// good one, which leaves the missing backend as the reason for the refusal.
TEST_F(FakeWiFi, ASettingWithoutABackendListsNothingAndRefusesEveryJoin) {
    PomeloWifiSetting setting(nullptr);
    EXPECT_TRUE(setting.getWLANInterfaceList().empty());
    EXPECT_FALSE(setting.registProfileAndConnect({"wlan0", "Wi-Fi"}, wpa2));
}

}  // namespace
