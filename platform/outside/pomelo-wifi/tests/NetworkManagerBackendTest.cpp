// The layer over NetworkManager, against python3-dbusmock's emulation on a private bus.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "NetworkManagerBackend.h"
#include "PomeloWiFi/PomeloWiFi.h"
#include "PrivateNetworkManager.h"
#include "orvel/log.h"
#include "orvel/notification_center.h"

namespace {

using pomelo::NetworkManagerBackend;
using pomelo::test::PrivateNetworkManager;

// Runs the real backend against an emulated NetworkManager on a private bus. The fixture starts
// the emulation with one Wi-Fi device and an access point, then builds settings whose join
// notifications it gathers from the backend's thread. Tests alter the emulation to refuse, stall
// or drop an activation and compare the code that comes back; nmcli shows what was really
// registered. The client learns of devices by signals, so a test waits until they are visible
// before it joins.
constexpr const char* kActiveInterface = "org.freedesktop.NetworkManager.Connection.Active";

// Holds the emulated service, the path of its first device and the outcomes received so far. The
// codes and the thread flag are written on the backend's thread, so they share one mutex.
class NetworkManagerJoin : public ::testing::Test {
protected:
    void SetUp() override {
        orvel::setLogSink([](orvel::LogLevel, std::string_view) {});
        // A failed assertion here keeps the test body from running, so tests can rely on wlan0 and
        // the Studio access point.
        ASSERT_TRUE(nm.ready) << "no emulated NetworkManager";
        device = nm.addWiFiDevice("wifi0", "wlan0");
        ASSERT_FALSE(device.empty()) << nm.lastError;
        ASSERT_FALSE(nm.addAccessPoint(device, "ap0", "Studio").empty()) << nm.lastError;
    }
    void TearDown() override { orvel::setLogSink({}); }

    // The observer is added before the setting is returned, so no join can end unobserved. It
    // listens to this setting only. Limits left out take their defaults, which is 60 seconds for a
    // join.
    std::unique_ptr<PomeloWifiSetting> makeSetting(NetworkManagerBackend::Limits limits = {}) {
        auto backend = NetworkManagerBackend::start(limits);
        EXPECT_TRUE(backend);
        auto setting = std::make_unique<PomeloWifiSetting>(std::move(backend));
        observer = orvel::NotificationCenter::defaultCenter().addObserver(
            kWiFiDidCoonectAndRegietNotification, setting.get(), [this](const orvel::Notification& n) {
                std::lock_guard lock(mutex);
                codes.push_back(std::any_cast<int>(n.userInfo));
                onTestThread = onTestThread || std::this_thread::get_id() == testThread;
            });
        return setting;
    }
    // The observer's function uses the mutex and the codes, so it is removed here, while those
    // members still exist.
    ~NetworkManagerJoin() override { orvel::NotificationCenter::defaultCenter().removeObserver(observer); }

    // The one join's outcome.
    std::optional<int> outcome() {
        // The lock is taken anew at each poll, so the backend's thread can add its code in
        // between. Running out of time gives no value, which differs from every code.
        if (!waitFor([this] {
                std::lock_guard lock(mutex);
                return !codes.empty();
            }))
            return std::nullopt;
        std::lock_guard lock(mutex);
        return codes.front();
    }
    // For commands that must succeed: a non-zero exit fails the test and shows the output. Tests
    // that do not care about the exit call nm.nmcli themselves.
    std::string nmcli(const std::vector<std::string>& args) {
        std::string output;
        EXPECT_EQ(nm.nmcli(args, &output), 0) << output;
        return output;
    }

