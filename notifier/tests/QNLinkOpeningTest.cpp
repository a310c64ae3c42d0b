/*
 * Checks what becomes of the link in a feed item: whether it reaches the opener, what is logged on
 * a refusal, how the item is marked read in the cache and how the opening of several links is
 * paced. The opener is a recorder that notes the URL in the fixture, so a test sees both the
 * result and the exact text handed on.
 */
#include "QNLinkOpening.h"
#include "QNRSSCache.h"
#include "QuillonFixture.h"

namespace qn::test {
namespace {

using orvel::Value;

class QNLinkOpeningTest : public QuillonFixture {
protected:
    // The closure holds `this` and so must not outlive the fixture. It notes the URL before it
    // answers, so a refused one is recorded as well.
    QNURLOpener Recorder(bool accepts = true) {
        return [this, accepts](const std::string& url) {
            opened_.push_back(url);
            return accepts;
        };
    }
    std::vector<std::string> opened_;
};

TEST_F(QNLinkOpeningTest, OnlyWebLinksReachTheDesktop) {
    struct Case {
        const char* link;
        const char* opened;  // null: refused and logged
    };
    // The scheme is matched in either case and handed on as written, while a blank in the path
    // becomes %20.
    const Case cases[] = {
        {"https://example.com/notice?id=1", "https://example.com/notice?id=1"},
        {"HTTP://example.com/a b", "HTTP://example.com/a%20b"},
        {"file:///etc/passwd", nullptr},
        {"javascript:alert(1)", nullptr},
        {"-oProxyCommand=x http://a", nullptr},
        {"http://", nullptr},
        {"ftp://example.com/fw.bin", nullptr},
    };
    for (const Case& c : cases) {
        // Both records start empty for each row; otherwise log.back() or opened_ could still show
        // the row before.
        opened_.clear();
        ClearLog();
        const bool result = QNOpenItemLink({{"Title", Value("t")}, {"Link", Value(c.link)}}, Recorder());
        if (c.opened != nullptr) {
            EXPECT_TRUE(result) << c.link;
            EXPECT_EQ(opened_, std::vector<std::string>{c.opened});
        } else {
            EXPECT_FALSE(result) << c.link;
            EXPECT_TRUE(opened_.empty()) << c.link;
            const std::vector<std::string> log = Log();
            ASSERT_FALSE(log.empty()) << c.link;
            EXPECT_EQ(log.back(), std::string("<!> failed to open link: ") + c.link);
        }
    }
}

TEST_F(QNLinkOpeningTest, ItemsWithoutALinkAndRefusalsOpenNothing) {
    EXPECT_FALSE(QNOpenItemLink({{"Title", Value("t")}}, Recorder()));
    EXPECT_FALSE(QNOpenItemLink({{"Link", Value("")}}, Recorder()));
    EXPECT_FALSE(QNOpenItemLink({{"Link", Value(3)}}, Recorder()));
    // This has to stand before the next call, because Recorder(false) notes its URL too.
    EXPECT_TRUE(opened_.empty());
    EXPECT_FALSE(QNOpenItemLink({{"Link", Value("http://a")}}, Recorder(false)));
    EXPECT_EQ(Log().back(), "<!> failed to open link: http://a");
    EXPECT_FALSE(QNOpenItemLink({{"Link", Value("http://a")}}, QNURLOpener()));
}

TEST_F(QNLinkOpeningTest, TheReadMarkKeepsTheItemsDate) {
    MakeApplication();
    QNRSSCache cache(*resources_, *defaults_, folder_.path() / "cache", folder_.path() / "run");
    const Value date(orvel::Date::fromUnix(1'700'000'000));
    QNMarkItemRead({{"Title", Value("notice")}, {"Date", date}}, cache);
    const Value::Dictionary* info = cache.itemInfoForTitle("notice", false);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->at("Clicked"), Value(true));
    EXPECT_EQ(info->at("Item Date"), date);
    QNMarkItemRead({{"Link", Value("http://a")}}, cache);  // no title: nothing to record
}

TEST(QNLinkOpening, ManyLinksAskFirstAndPauseBetween) {
    // The limit itself already asks: 7 of 8 does not, 8 of 8 does. A limit of 0 turns the question
    // off, even for 100 links.
    EXPECT_FALSE(QNOpeningAsksFirst(7, 8));
    EXPECT_TRUE(QNOpeningAsksFirst(8, 8));
    EXPECT_FALSE(QNOpeningAsksFirst(100, 0));
    // A lone link has no pause. Of two links, index 0 takes the first pause, 1.0, and index 1 the
    // later one, 0.5, although it is the last.
    EXPECT_EQ(QNPauseAfterLink(0, 1, 1.0, 0.5), 0.0);
    EXPECT_EQ(QNPauseAfterLink(0, 2, 1.0, 0.5), 1.0);
    EXPECT_EQ(QNPauseAfterLink(1, 2, 1.0, 0.5), 0.5);
}

}  // namespace
}  // namespace qn::test
