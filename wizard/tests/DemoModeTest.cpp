// The --demo argument (its scenarios, a bad one refused with a clear error, other arguments kept) and
// what a demo keeps to itself: passwords, Wi-Fi, and the registration of a paired adapter.
#include <gtest/gtest.h>

#include <algorithm>
#include "TestPlaces.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "Adapter/AdapterPasswordStore.h"
#include "Adapter/AppUtilities.h"
#include "Adapter/HostEntry.h"
#include "Adapter/ResponderCfg.h"
#include "DemoMode.h"
#include "FileText.h"
#include "TempFolder.h"
#include "WiFiSettingSource.h"
#include "orvel/paths.h"
#include "orvel/ui/printers.h"

using namespace lumetra;

namespace {

// Each row is a command line with the scenario, the refusal and the arguments that must be left.
// Values have to match exactly: pair is refused although pairing exists. A refused keyring value
// gives no scenario even though --demo stands before it, and that --demo stays in the list.
TEST(DemoArgument, NamesAScenarioOrIsRefused) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<DemoScenario> scenario;
        bool refused;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {{"Lumetra"}, std::nullopt, false, {"Lumetra"}},
        {{"Lumetra", "--demo"}, DemoScenario::Normal, false, {"Lumetra"}},
        {{"Lumetra", "--headless", "--demo=pairing"},
         DemoScenario::Pairing,
         false,
         {"Lumetra", "--headless"}},
        {{"Lumetra", "--demo=easy-setup", "--headless"},
         DemoScenario::EasySetup,
         false,
         {"Lumetra", "--headless"}},
        {{"Lumetra", "--demo=pair"}, std::nullopt, true, {"Lumetra"}},
        {{"Lumetra", "--demo-keyring=session", "--demo"}, DemoScenario::Normal, false, {"Lumetra"}},
        {{"Lumetra", "--demo", "--demo-keyring=login"}, std::nullopt, true, {"Lumetra", "--demo"}},
        {{"Lumetra", "--demo=" + std::string(5000, 'x')}, std::nullopt, true, {"Lumetra"}},
    };
    for (const auto& c : cases) {
        // A writable copy that owns the characters argv points to. It must not be resized while
        // those pointers are in use.
        std::vector<std::string> storage = c.arguments;
        std::vector<char*> argv;
        for (auto& argument : storage) argv.push_back(argument.data());
        // The list ends with a null pointer, as main's does, and argc does not count it.
        argv.push_back(nullptr);
        int argc = static_cast<int>(storage.size());
        // Takes the demo arguments out in place: argc shrinks and the remaining pointers move up.
        const DemoRequest request = takeDemoArgument(argc, argv.data());
        // Cut to 40 characters, since the last row's argument is over 5000 long.
        SCOPED_TRACE(c.arguments.back().substr(0, 40));
        EXPECT_EQ(request.scenario, c.scenario);
        EXPECT_EQ(!request.error.empty(), c.refused) << request.error;
        EXPECT_EQ(request.sessionKeyringOnly, std::find(c.arguments.begin(), c.arguments.end(),
                                                        "--demo-keyring=session") != c.arguments.end());
        EXPECT_LT(request.error.size(), 200u) << "a long argument is not echoed whole";
        // Fatal, because the loop below uses argc to index the expected list.
        ASSERT_EQ(argc, static_cast<int>(c.left.size()));
        for (int i = 0; i < argc; ++i) EXPECT_EQ(argv[i], c.left[i]);
        // The terminator has to move along with the shortened list.
        EXPECT_EQ(argv[argc], nullptr);
    }
    EXPECT_EQ(wizardModeFor(DemoScenario::Pairing), 2);
    EXPECT_EQ(wizardModeFor(DemoScenario::EasySetup), 1);
    // Only the low byte counts here, so a value such as 0x101 would fail just as 1 does.
    EXPECT_NE(wizardModeFor(DemoScenario::Normal) & 0xFF, 1);
    EXPECT_NE(wizardModeFor(DemoScenario::Normal) & 0xFF, 2);
}

// The demo's parts as the stage lays them out in the application's bundle.
const DemoFrameworks kStagedFrameworks{orvel::test::stageFolder() + "/lib/orvel/Ptpsock.framework",
                                       LUMETRA_APP "/Contents/Resources/Demo/OvNimbrelLM7.framework",
                                       LUMETRA_APP "/Contents/Resources/Demo/LumetraDemo.bundle"};

// TMPDIR points into the test's own folder before the demo starts, because the demo makes its
// folder there. The inner block ends the demo early, so that the last check sees the state after
// it.
TEST(DemoMode, KeepsPasswordsAndWiFiToItselfInsideItsFolder) {
    orvel::test::TempFolder temp{"lumetra-demo-test"};
    ::setenv("TMPDIR", temp.path().c_str(), 1);
    {
        DemoMode demo(DemoScenario::EasySetup, kStagedFrameworks);
        EXPECT_EQ(demo.folder().parent_path(), temp.path());
        // The root is shared by the whole process, which is why the test resets it at the end.
        EXPECT_EQ(orvel::paths::root(), demo.folder());
        const std::string adapter = "{00112233-4455-6677-8899-AABBCCDDEEFF}";
        EXPECT_EQ(passwordStore::load(adapter), "");
        EXPECT_TRUE(passwordStore::save(adapter, "typed in the demo"));
        EXPECT_EQ(passwordStore::load(adapter), "typed in the demo") << "kept in memory";

        const auto interfaces = makeWiFiSetting()->getWLANInterfaceList();
        // Fatal, because the first entry is read next.
        ASSERT_EQ(interfaces.size(), 2u) << "the fake's interfaces, never NetworkManager's";
        EXPECT_EQ(interfaces[0].name, "wlan0");
        EXPECT_NE(orvel::test::fileText(demo.folder() / "wifi-calls.log").find("getWLANInterfaceList"),
                  std::string::npos)
            << "the calls are noted inside the demo folder";

        // The print panel's printers are the demo's, whatever the print system holds.
        ::setenv("CUPS_SERVER", (temp.path() / "no-server.sock").c_str(), 1);
        // The server named above does not exist, so two printers can only come from the demo.
        const auto printers = orvel::ui::availablePrinters();
        ASSERT_EQ(printers.size(), 2u);
        EXPECT_EQ(printers[0].identifier, "Demo_Laser");
    }
    // The demo has ended while CUPS_SERVER still names the missing socket. The empty list shows
    // that the demo's printers went with it.
    EXPECT_TRUE(orvel::ui::availablePrinters().empty()) << "the print system again";
    ::unsetenv("CUPS_SERVER");
    ::unsetenv("TMPDIR");
    orvel::paths::setRoot({});
}

