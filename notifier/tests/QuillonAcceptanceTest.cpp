// Loads of the test portal by the real engine, each in a process of its own (QuillonLoadProbe):
// the download module against nginx, the feed library, the rule engine over installed-product
// records and system facts below a test root, and Specula from the probe's Frameworks folder.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "QNARecLib2/QNARecLib2.h"
#include "QNLoadItems.h"
#include "Quillon/QNFoundationExtend.h"
#include "TempFolder.h"
#include "TestPortal.h"
#include "TestProcess.h"
#include "orvel/paths.h"
#include "orvel/plist.h"
#include "orvel/user_defaults.h"

namespace qn::test {
namespace {

using orvel::Value;

// Lumetra is linked twice to test that its feed is loaded once, and Pix has no installed-product
// record. Kavrel alone carries a region and a language, which come back in its shown line.
const std::string kPortal = PortalOutline({
    {"Software", "Kavrel", "kavrel.rdf", "eu", "en"},
    {"Software", "Lumetra", "lumetra.rdf"},
    {"Software", "Lumetra", "lumetra.rdf"},
    {"Software", "Pix", "pix.rdf"},
    {"Firmware", "Camera", "camera.rdf"},
});

FeedItem Notice(const std::string& product, const std::string& title, const std::string& version,
                std::vector<std::string> more = {}) {
    // A notice normally targets the very version it announces. `more` adds conditions on the
    // system, such as its name or version.
    std::vector<std::string> rules{"product-name = " + product, "target-product-name = " + product,
                                   "product-version = " + version, "target-product-version = " + version};
    rules.insert(rules.end(), more.begin(), more.end());
    return {title, "2013-05-01T10:20:30+09:00", rules};
}

struct ProbeRun {
    // Stays -1 when the probe gives no exit status, so it cannot pass for success.
    int exitStatus = -1;
    std::map<std::string, std::vector<std::string>> facts;  // "item" -> its lines, "error" -> one ...
    // Gives the first line of that name, and an empty string when there is none. Tests that expect
    // several lines read `facts` directly.
    std::string fact(const std::string& name) const {
        const auto found = facts.find(name);
        return found == facts.end() || found->second.empty() ? "" : found->second.front();
    }
};

class QuillonAcceptance : public ::testing::Test {
protected:
    QuillonAcceptance() {
        Serve("portal.opml", kPortal);
        // One of these four survives. 1.11 is for Windows, 1.12 wants system 10.6 while the test
        // computer has 10.9.5, and 1.9 gives way to 1.10, which a plain text comparison would
        // order the other way round.
        Serve("kavrel.rdf",
              Rss10({Notice("Kavrel", "Kavrel 1.9", "1.9", {"os = Macintosh"}),
                     Notice("Kavrel", "Kavrel 1.10", "1.10", {"mac-os-version = 10.8,10.9"}),
                     Notice("Kavrel", "Kavrel Windows", "1.11", {"os = Windows"}),
                     Notice("Kavrel", "Kavrel Old System", "1.12", {"mac-os-version = 10.6"})}));
        // The newer notice stands first here and second in the Kavrel feed, so the place in a feed
        // cannot decide. Lumetra 2.0 targets 1.10 instead of itself and is not among the expected
        // items.
        Serve("lumetra.rdf", Rss10({Notice("Lumetra", "Lumetra 1.10", "1.10"),
                                    Notice("Lumetra", "Lumetra 1.9", "1.9"),
                                    Notice("Lumetra", "Lumetra installed", "1.2.0"),
                                    {"Lumetra 2.0",
                                     "2013-05-01T10:20:30+09:00",
                                     {"product-name = Lumetra", "target-product-name = Lumetra",
                                      "product-version = 2.0", "target-product-version = 1.10"}}}));
        // Served although nothing should ask for it, so that a count of zero requests means the
        // engine left it out.
        Serve("pix.rdf", Rss10({Notice("Pix", "Pix 9", "9.0")}));
        // Out of order on purpose. Number 6 is for Windows, and the category count of 3 set in
        // InstallState then leaves 5, 4 and 3.
        Serve("camera.rdf", Rss10({Firmware(2), Firmware(5), Firmware(1), Firmware(4), Firmware(3),
                                   Firmware(6, "Windows")}));
        InstallState(state_);
    }

