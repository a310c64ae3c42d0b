// The rules of the pages that decide, without a window: the road the first page (50) takes, the
// hardware choice (150), the connection check and its camera-missing page (200, 210) and the
// roads' start pages (2000, 2200), the actions and the profile reading (400, 410), the password
// pages (300, 600, 2010), the saving page (1410), the result page (1500) and the easy-setup road's
// checks (2250, 2310).
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "ActionRoute.h"
#include "Adapter/AdapterController.h"
#include "Adapter/PrintProfileXML.h"
#include "AdapterModes.h"
#include "AdapterSequences.h"
#include "ConnectionRoute.h"
#include "EasySetupRoute.h"
#include "HardwareChoice.h"
#include "PasswordOutcome.h"
#include "ProfileSaving.h"
#include "ResultPageRules.h"
#include "WizardModeRoute.h"

using namespace lumetra;

namespace {

// Short names keep the tables below to one line a case. The bare modes 4 and 7 used further down
// stand for values outside these four, so a new mode must not take either number without changing
// those cases.
constexpr int kFile = kFileSettingMode, kLm8 = kLm8SettingMode, kLm9 = kLm9SettingMode,
              kEther = kCameraEthernetSettingMode;

// The first five rows set a single bit each, except that 0x04 comes first, so a mask that loses
// one bit fails on a row of its own. Read together, kLm8 needs 0x04, kLm9 takes any of 0x02, 0x08
// and 0x10, and kEther takes any of 0x01, 0x08 and 0x10. For example, 0x08 leaves kLm9 and kEther
// on and turns kLm8 off.
TEST(HardwareChoice, TheFlagsLeaveOnWhatTheCameraSupports) {
    struct Case {
        int flags;
        bool answered;
        bool lm8, lm9, ether;
    };
    const Case cases[] = {
        {0x04, true, true, false, false},
        {0x10, true, false, true, true},
        {0x01, true, false, false, true},
        {0x02, true, false, true, false},
        {0x08, true, false, true, true},
        {0x1F, true, true, true, true},
        {0x00, true, false, false, false},
        {0x1F, false, true, true, false},  // a failed query: no Ethernet
        {kAllHardwareFlags, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " answered " << c.answered);
        EXPECT_EQ(hardwareAllowed(kLm8, c.flags, c.answered), c.lm8);
        EXPECT_EQ(hardwareAllowed(kLm9, c.flags, c.answered), c.lm9);
        EXPECT_EQ(hardwareAllowed(kEther, c.flags, c.answered), c.ether);
        EXPECT_TRUE(hardwareAllowed(kFile, c.flags, c.answered)) << "the file is always a choice";
        // A mode outside the four is refused even in the row with kAllHardwareFlags, so an unknown
        // number never falls through to allowed.
        EXPECT_FALSE(hardwareAllowed(4, c.flags, c.answered)) << "no such choice";
    }
}

// The order of preference is kEther, kLm9, kLm8, kFile. Each row takes away the choice the row
// before it gave, so the answer moves one step down the order, and with nothing enabled there is
// no replacement at all.
TEST(HardwareChoice, AChoiceTurnedOffGivesWayToTheFirstOneLeftOn) {
    struct Case {
        std::set<int> enabled;
        std::optional<int> replacement;
    };
    const Case cases[] = {
        {{kFile, kLm8, kLm9, kEther}, kEther},
        {{kFile, kLm8, kLm9}, kLm9},
        {{kFile, kLm8}, kLm8},
        {{kFile}, kFile},
        {{}, std::nullopt},
    };
    // The function sees the enabled choices only through this predicate, so the rule can be tried
    // without any buttons.
    for (const Case& c : cases)
        EXPECT_EQ(replacementSettingMode([&](int mode) { return c.enabled.contains(mode); }), c.replacement)
            << c.enabled.size() << " choices on";
}

// kFile has two meanings here, told apart by the edit mode. With kEditNone it counts as no choice
// made, and the visit starts on kEther; with kEditImported the file is the start whatever mode is
// stored, which is why kLm9 gives kFile in the fourth row.
TEST(HardwareChoice, AVisitStartsWithTheFileAfterAnImportElseTheLastChoice) {
    struct Case {
        int settingMode, editMode, initial;
    };
    const Case cases[] = {
        {kFile, AdapterController::kEditNone, kEther},  // nothing chosen yet
        {kLm9, AdapterController::kEditNone, kLm9},       {kLm8, AdapterController::kEditAdd, kLm8},
        {kLm9, AdapterController::kEditImported, kFile},  // the file's own mode came with it
        {kFile, AdapterController::kEditImported, kFile},
    };
    for (const Case& c : cases)
        EXPECT_EQ(initialSettingMode(c.settingMode, c.editMode), c.initial)
            << "mode " << c.settingMode << " edit " << c.editMode;
}

// An absent route and a route without a next page are different answers. Mode 7 gives no route,
// while kFile without a file gives a route that leads nowhere yet. With a file, page 200 comes
// next and 410 is kept as the forward target to use once the check has passed.
TEST(HardwareChoice, NextLeadsToTheActionsOrWithAFileThroughTheCheckToTheProfiles) {
    struct Case {
        int settingMode;
        bool file;
        bool routed;
        std::optional<int> next, forward;
    };
    const Case cases[] = {
        {kLm8, false, true, 400, std::nullopt},           {kLm9, true, true, 400, std::nullopt},
        {kEther, false, true, 400, std::nullopt},         {kFile, true, true, 200, 410},
        {kFile, false, true, std::nullopt, std::nullopt}, {7, true, false, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.settingMode << " file " << c.file);
        const auto route = hardwareRoute(c.settingMode, c.file);
        ASSERT_EQ(route.has_value(), c.routed);
        // The absence was already compared above; going on would dereference an empty optional for
        // mode 7.
        if (!route) continue;
        EXPECT_EQ(route->next, c.next);
        EXPECT_EQ(route->forward, c.forward);
    }
}

// The results 3 and -1 get no key, just as kReadOk does, so a missing key alone does not prove
// that the file was read.
TEST(HardwareChoice, EachFileReadFailureHasItsErrorLine) {
    const std::pair<int, std::optional<std::string>> cases[] = {
        {PrintProfileXML::kReadOk, std::nullopt},
        {PrintProfileXML::kReadUnreadable, "STR_ERR_READ_PROFILE"},
        {PrintProfileXML::kReadInvalid, "STR_ERR_INVALID_XMLDATA"},
        {3, std::nullopt},
        {PrintProfileXML::kReadNoCameraEthernet, "STR_ERR_CAMERA_NOTSUPPORT_ETHER"},
        {PrintProfileXML::kReadNoSecondModel, "STR_ERR_CAMERA_NOTSUPPORT_LM9"},
        {PrintProfileXML::kReadNoFirstModel, "STR_ERR_CAMERA_NOTSUPPORT_LM8"},
        {PrintProfileXML::kReadModeUnsupported, "STR_ERR_CAMERA_NOTSUPPORT_FILE"},
        {PrintProfileXML::kReadNotPaired, "STR_ERR_PAIR_PROFILE"},
        {-1, std::nullopt},
    };
    for (const auto& [result, key] : cases) EXPECT_EQ(profileFileErrorKey(result), key) << result;
}

// The sign-in has three states: empty, false and true. Here empty and false both lead to the
// password page 300, and only true leaves the page open, so that the forward target set by the
// earlier page (410 after a file, for instance) decides.
TEST(ConnectionRoute, TheAnswerDecidesThePageAfterTheCheck) {
    struct Case {
        Connection connection;
        std::optional<int> page;
    };
    const Case cases[] = {
        {{false, std::nullopt}, 210},
        {{true, false}, 300},
        {{true, std::nullopt}, 300},   // never signed in
        {{true, true}, std::nullopt},  // the window's forward target
    };
    for (const Case& c : cases)
        EXPECT_EQ(pageAfterConnecting(c.connection), c.page)
            << c.connection.configurationRead << " " << c.connection.signedIn.value_or(-1);
    // The way back from page 210 has to mirror the way in: the file choice on page 150 goes
    // straight to the check, while the other visits pass through page 400.
    EXPECT_EQ(cameraMissingBackPage(AdapterController::kEditImported), 150) << "page 400 was never shown";
    EXPECT_EQ(cameraMissingBackPage(AdapterController::kEditNone), 400);
    EXPECT_EQ(cameraMissingBackPage(AdapterController::kEditCurrent), 400);
}

// Unlike the check above, an empty sign-in and a refused one part here: empty gives Stopped and
// false gives PasswordRefused. Code that folds the two together would pass the test before this
// one and fail here.
TEST(ConnectionRoute, ARoadsStartGoesOnBySignInAndEndsWithoutTheConfiguration) {
    const struct {
        Connection connection;
        RoadStart start;
    } cases[] = {
        {{false, std::nullopt}, RoadStart::ConfigurationUnread},
        {{true, std::nullopt}, RoadStart::Stopped},
        {{true, false}, RoadStart::PasswordRefused},
        {{true, true}, RoadStart::SignedIn},
    };
    for (const auto& c : cases)
        EXPECT_EQ(roadStartAfterConnecting(c.connection), c.start)
            << c.connection.configurationRead << " " << c.connection.signedIn.value_or(-1);
}

// Only the low byte counts: 0x102 leaves 2 and goes to page 2000, 0x101 leaves 1 and goes to 2200,
// and 0x200 leaves 0 and so falls back to page 100. Without an answer the mode is not considered,
// so even 2 gives page 100.
TEST(WizardModeRoute, TheAnswersLowByteChoosesTheRoadAndAnythingElseTheWelcome) {
    const struct {
        bool answered;
        int mode;
        int page;
    } cases[] = {
        {true, 2, 2000}, {true, 1, 2200}, {true, 0x102, 2000}, {true, 0x101, 2200},
        {true, 0, 100},  {true, 3, 100},  {true, 0x200, 100},  {false, 2, 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pageForWizardMode(c.answered, c.mode), c.page) << c.answered << " " << c.mode;
}

// The LAN mode is judged before the interface, so with 1 the reason is kAdhocProfile whether or
// not an interface was found. The value -1 is not taken for ad hoc and passes on to page 2300 as 0
// does, provided there is an interface.
TEST(EasySetupRoute, AnAdHocProfileOrNoNamedInterfaceEndsTheRoadWithItsReason) {
    const struct {
        int lanMode;
        bool interface;
        int page;
        std::optional<int> reason;
        const char* explanation;
    } cases[] = {
        {0, true, 2300, std::nullopt, nullptr},
        {0, false, 2310, kNoWirelessInterface, "PAGE2310_EXPLANATION"},
        {1, true, 2310, kAdhocProfile, "STR_ADHOC_NOT_SUPPORTED"},
        {1, false, 2310, kAdhocProfile, "STR_ADHOC_NOT_SUPPORTED"},  // the ad hoc profile wins
        {-1, true, 2300, std::nullopt, nullptr},                     // no profile to judge
    };
    for (const auto& c : cases) {
        const EasySetupStep step = stepAfterReadingProfile(c.lanMode, c.interface);
        EXPECT_EQ(step.page, c.page) << c.lanMode << " " << c.interface;
        EXPECT_EQ(step.reason, c.reason) << c.lanMode << " " << c.interface;
        // The rows that go on to page 2300 carry no reason, and dereferencing it for them would be
        // undefined.
        if (c.explanation) {
            EXPECT_STREQ(setupErrorExplanationKey(*step.reason), c.explanation);
        }
    }
    // These two reasons do not come out of the table above, so their text is checked directly.
    // They share the general explanation with kNoWirelessInterface; only the ad hoc profile has
    // one of its own.
    EXPECT_STREQ(setupErrorExplanationKey(kConfigurationUnread), "PAGE2310_EXPLANATION");
    EXPECT_STREQ(setupErrorExplanationKey(kProfileUnread), "PAGE2310_EXPLANATION");
}

// Offered and enabled are independent answers. Offered depends on the edit mode and is false only
// for kEditNone; enabled follows the success alone, so the first row is enabled though not
// offered, and the failed kEditCurrent is offered but disabled.
TEST(ResultPageRules, TheExportFollowsAProfileTaskAndAVisitKeepsEveryChoiceButContinue) {
    const struct {
        int editMode;
        bool succeeded, offered, enabled;
    } exports[] = {
        {AdapterController::kEditNone, true, false, true},
        {AdapterController::kEditAdd, true, true, true},
        {AdapterController::kEditCurrent, false, true, false},
        {AdapterController::kEditImported, true, true, true},
    };
    for (const auto& c : exports) {
        const ResultExport offer = resultExport(c.editMode, c.succeeded);
        EXPECT_EQ(offer.offered, c.offered) << c.editMode;
        EXPECT_EQ(offer.enabled, c.enabled) << c.editMode << " " << c.succeeded;
    }
    // Continue comes back as an empty value, so it is not carried over as a kept choice, while
    // Close is returned unchanged.
    EXPECT_EQ(resultActionKept(kCloseWizardAction), kCloseWizardAction);
    EXPECT_EQ(resultActionKept(kContinueWizardAction), std::nullopt);
    EXPECT_STREQ(resultCaptionKey(true), "PAGE1500_CAPTION_OK");
    EXPECT_STREQ(resultCaptionKey(false), "PAGE1500_CAPTION_FAIL");
}

// The profiles action depends on both halves of the reach: not connected goes to the check at 200
// with 410 to follow, connected but not loaded goes to 410 to read, and connected with everything
// loaded goes straight to the list at 700. The password action needs only the connection. The
// printer and folder actions have no forward target, because their pages do not wait for the
// check; the folder gives 550 connected or not.
TEST(ActionRoute, EachActionLeadsToItsPageThroughTheCheckWhenItNeedsTheAdapter) {
    struct Case {
        int tag;
        AdapterReach reach;
        std::optional<int> next, forward;
        std::optional<std::string> help;
    };
    const Case cases[] = {
        {kProfilesActionTag, {false, false}, 200, 410, "ADD_EDIT_PROFILE_EXPLANATION"},
        {kProfilesActionTag, {true, false}, 410, 410, "ADD_EDIT_PROFILE_EXPLANATION"},
        {kProfilesActionTag, {true, true}, 700, 700, "ADD_EDIT_PROFILE_EXPLANATION"},
        {kPasswordActionTag, {false, false}, 200, 600, "CHANGE_PASSWORD_EXPLANATION"},
        {kPasswordActionTag, {true, true}, 600, 600, "CHANGE_PASSWORD_EXPLANATION"},
        {kPrinterActionTag, {false, false}, 520, std::nullopt, "SETUP_PRINTER_EXPLANATION"},
        {kFolderActionTag, {false, false}, 550, std::nullopt, "SETUP_FOLDER_EXPLANATION"},
        {kFolderActionTag, {true, true}, 550, std::nullopt, "SETUP_FOLDER_EXPLANATION"},
        {0, {true, true}, std::nullopt, std::nullopt, std::nullopt},  // no action chosen
        {5, {false, false}, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tag " << c.tag << " connected " << c.reach.connected << " loaded "
                                        << c.reach.allProfilesLoaded);
        const ActionRoute route = actionRoute(c.tag, c.reach);
        EXPECT_EQ(route.next, c.next);
        EXPECT_EQ(route.forward, c.forward);
        // The help text does not depend on the reach, so the profiles action keeps one key in all
        // three of its rows. An unknown tag has none.
        EXPECT_EQ(route.helpKey, c.help);
    }
}

// The answered value is the index of the profile that has just arrived, and empty means that
// reading has not begun. With three profiles, empty reads 0, then 0 reads 1 and 1 reads 2; after 2
// the next index equals the count and a page follows instead. A step never holds both an index and
// a page. Once reading is over, an import goes to 800 while the count is below the maximum, else
// to 1500; the list at 700 does not look at the maximum.
TEST(ActionRoute, TheReadingTakesEveryIndexThenTheListOrForAnImportTheNameOrTheFullAdapter) {
    struct Case {
        std::optional<int> answered;
        std::uint32_t count, max;
        bool imported;
        std::optional<int> read, page;
    };
    const Case cases[] = {
        {std::nullopt, 3, 5, false, 0, std::nullopt},
        {std::nullopt, 0, 5, false, std::nullopt, 700},
        {std::nullopt, 0, 5, true, std::nullopt, 800},
        {0, 3, 5, false, 1, std::nullopt},
        {1, 3, 5, true, 2, std::nullopt},
        {2, 3, 5, false, std::nullopt, 700},
        {2, 3, 5, true, std::nullopt, 800},
        {1, 2, 2, true, std::nullopt, 1500},  // no room for the import
        {1, 2, 2, false, std::nullopt, 700},
        {-1, 3, 5, false, std::nullopt, std::nullopt},  // an answer without an index of its own
    };
    for (const Case& c : cases) {
        // The trace prints -2 for an empty answer because -1 is itself one of the cases. That one
        // must give an empty step: simply adding one to it would ask for index 0 again and start
        // the reading over.
        SCOPED_TRACE(testing::Message() << "answered " << c.answered.value_or(-2) << " of " << c.count
                                        << " imported " << c.imported);
        const LoadingStep step = loadingStep(c.answered, c.count, c.max, c.imported);
        EXPECT_EQ(step.readIndex, c.read);
        EXPECT_EQ(step.page, c.page);
    }
}

// Two conditions hold together: both typings are equal, and the new password differs from the old
// one. That is why three empty fields are refused although an empty new password is accepted after
// a non-empty old one. The comparison minds upper and lower case.
TEST(PasswordOutcome, TheFormTakesANewPasswordTypedTwiceAndEachAnswerHasItsText) {
    EXPECT_TRUE(changeFormAccepted("old", "new", "new"));
    EXPECT_TRUE(changeFormAccepted("old", "", "")) << "an empty new password is taken";
    EXPECT_FALSE(changeFormAccepted("old", "new", "neW"));
    EXPECT_FALSE(changeFormAccepted("same", "same", "same"));
    EXPECT_FALSE(changeFormAccepted("", "", ""));

    // For a reset the flags are weighed from the outside in: false first gives FAIL1, true
    // followed by false gives FAIL2, and with both true the last flag changes nothing.
    struct Case {
        PasswordOutcome outcome;
        bool succeeded;
        std::string key;
    };
    const Case cases[] = {
        {passwordChangeOutcome(true), true, "PAGE1500_EXPLANATION_EDIT_PASSWORD"},
        {passwordChangeOutcome(false), false, "PAGE1500_EXPLANATION_EDIT_PASSWORD_FAIL"},
        {passwordResetOutcome({false, {}}), false, "PAGE1500_EXPLANATION_RESET_PASSWORD_FAIL1"},
        {passwordResetOutcome({true, {false, false}}), false, "PAGE1500_EXPLANATION_RESET_PASSWORD_FAIL2"},
        // The adapter took the empty password: a configuration that could not be read afterwards
        // does not undo the reset.
        {passwordResetOutcome({true, {true, false}}), true, "PAGE1500_EXPLANATION_RESET_PASSWORD"},
        {passwordResetOutcome({true, {true, true}}), true, "PAGE1500_EXPLANATION_RESET_PASSWORD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.outcome.succeeded, c.succeeded) << c.key;
        EXPECT_EQ(c.outcome.explanationKey, c.key);
    }
}

// A reset does not look at the three fields, so empty ones still run it. A change runs under the
// same rule as changeFormAccepted, and with action 0 even a well-filled form starts nothing.
TEST(PasswordOutcome, NextRunsAResetAtOnceAndAChangeOnceTheFormTakesIt) {
    const struct {
        int action;
        const char *old, *typed, *again;
        bool runs;
    } cases[] = {
        {kResetPasswordAction, "", "", "", true},
        {kChangePasswordAction, "old", "new", "new", true},
        {kChangePasswordAction, "old", "new", "other", false},
        {kChangePasswordAction, "same", "same", "same", false},
        {0, "old", "new", "new", false},  // no action chosen
    };
    for (const auto& c : cases)
        EXPECT_EQ(passwordPageNext(c.action, c.old, c.typed, c.again),
                  c.runs ? std::optional<int>(kRunPasswordAction) : std::nullopt)
            << c.action << " " << c.typed << " " << c.again;
}

// The refusal is looked at first, so {false, true} is still Refused. An unread configuration
// counts against a sign-in here, whereas a password reset in the same position is reported as a
// success.
TEST(PasswordOutcome, ASignInKeepsThePasswordOnlyOnceTheConfigurationWasReadAgain) {
    EXPECT_EQ(signInStep({false, false}), SignInStep::Refused);
    EXPECT_EQ(signInStep({false, true}), SignInStep::Refused);
    EXPECT_EQ(signInStep({true, false}), SignInStep::ConfigurationUnread);
    EXPECT_EQ(signInStep({true, true}), SignInStep::Accepted);
}

// Only the stored flag decides. The added flag changes neither the success nor the text: a profile
// stored without being added succeeds, and one added without being stored fails. The last row sets
// noProfile alone and ends with the same failure text.
TEST(ProfileSaving, OnlyAStoredProfileSucceedsAndGoesOnToTheExportByName) {
    const struct {
        ProfileStore store;
        bool succeeded;
        const char* key;
    } cases[] = {
        {{.stored = true, .added = true}, true, "PAGE1500_EXPLANATION_ADD_PROFILE"},
        {{.stored = true, .added = false}, true, "PAGE1500_EXPLANATION_ADD_PROFILE"},
        {{.stored = false, .added = true}, false, "PAGE1500_EXPLANATION_ADD_PROFILE_FAIL"},
        {{.noProfile = true}, false, "PAGE1500_EXPLANATION_ADD_PROFILE_FAIL"},
    };
    for (const auto& c : cases) {
        const SavingOutcome outcome = savingOutcome(c.store);
        EXPECT_EQ(outcome.succeeded, c.succeeded) << c.store.stored << c.store.added << c.store.noProfile;
        EXPECT_STREQ(outcome.explanationKey, c.key);
        // The name is kept exactly when the saving succeeded, since the export looks the profile
        // up by it; after a failure there is nothing stored under that name to export.
        EXPECT_EQ(outcome.keepsProfileName, c.succeeded);
    }
}

}  // namespace
