/*
 * Sets up a wizard run against a simulated adapter. takeDemoArgument picks the scenario; the
 * DemoMode constructor turns it into an adapter setup, has the loaded bundle make a desk from
 * that, and points the paths root at a fresh temporary folder. It then replaces process-wide
 * sources (passwords, printers and, for easy setup, Wi-Fi settings) and last hands the desk's
 * browser and the framework folder to AdapterController. The destructor withdraws those
 * replacements, while writeAdapterRecord turns the desk's state into a text file in the demo
 * folder.
 */
#include "DemoMode.h"

#include <stdlib.h>

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "Adapter/AdapterController.h"
#include "Adapter/AdapterPasswordStore.h"
#include "Adapter/AppUtilities.h"
#include "Adapter/ConnectionProfile.h"
#include "Adapter/VendorCommands.h"
#include "DemoBundle.h"
#include "WiFiSettingSource.h"
#include "orvel/bundle.h"
#include "orvel/paths.h"
#include "orvel/ui/printers.h"

namespace lumetra {
namespace {

// Profile modes 0 (Ethernet), 1 (built-in wireless) and 2 (attached wireless adapter).
constexpr uint32_t kProfileModes = 3;

DemoDeskMaker loadDemoBundle(const std::filesystem::path& path) {
    const std::string named = "the demo bundle " + path.string();
    const auto bundle = orvel::Bundle::open(path);
    if (!bundle)
        throw std::runtime_error(named + " is missing: the demo runs from a build's stage, an installed " +
                                 "Lumetra has none");
    std::string error;
    // The entry is found by name and cast, so nothing checks its signature: the bundle's function
    // must match DemoDeskMaker exactly. On failure the looked-up error text ends up in the
    // exception.
    const auto maker = reinterpret_cast<DemoDeskMaker>(bundle->lookUpEntry(kDemoDeskEntry, &error));
    if (maker == nullptr) throw std::runtime_error(named + " cannot be loaded: " + error);
    return maker;
}

}  // namespace

// Drops the maker it gets, so no desk is made; the outcome is the exception or its absence.
void checkDemoBundle(const std::filesystem::path& bundle) { loadDemoBundle(bundle); }

// Takes the first match of each argument, the keyring first; a repeated one stays in argv.
DemoRequest takeDemoArgument(int& argc, char** argv) {
    DemoRequest request;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (!argument.starts_with("--demo-keyring=")) continue;
        if (argument == "--demo-keyring=session")
            request.sessionKeyringOnly = true;
        else
            request.error = "unknown demo keyring \"" + std::string(argument.substr(15, 64)) + "\" (session)";
        // Closes the gap and keeps argv null-terminated: with argc 4 and i 1, slots 2 and 3 move
        // to 1 and 2, slot 3 becomes null and argc 3.
        for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        argv[--argc] = nullptr;
        break;
    }
    // A bad keyring value ends the parse here, with scenario unset and any --demo argument still
    // in argv.
    if (!request.error.empty()) return request;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument != "--demo" && !argument.starts_with("--demo=")) continue;
        // The 7 is the length of "--demo=", so "--demo=pairing" yields "pairing". The view points
        // at the characters, not the argv slot, and so survives the shift below.
        const std::string_view name = argument == "--demo" ? "normal" : argument.substr(7);
        if (name == "normal")
            request.scenario = DemoScenario::Normal;
        else if (name == "pairing")
            request.scenario = DemoScenario::Pairing;
        else if (name == "easy-setup")
            request.scenario = DemoScenario::EasySetup;
        else
            request.error = "unknown demo scenario \"" + std::string(name.substr(0, 64)) +
                            "\" (normal, pairing or easy-setup)";
        for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        argv[--argc] = nullptr;
        break;
    }
    return request;
}

// Normal leaves the switch and gets 0 from the final return.
int wizardModeFor(DemoScenario scenario) {
    switch (scenario) {
        case DemoScenario::Pairing:
            return 2;
        case DemoScenario::EasySetup:
            return 1;
        case DemoScenario::Normal:
            break;
    }
    return 0;
}

