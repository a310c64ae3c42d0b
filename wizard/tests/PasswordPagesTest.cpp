// Pages 300 and 600 through the driver, against the simulated adapter and the real password store
// (gnome-keyring on a bus of the test's own): after every outcome the keyring holds what the
// adapter holds.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Adapter/AdapterPasswordStore.h"
#include "ChangePasswordViewController.h"
#include "EnterPasswordViewController.h"
#include "LMSignalPayload.h"
#include "PrivateKeyring.h"
#include "TaskHarness.h"
#include "orvel/ui/button.h"
#include "orvel/ui/text_field.h"

using namespace lumetra;
using namespace lumetra::test;
using orvel::ui::Button;
using orvel::ui::TextField;
using orvel::ui::testing::Driver;
using orvel::ui::testing::WhenShown;

namespace {

const std::string kAdapter = "{A3A2A1A0-A5A4-A7A6-A8A9-AAABACADAEAF}";  // the simulated adapter's GUID
constexpr int kTarget = 700;                                            // the page the user wanted to reach

class Passwords : public TaskHarness {
protected:
    Passwords() {
        registerPage<ConnectCameraCheckViewController>();
        registerPage<PTPmodeCheckViewController>();
        registerPage<EnterPasswordViewController>();
        registerPage<ChangePasswordViewController>();
        // The application harness keeps passwords in memory; these cases use the keyring itself.
        passwordStore::useMemoryStore(nullptr);
    }
    void SetUp() override { ASSERT_TRUE(keyring.ready); }

    // What the keyring holds for the adapter as secret-tool reads it from outside; none when it
    // holds no item.
    std::optional<std::string> stored() const {
        std::string secret;
        if (keyring.secretTool({"lookup", "service", passwordStore::kService, "account", kAdapter},
                               &secret) != 0)
            return std::nullopt;
        return secret;
    }
    // As an earlier run of the wizard left it (an item stored by another tool would stay beside
    // the wizard's own).
    void store(const std::string& password) { ASSERT_TRUE(passwordStore::save(kAdapter, password)); }
    // Runs the connection check towards `target`.
    void connect(int target = kTarget) {
        launch();
        ASSERT_TRUE(waitForPage(100));
        controller().setSettingMode(1);
        window().setForwardPageIdentifier(target);
        window().forward(ConnectCameraCheckViewController::kIdentifier);
    }
    // Whether the adapter takes `password` now.
    bool adapterTakes(const std::string& password) {
        std::optional<bool> answer;
        auto& center = orvel::NotificationCenter::defaultCenter();
        const auto id =
            center.addObserver(signals::kAuthenticate, nullptr,
                               [&](const orvel::Notification& note) { answer = signalSucceeded(note); });
        controller().authenticate(password);
        driver->waitUntil([&] { return answer.has_value(); }, std::chrono::seconds(20));
        center.removeObserver(id);
        return answer.value_or(false);
    }
    // Types the adapter's password on page 300 with `store` in use: the alert shown before the road
    // goes on says `told`.
    void typeOnPage300AndHear(std::shared_ptr<passwordStore::MemoryStore> store, const std::string& told) {
        adapter().setPassword(u"secret");
        passwordStore::useMemoryStore(store);
        connect();
        ASSERT_TRUE(waitForPage(300)) << "on page " << currentPage();
        std::string shown;
        WhenShown notice([&](Driver& alert) {
            shown = alert.dump();
            alert.click("OK");
        });
        driver->type(1001, "secret");
        driver->click("Next");
        ASSERT_TRUE(waitForPage(kTarget)) << "on page " << currentPage();
        EXPECT_TRUE(notice.ran()) << "nothing said";
        EXPECT_NE(shown.find(told), std::string::npos) << shown;
        passwordStore::useMemoryStore(nullptr);
    }
    bool sent(std::uint16_t op) const {
        const auto ops = sentOps();
        return std::find(ops.begin(), ops.end(), op) != ops.end();
    }

