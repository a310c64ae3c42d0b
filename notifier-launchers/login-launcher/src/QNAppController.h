// Launch Orvel Quillon 2, the login item: runs the program its settings name, waits a minute at
// most for it to end, and quits.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orvel/bundle.h"
#include "orvel/processes.h"
#include "orvel/ui/application.h"
#include "orvel/ui/object.h"

namespace qnlogin {

class QNAppController : public orvel::ui::Object, public orvel::ui::ApplicationDelegate {
public:
    static constexpr auto kLauncherLimit = std::chrono::seconds(60);

    // `bundle` is the launcher's own: its settings are among its resources, and a relative
    // program path is taken from the folder that holds it.
    explicit QNAppController(orvel::Bundle bundle) : bundle_(std::move(bundle)) {}
    std::string className() const override { return "QNAppController"; }

    void applicationDidFinishLaunching(orvel::ui::Application& application) override;
    void applicationWillTerminate(orvel::ui::Application& application) override;

    // Preferences.plist, read once; empty when it cannot be read.
    const orvel::Value::Dictionary& preferencesDictionary();
    // LauncherPath made absolute; empty when it is missing.
    std::filesystem::path launcherPath();
    std::vector<std::string> launcherArguments();
    // Nothing when the launcher path names no executable file.
    std::optional<orvel::SpawnRequest> createLauncherTask();
    std::filesystem::path fullpathOf(const std::filesystem::path& path) const;

private:
    void runLauncher(orvel::ui::Application& application);
    void launcherDone(orvel::ui::Application& application);

    orvel::Bundle bundle_;
    std::optional<orvel::Value::Dictionary> preferences_;
    std::unique_ptr<orvel::ChildExitWatch> launcher_;
    std::shared_ptr<orvel::Timer> deadline_;
};

}  // namespace qnlogin