    // Records, system facts and settings of one computer below `state`.
    void InstallState(const orvel::test::TempFolder& state) {
        const std::string portal = portal_->Url("/portal.opml");
        // The root holds for the whole process, so it is put back once the records and the version
        // file are written below the new one.
        const std::filesystem::path previous = orvel::paths::root();
        orvel::paths::setRoot(state.path() / "root");
        std::filesystem::create_directories(orvel::paths::systemPreferencesFolder());
        // Pix is left out, which makes it the product that is not installed. The notifier's own
        // name is needed for notices about itself.
        for (const char* product : {"Kavrel", "Lumetra", "Orvel Quillon 2"}) {
            QNARec record{};
            // The record starts zeroed and the last byte is never written, so a name that is too
            // long is cut but still terminated.
            std::strncpy(record.productName, product, sizeof record.productName - 1);
            EXPECT_EQ(QNARecWrite(product, &record), 1) << product;
        }
        EXPECT_TRUE(orvel::writePlistFile(orvel::paths::systemVersionFile(),
                                          Value(Value::Dictionary{{"ProductName", Value("Mac OS X")},
                                                                  {"ProductVersion", Value("10.9.5")}})));
        orvel::paths::setRoot(previous);
        orvel::UserDefaults defaults(state.path() / "defaults", "com.orvel.quillon2");
        defaults.set("Portal URL", Value(portal));
        defaults.set("Preferences",
                     Value(Value::Dictionary{{"Firmware Enabled", Value(true)},
                                             {"Firmware Category Count", Value(std::int64_t{3})}}));
        // The probe is another process and reads these settings from disk, so they must be written
        // before it starts.
        ASSERT_TRUE(defaults.synchronize());
    }

    void Serve(const std::string& name, const std::string& text) { portal_->Serve(name, text); }

    // Runs the probe (after `prefix`, a command line it is handed to) and gathers its facts.
    ProbeRun Run(const orvel::test::TempFolder& state, std::int32_t type = QNLoadType_Full,
                 std::vector<std::string> prefix = {}) {
        std::vector<std::string> argv = std::move(prefix);
        // The probe's own arguments follow the prefix in a fixed order: program, bundle, state
        // folder, load type. A wrapping command can thus run what comes after it.
        for (const std::string& argument : {std::string(QUILLON_LOAD_PROBE), std::string(QUILLON_TEST_BUNDLE),
                                            state.path().string(), std::to_string(type)})
            argv.push_back(argument);
        // NO_PROXY keeps a proxy set on the test machine from standing between the probe and the
        // local portal.
        kondra::test::TestProcess probe(argv, {{"LC_ALL", "en_US.UTF-8"}, {"NO_PROXY", "*"}});
        ProbeRun run;
        // The limit of 90 seconds is for one line, not for the whole load.
        while (const auto line = probe.readLine(std::chrono::seconds(90))) {
            // "error 0" is filed as "0" under "error". Repeated names such as "item" add up in the
            // order printed, and a line without a space is filed with an empty value.
            const auto space = line->find(' ');
            run.facts[line->substr(0, space)].push_back(space == std::string::npos ? ""
                                                                                   : line->substr(space + 1));
        }
        run.exitStatus = probe.wait().value_or(-1);
        return run;
    }

    Value::Dictionary Defaults(const orvel::test::TempFolder& state, const std::string& key) {
        // Opened anew on every call, so it sees what the last probe run saved.
        orvel::UserDefaults defaults(state.path() / "defaults", "com.orvel.quillon2");
        const auto value = defaults.value(key);
        // A missing key and a value of another kind both give an empty dictionary, on which a
        // later at() throws and fails the test.
        return value && value->asDictionary() ? *value->asDictionary() : Value::Dictionary();
    }

    std::size_t Requests(const std::string& path) const { return portal_->Requests(path); }