// The session's frameworks lie in the demo folder: the transport beside the application and the
// bundle's recording daemon client, which notes a paired adapter there instead of telling a daemon.
TEST(DemoMode, KeepsTheRegistrationOfAPairedAdapterInsideItsFolder) {
    orvel::test::TempFolder temp{"lumetra-demo-test"};
    ::setenv("TMPDIR", temp.path().c_str(), 1);
    const DemoFrameworks& frameworks = kStagedFrameworks;
    {
        // Built from the staged parts, so the transport is the real one and only the daemon client
        // is the recording kind.
        DemoMode demo(DemoScenario::Pairing, frameworks);
        EXPECT_EQ(demo.applicationFolder().parent_path(), demo.folder());
        EXPECT_TRUE(requiredFrameworksPresent(demo.applicationFolder()));
        Guid thisComputer{};
        EXPECT_TRUE(hostGuid(thisComputer, demo.applicationFolder())) << "the real transport answers";

        ResponderCfg adapter;
        // Fatal, since registering without this identifier would make the text checks below
        // meaningless.
        ASSERT_TRUE(guidFromText(L"{00112233-4455-6677-8899-AABBCCDDEEFF}", adapter.adapter.identifier));
        adapter.adapter.name = ptpStringFromText("Demo LM9");
        ASSERT_TRUE(adapter.registerPairedAdapter(demo.applicationFolder()));
        // The file lies in the demo's application folder, so finding the entry there shows that
        // the registration went to the recording client.
        const std::string noted = orvel::test::fileText(demo.applicationFolder() / "registration.txt");
        EXPECT_NE(noted.find("id {00112233-4455-6677-8899-AABBCCDDEEFF}"), std::string::npos) << noted;
        EXPECT_NE(noted.find("name Demo LM9"), std::string::npos) << noted;
    }
    {
        // A transport missing beside the application is missing in the demo too.
        DemoMode demo(DemoScenario::Normal,
                      {temp.path() / "nowhere", frameworks.daemonClient, frameworks.demoBundle});
        // The demo still starts without its transport. The lack shows only when the frameworks are
        // asked for.
        EXPECT_FALSE(requiredFrameworksPresent(demo.applicationFolder()));
    }
    ::unsetenv("TMPDIR");
    orvel::paths::setRoot({});
}

// The simulated adapter comes from the demo bundle alone: without it (an installed Lumetra) or
// with a bundle that is not the demo's, the demo is refused with the bundle named, and no demo
// folder is made.
TEST(DemoMode, WithoutItsBundleIsRefusedNamingTheBundle) {
    orvel::test::TempFolder temp{"lumetra-demo-test"};
    ::setenv("TMPDIR", temp.path().c_str(), 1);
    // Nothing creates this path, so the temporary folder is empty from the start, which the check
    // at the end relies on.
    const std::filesystem::path missing =
        temp.path() / "Lumetra.app/Contents/Resources/Demo/LumetraDemo.bundle";
    struct Case {
        std::filesystem::path bundle;
        // The end of the expected message, which reads: the demo bundle, its path, then this
        // reason. The second row names a framework that exists but is not the demo's bundle, so it
        // fails later, at loading.
        const char* reason;
    } const cases[] = {{missing, "is missing"}, {kStagedFrameworks.daemonClient, "cannot be loaded"}};
    for (const Case& c : cases) {
        DemoFrameworks frameworks = kStagedFrameworks;
        // The other parts stay valid, so the bundle is the only cause for a refusal.
        frameworks.demoBundle = c.bundle;
        try {
            DemoMode demo(DemoScenario::Pairing, frameworks);
            // Reached only if the constructor does not throw.
            ADD_FAILURE() << "a demo without its bundle ran: " << c.bundle;
        } catch (const std::runtime_error& error) {
            const std::string said = error.what();
            EXPECT_NE(said.find("the demo bundle " + c.bundle.string() + " " + c.reason), std::string::npos)
                << said;
        }
        // The separate check has to refuse the same bundles without a demo being built.
        EXPECT_THROW(checkDemoBundle(c.bundle), std::runtime_error);
    }
    // Looked at after both refusals, so each must come before any folder is made.
    EXPECT_TRUE(std::filesystem::is_empty(temp.path())) << "no demo folder without the demo";
    // The staged bundle passes the same check, so the refusals above do not come from a check that
    // turns everything down.
    EXPECT_NO_THROW(checkDemoBundle(kStagedFrameworks.demoBundle));
    ::unsetenv("TMPDIR");
}

}  // namespace
