// The adapters' passwords in a private keyring, checked from outside with secret-tool.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include "Adapter/AdapterPasswordStore.h"
#include "ControllerRig.h"
#include "PrivateDesktop.h"
#include "PrivateKeyring.h"
#include "RunProgram.h"
#include "WaitFor.h"
#include "orvel/run_loop.h"

using namespace lumetra;

namespace {

const std::string kAdapterA = "{00112233-4455-6677-8899-AABBCCDDEEFF}";
const std::string kAdapterB = "{FFEEDDCC-BBAA-9988-7766-554433221100}";

// What secret-tool finds under the adapter's attributes; none when there is no item.
std::optional<std::string> lookUp(const test::PrivateKeyring& keyring, const std::string& adapter) {
    std::string secret;
    if (keyring.secretTool({"lookup", "service", passwordStore::kService, "account", adapter}, &secret) != 0)
        return std::nullopt;
    return secret;
}

// The number of items carrying the service attribute.
int itemCount(const test::PrivateKeyring& keyring) {
    std::string listing;
    keyring.secretTool({"search", "--all", "service", passwordStore::kService}, &listing);
    int count = 0;
    for (size_t at = 0; (at = listing.find("\nlabel = ", at)) != std::string::npos; ++at) ++count;
    if (listing.rfind("label = ", 0) == 0) ++count;
    return count;
}

// One keyring for the suite: the process keeps its first session bus connection.
class PasswordStore : public ::testing::Test {
protected:
    static void SetUpTestSuite() { shared = new test::PrivateKeyring; }
    static void TearDownTestSuite() { delete shared; }
    void SetUp() override { ASSERT_TRUE(keyring.ready) << "no keyring on the private bus"; }
    static inline test::PrivateKeyring* shared = nullptr;
    const test::PrivateKeyring& keyring = *shared;
};

}  // namespace

TEST_F(PasswordStore, OneItemPerAdapterHoldingItsLastPasswordAsUtf8) {
    const int before = itemCount(keyring);
    EXPECT_EQ(passwordStore::load(kAdapterA), "");
    EXPECT_EQ(itemCount(keyring), before) << "a load creates nothing";

    ASSERT_TRUE(passwordStore::save(kAdapterA, "first"));
    ASSERT_TRUE(passwordStore::save(kAdapterA, "pässwörd ✓"));
    EXPECT_EQ(passwordStore::load(kAdapterA), "pässwörd ✓");
    EXPECT_EQ(lookUp(keyring, kAdapterA), "pässwörd ✓");
    EXPECT_EQ(itemCount(keyring), before + 1);

    EXPECT_EQ(passwordStore::load(kAdapterB), "");
    EXPECT_EQ(lookUp(keyring, kAdapterB), std::nullopt);

    // After a reset the empty password is stored like any other.
    ASSERT_TRUE(passwordStore::save(kAdapterA, ""));
    EXPECT_EQ(lookUp(keyring, kAdapterA), "");
    EXPECT_EQ(passwordStore::load(kAdapterA), "");
    EXPECT_EQ(itemCount(keyring), before + 1);
}

TEST_F(PasswordStore, AnItemStoredFromOutsideIsRead) {
    ASSERT_EQ(keyring.secretTool(
                  {"store", "--label=outside", "service", passwordStore::kService, "account", kAdapterB},
                  nullptr, "from-outside"),
              0);
    EXPECT_EQ(passwordStore::load(kAdapterB), "from-outside");
}

TEST_F(PasswordStore, TheControllerKeysItByTheAdapterItHoldsTheConfigurationOf) {
    test::ControllerRig rig;
    const int before = itemCount(keyring);
    EXPECT_EQ(rig.controller->loadAdapterPassword(), "");
    rig.controller->saveAdapterPassword("nothing held");
    EXPECT_EQ(itemCount(keyring), before);

    rig.connect();
    ASSERT_EQ(rig.await([&] { rig.controller->readResponderCfg(); }).payload, test::ok(true));
    rig.controller->saveAdapterPassword("adapter-secret");
    EXPECT_EQ(lookUp(keyring, rig.controller->adapterGuidText()), "adapter-secret");
    EXPECT_EQ(rig.controller->loadAdapterPassword(), "adapter-secret");
}