    // Tests keep their setting in a local variable, so the backend is destroyed before the service
    // it talks to.
    PrivateNetworkManager nm;
    std::string device;
    orvel::NotificationCenter::ObserverId observer = 0;
    std::mutex mutex;
    std::vector<int> codes;
    const std::thread::id testThread = std::this_thread::get_id();
    bool onTestThread = false;  // the layer posts from its own thread
};

// Four devices are set up and three are expected. The Ethernet one is left out, while the
// unmanaged Wi-Fi one is listed with an empty name.
TEST_F(NetworkManagerJoin, ListsWiFiDevicesWithTheNamesPeopleSeeAndNoneForUnmanagedOnes) {
    const std::string second = nm.addWiFiDevice("wifi1", "wlan1");
    const std::string unmanaged = nm.addWiFiDevice("wifi2", "wlp9s0");
    ASSERT_TRUE(nm.setProperty(unmanaged, "org.freedesktop.NetworkManager.Device", "Managed",
                               g_variant_new_boolean(FALSE)));
    GVariant* ethernet = nm.call("AddEthernetDevice", g_variant_new("(ssi)", "eth0dev", "eth0", 30));
    ASSERT_TRUE(ethernet) << nm.lastError;
    // The reply is owned by the caller; only the fact that the call worked is of interest.
    g_variant_unref(ethernet);

    auto setting = makeSetting();
    std::vector<WiFiInterfaceInfo> list;
    // The client's view follows the service's signals; wait until it holds every device.
    ASSERT_TRUE(waitFor([&] { return (list = setting->getWLANInterfaceList()).size() == 3; }));
    // Keyed by interface name, so the test does not depend on the order in which the client lists
    // devices.
    std::map<std::string, std::string> names;
    for (const WiFiInterfaceInfo& interface : list) names[interface.name] = interface.definedName;
    ASSERT_EQ(names.count("wlan0"), 1u);
    ASSERT_EQ(names.count("wlan1"), 1u);
    EXPECT_FALSE(names["wlan0"].empty());
    // Two devices alike get names that tell them apart.
    EXPECT_NE(names["wlan0"], names["wlan1"]);
    EXPECT_EQ(names["wlp9s0"], "");
    EXPECT_EQ(setting->getInterfaceName("wlan1"), names["wlan1"]);
    // The Ethernet device exists on the bus, yet it is as unknown here as a name that was never
    // added.
    EXPECT_EQ(setting->getInterfaceName("eth0"), "");
}

// Goes the whole way for WPA2, WEP and open networks: join, wait for success, then ask nmcli what
// the service now holds. This also covers what the notification cannot tell, such as the device
// used and the stored key.
TEST_F(NetworkManagerJoin, RegistersAndActivatesTheNetworkOnTheChosenDevice) {
    struct Case {
        WiFiProfile profile;
        std::string keyManagement;
        std::string keyField;
    };
    const Case cases[] = {
        {{"Studio", "correct horse", kWiFiDot11BssTypeInfrastructure, kWiFiSecurityWPA2Personal},
         "wpa-psk",
         "802-11-wireless-security.psk"},
        {{"Studio", "0123456789", kWiFiDot11BssTypeInfrastructure, kWiFiSecurityWEP},
         "none",
         "802-11-wireless-security.wep-key0"},
        {{"Studio", "", kWiFiDot11BssTypeInfrastructure, kWiFiSecurityModeOpen}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile.securityMode);
        // Without this, outcome() would find the previous case's code and return at once.
        codes.clear();
        auto setting = makeSetting();
        // A name appears only when the client knows the device as managed, and a join needs both.
        ASSERT_TRUE(waitFor([&] { return !setting->getInterfaceName("wlan0").empty(); }));
        ASSERT_TRUE(
            setting->registProfileAndConnect({"wlan0", setting->getInterfaceName("wlan0")}, c.profile));
        EXPECT_EQ(outcome(), kWiFiJoinSucceeded);
        {
            std::lock_guard lock(mutex);
            EXPECT_FALSE(onTestThread);
        }

        // The -t option gives plain name:value lines, which the searches below match as text, and
        // -s makes nmcli include secrets.
        const std::string shown =
            nmcli({"-t", "-s", "-f",
                   "connection.id,802-11-wireless.ssid,802-11-wireless.mode,"
                   "802-11-wireless-security.key-mgmt,ipv4.method,ipv6.method,GENERAL.DEVICES",
                   "connection", "show", "Studio"});
        EXPECT_NE(shown.find("802-11-wireless.ssid:Studio"), std::string::npos) << shown;
        EXPECT_NE(shown.find("802-11-wireless.mode:infrastructure"), std::string::npos) << shown;
        EXPECT_NE(shown.find("ipv4.method:auto"), std::string::npos) << shown;
        EXPECT_NE(shown.find("ipv6.method:auto"), std::string::npos) << shown;
        EXPECT_NE(shown.find("GENERAL.DEVICES:wlan0"), std::string::npos) << shown;
        if (c.keyManagement.empty()) {
            // An open network has no security setting, so the field must be missing from the
            // output, not just empty.
            EXPECT_EQ(shown.find("802-11-wireless-security.key-mgmt"), std::string::npos) << shown;
        } else {
            EXPECT_NE(shown.find("802-11-wireless-security.key-mgmt:" + c.keyManagement), std::string::npos)
                << shown;
        }
        // The field differs between WPA and WEP, so the key is asked for by itself. Open networks
        // name no field and skip this.
        if (!c.keyField.empty()) {
            const std::string key = nmcli({"-t", "-s", "-f", c.keyField, "connection", "show", "Studio"});
            EXPECT_NE(key.find(c.keyField + ":" + c.profile.networkKey), std::string::npos) << key;
        }
        // The next case registers its own connection of that name.
        std::string ignored;
        // Called directly, not through the helper, so its exit status does not fail the test.
        nm.nmcli({"connection", "delete", "Studio"}, &ignored);
    }
}

// The join starts, so the call returns true; the service's error comes back later as the refusal
// code. The profile is sound, and the interface's empty second field does not matter because a
// join goes by the device name alone.
TEST_F(NetworkManagerJoin, AnActivationNetworkManagerRefusesEndsWithANonZeroNumber) {
    // The signatures say that the method takes three object paths and returns one, as the real one
    // does.
    ASSERT_TRUE(nm.replaceManagerMethod(
        "ActivateConnection", "ooo", "o",
        "raise dbus.exceptions.DBusException('no secrets', name='org.freedesktop.NetworkManager.Failed')"));
    auto setting = makeSetting();
    ASSERT_TRUE(waitFor([&] { return !setting->getInterfaceName("wlan0").empty(); }));
    ASSERT_TRUE(setting->registProfileAndConnect(
        {"wlan0", ""},
        {"Studio", "correct horse", kWiFiDot11BssTypeInfrastructure, kWiFiSecurityWPAPersonal}));
    EXPECT_EQ(outcome(), kWiFiJoinRefused);
}

// An activation that stays pending: NetworkManager answers with a connection still activating.
constexpr const char* kActivateSlowly =
    "ret = self.AddActiveConnection([args[1]], args[0], args[2], 'pending', 1)";

// Here the service accepts the activation, which then breaks off, and that has a code of its own
// apart from a refusal. Setting the state is retried because the pending object exists only after
// the backend's call has reached the service, which may be later than the return of the join.
TEST_F(NetworkManagerJoin, AnActivationThatFailsOnTheWayEndsWithANonZeroNumber) {
    ASSERT_TRUE(nm.replaceManagerMethod("ActivateConnection", "ooo", "o", kActivateSlowly)) << nm.lastError;
    auto setting = makeSetting();
    ASSERT_TRUE(waitFor([&] { return !setting->getInterfaceName("wlan0").empty(); }));
    ASSERT_TRUE(setting->registProfileAndConnect(
        {"wlan0", ""},
        {"Studio", "correct horse", kWiFiDot11BssTypeInfrastructure, kWiFiSecurityWPA2Personal}));
    // Deactivated (4) once the client sees the pending activation.
    ASSERT_TRUE(waitFor([&] {
        return nm.setProperty("/org/freedesktop/NetworkManager/ActiveConnection/pending", kActiveInterface,
                              "State", g_variant_new_uint32(4));
    }));
    EXPECT_EQ(outcome(), kWiFiJoinFailed);
}

// The emulation leaves the activation pending for good, so only the backend's own limit can end
// the join. It is cut from 60 seconds to 300 ms to keep the test short; the limit for calls keeps
// its default.
TEST_F(NetworkManagerJoin, AnActivationThatNeverEndsTimesOut) {
    ASSERT_TRUE(nm.replaceManagerMethod("ActivateConnection", "ooo", "o", kActivateSlowly)) << nm.lastError;
    NetworkManagerBackend::Limits limits;
    limits.join = std::chrono::milliseconds(300);
    auto setting = makeSetting(limits);
    ASSERT_TRUE(waitFor([&] { return !setting->getInterfaceName("wlan0").empty(); }));
    ASSERT_TRUE(setting->registProfileAndConnect(
        {"wlan0", ""},
        {"Studio", "correct horse", kWiFiDot11BssTypeInfrastructure, kWiFiSecurityWPA2Personal}));
    EXPECT_EQ(outcome(), kWiFiJoinTimedOut);
}

// Both refusals come from the call itself, with no notification to wait for. The profile is a
// valid open one, so the interface is what decides.
TEST_F(NetworkManagerJoin, AnUnknownOrUnmanagedInterfaceIsRefusedAtOnce) {
    const std::string unmanaged = nm.addWiFiDevice("wifi2", "wlp9s0");
    ASSERT_TRUE(nm.setProperty(unmanaged, "org.freedesktop.NetworkManager.Device", "Managed",
                               g_variant_new_boolean(FALSE)));
    auto setting = makeSetting();
    // Waits for wlan0 and wlp9s0 to be listed, so that wlp9s0 is not turned down merely because
    // the client has yet to see it.
    ASSERT_TRUE(waitFor([&] { return setting->getWLANInterfaceList().size() == 2; }));
    const WiFiProfile open{"Studio", "", kWiFiDot11BssTypeInfrastructure, kWiFiSecurityModeOpen};
    EXPECT_FALSE(setting->registProfileAndConnect({"wlan7", ""}, open));
    EXPECT_FALSE(setting->registProfileAndConnect({"wlp9s0", ""}, open));
    std::string shown;
    // Asks the service itself, since a connection saved before the interface was checked would
    // remain there after the refusal.
    nm.nmcli({"-t", "connection", "show"}, &shown);
    EXPECT_EQ(shown.find("Studio"), std::string::npos) << "nothing registered";
}

// Stands outside the fixture because it needs a bus without the service, which is what false asks
// for. It therefore silences the log itself. The bus must be ready, so that the null comes from
// the absent service and not from a bus that failed to start.
TEST(NetworkManagerAbsent, NoServiceOnTheBusGivesNoBackend) {
    orvel::setLogSink([](orvel::LogLevel, std::string_view) {});
    PrivateNetworkManager bus(false);
    ASSERT_TRUE(bus.ready);
    EXPECT_EQ(NetworkManagerBackend::start(), nullptr);
    orvel::setLogSink({});
}

}  // namespace
