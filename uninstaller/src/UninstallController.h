// The removal run: for each ticked module its pre-uninstall tool, its paths (unless an unticked
// module still lists them, a package owns them or the rules refuse them), its post-uninstall tool
// and its receipt with LOG.txt, on a thread of its own.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ModuleRow.h"
#include "PackageOwner.h"
#include "PathRules.h"
#include "ProtectedItems.h"
#include "ToolRun.h"

namespace sweeptor {

// What kept a module from going as a whole.
enum class Shortfall {
    PreUninstallFailed,  // its pre-uninstall tool ended otherwise than 0: its files stay
    ReceiptFailed,       // its receipt could not be made
};

// Each is optional; all but willStart arrive on the removal thread.
struct UninstallDelegate {
    std::function<void()> willStart = {};
    // Before the module's first tool runs, so a hanging tool's product is named.
    std::function<void(const std::string& productName)> willUninstallProduct = {};
    std::function<void(const std::string& path, bool removed)> didUninstallPath = {};
    std::function<void(bool stopped)> didEnd = {};
    std::function<void(const std::string& productName, Shortfall what, const std::string& reason)> fellShort =
        {};
};

struct UninstallSettings {
    std::string receiptsFolder = {};
    ProtectedFolders protectedFolders = {};
    PackageOwnerLookup packageOwner = DebianPackageOwners{};
    std::chrono::milliseconds toolTimeLimit = kDefaultModuleToolTimeLimit;
};

class UninstallController {
public:
    explicit UninstallController(UninstallSettings settings);
    // Waits for a run under way.
    ~UninstallController();
    UninstallController(const UninstallController&) = delete;
    UninstallController& operator=(const UninstallController&) = delete;

    void setDelegate(UninstallDelegate delegate) { delegate_ = std::move(delegate); }
    // The rows the table shows and ticks; changed only while no run is under way.
    std::vector<ModuleRow>& productFiles() { return rows_; }

    // False (and nothing started) while a run is under way.
    bool runUninstall();
    // Asks the run to stop before its next path; a module tool running then is ended.
    void abortUninstall();
    bool uninstalling() const { return running_; }
    // Waits for the run under way to end.
    void waitUntilEnded();
    // The listed paths of the ticked modules: the progress maximum.
    std::size_t countUninstallPaths() const;
    // Runs a chosen module's confirmation tool before the run; a failure's line goes into the
    // first receipt of the run.
    void postRunUninstallConfirmFile(const std::string& toolPath);

private:
    enum class Outcome { Removed, Failed, Ignored };
    void runCore();
    std::vector<std::string> collectUnremovePaths() const;
    ProtectedItems gatherProtectedItems() const;
    // The packages owning the path under its listed or its resolved spelling.
    std::optional<std::string> packageOwning(const std::string& normal,
                                             const std::optional<std::string>& resolved) const;
    Outcome removePath(const orvel::Value& entry, const std::vector<std::string>& kept,
                       const ProtectedItems& protectedItems);
    void runModuleTool(const ModuleRow& row, const char* tool, std::string& log, int* status = nullptr);
    bool makeReceipt(const ModuleRow& row, const std::string& log, std::set<std::string>& made);

    UninstallSettings settings_;
    UninstallDelegate delegate_;
    std::vector<ModuleRow> rows_;
    std::string confirmLines_;     // the confirmation tool's line, for the first receipt
    orvel::StopFlag requireStop_;  // also ends a module tool under way
    std::atomic<bool> running_{false};
    std::thread thread_;
};

}  // namespace sweeptor