// Without a main bundle the last two paths stay empty; useFrameworks skips an empty path instead
// of linking it.
DemoFrameworks demoFrameworksOfThisApplication() {
    DemoFrameworks frameworks;
    frameworks.transport = applicationFolder() / "Ptpsock.framework";
    if (const auto bundle = mainBundle()) {
        frameworks.daemonClient = bundle->resourcesFolder() / "Demo" / "OvNimbrelLM7.framework";
        frameworks.demoBundle = bundle->resourcesFolder() / "Demo" / "LumetraDemo.bundle";
    }
    return frameworks;
}

// The steps with an explicit throw (bundle, desk, folder) come before the process-wide
// replacements, because a constructor that throws never runs the destructor that would withdraw
// them.
DemoMode::DemoMode(DemoScenario scenario, const DemoFrameworks& frameworks, bool sessionKeyringOnly) {
    const DemoDeskMaker makeDesk = loadDemoBundle(frameworks.demoBundle);

    DemoAdapterSetup setup;
    setup.password = kAdapterPassword;
    setup.wizardMode = static_cast<uint32_t>(wizardModeFor(scenario));
    // As a real adapter: its configuration and profile mode are read before it is signed in to
    // (page 200 and the pairing roads read them first); what changes the adapter needs the password.
    setup.operationsNeedingPassword = {kOpChangePassword, kOpSetResponderCfg, kOpGetProfile,
                                       kOpStoreProfile,   kOpDeleteProfile,   kOpSetProfileMode};
    // Each profile mode (one per kind of hardware) holds the same three profiles.
    for (const char* name : {"Studio", "Office", "Field"}) {
        ConnectionProfile profile;
        profile.setProfileName(name);
        profile.setProfileType(1);
        // The current profile (the first) names the network easy setup joins.
        profile.setLanMode(0);
        profile.setAuthenticationType(4);
        profile.setSsid(std::string("Lumetra ") + name);
        profile.setEncriptionKey("demo-network-key");
        setup.profiles.push_back(profile.dataset());
    }
    setup.profileModes = kProfileModes;
    // The setup is a local, so the pointer is good for this call alone; the desk returned belongs
    // to desk_.
    desk_.reset(makeDesk(&setup));
    if (!desk_) throw std::runtime_error("the demo bundle cannot make the simulated adapter");

    std::string pattern = (std::filesystem::temp_directory_path() / "lumetra-demo-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make the demo folder " + pattern);
    // mkdtemp has replaced the X's in place, so pattern now names the real folder. folder_ must be
    // set before useWiFiFake and useFrameworks, which build their paths from it.
    folder_ = pattern;
    orvel::paths::setRoot(folder_);

    // The demo's passwords live as long as the process; the user's keyring is never asked.
    auto passwords = std::make_shared<passwordStore::MemoryStore>();
    // Set before the move, which leaves this pointer null.
    passwords->forThisRunOnly = sessionKeyringOnly;
    passwordStore::useMemoryStore(std::move(passwords));
    // The print panel offers printers of its own, so the printer page never asks the print system.
    orvel::ui::usePrinterList(std::vector<orvel::ui::Printer>{{"Demo_Laser", "Demo laser printer"},
                                                              {"Demo_Photo", "Demo photo printer"}});
    if (scenario == DemoScenario::EasySetup) useWiFiFake();
    useFrameworks(frameworks);

    AdapterController::Environment environment;
    // Borrowed from desk_, so valid only while this object lives. applicationFolder_ below is
    // empty until useFrameworks has run.
    environment.browser = &desk_->browser();
    environment.applicationFolder = applicationFolder_;
    AdapterController::setInstanceEnvironment(environment);
}

// The body runs before the members go, so the Wi-Fi source, which holds a raw pointer to the desk,
// is dropped while desk_ still exists. The demo folder stays on disk.
DemoMode::~DemoMode() {
    passwordStore::useMemoryStore(nullptr);
    orvel::ui::usePrinterList(std::nullopt);
    useWiFiSettings(nullptr);
}

void DemoMode::notePageShown(int identifier) const {
    // Opened to append and closed again on each call, so every page is in the file once this
    // returns.
    std::ofstream(folder_ / "road.txt", std::ios::app) << identifier << '\n';
}

