// Tepsy's two runs in the process, headless: -confirm answered through the driver, -write against a
// library that records its calls.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "LogLines.h"
#include "TepsyCopy.h"
#include "TepsySession.h"
#include "orvel/ui/testing.h"

namespace {

using orvel::Value;
using tepsy::test::TepsyCopy;

// The library's calls as a test sees them.
struct Call {
    std::uint32_t flags;
    std::optional<std::string> application;  // the alias, resolved
    bool operator==(const Call&) const = default;
};

// Stands in for the hot-plug library and notes each call in order. The function from transfer()
// captures this, so the object must outlive the session that holds it; the tests declare it before
// the session for that reason.
struct RecordingLibrary {
    bool available = true;
    std::vector<Call> calls;
    tepsy::LaunchTransfer transfer() {
        return [this](std::uint32_t flags, TRLaunchParam* param) {
            EXPECT_EQ(std::int32_t{param->version}, kTRLaunchParamVersion);
            // The availability question carries no alias, so it is recorded as nullopt. The alias
            // is resolved during the call, so the record keeps a plain path and does not depend on
            // param afterwards.
            calls.push_back({flags, param->applicationAlias ? orvel::resolveAlias(**param->applicationAlias)
                                                            : std::nullopt});
            // Set on every call whatever the flags, and the result is always kTRNoError, so a test
            // steers the outcome through available alone.
            param->bIsAvailable = available;
            return kTRNoError;
        };
    }
};

using orvel::test::LogLines;

// Runs the whole question for both languages and each button. An available setting offers two
// buttons, and only the accepting one gives enable=true; an unavailable one leaves a single
// button, whose answer is false.
TEST(TepsyConfirm, TheAnswerIsWrittenAndTheFileKeepsModeAndOwner) {
    const struct {
        bool available;
        const char* lproj;
        const char* button;
        bool enable;
    } cases[] = {
        {true, "English", "Yes", true},        {true, "English", "No", false},
        {false, "English", "Continue", false}, {true, "German", "Ja", true},
        {true, "German", "Nein", false},       {false, "German", "Weiter", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lproj) + " " + c.button);
        const TepsyCopy copy;
        // InstallRegion is a key Tepsy does not write; it is there to show that storing the two
        // answers leaves the file's other keys alone.
        copy.writeInstallerPreferences({{"InstallerLproj", Value(c.lproj)}, {"InstallRegion", Value("EU")}},
                                       0640);
        RecordingLibrary library{c.available, {}};
        const LogLines log;
        auto session =
            tepsy::TepsySession::make(copy.bundle(), "English", tepsy::kConfirm, library.transfer());
        ASSERT_TRUE(session);
        session->app().finishLaunching();
        auto& alert = *session->controller().alert();
        ASSERT_TRUE(alert.isVisible());
        EXPECT_EQ(alert.outlets().alternateButton->isHidden(), !c.available);
        // The question holds the application until it is answered.
        session->app().terminate();
        EXPECT_FALSE(session->app().isTerminated());

        // The button is found by its caption, so the click also proves that the panel speaks the
        // language InstallerLproj names. The click writes both keys and ends the application in
        // one go, with no further step from the test.
        orvel::ui::testing::Driver(alert).click(c.button);
        EXPECT_TRUE(session->app().isTerminated());
        EXPECT_FALSE(alert.isVisible());
        EXPECT_EQ(copy.installerValue("TPYTransferIsAvailable"), Value(c.available));
        EXPECT_EQ(copy.installerValue("TPYEnableAutoLaunch"), Value(c.enable));
        EXPECT_EQ(copy.installerValue("InstallRegion"), Value("EU"));
        struct stat status {};
        ASSERT_EQ(::lstat(copy.installerPreferences().c_str(), &status), 0);
        // The mask drops the file type bits and keeps the permissions with the set-id and sticky
        // bits, to compare with the 0640 the file was given above.
        EXPECT_EQ(status.st_mode & 07777, 0640u);
        EXPECT_EQ(status.st_uid, ::geteuid());
        // Only the availability is asked of the library, once.
        EXPECT_EQ(library.calls, (std::vector<Call>{{IsAvailable, std::nullopt}}));
        EXPECT_TRUE(log.has("SetLaunchTransfer(IsAvailable) result: strLaunchParam.bIsAvailable=" +
                            std::to_string(int(c.available))));
    }
}

