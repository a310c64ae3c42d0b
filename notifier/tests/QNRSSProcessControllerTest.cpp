/*
 * Runs whole loads against a local nginx and checks what the user would be shown. A load fetches
 * the portal's outline, follows its links to the feeds, keeps the files in cache_ and picks the
 * items that fit; the tests then read the titles, the error type, the result counts and the
 * server's access log. Loads within one test share the cache, the application's settings and the
 * log, so their order matters: an early load supplies the copies and the last connect date decides
 * whether a periodical one may use the network.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "FileText.h"
#include "PortalFixture.h"
#include "Quillon/QNFoundationExtend.h"
#include "orvel/run_loop.h"

namespace qn::test {
namespace {

using orvel::Value;

const std::string kPortal = PortalOutline({
    {"Software", "Kavrel", "kavrel.rdf", "eu", "en"},
    {"Software", "Lumetra", "lumetra.rdf"},
    {"Software", "Lumetra", "lumetra.rdf"},
    {"Software", "Unknown", "unknown.rdf"},
    {"Firmware", "Camera", "camera.rdf"},
    {"Firmware", "Flash", "flash.rdf"},
});

// Builds a feed item whose extra lines come before its two version lines; "1.10" gives
// product-version = 1.10 and target-product-version = '1.10'. All items made here carry the same
// date, so a choice between them cannot rest on it.
FeedItem Software(const std::string& title, const std::string& version, std::vector<std::string> more = {}) {
    more.push_back("product-version = " + version);
    more.push_back("target-product-version = '" + version + "'");
    return {title, "2013-05-01T10:20:30+09:00", more};
}

class QNRSSProcessControllerTest : public PortalFixture {
protected:
    // The feeds are arranged so that position cannot decide: Kavrel lists 1.9 before 1.10 and
    // Lumetra the other way round. Compared as text, 1.9 would come out higher, so the versions
    // have to be compared by number. The Windows item has the highest version, 9.0, but is meant
    // for another system, and the camera items are out of order.
    QNRSSProcessControllerTest() {
        Serve("portal.opml", kPortal);
        Serve("kavrel.rdf", Rss10({Software("Kavrel 1.9", "1.9"), Software("Kavrel 1.10", "1.10"),
                                   Software("Kavrel Windows", "9.0", {"os = Windows"})}));
        Serve("lumetra.rdf", Rss10({Software("Lumetra 1.10", "1.10"), Software("Lumetra 1.9", "1.9")}));
        Serve("camera.rdf", Rss10({Firmware(2), Firmware(5), Firmware(1), Firmware(4), Firmware(3)}));
        Serve("flash.rdf", Rss10({{"Flash 1", "2013-05-01T10:00:00Z", {}}}));
        SetPortal(Url("/portal.opml"));
        SetFirmware(true, 3);
    }
};

TEST_F(QNRSSProcessControllerTest, FullLoadShowsWhatFitsThisComputer) {
    Load();
    // One item is left for each software product, while firmware shows the newest three of its
    // five, the number given to SetFirmware.
    EXPECT_EQ(Titles(),
              (std::vector<std::string>{"Kavrel 1.10", "Lumetra 1.10", "Camera 5", "Camera 4", "Camera 3"}));
    EXPECT_FALSE(controller_->hasSelfFeed());
    EXPECT_EQ(controller_->errorMessage(), QNErrorMessage_None);
    // The region and language an outline two levels up gave, in upper case.
    const Value::Dictionary& kavrel = controller_->loadedItems().front();
    EXPECT_EQ(kavrel.at("Region"), Value("EU"));
    EXPECT_EQ(kavrel.at("Language"), Value("EN"));
    EXPECT_EQ(kavrel.at("Category"), Value("Software"));
    EXPECT_EQ(kavrel.at("product-version"), Value("1.10"));
    // The limit of three applies to the shown list alone; all five camera items remain available
    // by category.
    EXPECT_EQ(controller_->loadedFirmwareItems().at("Camera").size(), 5u);

    // A feed linked twice is fetched once; a product no rule knows and a hidden firmware category are not.
    EXPECT_EQ(Requests("/lumetra.rdf"), Requests("/kavrel.rdf"));
    EXPECT_EQ(Logged("[?] URL is in process already"), 1u);
    EXPECT_EQ(Requests("/unknown.rdf") + Requests("/flash.rdf"), 0u);

    EXPECT_EQ(controller_->OPMLResults()->processCount, 1u);
    EXPECT_EQ(controller_->RSSResults()->processCount, 3u);
    EXPECT_EQ(controller_->RSSResults()->availableFileCount, 3u);
    EXPECT_EQ(QNStringFromRSSProcessResult(controller_->OPMLResults()->totalResultBits), "----,-----/D-,P");
    EXPECT_EQ(controller_->progressMaxValue(), 5);  // four links and the portal
    // The value ends at 4, in line with the counts above: one outline and three feeds processed.
    // The second link to Lumetra is part of the maximum but is not processed again.
    EXPECT_EQ(controller_->progressCurrentValue(), 4);
    for (const char* name : {"/portal.opml", "/kavrel.rdf"}) {
        const Value::Dictionary* info = cache_->fileInfoForURL(Url(name));
        ASSERT_NE(info, nullptr) << name;
        EXPECT_TRUE(info->contains("Path")) << name;
        EXPECT_NE(info->at("Modified Date").asDate(), nullptr) << name;
    }
}

TEST_F(QNRSSProcessControllerTest, LaterLoadsAskWhetherTheCopiesChanged) {
    Load();
    // Read before the second load, which may store a new time of analysis over it.
    const double analysed =
        cache_->fileInfoForURL(Url("/portal.opml"))->at("Modified Date").asDate()->toUnix();
    // The length of the log now is the index of the second load's first line, which is its request
    // for the portal.
    const std::size_t firstLoad = portal_->AccessLog().size();
    Load();
    // The time of the last analysis, sent as it was stored; nginx answers 304 and the copy is analysed.
    const std::vector<std::string> log = portal_->AccessLog();
    ASSERT_GT(log.size(), firstLoad);
    EXPECT_EQ(
        log[firstLoad].substr(0, log[firstLoad].rfind('|')),  // the connection's number follows
        "/portal.opml|304|-|" + DescriptionWithRFC1123Format(analysed) + "|" + application_->userAgent());
    EXPECT_EQ(QNStringFromRSSProcessResult(controller_->OPMLResults()->totalResultBits), "----,-----/-M,P");
    EXPECT_EQ(Titles().size(), 5u);

    // A periodical load inside the period makes no request at all.
    application_->setLastConnectDate();
    Load(QNLoadType_Periodical);
    // The log was copied after the second load, so an equal length means that the third sent
    // nothing, and its five titles come from the stored copies.
    EXPECT_EQ(portal_->AccessLog().size(), log.size());
    EXPECT_EQ(Titles().size(), 5u);
    EXPECT_EQ(controller_->errorMessage(), QNErrorMessage_None);
}

TEST_F(QNRSSProcessControllerTest, PeriodicalLoadWithoutCopiesEndsAfterThePortal) {
    // The date puts the load inside the period, where it may not use the network, and there is no
    // copy to analyse instead. It therefore ends with a download error before any feed is
    // processed.
    application_->setLastConnectDate();
    Load(QNLoadType_Periodical);
    EXPECT_TRUE(portal_->AccessLog().empty());
    EXPECT_EQ(QNStringFromRSSProcessResult(controller_->OPMLResults()->totalResultBits), "--D-,F----/--,-");
    EXPECT_EQ(controller_->RSSResults()->processCount, 0u);
    EXPECT_EQ(controller_->errorMessage(), QNErrorMessage_ErrorDownload);
}

TEST_F(QNRSSProcessControllerTest, OwnProductItemsAlone) {
    Serve("portal.opml", R"(<opml version="1.0"><body>
<outline title="Category" text="Software"><outline title="Product Name" text="Lumetra" xmlUrl="@/lumetra.rdf"/>
<outline title="Product Name" text="Orvel Quillon 2"><outline title="Region" text="us">
<outline title="Language" text="en" xmlUrl="@/own.rdf"/></outline></outline></outline>
<outline title="Category" text="Firmware"><outline title="Product Name" text="Camera" xmlUrl="@/camera.rdf"/></outline>
</body></opml>)");
    Serve("own.rdf", Rss10({Software("Quillon 2.1", "2.1")}));
    engine_.groups.insert("Orvel Quillon 2");  // an outline without region is judged by its product group
    Load();
    // Lumetra and Camera are linked too and are shown in the full load above, but an item for the
    // program itself takes the whole list.
    EXPECT_EQ(Titles(), std::vector<std::string>{"Quillon 2.1"});
    EXPECT_TRUE(controller_->hasSelfFeed());
}

TEST_F(QNRSSProcessControllerTest, ServiceEndIsKeptAndEndsEveryLaterLoad) {
    Load();
    // The status stands beside an ordinary link, so it has to stop the load before that feed is
    // fetched.
    Serve("portal.opml", R"(<opml version="1.0"><body><outline title="STATUS" text="service-end"/>
<outline title="Category" text="Software"><outline title="Product Name" text="Lumetra" xmlUrl="@/lumetra.rdf"/></outline>
</body></opml>)");
    Load();
    EXPECT_EQ(controller_->errorMessage(), QNErrorMessage_ServiceEnd);
    EXPECT_TRUE(application_->isServiceEnd());
    EXPECT_EQ(Requests("/lumetra.rdf"), 2u);  // the first load's only
    const std::size_t requests = portal_->AccessLog().size();
    // The portal is not even asked this time: the end was remembered by application_, and the load
    // reports it from there.
    Load();
    EXPECT_EQ(portal_->AccessLog().size(), requests);
    EXPECT_EQ(controller_->errorMessage(), QNErrorMessage_ServiceEnd);
}

// Covers failures at different stages: no connection, a good outline whose feed is missing, and
// two answers that are no outline. The HTML page is not even well-formed XML because of its open
// br, while the RSS text is well-formed but of another kind; both count as format errors. No case
// loads an item, so the titles stay empty throughout.
TEST_F(QNRSSProcessControllerTest, ErrorTypesOfFailedLoads) {
    struct Case {
        const char* what;
        std::string portal;
        std::string text;  // served as portal.opml unless empty
        QNErrorMessageType type;
    };
    const Case cases[] = {
        {"closed port", "http://127.0.0.1:1/portal.opml", "", QNErrorMessage_CannotConnectToServer},
        {"feed not found", Url("/portal.opml"),
         R"(<opml version="1.0"><body><outline title="Category" text="Software">
<outline title="Product Name" text="Lumetra" xmlUrl="@/missing.rdf"/></outline></body></opml>)",
         QNErrorMessage_NotFoundUpdate},
        {"HTML page", Url("/portal.opml"), "<html><body><p>Error<br></p></body></html>",
         QNErrorMessage_ErrorFormat},
        {"RSS 2.0", Url("/portal.opml"), "<rss version='2.0'><channel/></rss>", QNErrorMessage_ErrorFormat},
    };
    for (const Case& c : cases) {
        // The closed port case needs no text, as its request never reaches the server that would
        // deliver it.
        if (!c.text.empty()) Serve("portal.opml", c.text);
        SetPortal(c.portal);
        Load();
        EXPECT_EQ(controller_->errorMessage(), c.type) << c.what;
        EXPECT_TRUE(Titles().empty()) << c.what;
    }
}

// A whole load prunes the cache to the addresses it reached; a cancelled one prunes nothing.
TEST_F(QNRSSProcessControllerTest, ALoadKeepsTheCachesOfListedAddressesAlone) {
    Load();
    // Sets up a file and an entry as an earlier load would have left them, for an address that the
    // portal does not link.
    const auto old = *cache_->downloadFolderForURL(Url("/old.rdf?t=1"));
    std::ofstream(old / "old.rdf") << "<rdf/>";
    cache_->fileInfoForURL(Url("/old.rdf?t=1"), "Feed", true)
        ->insert_or_assign("Path", Value((old / "old.rdf").string()));

    SetPortal(Url("/slow/portal.opml"));
    // Earlier loads have already been counted in ended_, so the end of this one is seen as a rise
    // above the present count.
    const int before = ended_;
    controller_->startLoadItems(QNLoadType_Full);
    controller_->cancelLoadItems();
    // cancelLoadItems does not itself wait for the end; the run loop has to turn until the load
    // reports it, for at most a minute.
    ASSERT_TRUE(orvel::RunLoop::main().runUntil([&] { return ended_ > before; }, std::chrono::seconds(60)));
    EXPECT_TRUE(std::filesystem::exists(old));

    SetPortal(Url("/portal.opml"));
    Load();
    EXPECT_FALSE(std::filesystem::exists(old));
    // Pruning removes the entry itself, so the answer is null and not an empty dictionary.
    EXPECT_EQ(cache_->fileInfoForURL(Url("/old.rdf?t=1")), nullptr);
    for (const char* name : {"/portal.opml", "/kavrel.rdf", "/lumetra.rdf", "/camera.rdf"})
        EXPECT_TRUE(cache_->fileInfoForURL(Url(name))->contains("Path")) << name;
}

TEST_F(QNRSSProcessControllerTest, CancelEndsTheLoadAndKeepsTheLastItems) {
    Load();
    SetPortal(Url("/slow/portal.opml"));
    const int before = ended_;
    controller_->startLoadItems(QNLoadType_Full);
    EXPECT_TRUE(controller_->nowLoading());
    controller_->cancelLoadItems();
    ASSERT_TRUE(orvel::RunLoop::main().runUntil([&] { return ended_ > before; }, std::chrono::seconds(60)));
    EXPECT_EQ(controller_->errorMessage(), QNErrorMessage_Cancelled);
    // The cancelled load ends with an error type, yet the five items of the load before it are not
    // cleared.
    EXPECT_EQ(Titles().size(), 5u);
}

}  // namespace
}  // namespace qn::test

namespace qn::test {
namespace {

class QNRSSProcessControllerDownloads : public PortalFixture {
protected:
    // The two feeds come from special places on the server: one sends its body slowly, the other
    // suggests a file name of its own. Each has a single item, so the first title tells which
    // version of the slow feed was analysed.
    QNRSSProcessControllerDownloads() {
        SetPortal(Url("/portal.opml"));
        Serve("portal.opml", R"(<opml version="1.0"><body><outline title="Category" text="Software">
<outline title="Product Name" text="Lumetra" xmlUrl="@/slow/big.rdf"/>
<outline title="Product Name" text="Kavrel" xmlUrl="@/disposition/named.rdf"/></outline></body></opml>)");
        Serve("big.rdf", Rss10({{"Big 1", "2013-05-01T10:20:30Z", {}}}));
        Serve("named.rdf", Rss10({{"Named 1", "2013-05-01T10:20:30Z", {}}}));
    }
};

// Cancelled in the middle of a feed's body, the load leaves the last good copy for the next one.
TEST_F(QNRSSProcessControllerDownloads, CancelledBodyLeavesTheLastCopyAnalysable) {
    Load();
    ASSERT_EQ(Titles().front(), "Big 1");
    const std::filesystem::path copy = *cache_->downloadFolderForURL(Url("/slow/big.rdf")) / "big.rdf";
    ASSERT_TRUE(std::filesystem::exists(copy));
    // At 1000 bytes a second, 200000 characters take some 200 seconds, well beyond the 60 seconds
    // of the wait below, so the body is still on its way when the load is cancelled.
    Serve("big.rdf", Rss10({{"Big 2", "2013-05-01T10:20:30Z", {std::string(200000, 'x')}}}));

    const int before = ended_;
    controller_->startLoadItems(QNLoadType_Full);
    // The copy goes aside once the body is on its way (at 1000 bytes a second it takes minutes).
    ASSERT_TRUE(orvel::RunLoop::main().runUntil(
        [&] { return !std::filesystem::exists(copy) || ended_ > before; }, std::chrono::seconds(60)));
    controller_->cancelLoadItems();
    ASSERT_TRUE(orvel::RunLoop::main().runUntil([&] { return ended_ > before; }, std::chrono::seconds(60)));
    EXPECT_EQ(controller_->errorMessage(), QNErrorMessage_Cancelled);

    application_->setLastConnectDate();
    // Inside the period the load makes no request, so "Big 1" has to come from the restored copy;
    // the server has only "Big 2" by now.
    Load(QNLoadType_Periodical);
    EXPECT_EQ(Titles().front(), "Big 1");
    EXPECT_EQ(controller_->errorMessage(), QNErrorMessage_None);
}

// A server naming "../../x" for a feed creates and deletes nothing outside the cache folder.
TEST_F(QNRSSProcessControllerDownloads, SuggestedNameStaysInTheCacheFolder) {
    // A file of the test's own under the suggested name shows by its content whether the load
    // overwrote or deleted it.
    std::ofstream(folder_.path() / "x") << "mine";
    // The shared temporary folder may hold an "x" of someone else's: only a change counts.
    const bool wasOutside = std::filesystem::exists(folder_.path().parent_path() / "x");
    Load();
    const std::filesystem::path cache = *cache_->downloadFolderForURL(Url("/disposition/named.rdf"));
    std::vector<std::filesystem::path> named;
    // The whole test folder is searched, not just the likely places. Two spots are allowed for a
    // file named "x": the test's own, and directly inside the folder of this address.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_.path())) {
        if (entry.path().filename() == "x") named.push_back(entry.path());
    }
    for (const auto& path : named) {
        EXPECT_TRUE(path == folder_.path() / "x" || path.parent_path() == cache) << path;
    }
    EXPECT_EQ(std::filesystem::exists(folder_.path().parent_path() / "x"), wasOutside);
    EXPECT_EQ(orvel::test::fileText(folder_.path() / "x"), "mine");
}

}  // namespace
}  // namespace qn::test