TEST(PasswordStoreWithoutBus, LoadGivesEmptyAndSaveFailsWithoutHarm) {
    // In a process of its own, which has never reached a bus. That process runs this test from its
    // start, so the folder it uses is its own: it looks into it itself, and removes it, as _exit
    // skips the folder's destructor.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    orvel::test::TempFolder folder;
    EXPECT_EXIT(
        {
            const std::string nowhere = "unix:path=" + (folder.path() / "no-bus").string();
            ::setenv("DBUS_SESSION_BUS_ADDRESS", nowhere.c_str(), 1);
            const bool sound = passwordStore::load(kAdapterA).empty() && !passwordStore::save(kAdapterA, "x");
            const bool nothingInTheClear = std::filesystem::is_empty(folder.path());
            std::error_code ignored;
            std::filesystem::remove_all(folder.path(), ignored);
            ::_exit(!sound ? 1 : !nothingInTheClear ? 2 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A session whose keyring has no default collection (no "login" keyring yet, where secret-tool
// store fails): the password is still kept, in a default collection made for it or in the session
// collection for this run, and read back.
TEST(PasswordStoreWithoutADefaultCollection, KeepsThePasswordAndSaysWhere) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int code = 0;
            {
                test::PrivateKeyring fresh(false);
                const passwordStore::Kept kept =
                    fresh.ready ? passwordStore::keep(kAdapterA, "kept somewhere") : passwordStore::Kept::No;
                code = !fresh.ready                                         ? 1
                       : kept == passwordStore::Kept::No                    ? 2
                       : passwordStore::load(kAdapterA) != "kept somewhere" ? 3
                                                                            : 0;
            }
            ::_exit(code);
        },
        ::testing::ExitedWithCode(0), "");
}

namespace {

// The keyring's prompt windows (gcr-prompter's) on the display.
std::string promptWindows() {
    std::string windows;
    orvel::test::runProgram({"xdotool", "search", "--onlyvisible", "--classname", "gcr-prompter"}, &windows);
    return windows;
}

// In a session without a default collection, with the desktop's prompter on a private display:
// keeps a password while the keyring's prompt for a new keyring is answered with `answer` (xdotool
// commands), twice the call limit after it showed. 0 when the password was kept as `expected` says
// and reads back, and the prompt is gone.
int AnswerThePromptLate(const std::vector<std::vector<std::string>>& answer, passwordStore::Kept expected,
                        std::chrono::milliseconds limit, std::chrono::milliseconds promptLimit) {
    const orvel::test::PrivateDesktop desktop;
    test::PrivateKeyring fresh(false);
    if (!fresh.ready) return 1;
    if (!fresh.startPrompter()) return 2;
    std::optional<passwordStore::Kept> kept;
    std::atomic<bool> done = false;
    std::thread storing([&] {
        kept = passwordStore::keep(kAdapterA, "answered late", limit, promptLimit);
        done = true;
    });
    std::string window;
    const bool shown = waitFor([&] { return !(window = promptWindows()).empty(); }, std::chrono::seconds(30));
    if (shown) {
        // The person takes longer than the limit over the prompt.
        std::this_thread::sleep_for(2 * limit);
        window = window.substr(0, window.find('\n'));
        orvel::test::runProgram({"xdotool", "windowactivate", "--sync", window});
        for (std::vector<std::string> step : answer) {
            step.insert(step.begin(), "xdotool");
            orvel::test::runProgram(step);
        }
    }
    // An answer that never reached the prompt: the prompt fails with its prompter, and the call ends.
    const bool answered = waitFor([&] { return done.load(); }, std::chrono::seconds(30));
    if (!answered) fresh.stopPrompter();
    storing.join();
    if (!shown) return 3;
    if (!answered) return 6;
    if (kept != expected) return 10 + static_cast<int>(kept.value_or(passwordStore::Kept::No));
    if (passwordStore::load(kAdapterA) != "answered late") return 4;
    if (!waitFor([] { return promptWindows().empty(); }, std::chrono::seconds(10))) return 5;
    return 0;
}

}  // namespace

// The store gave up at its call limit while the keyring's prompt to make a new keyring was up,
// kept the password nowhere and left the prompt on the screen. Now it waits for the person's
// answer: the keyring made then holds the password, and a dismissed prompt leaves it to the
// session collection. A prompt nobody answers within its own limit is dismissed by the store
// (it waited for good before), with the same outcome as one the person dismissed.
TEST(PasswordStoreWithALatePrompt, WaitsForTheAnswerAndKeepsThePasswordWhereItSays) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr std::chrono::milliseconds kLimit{500};
    constexpr std::chrono::milliseconds kAnsweredInTime{60000};
    const struct {
        const char* name;
        std::vector<std::vector<std::string>> answer;
        passwordStore::Kept kept;
        std::chrono::milliseconds promptLimit;
    } cases[] = {
        {"a new keyring's password",
         {{"type", "late-keyring"}, {"key", "Tab"}, {"type", "late-keyring"}, {"key", "Return"}},
         passwordStore::Kept::Stored,
         kAnsweredInTime},
        {"dismissed", {{"key", "Escape"}}, passwordStore::Kept::ForThisRun, kAnsweredInTime},
        {"nobody answers", {}, passwordStore::Kept::ForThisRun, kLimit},
    };
    for (const auto& c : cases) {
        EXPECT_EXIT(::_exit(AnswerThePromptLate(c.answer, c.kept, kLimit, c.promptLimit)),
                    ::testing::ExitedWithCode(0), "")
            << c.name;
    }
}

namespace {

// Keeps a password on this thread while the keyring's prompt for a new keyring is up, and has an
// action performed on this thread's run loop while it is: 0 when the action ran before keep
// returned (a window of this thread redraws and answers meanwhile), and keep told this thread,
// once, that a prompt was up (so that the window can say what it waits for), the prompt then
// dismissed.
int KeepWithThePromptUp() {
    const orvel::test::PrivateDesktop desktop;
    test::PrivateKeyring fresh(false);
    if (!fresh.ready) return 1;
    if (!fresh.startPrompter()) return 2;
    orvel::RunLoop& loop = orvel::RunLoop::current();
    std::atomic<bool> returned = false;
    std::atomic<bool> ranMeanwhile = false;
    std::thread person([&] {
        std::string window;
        if (!waitFor([&] { return !(window = promptWindows()).empty(); }, std::chrono::seconds(30))) return;
        loop.perform([&] { ranMeanwhile = !returned; });
        waitFor([&] { return ranMeanwhile.load(); }, std::chrono::seconds(30));
        window = window.substr(0, window.find('\n'));
        orvel::test::runProgram({"xdotool", "windowactivate", "--sync", window});
        orvel::test::runProgram({"xdotool", "key", "Escape"});
    });
    const std::thread::id caller = std::this_thread::get_id();
    int toldOnThisThread = 0;
    const passwordStore::Kept kept = passwordStore::keep(
        kAdapterA, "kept meanwhile", passwordStore::kCallLimit, passwordStore::kPromptLimit,
        [&] { toldOnThisThread += std::this_thread::get_id() == caller ? 1 : 100; });
    returned = true;
    person.join();
    loop.runOnce(orvel::Duration::zero());
    if (!ranMeanwhile) return 3;
    if (toldOnThisThread != 1) return 10 + toldOnThisThread;
    if (kept != passwordStore::Kept::ForThisRun) return 4;
    return passwordStore::load(kAdapterA) == "kept meanwhile" ? 0 : 5;
}

}  // namespace

// The store waited for the keyring's prompt on the caller's thread, the wizard's main thread: its
// window neither redrew nor answered until the prompt was answered.
TEST(PasswordStoreWithALatePrompt, TheCallersRunLoopGoesOnWhileThePromptIsUp) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(::_exit(KeepWithThePromptUp()), ::testing::ExitedWithCode(0), "");
}