void DemoMode::writeAdapterRecord() const {
    const DemoAdapterState adapter = desk_->adapterState();
    // Opening truncates: each call replaces the previous record with the present state.
    std::ofstream record(folder_ / "adapter.txt");
    record << "password " << adapter.password << '\n' << "profile-mode " << adapter.profileMode << '\n';
    // std::hex sticks to the stream, so std::dec must follow or the numbers after it would come
    // out in hexadecimal. The line is left out when the adapter holds no pairing result.
    if (adapter.pairingResult)
        record << "pairing-result 0x" << std::hex << *adapter.pairingResult << std::dec << '\n';
    for (uint32_t mode = 0; mode < adapter.profiles.size(); ++mode) {
        const auto& datasets = adapter.profiles[mode];
        for (std::size_t index = 0; index < datasets.size(); ++index) {
            ConnectionProfile profile;
            // A result of 0 means the dataset could not be parsed; its index is still written, so
            // the numbering keeps matching the adapter's.
            if (profile.readDataset(datasets[index].data(), datasets[index].size()) == 0) {
                record << "profile " << mode << ' ' << index << " unreadable\n";
                continue;
            }
            // Values are neither quoted nor escaped: the first demo profile gives "ssid=Lumetra
            // Studio authentication=4", so a reader has to cut at the next key, not at a space.
            record << "profile " << mode << ' ' << index << " name=" << profile.profileName()
                   << " type=" << profile.profileType() << " interface=" << profile.interfaceType()
                   << " ssid=" << profile.ssid() << " authentication=" << profile.authenticationType()
                   << " encryption=" << profile.encriptionMode() << " key=" << profile.encriptionKey()
                   << " address=" << profile.ipAddressText() << " mask=" << profile.subnetMaskText()
                   << " gateway=" << profile.defaultGatewayText() << " ftp-server=" << profile.ftpServer()
                   << " ftp-port=" << profile.ftpPortText() << " ftp-path=" << profile.ftpPath()
                   << " ftp-user=" << profile.userID() << " ftp-password=" << profile.password()
                   << " hosts=" << profile.pairedHosts().size() << '\n';
        }
    }
}

void DemoMode::useFrameworks(const DemoFrameworks& frameworks) {
    // A framework missing from the application stays missing here, so the demo shows the
    // file-missing page as a real run would.
    applicationFolder_ = folder_ / "frameworks";
    // The error_code overloads keep a failed folder or link from throwing; the code is not read
    // afterwards.
    std::error_code error;
    std::filesystem::create_directory(applicationFolder_, error);
    const std::pair<const std::filesystem::path*, const char*> links[] = {
        {&frameworks.transport, "Ptpsock.framework"}, {&frameworks.daemonClient, "OvNimbrelLM7.framework"}};
    // Each framework is linked on its own, so one that is absent does not keep the other out.
    // These are links, not copies: the targets must stay in place during the run.
    for (const auto& [target, name] : links)
        if (!target->empty() && std::filesystem::is_directory(*target, error))
            std::filesystem::create_directory_symlink(*target, applicationFolder_ / name, error);
}

void DemoMode::useWiFiFake() {
    // Two interfaces, and a join that takes a moment and succeeds; nothing reaches NetworkManager.
    const std::filesystem::path fake = folder_ / "wifi-fake.plist";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the source below can read it.
    std::ofstream(fake)
        << "<plist><dict><key>Interfaces</key><array>"
           "<dict><key>name</key><string>wlan0</string><key>definedName</key><string>Wi-Fi</string></dict>"
           "<dict><key>name</key><string>wlan1</string><key>definedName</key><string>Wi-Fi</string></dict>"
           "</array><key>Joins</key><array><dict><key>Result</key><integer>0</integer>"
           "<key>DelayMilliseconds</key><integer>1500</integer></dict></array>"
           "<key>CallLog</key><string>"
        << (folder_ / "wifi-calls.log").string() << "</string></dict></plist>\n";
    // Captures the desk as a raw pointer, which the destructor's reset keeps from outliving it,
    // and the path by value, since the local is gone when a setting is asked for.
    useWiFiSettings([desk = desk_.get(), fake] { return desk->wiFiSetting(fake); });
}

}  // namespace lumetra
