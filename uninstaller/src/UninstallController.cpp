/*
 * Carries out a removal run on its own thread. runUninstall starts runCore, which first works out
 * what must stay and then takes the ticked rows in order: pre-uninstall tool, removePath for the
 * listed entries, post-uninstall tool, makeReceipt. A log text for each module gathers tool
 * failures and path outcomes on the way and goes into its receipt. The rows are shared with the
 * caller without a lock, so they must not change while running_ is true; requireStop_ carries a
 * stop request both to the loop and to a running module tool.
 */
#include "UninstallController.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include <orvel/log.h>

#include "HeldParent.h"
#include "Receipt.h"
#include "ToolRun.h"

namespace sweeptor {
namespace {

void LogUnexpected() { orvel::logLine(orvel::LogLevel::Warning, "unexpected continue"); }

const char* TagOf(bool removed) { return removed ? "Removed" : "Failed"; }

}  // namespace

UninstallController::UninstallController(UninstallSettings settings) : settings_(std::move(settings)) {
    // Made now, so that a controller that could not end its tools is never made (throws).
    requireStop_.descriptor();
}

// A std::thread destroyed while still joinable ends the program, so it is joined here. No stop is
// requested: call abortUninstall first for a shorter wait.
UninstallController::~UninstallController() { waitUntilEnded(); }

// Does nothing when no thread was started or it is already joined. Not to be called from a
// delegate callback on the removal thread, which cannot join itself.
void UninstallController::waitUntilEnded() {
    if (thread_.joinable()) thread_.join();
}

// Meant for one calling thread, as testing running_ and setting it are separate steps. willStart
// runs here, on the caller's thread and before the removal thread exists, so it can still read the
// rows freely.
bool UninstallController::runUninstall() {
    if (running_) {
        orvel::logLine(orvel::LogLevel::Warning, "Sorry, I'm now uninstalling.");
        return false;
    }
    waitUntilEnded();  // a finished run's thread
    // A request made just as the last run was ending would otherwise stop this one at its first
    // module.
    requireStop_.reset();
    if (delegate_.willStart) delegate_.willStart();
    // Set before the thread exists: a very short run could otherwise clear it first, and it would
    // then stay true with nothing running.
    running_ = true;
    thread_ = std::thread([this] { runCore(); });
    return true;
}

// Sets the flag and returns without waiting; the end of the run is announced by didEnd.
void UninstallController::abortUninstall() {
    if (!running_) return;
    requireStop_.requestStop();
}

// Counts list entries, not distinct files: two ticked modules listing 3 and 4 paths give 7, even
// if one path is in both or is ignored later.
std::size_t UninstallController::countUninstallPaths() const {
    std::size_t count = 0;
    for (const ModuleRow& row : rows_) {
        if (!row.enabled) continue;
        if (const auto* paths = row.uninstallPaths()) {
            count += paths->size();
        } else {
            LogUnexpected();
        }
    }
    return count;
}

// Builds the `kept` list that removePath compares by text. Ticked and unticked rows alike add
// their own folder, unticked ones their listed paths too; text that cannot be normalised is left
// out.
std::vector<std::string> UninstallController::collectUnremovePaths() const {
    std::vector<std::string> kept;
    for (const ModuleRow& row : rows_) {
        // No module's paths take a module folder: the ticked ones still go to the receipts.
        if (auto folder = NormalisedPath(row.filePath)) kept.push_back(std::move(*folder));
        if (row.enabled) continue;
        const auto* paths = row.uninstallPaths();
        if (!paths) {
            LogUnexpected();
            continue;
        }
        for (const orvel::Value& entry : *paths) {
            const std::string* text = entry.asString();
            // An unticked module's odd entry still keeps what its plain text names.
            if (!text) continue;
            if (auto normal = NormalisedPath(*text)) kept.push_back(std::move(*normal));
        }
    }
    return kept;
}

// Covers the same rows as collectUnremovePaths but hands the paths over as written, for judge() to
// weigh against the object that removePath holds.
ProtectedItems UninstallController::gatherProtectedItems() const {
    std::vector<std::string> moduleFolders;
    std::vector<std::string> keptPaths;
    for (const ModuleRow& row : rows_) {
        moduleFolders.push_back(row.filePath);
        const auto* paths = row.enabled ? nullptr : row.uninstallPaths();
        if (!paths) continue;
        for (const orvel::Value& entry : *paths) {
            if (const std::string* text = entry.asString()) keptPaths.push_back(*text);
        }
    }
    return ProtectedItems(settings_.protectedFolders, moduleFolders, keptPaths);
}

// Blocks the caller until the tool ends; no stop flag is passed, so abortUninstall does not reach
// it. A non-zero status waits in confirmLines_, which has no lock, so call this only between runs.
void UninstallController::postRunUninstallConfirmFile(const std::string& toolPath) {
    orvel::logLine(orvel::LogLevel::Info, "post run uninstall confirm file " + toolPath);
    const ToolOutcome outcome = RunTool(toolPath, {}, settings_.toolTimeLimit);
    if (!outcome.ran) {
        orvel::logLine(orvel::LogLevel::Error,
                       std::string("Sorry, ") + kPostRunUninstallConfirm + " process was not perfect.");
    } else if (outcome.status != 0) {
        confirmLines_ += std::string("[") + kPostRunUninstallConfirm + " returned " +
                         std::to_string(outcome.status) + "]\n";
    }
}

// A non-zero result adds a line with the tool's name and status to `log`; a tool killed by SIGKILL
// shows as 128 + 9 = 137. `status` is for a caller whose next step depends on the result, as with
// the pre-uninstall tool.
void UninstallController::runModuleTool(const ModuleRow& row, const char* tool, std::string& log,
                                        int* status) {
    const ToolOutcome outcome = RunTool(row.toolPath(tool), {}, settings_.toolTimeLimit, &requireStop_);
    if (!outcome.ran) {
        orvel::logLine(orvel::LogLevel::Error, std::string("Sorry, ") + tool + " process was not perfect.");
    }
    const int result = outcome.ran ? outcome.status : 0;
    if (result != 0) log += std::string("[") + tool + " returned " + std::to_string(result) + "]\n";
    if (status) *status = result;
}

// Goes from checks on the text to checks on the object, and removes only what passes them all.
// Failed means refused or not removable; Ignored means absent, kept or owned by a package. The
// entry must hold a string, which runCore tests before the call.
UninstallController::Outcome UninstallController::removePath(const orvel::Value& entry,
                                                             const std::vector<std::string>& kept,
                                                             const ProtectedItems& protectedItems) {
    const std::string& listed = *entry.asString();
    std::string reason;
    const auto normal = NormalisedPath(listed, &reason);
    if (!normal || IsSystemFolder(*normal, settings_.protectedFolders, &reason)) {
        orvel::logLine(orvel::LogLevel::Error, "refused " + listed + ": " + reason);
        return Outcome::Failed;
    }
    // The parent folder stays open from here on, so the stat, the judgement and the removal work
    // on the same folder even if its path is renamed meanwhile.
    auto parent = OpenParentHeld(*normal, &reason);
    struct stat status {};
    if (!parent) {
        // A path that is already gone is no failure; a parent that could not be opened for another
        // reason is.
        if (lstat(normal->c_str(), &status) != 0 && errno == ENOENT) return Outcome::Ignored;
        orvel::logLine(orvel::LogLevel::Error, "refused " + listed + ": " + reason);
        return Outcome::Failed;
    }
    if (fstatat(parent->folder.get(), parent->name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return Outcome::Ignored;
    if (CoversProtectedPath(*normal, kept)) return Outcome::Ignored;
    // The text can name the object in many spellings: what counts is the object itself.
    const Judgement judgement = protectedItems.judge(*parent);
    if (judgement.verdict == Verdict::Refused) {
        orvel::logLine(orvel::LogLevel::Error, "refused " + listed + ": " + judgement.reason);
        return Outcome::Failed;
    }
    if (judgement.verdict == Verdict::Kept) {
        orvel::logLine(orvel::LogLevel::Info, "kept " + listed + ": " + judgement.reason);
        return Outcome::Ignored;
    }
    if (const auto packages = packageOwning(*normal, parent->resolvedPath())) {
        orvel::logLine(orvel::LogLevel::Warning, listed + " belongs to the Debian package " + *packages +
                                                     ": left in place; remove the package with apt instead");
        return Outcome::Ignored;
    }
    // Through the held folder: the judged object goes, whatever its path leads to by now.
    const bool removed = orvel::removeTreeAt(parent->folder.get(), parent->name, kRemovalRules) == 0;
    if (!removed) orvel::logLine(orvel::LogLevel::Error, "could not remove " + listed);
    return removed ? Outcome::Removed : Outcome::Failed;
}

// Asks for both spellings because the package database may know a file by the other one: where
// /lib is a link, /lib/x and /usr/lib/x are the same file. The first spelling with an owner
// decides, and with no lookup set nothing counts as owned.
std::optional<std::string> UninstallController::packageOwning(
    const std::string& normal, const std::optional<std::string>& resolved) const {
    if (!settings_.packageOwner) return std::nullopt;
    std::vector<std::string> spellings{normal};
    if (resolved && *resolved != normal) spellings.push_back(*resolved);
    for (auto& packages : settings_.packageOwner(spellings)) {
        if (packages) return packages;
    }
    return std::nullopt;
}

bool UninstallController::makeReceipt(const ModuleRow& row, const std::string& log,
                                      std::set<std::string>& made) {
    std::string reason;
    // A receipt made earlier in this run keeps its place: a module of the same folder name gets
    // another one.
    const auto folder = NormalisedPath(row.filePath);
    const std::string name =
        ReceiptNameIn(folder ? std::filesystem::path(*folder).filename().string() : std::string(), made);
    if (MakeReceipt(row.filePath, settings_.receiptsFolder, name, log, &reason)) {
        // Entered only after success, so a name whose receipt failed is not held as taken.
        made.insert(name);
        return true;
    }
    orvel::logLine(orvel::LogLevel::Error, "Sorry, Making receipt was not perfect. " + reason);
    // The lines stay with their own module: in the system log, never in the next LOG.txt.
    std::size_t start = 0;
    // For "a\nb\n" this logs a and then b; the last newline puts start at the size, so no empty
    // line follows.
    while (start < log.size()) {
        const std::size_t end = log.find('\n', start);
        orvel::logLine(orvel::LogLevel::Error, row.filePath + ": " + log.substr(start, end - start));
        start = end == std::string::npos ? log.size() : end + 1;
    }
    if (delegate_.fellShort) delegate_.fellShort(row.productName(), Shortfall::ReceiptFailed, reason);
    return false;
}

// Body of the removal thread. What must stay is worked out once, before the first removal, so it
// does not depend on what earlier modules in the run have already taken away.
void UninstallController::runCore() {
    const std::vector<std::string> kept = collectUnremovePaths();
    const ProtectedItems protectedItems = gatherProtectedItems();
    bool stopped = false;
    std::set<std::string> made;
    // Taken out of the member at once, so that a later run does not repeat the line in its own
    // first receipt.
    std::string pendingConfirm = std::move(confirmLines_);
    confirmLines_.clear();
    for (std::size_t index = 0; index < rows_.size() && !stopped; ++index) {
        const ModuleRow& row = rows_[index];
        if (!row.enabled) continue;
        if (requireStop_.stopRequested()) {
            stopped = true;
            break;
        }
        std::string log = std::move(pendingConfirm);
        pendingConfirm.clear();
        if (delegate_.willUninstallProduct) delegate_.willUninstallProduct(row.productName());
        int preStatus = 0;
        runModuleTool(row, kPreUninstall, log, &preStatus);
        if (requireStop_.stopRequested()) {
            // Its tool was ended: nothing of the module was touched, and it stays as it is.
            orvel::logLine(orvel::LogLevel::Info, "I Stop uninstall.");
            stopped = true;
            break;
        }
        if (preStatus != 0 && delegate_.fellShort) {
            delegate_.fellShort(row.productName(), Shortfall::PreUninstallFailed,
                                std::string(kPreUninstall) + " returned " + std::to_string(preStatus));
        }
        // After a failed pre-uninstall tool the paths and the post-uninstall tool are skipped, but
        // makeReceipt below still runs, with the tool's status in the log.
        if (preStatus == 0) {
            const auto* paths = row.uninstallPaths();
            if (!paths) {
                LogUnexpected();
                continue;
            }
            for (const orvel::Value& entry : *paths) {
                if (requireStop_.stopRequested()) {
                    orvel::logLine(orvel::LogLevel::Info, "I Stop uninstall.");
                    stopped = true;
                    break;
                }
                if (!entry.asString()) {
                    LogUnexpected();
                    continue;
                }
                const Outcome outcome = removePath(entry, kept, protectedItems);
                // Ignored entries are not announced, so the delegate may hear of fewer paths than
                // countUninstallPaths gave.
                if (outcome != Outcome::Ignored && delegate_.didUninstallPath) {
                    delegate_.didUninstallPath(*entry.asString(), outcome == Outcome::Removed);
                }
                const char* tag =
                    outcome == Outcome::Ignored ? "Ignored" : TagOf(outcome == Outcome::Removed);
                log += std::string(tag) + "\t" + *entry.asString() + "\n";
            }
            // Leaves before the post-uninstall tool and the receipt, which are for a module whose
            // list was worked through to its end.
            if (stopped) break;
            runModuleTool(row, kPostUninstall, log);
        }
        makeReceipt(row, log, made);
    }
    // The flag is read once more because a stop during the last module's post-uninstall tool meets
    // no further check in the loop.
    const bool stopRequested = stopped || requireStop_.stopRequested();
    if (delegate_.didEnd) delegate_.didEnd(stopRequested);
    requireStop_.reset();
    // Cleared last: during didEnd a new run is still turned down, and from here on runUninstall
    // may join this thread and start another.
    running_ = false;
}

}  // namespace sweeptor