    // Held by pointer so that a test can stop the server halfway by resetting it.
    std::unique_ptr<TestPortal> portal_ = std::make_unique<TestPortal>();
    orvel::test::TempFolder state_{"quillon-state"};
};

// The fields are title, region, language and version. Region and language come from the outline in
// upper case, and are empty for feeds linked without them.
const std::vector<std::string> kShown{"Kavrel 1.10|EU|EN|1.10", "Lumetra 1.10|||1.10", "Camera 5|||",
                                      "Camera 4|||", "Camera 3|||"};

TEST_F(QuillonAcceptance, TheEngineKeepsWhatFitsAndASecondProcessFindsTheCache) {
    const ProbeRun first = Run(state_);
    ASSERT_EQ(first.exitStatus, 0);
    EXPECT_EQ(first.fact("error"), "0");
    EXPECT_EQ(first.facts.at("item"), kShown);
    EXPECT_EQ(first.fact("self"), "0");
    // A product not installed is not fetched; a feed linked twice is fetched once (connect test and body).
    EXPECT_EQ(Requests("/pix.rdf"), 0u);
    EXPECT_EQ(Requests("/lumetra.rdf"), 2u);

    // The user opened two notices; one of them changes its date on the portal.
    Value::Dictionary items = Defaults(state_, "Items");
    for (const char* title : {"Kavrel 1.10", "Lumetra 1.10"}) {
        // Both get the date their feeds gave in the first load, so that only the Kavrel notice,
        // changed below, differs from what was clicked.
        items.insert_or_assign(title,
                               Value(Value::Dictionary{{"Clicked", Value(true)},
                                                       {"Item Date", Value("2013-05-01T10:20:30+09:00")}}));
    }
    {
        orvel::UserDefaults defaults(state_.path() / "defaults", "com.orvel.quillon2");
        defaults.set("Items", Value(items));
        ASSERT_TRUE(defaults.synchronize());
    }
    // The Kavrel feed shrinks to this one notice. It was the one shown before, so the expected
    // items stay the same.
    FeedItem changed = Notice("Kavrel", "Kavrel 1.10", "1.10");
    changed.date = "2013-06-01T00:00:00Z";
    Serve("kavrel.rdf", Rss10({changed}));
    // Read before the second run, which may store a new date. It is the date that the second
    // request is compared with.
    const double analysed =
        Defaults(state_, "OPML").at(portal_->Url("/portal.opml")).find("Modified Date")->asDate()->toUnix();

    const ProbeRun second = Run(state_);
    ASSERT_EQ(second.exitStatus, 0);
    EXPECT_EQ(second.fact("error"), "0");
    EXPECT_EQ(second.facts.at("item"), kShown);
    const std::vector<std::string> log = portal_->AccessLog();
    // Skips the first load: the portal and three feeds, asked for twice each, make eight lines.
    const auto portal = std::find_if(log.begin() + 8, log.end(), [](const std::string& line) {
        return line.rfind("/portal.opml|", 0) == 0;
    });
    ASSERT_NE(portal, log.end());
    // The path takes 12 characters and a bar, so a search from 14 finds the bar after "304" and
    // the next search the one after "-". What is compared is the path, the status and the field
    // behind it.
    EXPECT_EQ(portal->substr(0, portal->find('|', portal->find('|', 14) + 1)), "/portal.opml|304|-");
    // The stored date stands in the same log line, so the 304 answers a request made with that
    // date.
    EXPECT_NE(portal->find("|" + DescriptionWithRFC1123Format(analysed) + "|"), std::string::npos);
    const Value::Dictionary read = Defaults(state_, "Items");
    // The new date makes the Kavrel notice unread again, while Lumetra's keeps its mark.
    EXPECT_EQ(*read.at("Kavrel 1.10").find("Clicked"), Value(false));
    EXPECT_EQ(*read.at("Lumetra 1.10").find("Clicked"), Value(true));
    const Value::Dictionary feeds = Defaults(state_, "Feed");
    for (const char* feed : {"/kavrel.rdf", "/lumetra.rdf", "/camera.rdf"}) {
        const Value& info = feeds.at(portal_->Url(feed));
        ASSERT_NE(info.find("Path"), nullptr) << feed;
        EXPECT_TRUE(std::filesystem::is_regular_file(*info.find("Path")->asString())) << feed;
        EXPECT_NE(info.find("Modified Date")->asDate(), nullptr) << feed;
    }
}

TEST_F(QuillonAcceptance, OwnProductNoticesAlone) {
    Serve("portal.opml", R"(<opml version="1.0"><body><outline title="Category" text="Software">
<outline title="Product Name" text="Lumetra" xmlUrl="@/lumetra.rdf"/>
<outline title="Product Name" text="Orvel Quillon 2"><outline title="Region" text="int">
<outline title="Language" text="en" xmlUrl="@/own.rdf"/></outline></outline></outline>
<outline title="Category" text="Firmware"><outline title="Product Name" text="Camera" xmlUrl="@/camera.rdf"/>
</outline></body></opml>)");
    // The Lumetra and Camera feeds still hold notices that fit, yet the one about the notifier
    // itself must be the sole item.
    Serve("own.rdf", Rss10({Notice("Orvel Quillon 2", "Quillon 2.1", "2.1")}));
    const ProbeRun run = Run(state_);
    ASSERT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.facts.at("item"), std::vector<std::string>{"Quillon 2.1|INT|EN|2.1"});
    EXPECT_EQ(run.fact("self"), "1");
}

TEST_F(QuillonAcceptance, ServiceEndOutlastsTheProcess) {
    Serve("portal.opml", R"(<opml version="1.0"><body><outline title="Status" text="Service-End"/>
<outline title="Category" text="Software"><outline title="Product Name" text="Lumetra" xmlUrl="@/lumetra.rdf"/>
</outline></body></opml>)");
    const ProbeRun ended = Run(state_);
    EXPECT_EQ(ended.fact("error"), "8");
    EXPECT_EQ(ended.fact("opml"), "----,---S-/D-,-");
    EXPECT_EQ(*Defaults(state_, "Preferences").at("Service End").asBool(), true);
    // Counted between the two runs. An unchanged log after the second shows that its error comes
    // from the saved setting and not from asking the portal again.
    const std::size_t requests = portal_->AccessLog().size();
    const ProbeRun later = Run(state_);
    EXPECT_EQ(later.fact("error"), "8");
    EXPECT_EQ(portal_->AccessLog().size(), requests);
}

TEST_F(QuillonAcceptance, StoppedServerLeavesTheCachedCopies) {
    // This load fills the cache in `state_` that the fallback run below depends on.
    ASSERT_EQ(Run(state_).facts.at("item"), kShown);
    orvel::test::TempFolder fresh("quillon-state");
    // Has to come before the portal is stopped, because InstallState asks it for its address.
    InstallState(fresh);  // a computer that never loaded
    portal_.reset();
    const ProbeRun fallback = Run(state_);
    EXPECT_EQ(fallback.fact("error"), "2");
    EXPECT_EQ(fallback.facts.at("item"), kShown);
    EXPECT_EQ(fallback.fact("opml"), "-C--,-----/--,P");

    // Same error as above, but with no cached copy there is nothing to list.
    const ProbeRun none = Run(fresh);
    EXPECT_EQ(none.fact("error"), "2");
    EXPECT_EQ(none.fact("opml"), "-C--,F----/--,-");
    EXPECT_FALSE(none.facts.contains("item"));
}

// Only loopback in a private network namespace: the network cannot be used, and nothing is cached.
TEST_F(QuillonAcceptance, NetworkUnusableInAPrivateNamespace) {
    // Tries the namespace once beforehand, so that a machine that forbids it skips the test
    // instead of failing it.
    if (::geteuid() != 0 || std::system("unshare --net --mount true 2>/dev/null") != 0)
        GTEST_SKIP() << "private network namespaces need root (and unshare)";
    // The shell takes the first argument after its script as $0, here the probe, and the rest as
    // $@. A new namespace starts with loopback down, and the fresh sysfs mount makes /sys show
    // that namespace's interfaces. exec puts the probe in the shell's place, so its exit status
    // comes back directly.
    const ProbeRun run = Run(state_, QNLoadType_Full,
                             {"unshare", "--net", "--mount", "sh", "-c",
                              "mount -t sysfs sysfs /sys && ip link set lo up && exec \"$0\" \"$@\""});
    // An unusable network gives 1, whereas a stopped server gives 2 in the test above.
    EXPECT_EQ(run.fact("error"), "1");
    EXPECT_EQ(run.fact("opml"), "N---,F----/--,-");
    // Loopback inside the namespace is not the one the portal listens on, so no request can
    // arrive.
    EXPECT_TRUE(portal_->AccessLog().empty());
}

}  // namespace
}  // namespace qn::test
