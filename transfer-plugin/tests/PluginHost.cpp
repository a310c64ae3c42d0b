/*
 * Plays the storage server around one plug-in core, with its folders under a scratch root. Create
 * opens a session, Query and Transfer pass objects through the function table, and ObjectDone
 * records each outcome before it deletes the received file. Commits are counted per index by
 * CommitDone, and CommitAndWait turns the run loop of the creating thread until the last one has
 * completed. Callbacks may come on other threads, so results, completion counts and held actions
 * are guarded by `lock_`, which is not held while plug-in code is called.
 */
#include "PluginHost.h"

#include <sys/xattr.h>

#include <orvel/run_loop.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <orvel/paths.h>
#include <orvel/plist.h>

#include "FileText.h"
#include "TextConversion.h"

using orvel::test::fileText;

namespace ovt::test {

namespace {

// Does nothing without a user: the constructor sets one only when running as root, which is also
// what chown to another account needs.
void Own(const fs::path& path, const std::optional<orvel::UserAccount>& user) {
    if (user) {
        EXPECT_EQ(chown(path.c_str(), user->uid, user->gid), 0) << path;
    }
}

// Only the last folder changes owner; parents created on the way stay with the process. That is
// why the constructor lists the home folder before its ".config".
void MakeOwnedFolders(const fs::path& path, const std::optional<orvel::UserAccount>& user) {
    fs::create_directories(path);
    Own(path, user);
}

}  // namespace

// The order matters: the user decides OwnerUid, and the root must be set before userFolders is
// asked, or the folders would be those of the real system.
PluginHost::PluginHost() {
    // The console user may be another account than the one that made the root, and must be able to
    // pass through it.
    fs::permissions(root_, fs::perms(0755));
    if (geteuid() == 0) user_ = orvel::userAccountByName("nobody");
    orvel::paths::setRoot(root_);
    const auto folders = orvel::paths::userFolders(OwnerUid());
    home_ = folders->home;
    for (const auto& folder : {home_, home_ / ".config", Pictures(), folders->temporary}) {
        MakeOwnedFolders(folder, user_);
    }
    hostTemporary_ = root_ / "host";
    fs::create_directories(hostTemporary_);
    fs::create_directories(Records());
    // The recording scripts may run as the console user and append here. Setting the permissions
    // separately keeps the umask from narrowing them.
    fs::permissions(Records(), fs::perms(0777));

    environment.consoleUser = [this] { return user_; };
    // Both lambdas read the host's members when called, so a test can change `freeBytes` in the
    // middle of a session. They hold `this`, so the host must outlive the core.
    environment.freeBytes = [this](int folder) -> std::optional<uint64_t> {
        if (freeBytes) return freeBytes;
        return PluginEnvironment::System().freeBytes(folder);
    };
    environment.viewerConfiguration = root_ / "OvtTarrow3.conf";
    environment.retryPause = std::chrono::milliseconds(1);
}

// The session ends before its core is destroyed, and the path root is reset last, so that neither
// of them looks outside the scratch root while closing.
PluginHost::~PluginHost() {
    if (plugin_) Release();
    core_.reset();
    orvel::paths::setRoot({});
}

fs::path PluginHost::UserFolder(const std::string& name) const {
    MakeOwnedFolders(root_ / name, user_);
    return root_ / name;
}

uid_t PluginHost::OwnerUid() const { return user_ ? user_->uid : getuid(); }

void PluginHost::WritePreferences(std::optional<int> showWithApp, std::optional<fs::path> destination) {
    // A setting that is not given is left out of the file altogether, so the plug-in meets a
    // missing key and not an empty value.
    orvel::Value::Dictionary preferences;
    if (showWithApp) preferences.emplace("ShowWithApp", orvel::Value(*showWithApp));
    if (destination) preferences.emplace("DestinationFolderPath", orvel::Value(destination->string()));
    const fs::path folder = home_ / ".config" / orvel::paths::makerFolderName;
    MakeOwnedFolders(folder, user_);
    ASSERT_TRUE(orvel::writePlistFile(folder / "Lumetra.pref", orvel::Value(preferences)));
}

void PluginHost::WritePreferenceFile(const std::string& contents) {
    const fs::path folder = home_ / ".config" / orvel::paths::makerFolderName;
    MakeOwnedFolders(folder, user_);
    std::ofstream(folder / "Lumetra.pref") << contents;
}

fs::path PluginHost::LockFile() const {
    return orvel::paths::userFolders(OwnerUid())->temporary / kLockFileName;
}

void PluginHost::UseRecordingViewers(bool withViewerAndEditor, bool failing) {
    std::ofstream config(environment.viewerConfiguration);
    for (const char* program : {"viewer", "raw-editor", "opener"}) {
        const bool opener = std::string(program) == "opener";
        // The opener is configured in every case, and `failing` does not apply to it.
        if (!withViewerAndEditor && !opener) continue;
        const fs::path script = root_ / (std::string("record-") + program);
        // Each script appends one line per launch: the viewer started by uid 1000 with /a.JPG
        // records "viewer 1000 /a.JPG". The stream is a temporary, so the script is closed before
        // it is made executable and can be run.
        std::ofstream(script) << "#!/bin/sh\necho \"" << program << " $(id -u) $1\" >> "
                              << Records() / "launches"
                              << "\n"
                              << (failing && !opener ? "exit 1\n" : "");
        fs::permissions(script, fs::perms(0755));
        config << program << " = " << script.string() << "\n";
    }
}

void PluginHost::Create(const std::optional<std::u16string>& deviceID) {
    if (!core_) core_ = std::make_unique<COvtStoragePlugin>(environment);
    const STSVRPL_CREATE_INFO info{u"Orvel D7", deviceID ? deviceID->c_str() : nullptr};
    // Noted before the session exists, so that CommitDone can tell whether a completion ran on
    // another thread.
    hostThread_ = std::this_thread::get_id();
    plugin_ = core_->Create(&info);
    ASSERT_NE(plugin_, nullptr);
    ASSERT_EQ(plugin_->vft->GetVersion(plugin_), 2u);
}

uint8_t PluginHost::Query(const std::u16string& objectPath) {
    const STSVRPL_OBJINFO object{objectPath.c_str(), u"20140523T142501", 3566};
    uint8_t accepted = 0;
    EXPECT_EQ(plugin_->vft->QueryObject(plugin_, &object, &accepted), 0);
    return accepted;
}

int32_t PluginHost::Transfer(const std::u16string& objectPath, const fs::path& sample) {
    const fs::path temp = hostTemporary_ / ("PtpipStorage" + std::to_string(nextTemp_++) + ".tmp");
    fs::copy_file(sample, temp);
    // The context is stored before the call because the callback may come at once or later on
    // another thread. Holding it by pointer keeps its address valid as the vector grows.
    transfers_.push_back(std::make_unique<Transferred>(Transferred{this, fileText(sample)}));
    const std::u16string tempPath = Utf8ToUtf16(temp.string());
    const STSVRPL_OBJINFO object{objectPath.c_str(), u"20140523T142501",
                                 static_cast<uint32_t>(fs::file_size(temp))};
    return plugin_->vft->TransferObject(plugin_, &object, tempPath.c_str(), ObjectDone,
                                        transfers_.back().get());
}

int32_t PluginHost::TransferAsItIs(const std::u16string& objectPath, const fs::path& file) {
    // With no expected bytes, ObjectDone neither reads nor removes the file, and reports it as
    // untouched with 0 links.
    transfers_.push_back(std::make_unique<Transferred>(Transferred{this, std::nullopt}));
    const std::u16string tempPath = Utf8ToUtf16(file.string());
    const STSVRPL_OBJINFO object{objectPath.c_str(), u"20140523T142501", 0};
    return plugin_->vft->TransferObject(plugin_, &object, tempPath.c_str(), ObjectDone,
                                        transfers_.back().get());
}

// The test's hook runs first, while the file still exists, and outside the lock, so it may call
// Results. Everything wanted from the file, its note, bytes and link count, is read before the
// removal.
void PluginHost::ObjectDone(STSVRPL_PLUGIN*, const STSVRPL_OBJINFO* object, const char16_t* tempPath,
                            uint32_t result, void* context) {
    auto* transferred = static_cast<Transferred*>(context);
    if (transferred->host->onObjectDone)
        transferred->host->onObjectDone(Utf16ToUtf8(object->path, 4095), result);
    const fs::path temp = Utf16ToUtf8(tempPath, 4095);
    bool untouched = true;
    struct stat info {};
    std::string reason(512, '\0');
    const ssize_t reasonSize = getxattr(temp.c_str(), "user.orvel.notStored", reason.data(), reason.size());
    // getxattr gives -1 when there is no note or it exceeds 512 bytes; the reason is then empty.
    reason.resize(reasonSize > 0 ? static_cast<std::size_t>(reasonSize) : 0);
    if (transferred->expected) {
        untouched = fileText(temp) == *transferred->expected;
        if (stat(temp.c_str(), &info) != 0) info.st_nlink = 0;
        fs::remove(temp);
    }
    std::lock_guard guard(transferred->host->lock_);
    transferred->host->results_.push_back(
        {Utf16ToUtf8(object->path, 4095), result, untouched, info.st_nlink, reason});
}

void PluginHost::CommitDone(STSVRPL_PLUGIN*, void* context) {
    const auto* commit = static_cast<CommitContext*>(context);
    std::lock_guard guard(commit->host->lock_);
    // Counting, rather than setting a flag, makes a completion that runs twice show up as 2.
    ++commit->host->completions_[commit->index];
    if (std::this_thread::get_id() != commit->host->hostThread_) commit->host->completedOffHostThread_ = true;
}

void PluginHost::BeginCommits(int commits) {
    std::lock_guard guard(lock_);
    completions_.assign(static_cast<std::size_t>(commits), 0);
    // This frees the contexts of the previous series, so none of its completions may still be due.
    commitContexts_.clear();
    for (int i = 0; i < commits; ++i) {
        commitContexts_.push_back(
            std::make_unique<CommitContext>(CommitContext{this, static_cast<std::size_t>(i)}));
    }
}

void PluginHost::Commit(int index) {
    CommitContext* context;
    {
        // The lock covers only the lookup. CommitDone takes the same lock, so a completion that
        // ran inside Commit would otherwise deadlock.
        std::lock_guard guard(lock_);
        context = commitContexts_.at(static_cast<std::size_t>(index)).get();
    }
    plugin_->vft->Commit(plugin_, CommitDone, context);
}

std::vector<int> PluginHost::Completions() {
    std::lock_guard guard(lock_);
    return completions_;
}

void PluginHost::HoldHostActions() {
    environment.performOnHostLoop = [this](std::function<void()> action) {
        std::lock_guard guard(lock_);
        heldActions_.push_back(std::move(action));
        actionsChanged_.notify_all();
    };
}

bool PluginHost::WaitForHostActions(std::size_t count) {
    std::unique_lock guard(lock_);
    return actionsChanged_.wait_for(guard, std::chrono::seconds(60),
                                    [&] { return heldActions_.size() >= count; });
}

void PluginHost::RunHostActions() {
    std::vector<std::function<void()>> actions;
    {
        std::lock_guard guard(lock_);
        // The actions are taken out first and run unlocked, since they may end in CommitDone or
        // queue more. Whatever they queue waits for the next call.
        actions.swap(heldActions_);
    }
    for (auto& action : actions) action();
}

// Needs at least one commit, as the wait looks at the last counter. Earlier commits may still show
// 0 in the result; only the last is required to have completed.
std::vector<int> PluginHost::CommitAndWait(int commits, const std::function<void()>& afterCommits) {
    BeginCommits(commits);
    for (int i = 0; i < commits; ++i) Commit(i);
    if (afterCommits) afterCommits();
    // The completion arrives on this thread's run loop, which a host turns until it has run;
    // a bounded wait: a lost completion fails the test instead of hanging it.
    auto done = [&] {
        std::lock_guard guard(lock_);
        return completions_.back() > 0;
    };
    auto& loop = orvel::RunLoop::current();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        loop.runOnce(std::chrono::milliseconds(100));
    // Actions that found no completion any more must not outlive the test.
    loop.runUntilIdle();
    std::lock_guard guard(lock_);
    EXPECT_GT(completions_.back(), 0) << "the commit callback never ran";
    EXPECT_FALSE(completedOffHostThread_) << "a commit callback ran off the creating thread's run loop";
    return completions_;
}

void PluginHost::ReleaseOnly() {
    plugin_->vft->Release(plugin_);
    // Cleared so that the destructor does not release the session a second time.
    plugin_ = nullptr;
}

// Reaps children until waitpid fails for a reason other than an interruption, normally because
// none are left. It takes any child of the process, including one the test forked itself.
void PluginHost::Release() {
    ReleaseOnly();
    // Every program the plug-in started is a child of this process.
    while (waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
    }
}

std::vector<Stored> PluginHost::Results() {
    std::lock_guard guard(lock_);
    return results_;
}

// Launched programs write on their own time, so the list is sure to be complete only after Release
// has waited for them.
std::vector<std::string> PluginHost::RecordedLaunches() const {
    std::vector<std::string> lines;
    std::istringstream in(fileText(root_ / "records/launches"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace ovt::test
