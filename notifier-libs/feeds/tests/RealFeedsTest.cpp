// The shipped samples of two Debian packages, read as xmllint reads them.
#include <filesystem>
#include <functional>
#include <memory>

#include "FeedFixture.h"
#include "Xmllint.h"

namespace ovrss_test {
namespace {

const std::string kRssSamples = "/usr/share/doc/libxml-rss-perl/examples/";
// Nothing here skips when the samples are not installed: for a missing folder directory_iterator
// throws, which fails the test.
const std::string kOutlines = "/usr/share/liferea/opml/";

class RealFeeds : public FeedFixture {
protected:
    // Analyzes a single file and gives its content, or null unless exactly one file was analyzed;
    // format is set only in the good case. The content is borrowed from base_, so callers do not
    // delete it.
    Q7R3Content* AnalyzeSample(const std::string& file, std::string* format = nullptr) {
        PathStatusVector files{{Q7R3String(file.c_str()), false}};
        if (base_.AnalyzeContentFiles(files) != 1) return nullptr;
        if (format) *format = Std(base_.GetFormat(files[0].path));
        return base_.GetContent(files[0].path);
    }
};

// Reads the first text node of the k-th element called name below item, or an empty string if
// there is none. name() compares the name as written, prefix included, so no namespace has to be
// registered. The outer parentheses make [k] count over all matches; without them it would count
// anew within each parent.
std::string FirstText(const std::string& file, const std::string& item, const std::string& name, int k = 1) {
    return Xpath(file,
                 "string(((" + item + ")//*[name()=\"" + name + "\"])[" + std::to_string(k) + "]/text()[1])");
}

TEST_F(RealFeeds, Rss10SamplesGiveOneChannelWithEveryItemAsXmllintReadsIt) {
    for (const char* sample : {"1.0/rss1.0.rdf", "1.0/slash.rdf"}) {
        const std::string file = kRssSamples + sample;
        SCOPED_TRACE(file);
        std::string format;
        auto* feed = dynamic_cast<FeedContent*>(AnalyzeSample(file, &format));
        ASSERT_NE(feed, nullptr);
        EXPECT_EQ(format, "Feed");
        ASSERT_EQ(feed->GetChannels().size(), 1u);
        // In RSS 1.0 the item elements stand beside the channel and not inside it, so this also
        // checks that they are attached to the one channel.
        ItemVector& items = feed->GetChannels()[0].GetChildItems();
        const long count = XpathCount(file, "//*[name()=\"item\"]");
        // With a count of 0 the loop below would check nothing and still pass.
        ASSERT_GT(count, 0);
        ASSERT_EQ(static_cast<long>(items.size()), count);
        for (long n = 1; n <= count; ++n) {
            // XPath counts from 1 and the vector from 0, so item n is at n - 1; the same shift
            // applies to the categories.
            Item& item = items[static_cast<size_t>(n - 1)];
            const std::string at = "(//*[name()=\"item\"])[" + std::to_string(n) + "]";
            EXPECT_EQ(Std(item.GetTitle()), FirstText(file, at, "title"));
            EXPECT_EQ(Std(item.GetLink()), FirstText(file, at, "link"));
            EXPECT_EQ(Std(item.GetDate()), FirstText(file, at, "dc:date"));
            const long subjects = XpathCount(file, at + "//*[name()=\"dc:subject\"]");
            ASSERT_EQ(static_cast<long>(item.GetCategories().size()), subjects);
            for (int k = 1; k <= subjects; ++k) {
                EXPECT_EQ(Std(item.GetCategories()[static_cast<size_t>(k - 1)]),
                          FirstText(file, at, "dc:subject", k));
            }
        }
    }
}

// Every record of the feed and every comment line, in order.
std::string Records(FeedContent& feed) {
    std::string all;
    // Serves the feed, its channels and its items alike. The brackets are written even without
    // lines, so a comment that moves from one holder to another changes the result.
    const auto comments = [&](auto& holder) {
        Q7R3StringVector lines;
        holder.GetComments(lines);
        all += "[" + Joined(lines) + "]";
    };
    for (Channel& channel : feed.GetChannels()) {
        all += Std(channel.GetTitle()) + "|" + Std(channel.GetLink()) + "|" + Std(channel.GetDescription()) +
               "|" + Std(channel.GetLanguage()) + "|" + Std(channel.GetRights()) + "|" +
               Std(channel.GetDate());
        comments(channel);
        for (Category& category : channel.GetCategories()) all += "{" + Std(category) + "}";
        for (Item& item : channel.GetChildItems()) {
            all += "\n" + Std(item.GetTitle()) + "|" + Std(item.GetDate()) + "|" + Std(item.GetAuthor()) +
                   "|" + Std(item.GetLink()) + "|" + Std(item.GetDescription());
            comments(item);
            for (Category& category : item.GetCategories()) all += "{" + Std(category) + "}";
        }
    }
    comments(feed);
    return all;
}

// Analysis reads a feed as a stream; a content given a loaded tree reads the same records from it.
TEST_F(RealFeeds, AFeedReadAsAStreamGivesTheRecordsOfItsTree) {
    // The number is how many channels are expected. The 0.9 sample gives none, so there the
    // comparison covers just the feed's own comments.
    const std::pair<const char*, size_t> samples[] = {
        {"1.0/rss1.0.rdf", 1}, {"1.0/slash.rdf", 1}, {"0.9/slashdot.rdf", 0}};  // and their channels
    for (const auto& [sample, channels] : samples) {
        const std::string file = kRssSamples + sample;
        SCOPED_TRACE(file);
        auto* streamed = dynamic_cast<FeedContent*>(AnalyzeSample(file));
        ASSERT_NE(streamed, nullptr);
        EXPECT_EQ(streamed->GetXmlFile(), nullptr);  // no tree kept
        auto tree = std::make_unique<Q7R3XmlFile>();
        ASSERT_TRUE(tree->LoadFile(file.c_str()));
        FeedContent loaded;
        // This content has not been through the analysis, so it takes over the version found there
        // before it parses.
        loaded.SetVersion(streamed->GetVersion());
        // release() hands the tree over to the content; the unique_ptr must not free it as well.
        loaded.SetXmlFile(tree.release());
        loaded.ParseFile();
        EXPECT_EQ(loaded.GetChannels().size(), channels);
        // streamed is a pointer, so [0] is the feed it points to and not its first channel.
        EXPECT_EQ(Records(streamed[0]), Records(loaded));
    }
}

TEST_F(RealFeeds, OlderAndOtherFeedsAreTellApartAndCounted) {
    struct Case {
        const char* sample;
        const char* format;
    };
    const Case cases[] = {{"0.9/linuxtoday.rdf", "Feed"},
                          {"0.9/slashdot.rdf", "Feed"},
                          {"0.91/fm.rdf", "Unknown"},
                          {"0.91/fm0.91.rdf", "Unknown"},
                          {"0.91/fm0.91_full.rdf", "Unknown"},
                          {"0.91/xmlnews.rdf", "Unknown"},
                          {"2.0/flickr-rss-with-both-desc-and-media-desc.xml", "Unknown"},
                          {"2.0/rss-2.0-sample-from-rssboard-multiple-skip-days-and-hours.xml", "Unknown"}};
    for (const Case& c : cases) {
        std::string format;
        Q7R3Content* content = AnalyzeSample(kRssSamples + c.sample, &format);
        ASSERT_NE(content, nullptr) << c.sample;
        EXPECT_EQ(format, c.format) << c.sample;
        // Being recognized does not mean having records: the 0.9 samples are called "Feed" and
        // still have neither a version nor channels.
        EXPECT_TRUE(content->GetVersion().empty()) << c.sample;
        if (auto* feed = dynamic_cast<FeedContent*>(content)) {
            EXPECT_TRUE(feed->GetChannels().empty()) << c.sample;
        }
    }
}

// Outlines in document order, each with its depth.
void Flatten(OpmlOutlineVector& outlines, std::vector<OpmlOutline*>& out) {
    for (OpmlOutline& outline : outlines) {
        // An outline goes in before its children, the order in which XPath lists //outline, so
        // all[k] pairs with (//outline)[k + 1]. The pointers lead into the vectors, which must not
        // change while the result is in use.
        out.push_back(&outline);
        Flatten(outline.GetChildOutlines(), out);
    }
}

// Undoes the escapes in the attributes xmllint prints. "&amp;" has to come last: the text
// "&amp;lt;" stands for "&lt;", and replacing "&amp;" first would turn it into "<".
std::string Unescaped(std::string text) {
    const std::pair<std::string, std::string> entities[] = {
        {"&lt;", "<"},   {"&gt;", ">"},  {"&quot;", "\""}, {"&#10;", "\n"},
        {"&#13;", "\r"}, {"&#9;", "\t"}, {"&amp;", "&"}};
    for (const auto& [from, to] : entities) {
        // Each search goes on behind the text just put in, so "&amp;amp;" becomes "&amp;" and is
        // not replaced a second time.
        for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
            text.replace(at, from.size(), to);
    }
    return text;
}

TEST_F(RealFeeds, LifereaOutlinesGiveXmllintsOutlinesUrlsAndComments) {
    size_t checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kOutlines)) {
        const std::string file = entry.path().string();
        SCOPED_TRACE(file);
        std::string format;
        auto* opml = dynamic_cast<OpmlContent*>(AnalyzeSample(file, &format));
        ASSERT_NE(opml, nullptr);
        EXPECT_EQ(format, "OPML");
        // This path counts the top level only, while //outline below counts outlines at every
        // depth, as Flatten does.
        EXPECT_EQ(static_cast<long>(opml->GetOutlines().size()), XpathCount(file, "/opml/body/outline"));
        std::vector<OpmlOutline*> all;
        Flatten(opml->GetOutlines(), all);
        ASSERT_EQ(static_cast<long>(all.size()), XpathCount(file, "//outline"));

        std::string urls;
        for (OpmlOutline* outline : all) {
            // The leading blank, the name and the quotes copy the form in which xmllint prints an
            // attribute node.
            if (!outline->GetXmlUrl().empty()) urls += " xmlUrl=\"" + Std(outline->GetXmlUrl()) + "\"\n";
        }
        // Each URL above ends with a line end, so the expected text gets a last one too, unless
        // there are no URLs and both sides are empty.
        EXPECT_EQ(urls, Unescaped(Xpath(file, "//outline/@xmlUrl") + (urls.empty() ? "" : "\n")));

        std::string expectedLines;
        const long comments = XpathCount(file, "//comment()");
        for (long k = 1; k <= comments; ++k) {
            const std::string text = Xpath(file, "string((//comment())[" + std::to_string(k) + "])");
            expectedLines += (k > 1 ? "|" : "");
            // A comment of several lines is kept as several entries, which Joined separates with
            // "|". Each line end is therefore turned into "|", so "a\nb" is expected as "a|b".
            for (char c : text) expectedLines += c == '\n' ? std::string("|") : std::string(1, c);
        }
        Q7R3StringVector lines;
        opml->GetComments(lines);
        EXPECT_EQ(Joined(lines), expectedLines);
        ++checked;
    }
    // Without this, a folder with hardly any files would pass almost unchecked.
    EXPECT_GE(checked, 20u);
}

TEST_F(RealFeeds, TheHebrewOutlineKeepsEveryByte) {
    const std::string file = kOutlines + "feedlist_he.opml";
    auto* opml = dynamic_cast<OpmlContent*>(AnalyzeSample(file));
    ASSERT_NE(opml, nullptr);
    std::vector<OpmlOutline*> all;
    Flatten(opml->GetOutlines(), all);
    ASSERT_FALSE(all.empty());
    for (size_t k = 0; k < all.size(); ++k) {
        const std::string at = "(//outline)[" + std::to_string(k + 1) + "]";
        // string() gives the attribute's value without escapes, so the text is compared as it is,
        // with no call of Unescaped.
        EXPECT_EQ(Std(all[k]->GetText()), Xpath(file, "string(" + at + "/@text)")) << k;
        EXPECT_EQ(Std(all[k]->GetTitle()), Xpath(file, "string(" + at + "/@title)")) << k;
    }
}

}  // namespace
}  // namespace ovrss_test
