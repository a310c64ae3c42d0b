/*
 * Tests the application object: how it derives region and language, repairs stored settings,
 * merges firmware categories, schedules connections and builds its user agent. A test first
 * prepares what the application will read, such as stored defaults, the environment or a cpuinfo
 * file, then calls MakeApplication and looks at the results. Later edits go straight into the
 * preferences, and the accessors must pick them up at once. Restart separates one application's
 * life from the next where a test needs a second one. The log, the clock and the temporary folder
 * come from the shared fixture.
 */
#include <cstring>
#include <fstream>

#include "Quillon/QNFoundationExtend.h"
#include "QuillonFixture.h"
#include "orvel/bundle.h"
#include "orvel/notification_center.h"
#include "orvel/paths.h"
#include "orvel/plist.h"

namespace qn::test {
namespace {

using orvel::Value;

namespace fs = std::filesystem;

class QNApplicationTest : public QuillonFixture {};

TEST_F(QNApplicationTest, LocaleTables) {
    struct Case {
        const char* locale;
        const char* region;
        const char* language;
    };
    // Region and language are looked up separately, so one may be unknown while the other still
    // counts: "xx_JP" keeps JP and takes its language from there, while "xx" and the empty locale
    // end at INT and EN.
    const Case cases[] = {
        {"en_US", "US", "EN"},      {"de_DE", "EU", "DE"},
        {"zh_Hans_CN", "CN", "SC"},  // the four-letter script is skipped; CN fixes the language
        {"en_QQ", "INT", "EN"},      // no entry and no "_OTHER_": INT
        {"xx_JP", "JP", "JP"},       // unknown language: the region's default language
        {"xx", "INT", "EN"},        {"", "INT", "EN"},
    };
    for (const auto& c : cases) {
        QNApplication& application = MakeApplication(Environment(c.locale));
        EXPECT_EQ(application.systemRegion(), c.region) << c.locale;
        EXPECT_EQ(application.systemLanguage(), c.language) << c.locale;
        // Without product information the settings' empty codes fall back to the system's.
        EXPECT_EQ(application.preferenceRegion(), c.region) << c.locale;
    }
}

TEST_F(QNApplicationTest, ProductInformationSetsRegionAndLanguage) {
    auto environment = Environment("de_DE");
    // Stands in for the product record reader. It answers to one product name only and fills just
    // the two code fields, each four bytes wide.
    environment.readProductInfo = [](std::string_view name, unsigned char(&record)[kProductInfoRecordSize]) {
        if (name != "Orvel Quillon 2") return false;
        // The codes are fixed-width and padded, here with a blank and below with zero bytes; both
        // kinds of padding must be gone from "ASI" and "TC".
        std::memcpy(record + kProductInfoRegionOffset, "ASI ", 4);  // three letters and a blank
        std::memcpy(record + kProductInfoLanguageOffset, "TC\0\0", 4);
        return true;
    };
    QNApplication& application = MakeApplication(environment);
    EXPECT_EQ(application.recLibRegion(), "ASI");
    EXPECT_EQ(application.recLibLanguage(), "TC");
    // The record outranks the locale: de_DE alone would give EU and DE.
    EXPECT_EQ(application.preferenceRegion(), "ASI");
    EXPECT_EQ(application.preferenceLanguage(), "TC");

    // The same region (any case) keeps the user's chosen language.
    application.preferences().insert_or_assign("AppRegion", Value("asi"));
    application.preferences().insert_or_assign("AppLanguage", Value("DE"));
    // The edits live in memory until they are saved, so this must come before Restart for the
    // second application to find them.
    application.savePreferences();
    Restart();
    QNApplication& again = MakeApplication(environment);
    // The stored "asi" equals the record's "ASI" when case is ignored, so DE survives; otherwise
    // the record's TC would replace it.
    EXPECT_EQ(again.preferenceLanguage(), "DE");
}

TEST_F(QNApplicationTest, FailedProductInformationKeepsTheSettings) {
    QNApplication& application = MakeApplication(Environment("de_DE"));
    // When the record cannot be read, the codes come from the system locale, and the log names the
    // pair that was used.
    EXPECT_EQ(application.recLibRegion(), "EU");
    bool logged = false;
    for (const auto& line : Log())
        logged |= line == "<!> failed to read client product info: system locale[EU/DE]";
    EXPECT_TRUE(logged);
}

TEST_F(QNApplicationTest, DefaultsFillMissingAndWrongKeys) {
    // One valid value and two of the wrong type: the valid one is kept, and the count "many" is
    // replaced by the default of 5. Keys that are not stored at all are filled in as well.
    defaults_->set("Preferences", Value::Dictionary{{"Firmware Enabled", Value(true)},
                                                    {"Firmware Category Count", Value("many")},
                                                    {"Auto Connection Interval", Value("x")}});
    QNApplication& application = MakeApplication();
    EXPECT_TRUE(application.isFirmwareEnabled());
    EXPECT_EQ(application.firmwareCategoryCount(), 5u);
    // Zero and negative counts both mean no limit and read as the largest unsigned value. A plain
    // conversion of 0 would allow no categories instead.
    application.preferences().insert_or_assign("Firmware Category Count", Value(0));
    EXPECT_EQ(application.firmwareCategoryCount(), UINT64_MAX);
    application.preferences().insert_or_assign("Firmware Category Count", Value(-3));
    EXPECT_EQ(application.firmwareCategoryCount(), UINT64_MAX);
    EXPECT_TRUE(application.preferences().count("Information After Login Interval"));
    EXPECT_FALSE(application.isServiceEnd());
}

TEST_F(QNApplicationTest, SettingsOfTheWrongKindReadAsNone) {
    // The whole settings entry has the wrong type here, so the application starts from its
    // defaults instead of failing.
    defaults_->set("Preferences", Value("not a dictionary"));
    QNApplication& application = MakeApplication();
    EXPECT_FALSE(application.isFirmwareEnabled());
    EXPECT_EQ(application.preferences().at("Auto Connection Interval"), Value(7));
}

// Builds one entry in the form the settings store; entries are compared whole later, so both keys
// matter.
Value Category(const char* name, bool display = true) {
    return Value::Dictionary{{"Name", Value(name)}, {"IsDisplay", Value(display)}};
}

// Lists the category names in stored order. The preferences must already hold the list as an
// array, since the result of asArray is used unchecked; an entry without a text name shows up as
// "?".
std::vector<std::string> Names(QNApplication& application) {
    std::vector<std::string> names;
    for (const auto& entry : *application.preferences().at("Firmware Category List").asArray()) {
        const Value* name = entry.find("Name");
        names.push_back(name && name->asString() ? *name->asString() : "?");
    }
    return names;
}

TEST_F(QNApplicationTest, FirmwareCategoriesMergedBeforeTheLastTwo) {
    struct Case {
        Value::Array user;
        std::vector<std::string> expected;
    };
    // Default categories the user lacks are inserted before the last two entries. With Camera,
    // Lens and Other the place is 3 - 2 = 1, so Adapter and Flash land right after Camera. A list
    // that already has all four stays as it is.
    const Case cases[] = {
        {{Category("Camera"), Category("Lens"), Category("Adapter"), Category("Flash")},
         {"Camera", "Lens", "Adapter", "Flash"}},
        {{Category("Camera"), Category("Lens"), Category("Other")},
         {"Camera", "Adapter", "Flash", "Lens", "Other"}},
        // One entry: the missing categories go first instead of before a place that does not exist.
        {{Category("Camera")}, {"Adapter", "Flash", "Lens", "Camera"}},
        // An empty list, or a last entry without a name, takes nothing.
        {{}, {}},
        {{Category("Camera"), Value::Dictionary{}}, {"Camera", "?"}},
    };
    for (const auto& c : cases) {
        // Each row needs a new application, because the merge is done on the stored list when the
        // settings are read.
        Restart();
        defaults_->set("Preferences", Value::Dictionary{{"Firmware Category List", Value(c.user)}});
        QNApplication& application = MakeApplication();
        EXPECT_EQ(Names(application), c.expected) << Value(c.user).description();
    }
}

TEST_F(QNApplicationTest, FirmwareCategoriesRebuiltFromALoad) {
    defaults_->set("Preferences",
                   Value::Dictionary{{"Firmware Category List",
                                      Value(Value::Array{Category("Camera", false), Category("Lens")})}});
    QNApplication& application = MakeApplication();
    application.setFirmwareCategories(0x20100, {"Printer"});  // the outline failed: nothing changes
    // This is the list as merged at the start: with two entries the place before the last two is 2
    // - 2 = 0, so Adapter and Flash come first.
    EXPECT_EQ(Names(application), (std::vector<std::string>{"Adapter", "Flash", "Camera", "Lens"}));
    // A successful load replaces the list with the loaded names. "camera" finds the user's Camera
    // whatever the case and keeps that spelling, Printer is added as displayed, and Adapter, Flash
    // and Lens drop out because the load does not name them.
    application.setFirmwareCategories(0x101, {"camera", "Printer"});
    EXPECT_EQ(Names(application), (std::vector<std::string>{"Camera", "Printer"}));
    const auto& list = *application.preferences().at("Firmware Category List").asArray();
    EXPECT_EQ(list[0], Category("Camera", false));  // the user's entry, kept as it was
    EXPECT_EQ(list[1], Category("Printer", true));
}

TEST_F(QNApplicationTest, TargetFirmwareCategories) {
    defaults_->set("Preferences", Value::Dictionary{{"Firmware Enabled", Value(true)}});
    QNApplication& application = MakeApplication();
    // The target check ignores case, while isFirmwareCategoryName below wants the exact spelling.
    EXPECT_TRUE(application.isTargetFirmwareCategory("camera"));
    EXPECT_FALSE(application.isTargetFirmwareCategory("Flash"));  // not shown by default
    EXPECT_FALSE(application.isTargetFirmwareCategory("Unknown"));
    EXPECT_TRUE(application.isFirmwareCategoryName("Lens"));
    EXPECT_FALSE(application.isFirmwareCategoryName("lens"));
    // The main switch wins over the single categories: Camera is no longer a target although its
    // entry has not changed.
    application.preferences().insert_or_assign("Firmware Enabled", Value(false));
    EXPECT_FALSE(application.isTargetFirmwareCategory("Camera"));
}

TEST_F(QNApplicationTest, ScheduleOnTheTestClock) {
    QNApplication& application = MakeApplication();
    EXPECT_TRUE(application.isPastServerConnectionPeriod());  // never connected
    int posted = 0;
    // The notification name has to match the posted one letter for letter, or the observer hears
    // nothing.
    const auto observer = orvel::NotificationCenter::defaultCenter().addObserver(
        "QNAppLastConnectDateDidCahngeNotification", nullptr, [&](const orvel::Notification&) { ++posted; });
    application.setLastConnectDate();
    // The observer captures the local counter by reference, so it must be gone before this test
    // returns.
    orvel::NotificationCenter::defaultCenter().removeObserver(observer);
    EXPECT_EQ(posted, 1);
    EXPECT_FALSE(application.isPastServerConnectionPeriod());
    // The default interval is 7 days and the limit is inclusive: one second short is not yet past,
    // exactly 7 days is.
    now_ += 7 * QNTimeInterval_1Day - 1;
    EXPECT_FALSE(application.isPastServerConnectionPeriod());
    now_ += 1;
    EXPECT_TRUE(application.isPastServerConnectionPeriod());
    // The interval is read again at each query, so raising it to 14 days makes the same moment
    // early again.
    application.preferences().insert_or_assign("Auto Connection Interval", Value(14));
    EXPECT_FALSE(application.isPastServerConnectionPeriod());
    // A date of the wrong type counts as never connected, which makes a connection due.
    application.preferences().insert_or_assign("Last Connect Date", Value("yesterday"));
    EXPECT_TRUE(application.isPastServerConnectionPeriod());
}

TEST_F(QNApplicationTest, PortalAddressFromTheUserDefaultFirst) {
    QNApplication& application = MakeApplication();
    EXPECT_FALSE(application.portalURL());  // this build has no maker's server
    // The address is looked up at each call, so changing the default takes effect without a new
    // application. A value that is not text gives no address.
    defaults_->set("Portal URL", Value("http://127.0.0.1:1/portal.opml"));
    EXPECT_EQ(application.portalURL(), "http://127.0.0.1:1/portal.opml");
    defaults_->set("Portal URL", Value(3));
    EXPECT_FALSE(application.portalURL());
}

TEST_F(QNApplicationTest, UserAgentCutsALongProcessorText) {
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // application is made.
    std::ofstream(folder_.path() / "cpuinfo") << "model name\t: " << std::string(300, 'C') << "\n";
    QNApplication& application = MakeApplication(Environment("de_DE"));
    const std::string agent = RemovePercentEscapes(application.userAgent());
    // Only the processor text is shortened. The part before it takes 43 characters and the closing
    // ";DE;EU;DE)" takes 10, which leaves 201 - 43 - 10 = 148 of the 300 letters.
    EXPECT_EQ(agent.size(), 201u) << agent;
    EXPECT_EQ(agent.rfind("Orvel Quillon 2/2.0.0 (Debian GNU/Linux 12;CCC", 0), 0u) << agent;
    EXPECT_EQ(agent.substr(agent.size() - 11), "C;DE;EU;DE)") << agent;
    // The raw agent is percent-escaped throughout, including its own slashes, brackets and
    // semicolons; that is why the other checks unescape it first.
    EXPECT_EQ(application.userAgent().find_first_of(" ;/()"), std::string::npos);
}

TEST_F(QNApplicationTest, UserAgentKeepsAShortProcessorWhole) {
    QNApplication& application = MakeApplication();
    EXPECT_EQ(RemovePercentEscapes(application.userAgent()),
              "Orvel Quillon 2/2.0.0 (Debian GNU/Linux 12;Test CPU @ 2.00GHz;EN;US;EN)");
}

// "UserAgentLengthLimit" 0 among the application's constants: no limit, the long processor text whole.
TEST_F(QNApplicationTest, UserAgentWithoutALimitKeepsALongProcessorWhole) {
    namespace fs = std::filesystem;
    const fs::path staged = fs::path(QUILLON_TEST_BUNDLE) / "Contents";
    // The constants are changed in a copy inside the temporary folder, because the staged bundle
    // is shared with the other tests.
    const fs::path contents = folder_.path() / "Unlimited.app" / "Contents";
    fs::create_directories(contents / "Resources");
    fs::copy_file(staged / "Info.plist", contents / "Info.plist");
    fs::copy(staged / "Resources" / "Constants", contents / "Resources" / "Constants");
    const fs::path constants = contents / "Resources" / "Constants" / "Application.plist";
    orvel::PlistResult read = orvel::readPlistFile(constants);
    ASSERT_TRUE(read && read.value->asDictionary()) << read.error;
    read.value->asDictionary()->insert_or_assign("UserAgentLengthLimit", Value(std::int64_t{0}));
    ASSERT_TRUE(orvel::writePlistFile(constants, *read.value));
    // The resources must be replaced before MakeApplication, so that the application reads the
    // changed constants.
    resources_ = std::make_unique<QNBundleResources>(*orvel::Bundle::open(contents.parent_path()));

    std::ofstream(folder_.path() / "cpuinfo") << "model name\t: " << std::string(300, 'C') << "\n";
    QNApplication& application = MakeApplication(Environment("de_DE"));
    const std::string agent = RemovePercentEscapes(application.userAgent());
    EXPECT_EQ(agent, "Orvel Quillon 2/2.0.0 (Debian GNU/Linux 12;" + std::string(300, 'C') + ";DE;EU;DE)");
}

// The version decides whether the login item is registered: a system whose version cannot be read
// says so, and names what it uses instead; os-release is read below the paths root.
TEST_F(QNApplicationTest, AnUnreadableSystemVersionIsLogged) {
    const fs::path root = folder_.folder("system");
    orvel::paths::setRoot(root);
    // The third row has an os-release file without a version line: the file alone is not enough,
    // and the kernel's release is used as if the file were missing.
    const struct {
        const char* osRelease;  // null: none
        const char* version;    // expected; null: the kernel's release
    } cases[] = {{"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n", "12"},
                 {nullptr, nullptr},
                 {"NAME=\"Debian GNU/Linux\"\n", nullptr}};
    for (const auto& c : cases) {
        // Removes the file of the row before; otherwise the second row would still find version
        // 12.
        fs::remove_all(root / "etc");
        if (c.osRelease) {
            fs::create_directories(root / "etc");
            std::ofstream(root / "etc/os-release") << c.osRelease;
        }
        // With the log emptied first, a warning found at its end can only come from this reading.
        ClearLog();
        const QNSystemEnvironment environment = CurrentSystemEnvironment();
        const std::vector<std::string> log = Log();
        const bool warned = !log.empty() && log.back().rfind("[?] failed to read the system version", 0) == 0;
        if (c.version) {
            EXPECT_EQ(environment.systemVersion, c.version);
            EXPECT_FALSE(warned) << log.size();
        } else {
            EXPECT_TRUE(warned) << (c.osRelease ? c.osRelease : "no os-release");
            EXPECT_NE(log.back().find("using [" + environment.systemVersion + "]"), std::string::npos)
                << log.back();
        }
    }
    // The root is set for the whole process, so it has to go back to the default for the tests
    // that follow.
    orvel::paths::setRoot({});
}

TEST_F(QNApplicationTest, ProcessorFallsBackToTheMachine) {
    // A cpuinfo file without a model name line makes the application give the machine name
    // instead.
    std::ofstream(folder_.path() / "cpuinfo") << "processor\t: 0\n";
    QNApplication& application = MakeApplication();
    EXPECT_EQ(application.systemCPUString(), "x86_64");
    EXPECT_TRUE(application.systemVersionIsOver1080());  // "12" is not lower than "10.8"
}

TEST_F(QNApplicationTest, LanguageChangePostsOnce) {
    QNApplication& application = MakeApplication();
    int posted = 0;
    const auto observer = orvel::NotificationCenter::defaultCenter().addObserver(
        "QNAppPreferenceLanguageDidCahngeNotification", nullptr,
        [&](const orvel::Notification&) { ++posted; });
    // Three calls, one notification: null is ignored, "DE" changes the language, and "de" is the
    // same language in another case, so it neither posts nor replaces the stored spelling.
    const std::string german = "DE", same = "de";
    application.setPreferenceLanguage(nullptr);
    application.setPreferenceLanguage(&german);
    application.setPreferenceLanguage(&same);
    orvel::NotificationCenter::defaultCenter().removeObserver(observer);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(application.preferenceLanguage(), "DE");
}

}  // namespace
}  // namespace qn::test