TEST_F(PasswordStore, AMemoryStoreInUseKeepsTheKeyringOutOfReach) {
    ASSERT_TRUE(passwordStore::save(kAdapterA, "in-the-keyring"));
    const int before = itemCount(keyring);
    auto memory = std::make_shared<passwordStore::MemoryStore>();
    passwordStore::useMemoryStore(memory);
    EXPECT_EQ(passwordStore::load(kAdapterA), "") << "the keyring's item is not read";
    EXPECT_TRUE(passwordStore::save(kAdapterA, "demo"));
    EXPECT_EQ(passwordStore::load(kAdapterA), "demo");
    EXPECT_EQ(memory->passwords.at(kAdapterA), "demo");
    memory->keepsNothing = true;  // as a session where no keyring takes it
    EXPECT_EQ(passwordStore::keep(kAdapterA, "lost"), passwordStore::Kept::No);
    EXPECT_EQ(passwordStore::load(kAdapterA), "demo");
    passwordStore::useMemoryStore(nullptr);
    EXPECT_EQ(lookUp(keyring, kAdapterA), "in-the-keyring") << "nothing reached the keyring";
    EXPECT_EQ(itemCount(keyring), before);
    EXPECT_EQ(passwordStore::load(kAdapterA), "in-the-keyring");
}
