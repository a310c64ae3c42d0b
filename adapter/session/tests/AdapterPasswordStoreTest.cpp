// The adapters' passwords in a private keyring, checked from outside with secret-tool.
#include <gtest/gtest.h>

#include "Adapter/AdapterPasswordStore.h"
#include "ControllerRig.h"
#include "PrivateKeyring.h"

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