    PrivateKeyring keyring;
};

TEST_F(Passwords, ARefusedStoredPasswordIsAskedForAndTheRightOneIsStored) {
    adapter().setPassword(u"secret");
    store("outdated");
    connect();
    ASSERT_TRUE(waitForPage(300)) << "on page " << currentPage();
    auto& refusal = driver->find<TextField>(1003);
    EXPECT_TRUE(refusal.isHidden());

    driver->type(1001, "wrong");
    driver->click("Next");
    ASSERT_TRUE(driver->waitUntil([&] { return !refusal.isHidden(); }, std::chrono::seconds(20)));
    EXPECT_EQ(refusal.stringValue(), "The password is not correct.");
    EXPECT_EQ(refusal.textColor(), orvel::ui::Color::red_());
    driver->deleteBackward(1001, 5);
    EXPECT_TRUE(refusal.isHidden()) << "typing hides the line";
    EXPECT_EQ(stored(), "outdated");

    driver->type(1001, "secret");
    driver->click("Next");
    ASSERT_TRUE(waitForPage(kTarget)) << "on page " << currentPage();
    EXPECT_EQ(stored(), "secret");
    EXPECT_NE(controller().responderCfg(), nullptr);
}

// A session where no keyring takes the password: the page says so before it goes on.
TEST_F(Passwords, APasswordNothingKeptIsToldAndTheRoadGoesOn) {
    auto nowhere = std::make_shared<passwordStore::MemoryStore>();
    nowhere->keepsNothing = true;
    typeOnPage300AndHear(nowhere, "could not be kept on this computer");
    EXPECT_TRUE(nowhere->passwords.empty());
}

// Only the session collection takes it (the person made no new keyring in the keyring's prompt):
// the page says it is kept until the session ends.
TEST_F(Passwords, APasswordKeptForThisSessionOnlyIsToldAndTheRoadGoesOn) {
    auto session = std::make_shared<passwordStore::MemoryStore>();
    session->forThisRunOnly = true;
    typeOnPage300AndHear(session, "kept for this session only");
    EXPECT_EQ(session->passwords.at(kAdapter), "secret");
}

TEST_F(Passwords, AConfirmedResetAuthenticatesWithTheEmptyPasswordAndADeclinedOneSendsNothing) {
    adapter().setPassword(u"forgotten");
    connect();
    ASSERT_TRUE(waitForPage(300));
    driver->type(1001, "typed");
    driver->setChecked("Reset the password", true);
    EXPECT_FALSE(driver->find<TextField>(1001).isEnabled());

    adapter().clearLog();
    {
        WhenShown decline([](Driver& alert) {
            EXPECT_EQ(alert.find<Button>("No").keyEquivalent(), "\r");
            EXPECT_EQ(alert.find<Button>("Yes").keyEquivalent(), "");
            alert.pressReturn();
        });
        driver->click("Next");
        ASSERT_TRUE(driver->waitUntil([&] { return decline.ran(); }, std::chrono::seconds(20)));
        EXPECT_EQ(decline.failure(), "");
        driver->settle();
    }
    EXPECT_TRUE(sentOps().empty()) << "nothing went to the adapter";
    EXPECT_EQ(currentPage(), 300);

    WhenShown confirm([](Driver& alert) { alert.click("Yes"); });
    driver->click("Next");
    ASSERT_TRUE(waitForPage(kTarget)) << "on page " << currentPage();
    EXPECT_TRUE(sent(kOpResetPassword));
    EXPECT_EQ(stored(), "");
    EXPECT_TRUE(adapterTakes(""));

    // Off again, the field comes back with its text.
    window().forward(300);
    driver->type(1001, "kept");
    driver->setChecked("Reset the password", true);
    driver->setChecked("Reset the password", false);
    EXPECT_TRUE(driver->find<TextField>(1001).isEnabled());
    EXPECT_EQ(driver->find<TextField>(1001).stringValue(), "kept");
}

struct ChangeCase {
    const char* name;
    bool reset;
    std::function<void(sim::SimulatedAdapter&)> fault;
    const char* oldPassword;
    bool succeeded;
    const char* explanation;
    const char* adapterPassword;  // what the adapter holds afterwards
    const char* keyringPassword;
};

const ChangeCase kChangeCases[] = {
    {"Change", false, {}, "secret", true, "The adapter's password was changed.", "fresh", "fresh"},
    {"ChangeRefused",
     false,
     {},
     "wrong",
     false,
     "The adapter did not change its password. Check the current password and try again.",
     "secret",
     "secret"},
    {"Reset", true, {}, "", true, "The adapter's password was reset. It is empty now.", "", ""},
    {"ResetRefused", true,
     [](sim::SimulatedAdapter& a) { a.inject(kOpResetPassword, sim::Fault::respond(sim::kRspGeneralError)); },
     "", false, "The adapter did not reset its password.", "secret", "secret"},
    // An adapter that refuses the empty password right after its reset does not show that it
    // holds it: the store is left as it was.
    {"EmptyPasswordRefused", true,
     [](sim::SimulatedAdapter& a) { a.inject(kOpAuthenticate, sim::Fault::respond(sim::kAccessDenied)); }, "",
     false, "The password was reset, but the adapter refused the empty password.", "", "secret"},
    // The adapter's password is empty once it took it: the store follows and the reset is reported.
    {"ConfigurationUnreadAfterReset", true,
     [](sim::SimulatedAdapter& a) {
         a.inject(kOpGetResponderCfg, sim::Fault::respond(sim::kRspGeneralError));
     },
     "", true, "The adapter's password was reset. It is empty now.", "", ""},
};

class ChangePassword : public Passwords, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangePassword, EndsOnTheResultPageWithTheKeyringInStepWithTheAdapter) {
    const ChangeCase& c = GetParam();
    adapter().setPassword(u"secret");
    store("secret");
    connect(ChangePasswordViewController::kIdentifier);
    ASSERT_TRUE(waitForPage(600)) << "on page " << currentPage();
    EXPECT_EQ(page().backPageIdentifier(), PageId(400));
    if (c.reset) {
        driver->choose(1010, "Reset the password");
    } else {
        driver->type(1001, c.oldPassword);
        driver->type(1002, "fresh");
        driver->type(1003, "fresh");
    }
    ASSERT_EQ(page().nextPageIdentifier(), PageId(ChangePasswordViewController::kPasswordAction));
    if (c.fault) c.fault(adapter());
    std::optional<WhenShown> confirm;
    if (c.reset) confirm.emplace([](Driver& alert) { alert.click("Yes"); });
    driver->click("Next");
    ASSERT_TRUE(waitForPage(1500)) << "on page " << currentPage();
    EXPECT_EQ(page().caption(), c.succeeded ? "The task is complete" : "The task could not be completed");
    EXPECT_EQ(page().explanation(), c.explanation);
    EXPECT_EQ(stored(), c.keyringPassword);
    EXPECT_TRUE(adapterTakes(c.adapterPassword));
}

