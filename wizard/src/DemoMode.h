// Demo mode (`--demo[=normal|pairing|easy-setup]`): the wizard runs against the simulated adapter,
// with every file it writes kept under a demo folder of its own.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace lumetra {

class DemoDesk;

enum class DemoScenario { Normal, Pairing, EasySetup };

// The outside frameworks a demo hands the session: the transport, as a real run finds it beside
// the application, and a daemon client that records each registration instead of telling the
// daemon; and the demo bundle with the simulated camera and adapter. The last two lie inside the
// application's bundle in a build's stage only.
struct DemoFrameworks {
    std::filesystem::path transport;
    std::filesystem::path daemonClient;
    std::filesystem::path demoBundle;
};
DemoFrameworks demoFrameworksOfThisApplication();

// Loads the demo bundle; throws std::runtime_error naming it when it is missing or has no entry
// (an installed Lumetra has none).
void checkDemoBundle(const std::filesystem::path& bundle);

struct DemoRequest {
    std::optional<DemoScenario> scenario;  // none: no demo
    std::string error;                     // a --demo argument that names no scenario
    // --demo-keyring=session: passwords are kept as a session's keyring keeps them when the person
    // made no keyring (in the session collection only), so the pages say so.
    bool sessionKeyringOnly = false;
};

// Finds and removes the --demo argument and --demo-keyring; other arguments stay for the toolkit.
DemoRequest takeDemoArgument(int& argc, char** argv);
// The adapter's wizard mode that leads to the scenario's road.
int wizardModeFor(DemoScenario scenario);

class DemoMode {
public:
    // The simulated adapter's password, which the pairing scenarios ask for on their first run.
    static constexpr const char* kAdapterPassword = "lumetra";

    // Makes the demo folder, moves the paths root there and puts the demo bundle's simulated adapter
    // behind the session (a password, three profiles, the scenario's wizard mode), with adapter
    // passwords kept in memory, two printers of its own in the print panel, the frameworks in a
    // folder of the demo's own and, for easy setup, the Wi-Fi layer's fake. Throws
    // std::runtime_error when the demo bundle is missing or the folder cannot be made.
    explicit DemoMode(DemoScenario scenario,
                      const DemoFrameworks& frameworks = demoFrameworksOfThisApplication(),
                      bool sessionKeyringOnly = false);
    ~DemoMode();
    const std::filesystem::path& folder() const { return folder_; }
    // Notes a page the window shows in the demo folder's road.txt, one identifier a line, so a
    // person (or a test) can follow the road taken.
    void notePageShown(int identifier) const;
    // Writes what the simulated adapter holds now to the demo folder's adapter.txt: its password,
    // modes and, for each profile mode, the profiles in index order. The key and the FTP password
    // are written as stored, as the adapter's password is: a person types them unseen, and only
    // the record shows that what reached the adapter is what was meant.
    void writeAdapterRecord() const;
    // Where the session finds its frameworks; a paired adapter's registration lands here.
    const std::filesystem::path& applicationFolder() const { return applicationFolder_; }

private:
    void useWiFiFake();
    void useFrameworks(const DemoFrameworks& frameworks);

    std::filesystem::path folder_;
    std::filesystem::path applicationFolder_;
    std::unique_ptr<DemoDesk> desk_;
};

}  // namespace lumetra