// The default localization passed in is English, so the German texts can only come from
// InstallerLproj in the installer's file.
TEST(TepsyConfirm, ShowsTheTextsOfTheInstallersLanguage) {
    const TepsyCopy copy;
    copy.writeInstallerPreferences({{"InstallerLproj", Value("German")}});
    RecordingLibrary library{false, {}};
    auto session = tepsy::TepsySession::make(copy.bundle(), "English", tepsy::kConfirm, library.transfer());
    ASSERT_TRUE(session);
    session->app().finishLaunching();
    const auto& outlets = session->controller().alert()->outlets();
    EXPECT_EQ(outlets.titleTextField->stringValue(), "Automatischer Start beim Anschließen einer Kamera");
    // The 10.6-or-later message (this system's version is past it), the application named by
    // Preferences.plist's replacement.
    EXPECT_EQ(
        outlets.messageTextField->stringValue(),
        "Auf dieser Systemversion kann Lumetra nicht so eingestellt werden, dass es beim Anschließen einer "
        "Kamera automatisch startet. Sie können es nach dem Anschließen der Kamera selbst starten.");
    EXPECT_EQ(outlets.defaultButton->title(), "Weiter");
}

TEST(TepsyConfirm, WithoutTheInstallersFileItLogsAndEnds) {
    const TepsyCopy copy;
    RecordingLibrary library;
    const LogLines log;
    auto session = tepsy::TepsySession::make(copy.bundle(), "English", tepsy::kConfirm, library.transfer());
    ASSERT_TRUE(session);
    session->app().finishLaunching();
    // With no installer's file to name a language, the default English applies and the button
    // reads "Yes".
    orvel::ui::testing::Driver(*session->controller().alert()).click("Yes");
    EXPECT_TRUE(session->app().isTerminated());
    EXPECT_FALSE(std::filesystem::exists(copy.installerPreferences()));
    // Each key is written on its own and fails on its own, so the first failure does not stop the
    // second attempt, and both lines are expected.
    EXPECT_TRUE(
        log.has("<!> failed to write installer preferences. [key:TPYTransferIsAvailable value:true]"));
    EXPECT_TRUE(log.has("<!> failed to write installer preferences. [key:TPYEnableAutoLaunch value:true]"));
}

TEST(TepsyWrite, RegistersOrClearsAsTheAnswerSays) {
    const std::optional<bool> none;
    // With the setting available and the target in place, two calls are due: the first lists the
    // application, the second turns the launch on or off. A missing answer counts as no, as in
    // {true, none}. An availability that is false or missing, or a target that is gone, leads to
    // no call.
    const struct {
        std::optional<bool> available, enable;
        bool targetExists;
        std::vector<std::uint32_t> flags;
    } cases[] = {
        {true, true, true, {SetImageCaptureList | IsAutoLaunch, AutoLaunch}},
        {true, false, true, {SetImageCaptureList | IsAutoLaunch, DisableAutoLaunch}},
        {true, none, true, {SetImageCaptureList | IsAutoLaunch, DisableAutoLaunch}},
        {false, true, true, {}},
        {none, true, true, {}},
        {true, true, false, {}},
    };
    for (const auto& c : cases) {
        const TepsyCopy copy;
        Value::Dictionary keys;
        if (c.available) keys.emplace("TPYTransferIsAvailable", Value(*c.available));
        if (c.enable) keys.emplace("TPYEnableAutoLaunch", Value(*c.enable));
        copy.writeInstallerPreferences(keys);
        if (!c.targetExists) std::filesystem::remove_all(copy.target());
        // This library would say the setting is available, yet no case expects an IsAvailable
        // call: -write goes by what the file says.
        RecordingLibrary library;
        auto session = tepsy::TepsySession::make(copy.bundle(), "English", tepsy::kWrite, library.transfer());
        ASSERT_TRUE(session);
        // Launching does all the work of -write and ends the application, so no driver is needed.
        session->app().finishLaunching();
        EXPECT_TRUE(session->app().isTerminated());
        std::vector<Call> expected;
        // Both calls must carry an alias that resolves to the copy's target, so the same path is
        // expected for each flag value.
        for (const auto flags : c.flags) expected.push_back({flags, copy.target().string()});
        EXPECT_EQ(library.calls, expected) << c.available.value_or(-1) << " " << c.enable.value_or(-1);
    }
}

}  // namespace