INSTANTIATE_TEST_SUITE_P(Outcomes, ChangePassword, ::testing::ValuesIn(kChangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Passwords, TheChangeFormAllowsOnlyANewPasswordThatTheOtherPagesCanTake) {
    adapter().setPassword(u"secret");
    store("secret");
    connect(ChangePasswordViewController::kIdentifier);
    ASSERT_TRUE(waitForPage(600));
    auto next = [&] { return page().nextPageIdentifier().has_value(); };
    driver->type(1001, "secret");
    driver->type(1002, "secret");
    driver->type(1003, "secret");
    EXPECT_FALSE(next()) << "the same as the old one";
    driver->deleteBackward(1002, 6);
    driver->deleteBackward(1003, 6);
    EXPECT_TRUE(next()) << "an empty new password is taken";
    driver->choose(1010, "Reset the password");
    EXPECT_EQ(driver->find<TextField>(1001).stringValue(), "");
    EXPECT_TRUE(next());
    driver->choose(1010, "Change the password");
    EXPECT_FALSE(next()) << "the emptied form equals the old password";

    // Only what page 300 lets the user type, and no more than a PTP string holds.
    driver->paste(1002, std::string(300, 'a') + "\\");
    EXPECT_EQ(driver->find<TextField>(1002).stringValue(), std::string(254, 'a'));
    driver->paste(1003, "é");
    EXPECT_EQ(driver->find<TextField>(1003).stringValue(), "");
}

}  // namespace
