// Easy setup end to end with NetworkManager emulated (python3-dbusmock's networkmanager template on
// a bus of the test's own, given as the system bus): the person goes from page 2200 to 2500, and
// nmcli on the same bus shows the network registered and active on the chosen device; the daemon
// Nimbrel, under a test root, lists the paired adapter.
#include <gtest/gtest.h>

#include "NimbrelBesideTheApplication.h"
#include "PomeloWiFi/PomeloWiFi.h"
#include "PrivateNetworkManager.h"
#include "RoadHarness.h"
#include "WaitFor.h"
#include "orvel/ui/pop_up_button.h"

using namespace lumetra;
using namespace lumetra::test;

namespace {

class NetworkManagerRoad : public EasySetupRoad {
public:
    NetworkManagerRoad() { useWiFiSettings(nullptr); }
    pomelo::test::PrivateNetworkManager nm;
};

TEST_F(NetworkManagerRoad, TheProfilesNetworkIsRegisteredAndActiveOnTheChosenDevice) {
    ASSERT_TRUE(nm.ready) << "no emulated NetworkManager";
    const std::string first = nm.addWiFiDevice("wifi0", "wlan0");
    const std::string second = nm.addWiFiDevice("wifi1", "wlan1");
    ASSERT_FALSE(first.empty() || second.empty()) << nm.lastError;
    ASSERT_FALSE(nm.addAccessPoint(second, "ap0", "Lumetra Studio").empty()) << nm.lastError;
    // The service has both devices before the wizard asks for them.
    {
        PomeloWifiSetting probe;
        ASSERT_TRUE(waitFor([&] { return probe.getWLANInterfaceList().size() == 2; }));
    }
    orvel::test::NimbrelBesideTheApplication daemon(session.applicationFolder.path());
    ASSERT_TRUE(daemon.start());

    launch();
    ASSERT_TRUE(waitForPage(2300)) << "on page " << currentPage();
    const auto titles = driver->find<orvel::ui::PopUpButton>(1002).itemTitles();
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_NE(titles[0], titles[1]) << "two devices alike are told apart";
    chooseAndGoOn(titles[1]);  // wlan1, in the order of the system names
    ASSERT_TRUE(waitForPage(2500)) << "on page " << currentPage();
    EXPECT_EQ(page().caption(), localizedText("PAGE2500_CAPTION"));
    EXPECT_EQ(adapter().pairingResult(), kPairingCompleted);
    ASSERT_EQ(pairedHostsOnTheAdapter().size(), 1u);
    EXPECT_NE(pairedHostsOnTheAdapter()[0].identifier[0], 0x5A) << "this computer replaced the other one";
    EXPECT_EQ(daemon.listedDeviceIds(), std::vector<std::wstring>{std::wstring(kSimulatedAdapterGuid.begin(),
                                                                               kSimulatedAdapterGuid.end())});

    std::string shown;
    ASSERT_EQ(nm.nmcli({"-t", "-s", "-f",
                        "802-11-wireless.ssid,802-11-wireless.mode,802-11-wireless-security.key-mgmt,"
                        "802-11-wireless-security.psk,GENERAL.DEVICES",
                        "connection", "show", "Lumetra Studio"},
                       &shown),
              0)
        << shown;
    EXPECT_NE(shown.find("802-11-wireless.ssid:Lumetra Studio"), std::string::npos) << shown;
    EXPECT_NE(shown.find("802-11-wireless.mode:infrastructure"), std::string::npos) << shown;
    EXPECT_NE(shown.find("802-11-wireless-security.key-mgmt:wpa-psk"), std::string::npos) << shown;
    EXPECT_NE(shown.find("802-11-wireless-security.psk:correct horse"), std::string::npos) << shown;
    EXPECT_NE(shown.find("GENERAL.DEVICES:wlan1"), std::string::npos) << shown;
}

TEST_F(NetworkManagerRoad, AnAdhocProfileRegistersNothing) {
    ASSERT_TRUE(nm.ready) << "no emulated NetworkManager";
    ASSERT_FALSE(nm.addWiFiDevice("wifi0", "wlan0").empty()) << nm.lastError;
    setAdapterProfile([](ConnectionProfile& p) { p.setLanMode(1); });
    launch();
    ASSERT_TRUE(waitForPage(2310)) << "on page " << currentPage();
    EXPECT_EQ(page().explanation(), localizedText("STR_ADHOC_NOT_SUPPORTED"));
    EXPECT_TRUE(waitForCompletionAnswer());
    std::string shown;
    nm.nmcli({"-t", "connection", "show"}, &shown);
    EXPECT_EQ(shown.find("Lumetra Studio"), std::string::npos) << shown;
}

// A system bus without NetworkManager on it: no interface, the error page, the adapter told.
class NoNetworkManagerRoad : public EasySetupRoad {
public:
    NoNetworkManagerRoad() { useWiFiSettings(nullptr); }
    pomelo::test::PrivateNetworkManager bus{false};
};

TEST_F(NoNetworkManagerRoad, EndsOnTheErrorPage) {
    ASSERT_TRUE(bus.ready) << "no private bus";
    launch();
    ASSERT_TRUE(waitForPage(2310)) << "on page " << currentPage();
    EXPECT_EQ(page().explanation(), localizedText("PAGE2310_EXPLANATION"));
    ASSERT_TRUE(waitForCompletionAnswer());
    EXPECT_EQ(adapter().pairingResult(), kPairingAbandoned);
}

}  // namespace
