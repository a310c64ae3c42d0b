#include <cstring>
#include <thread>

#include "FeedFixture.h"

namespace ovrss_test {
namespace {

using FeedParsing = FeedFixture;
using ContentAnalysis = FeedFixture;

TEST_F(FeedParsing, ReadsTheChannelAndItemsBesideIt) {
    FeedContent* feed = Feed(
        Rss10("<channel><title>News</title><link>http://l</link><description>D</description>"
              "<dc:language>en</dc:language><dc:rights>R</dc:rights><dc:date>2026</dc:date>"
              "<dc:subject>S</dc:subject></channel>"
              "<item><title>One</title><link>http://1</link><dc:date>d1</dc:date><dc:creator>me</dc:creator>"
              "<dc:subject>a</dc:subject><dc:subject/><dc:subject>b</dc:subject></item>"
              "<item><title><!--x-->Two</title><description><![CDATA[<b>bold</b>]]></description></item>"
              "<rss:item xmlns:rss='http://purl.org/rss/1.0/'><title>Prefixed</title></rss:item>"));
    ASSERT_NE(feed, nullptr);
    EXPECT_EQ(Std(feed->GetContentType()), "RSS");
    ASSERT_EQ(feed->GetChannels().size(), 1u);
    Channel& channel = feed->GetChannels()[0];
    EXPECT_EQ(Std(channel.GetTitle()) + Std(channel.GetLink()) + Std(channel.GetDescription()) +
                  Std(channel.GetLanguage()) + Std(channel.GetRights()) + Std(channel.GetDate()),
              "Newshttp://lDenR2026");
    ASSERT_EQ(channel.GetCategories().size(), 1u);
    ItemVector& items = channel.GetChildItems();
    ASSERT_EQ(items.size(), 2u);  // the prefixed item is no item
    EXPECT_EQ(Std(items[0].GetTitle()) + Std(items[0].GetLink()) + Std(items[0].GetDate()) +
                  Std(items[0].GetAuthor()),
              "Onehttp://1d1me");
    ASSERT_EQ(items[0].GetCategories().size(), 3u);
    EXPECT_EQ(Std(items[0].GetCategories()[0]) + "," + Std(items[0].GetCategories()[1]) + "," +
                  Std(items[0].GetCategories()[2]),
              "a,,b");
    EXPECT_EQ(Std(items[1].GetTitle()), "Two");     // text next to a comment
    EXPECT_EQ(Std(items[1].GetDescription()), "");  // CDATA is not taken
}

TEST_F(FeedParsing, CommentLinesGoToTheirRecordAndToTheDocument) {
    FeedContent* feed = Feed(Rss10("<!--top-->\n<channel><title>C</title></channel>"
                                   "<item><title>I</title><!--product=A\nos=Both\n--></item>") +
                             "<!--\r\nafter-->");
    ASSERT_NE(feed, nullptr);
    Q7R3StringVector lines;
    ASSERT_EQ(feed->GetChannels()[0].GetChildItems()[0].GetComments(lines), 3);
    EXPECT_EQ(Joined(lines), "product=A|os=Both|");
    feed->GetComments(lines);
    EXPECT_EQ(Joined(lines), "top|product=A|os=Both|||after");  // the parser turns CR LF into LF
}

// The document's comment lines are every comment once, in document order, wherever it lies: in the
// channel, an item, an item within an item, an element of an item, between and after the parts;
// in a feed of another version no record takes them.
TEST_F(FeedParsing, TheDocumentsCommentsAreEachCommentOnceInOrder) {
    const std::string body =
        "<!--1--><channel><title>C</title><!--2--><items><!--3--></items></channel><!--4-->"
        "<item><title>I</title><!--5--><description><!--6-->d</description>"
        "<item><title>J</title><!--7--></item><!--8--></item><!--9--><item><!--10--></item>";
    struct Case {
        const char* name;
        std::string text;
    } const cases[] = {
        {"RSS 1.0", Rss10(body) + "<!--11-->"},
        {"another version",
         "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' "
         "xmlns='http://my.netscape.com/rdf/simple/0.9/'>" +
             body + "</rdf:RDF><!--11-->"},
    };
    for (const Case& c : cases) {
        FeedContent* feed = Feed(c.text);
        ASSERT_NE(feed, nullptr) << c.name;
        Q7R3StringVector lines;
        EXPECT_EQ(feed->GetComments(lines), 11) << c.name;
        EXPECT_EQ(Joined(lines), "1|2|3|4|5|6|7|8|9|10|11") << c.name;
    }
}

TEST_F(FeedParsing, AFeedOfAnotherVersionHasNoChannelButItsComments) {
    FeedContent* feed = Feed(
        "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' "
        "xmlns='http://my.netscape.com/rdf/simple/0.9/'>"
        "<channel><title>Old</title></channel><item><title>x</title></item><!--kept--></rdf:RDF>");
    ASSERT_NE(feed, nullptr);
    EXPECT_TRUE(feed->GetVersion().empty());
    EXPECT_TRUE(feed->GetChannels().empty());
    Q7R3StringVector lines;
    EXPECT_EQ(feed->GetComments(lines), 1);
}

TEST_F(FeedParsing, OutlinesNestByParentAndShareTheirCommentsUpward) {
    OpmlContent* opml = Opml(
        "<opml version='1.0'><head><title>T</title><ownerName>O</ownerName><!--h--></head><body>"
        "<outline text='A' isComment='true' isBreakPoint='True' xmlUrl='http://a'><!--a-->"
        "<outline text='B'><outline text='C' type='rss'><!--c--></outline></outline></outline>"
        "<outline text='D'/></body></opml>");
    ASSERT_NE(opml, nullptr);
    EXPECT_EQ(Std(opml->GetHead().GetTitle()) + Std(opml->GetHead().GetOwnerName()), "TO");
    Q7R3StringVector lines;
    EXPECT_EQ(opml->GetHead().GetComments(lines), 1);
    OpmlOutlineVector& top = opml->GetOutlines();
    ASSERT_EQ(top.size(), 2u);
    EXPECT_TRUE(top[0].IsComment());
    EXPECT_FALSE(top[0].IsBreakpoint());
    EXPECT_EQ(Std(top[0].GetXmlUrl()), "http://a");
    ASSERT_EQ(top[0].GetChildOutlines().size(), 1u);
    OpmlOutline& deepest = top[0].GetChildOutlines()[0].GetChildOutlines().at(0);
    EXPECT_EQ(Std(deepest.GetText()) + Std(deepest.GetType()), "Crss");
    deepest.GetComments(lines);
    EXPECT_EQ(Joined(lines), "c");
    top[0].GetChildOutlines()[0].GetComments(lines);
    EXPECT_EQ(Joined(lines), "c");
    top[0].GetComments(lines);
    EXPECT_EQ(Joined(lines), "a|c");
    EXPECT_EQ(Std(top[1].GetText()), "D");
}

// An outline's fields come from the first attribute of each name, the local name counting, in
// any order and among any number of others; namespace declarations and "item" are no field.
TEST_F(FeedParsing, AnOutlinesFieldsAreTheFirstAttributeOfEachName) {
    std::string many;
    for (int index = 0; index < 3000; ++index) many += " a" + std::to_string(index) + "='v'";
    struct Case {
        std::string attributes;
        const char* fields;  // text|type|xmlUrl|htmlUrl|description|language|title|version|comment|break
    };
    const Case cases[] = {
        {"text='A' type='rss' xmlUrl='x' htmlUrl='h' description='d' language='l' title='t' version='v' "
         "isComment='true' isBreakPoint='true'",
         "A|rss|x|h|d|l|t|v|1|1"},
        {"isBreakPoint='true' title='t' text='A'", "A||||||t||0|1"},
        {"x:text='first' text='second' xmlns:x='urn:x'", "first||||||||0|0"},
        {"xmlns:text='urn:t' xmlns='urn:d' item='i' Text='upper'", "||||||||0|0"},
        {"isComment='True' text=''", "||||||||0|0"},
        {"text='A&amp;B'" + many + " xmlUrl='last'", "A&B||last||||||0|0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes.substr(0, 80));
        OpmlContent* opml = Opml("<opml version='1.0'><body><outline " + c.attributes + "/></body></opml>");
        ASSERT_NE(opml, nullptr);
        ASSERT_EQ(opml->GetOutlines().size(), 1u);
        OpmlOutline& outline = opml->GetOutlines()[0];
        const std::string fields =
            Std(outline.GetText()) + "|" + Std(outline.GetType()) + "|" + Std(outline.GetXmlUrl()) + "|" +
            Std(outline.GetHtmlUrl()) + "|" + Std(outline.GetDescription()) + "|" +
            Std(outline.GetLanguage()) + "|" + Std(outline.GetTitle()) + "|" + Std(outline.GetVersion()) +
            "|" + (outline.IsComment() ? "1" : "0") + "|" + (outline.IsBreakpoint() ? "1" : "0");
        EXPECT_EQ(fields, c.fields);
    }
}

// An outline's comments are every comment below its element in document order, whether it lies
// directly inside, inside a child outline, or inside another element; copying and moving the
// outlines keeps them.
TEST_F(FeedParsing, AnOutlinesCommentsFollowTheDocumentOrderThroughEveryKindOfChild) {
    OpmlContent* opml = Opml(
        "<opml version='1.0'><head/><body><outline text='A'><!--1-->"
        "<outline text='B'><!--2--><x><!--3--><outline text='hidden'><!--4--></outline></x></outline>"
        "<y><z><!--5\n6--></z></y><outline text='C'/><!--7--><outline text='D'><!--8--></outline>"
        "</outline></body></opml>");
    ASSERT_NE(opml, nullptr);
    Q7R3StringVector lines;
    OpmlOutline& top = opml->GetOutlines().at(0);
    EXPECT_EQ(top.GetComments(lines), 8);
    EXPECT_EQ(Joined(lines), "1|2|3|4|5|6|7|8");
    ASSERT_EQ(top.GetChildOutlines().size(), 3u);
    top.GetChildOutlines()[0].GetComments(lines);
    EXPECT_EQ(Joined(lines), "2|3|4");
    EXPECT_EQ(top.GetChildOutlines()[1].GetComments(lines), 0);
    OpmlOutline copy = top;
    OpmlOutline moved = std::move(top);
    copy.GetComments(lines);
    EXPECT_EQ(Joined(lines), "1|2|3|4|5|6|7|8");
    moved.GetComments(lines);
    EXPECT_EQ(Joined(lines), "1|2|3|4|5|6|7|8");
    Q7R3StringVector replaced{Q7R3String("only")};
    moved.SetComments(replaced);
    moved.GetComments(lines);
    EXPECT_EQ(Joined(lines), "only");
    copy.GetComments(lines);
    EXPECT_EQ(Joined(lines), "1|2|3|4|5|6|7|8");
}

// An outline's comment lines are cut only when read: records copied out of their content, and
// threads reading one comment shared by every level, must still see them whole.
TEST_F(FeedParsing, OutlineCommentsReadLaterOrAtOnceAreWhole) {
    const std::string text =
        "<opml version='1.0'><head><!--h1\nh2--></head><body><outline text='A'><outline text='B'>"
        "<!--deep\nrule\n--></outline><!--beside--></outline></body></opml>";
    OpmlContent* opml = Opml(text);
    ASSERT_NE(opml, nullptr);
    OpmlOutlineVector kept = opml->GetOutlines();
    OpmlHead head = opml->GetHead();
    base_.DeleteAllContentFiles();  // the tree the comments were read from is gone, none read yet

    std::vector<std::string> seen(4);
    std::vector<std::thread> readers;
    for (std::string& each : seen) {
        readers.emplace_back([&kept, &each] {
            Q7R3StringVector read;
            kept.at(0).GetChildOutlines().at(0).GetComments(read);
            each = Joined(read);
        });
    }
    for (std::thread& reader : readers) reader.join();
    for (const std::string& each : seen) EXPECT_EQ(each, "deep|rule|");
    Q7R3StringVector lines;
    kept[0].GetComments(lines);
    EXPECT_EQ(Joined(lines), "deep|rule||beside");
    head.GetComments(lines);
    EXPECT_EQ(Joined(lines), "h1|h2");

    opml = dynamic_cast<OpmlContent*>(Analyze(text, "again.opml"));
    ASSERT_NE(opml, nullptr);
    EXPECT_EQ(opml->GetComments(lines), 6);
    EXPECT_EQ(Joined(lines), "h1|h2|deep|rule||beside");
}

// The file is read ahead in pieces larger than libxml2 asks for: a document of any size around
// those pieces, with characters of several bytes across their edges, keeps every byte, through
// the feed reader and through the tree.
TEST_F(FeedParsing, DocumentsAroundTheReadAheadKeepEveryByte) {
    constexpr size_t kPiece = 64 * 1024;
    // `size` bytes: `head`, a comment of lines of 2- and 3-byte characters, `tail`.
    const auto document = [](size_t size, const std::string& head, const std::string& tail) {
        const size_t room = size - head.size() - tail.size() - 7;
        std::string comment;
        for (size_t i = 0;; ++i) {
            const char* piece = i % 40 == 39 ? "\n" : (i % 2 ? "\u00e9" : "\u20ac");
            if (comment.size() + std::strlen(piece) > room) break;
            comment += piece;
        }
        comment.append(room - comment.size(), 'x');
        return std::pair{head + "<!--" + comment + "-->" + tail, comment};
    };
    const auto joined = [](const Q7R3StringVector& lines) {
        std::string text;
        for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + Std(lines[i]);
        return text;
    };
    for (const size_t size : {kPiece - 1, kPiece, kPiece + 1, 3 * kPiece + 7, size_t(4000 * 17 + 1)}) {
        SCOPED_TRACE(size);
        const auto [feed, feedComment] =
            document(size,
                     "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' "
                     "xmlns='http://purl.org/rss/1.0/'><channel><title>C</title></channel><item>",
                     "<title>Last</title></item></rdf:RDF>");
        ASSERT_EQ(feed.size(), size);
        FeedContent* read = Feed(feed);
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->GetChannels().at(0).GetChildItems().size(), 1u);
        EXPECT_EQ(Std(read->GetChannels()[0].GetChildItems()[0].GetTitle()), "Last");
        Q7R3StringVector lines;
        read->GetComments(lines);
        EXPECT_EQ(joined(lines), feedComment);

        const auto [outline, outlineComment] =
            document(size, "<opml version='1.0'><body><outline text='A'>", "</outline></body></opml>");
        ASSERT_EQ(outline.size(), size);
        OpmlContent* opml = Opml(outline);
        ASSERT_NE(opml, nullptr);
        opml->GetComments(lines);
        EXPECT_EQ(joined(lines), outlineComment);
    }
}

// The analysis tells a document's kind and builds its tree from one open file: the tree is
// parsed from the file's start again however far the first look read into it.
TEST_F(FeedParsing, AnOutlineIsWholeHoweverFarItsKindWasLookedFor) {
    constexpr size_t kPiece = 64 * 1024;
    for (const size_t prolog : {size_t(0), size_t(100), kPiece - 60, kPiece + 1, 3 * kPiece + 7}) {
        SCOPED_TRACE(prolog);
        const std::string text = "<?xml version='1.0'?>\n<!--" + std::string(prolog, 'p') +
                                 "-->\n<opml version='1.1'><head><title>T</title></head><body>"
                                 "<outline text='A'><!--kept--></outline></body></opml>";
        OpmlContent* opml = Opml(text);
        ASSERT_NE(opml, nullptr);
        EXPECT_EQ(Std(opml->GetVersion()), "1.1");
        EXPECT_EQ(Std(opml->GetHead().GetTitle()), "T");
        ASSERT_EQ(opml->GetOutlines().size(), 1u);
        EXPECT_EQ(Std(opml->GetOutlines()[0].GetText()), "A");
        Q7R3StringVector lines;
        opml->GetOutlines()[0].GetComments(lines);
        EXPECT_EQ(Joined(lines), "kept");
    }
}

TEST_F(FeedParsing, AnOutlineWithoutBodyHasNoOutlines) {
    OpmlContent* opml = Opml("<opml version='2.0'><head><title>T</title></head></opml>");
    ASSERT_NE(opml, nullptr);
    EXPECT_TRUE(opml->GetOutlines().empty());
    EXPECT_EQ(Std(opml->GetVersion()), "2.0");
}

// The root tells the format; a feed is read by the streaming reader (its content keeps no tree),
// every other document keeps its tree, however far into the file its root lies.
TEST_F(ContentAnalysis, TellsTheFormatAndVersionByTheRoot) {
    struct Case {
        std::string document;
        const char* format;
        const char* version;
        bool tree;
    };
    const std::string prolog =
        "<!DOCTYPE d [<!ENTITY e 'x'>]><!--" + std::string(70000, 'p') + "--><?pi data?>\n";
    const Case cases[] = {
        {"<rss version='2.0'><channel><title>t</title></channel></rss>", "Unknown", "", true},
        {"<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'/>", "Feed", "", false},
        {"<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' xmlns='http://purl.org/rss/1.0'/>",
         "Feed", "", false},
        {"<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' "
         "xmlns='http://purl.org/rss/1.0/'/>",
         "Feed", "1.0", false},
        {prolog + "<rdf:RDF xmlns:rdf='urn:rdf' xmlns='http://purl.org/rss/1.0/'/>", "Feed", "1.0", false},
        {"<rdf:RDF xmlns='http://purl.org/rss/1.0/'/>", "Feed", "1.0", false},  // its prefix undeclared
        {"<r:RDF xmlns:r='http://www.w3.org/1999/02/22-rdf-syntax-ns#'/>", "Unknown", "", true},
        {"<RDF/>", "Unknown", "", true},
        {"<OPML version='1.0'/>", "Unknown", "", true},
        {"<opml><body/></opml>", "OPML", "", true},
        {"<opml version='1.1'/>", "OPML", "1.1", true},
        {prolog + "<opml version='1.1'/>", "OPML", "1.1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document.substr(c.document.size() > 100 ? c.document.size() - 100 : 0));
        Q7R3Content* content = Analyze(c.document);
        ASSERT_NE(content, nullptr);
        Q7R3String path = Write("document.xml", c.document);
        EXPECT_EQ(Std(base_.GetFormat(path)), c.format);
        EXPECT_EQ(Std(content->GetVersion()), c.version);
        EXPECT_EQ(content->GetXmlFile() != nullptr, c.tree);
        if (auto* feed = dynamic_cast<FeedContent*>(content)) {
            EXPECT_TRUE(feed->GetChannels().empty());
        }
    }
}

TEST_F(ContentAnalysis, BadInputIsNotParsedAndKeepsNothing) {
    const std::string good = Rss10("<channel><title>t</title></channel>");
    // The last two break a feed after its records were read: it is refused whole.
    const std::string bad[] = {"",
                               "not xml at all",
                               "<rdf:RDF",
                               "<?xml version='1.0'?>",
                               "<a></b>",
                               "\xff\xfe<\0a",
                               good.substr(0, good.size() - 4),
                               good + "<!--after--><a/>"};
    for (const std::string& document : bad) {
        Q7R3String path = Write("feed.xml", good);
        PathStatusVector files{{path, false}};
        ASSERT_EQ(base_.AnalyzeContentFiles(files), 1);
        Write("feed.xml", document);
        files[0].parsed = true;
        EXPECT_EQ(base_.AnalyzeContentFiles(files), 0) << document;
        EXPECT_FALSE(files[0].parsed);
        EXPECT_EQ(base_.GetContent(path), nullptr);
        EXPECT_TRUE(base_.GetFormat(path).empty());
    }
    Q7R3String missing = (folder_.path() / "missing.xml").c_str();
    PathStatusVector files{{missing, true}};
    EXPECT_EQ(base_.AnalyzeContentFiles(files), 0);
    EXPECT_FALSE(files[0].parsed);
    EXPECT_FALSE(logged_.empty());
}

// libxml2's reason reaches the log on one line, and a UTF-32 file is named for its encoding
// (libxml2 calls it an empty document).
TEST_F(ContentAnalysis, ARefusalIsLoggedOnOneLineWithItsReason) {
    const std::string utf32 = "<?xml version=\"1.0\"?><rdf:RDF/>";
    std::string little("\xff\xfe\0\0", 4), big("\0\0\xfe\xff", 4);
    for (const char c : utf32) {
        little += std::string{c, '\0', '\0', '\0'};
        big += std::string{'\0', '\0', '\0', c};
    }
    const struct {
        std::string document;
        std::string reason;
    } cases[] = {
        {"<a>\xff\xfe</a>",
         "line 1: Input is not proper UTF-8, indicate encoding ! Bytes: 0xFF 0xFE 0x3C 0x2F"},
        {little, "line 1: UTF-32 text (little-endian, by its byte-order mark) is not read"},
        {big, "line 1: UTF-32 text (big-endian, by its byte-order mark) is not read"},
    };
    for (const auto& c : cases) {
        logged_.clear();
        const Q7R3String path = Write("refused.xml", c.document);
        PathStatusVector files{{path, false}};
        EXPECT_EQ(base_.AnalyzeContentFiles(files), 0) << c.reason;
        const std::string name(path.begin(), path.end());
        const std::string wanted = "OvRSSLib: " + name + ": not parsed: " + c.reason;
        EXPECT_NE(std::find(logged_.begin(), logged_.end(), wanted), logged_.end())
            << "wanted: " << wanted << "\ngot: " << ::testing::PrintToString(logged_);
    }
}

TEST_F(ContentAnalysis, TheSamePathTwiceCountsTwiceAndKeepsTheLast) {
    Q7R3String path = Write("twice.xml", "<opml version='1.0'/>");
    PathStatusVector files{{path, false}, {path, false}};
    EXPECT_EQ(base_.AnalyzeContentFiles(files), 2);
    EXPECT_TRUE(files[0].parsed && files[1].parsed);
    EXPECT_NE(base_.GetContent(path), nullptr);
    EXPECT_TRUE(base_.DeleteContentFile(path));
    EXPECT_FALSE(base_.DeleteContentFile(path));
    EXPECT_EQ(base_.GetContent(path), nullptr);
    EXPECT_TRUE(base_.DeleteAllContentFiles());
}

}  // namespace
}  // namespace ovrss_test
