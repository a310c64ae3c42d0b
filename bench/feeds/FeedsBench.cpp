// Usage: feeds_bench [megabytes]
// Builds an RSS 1.0 feed of about that size (20 MB unless given) from the items of a shipped
// sample, each item with a comment of rule lines, then times `xmllint --noout` over it and
// OvRSSLib's analysis with a walk of every field and comment line. Prints both and their ratio
// (the target is at most 2). Then the same for two hostile outlines: one 250 levels deep with a
// long comment at the bottom (about `megabytes` / 20 MB), and one outline with 30,000 attributes.
// The files live in a temporary folder that is removed at the end.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "FileText.h"
#include "OvRSSLib/Q7R3Base.h"
#include "TempFolder.h"
#include "orvel/log.h"

using namespace Q7R3RSSLib;

namespace {

using Clock = std::chrono::steady_clock;

// The sample's head up to its first item, its items, and its end.
bool WriteFeed(const std::string& sample, const std::string& path, size_t bytes) {
    const size_t firstItem = std::min(sample.find("<item "), sample.find("<item>"));  // not <items>
    const size_t end = sample.rfind("</rdf:RDF>");
    if (firstItem == std::string::npos || end == std::string::npos) return false;
    const size_t lastItem = sample.rfind("</item>", end) + 7;
    const std::string items = sample.substr(firstItem, lastItem - firstItem);
    std::ofstream out(path);
    out << sample.substr(0, firstItem);
    size_t written = firstItem;
    for (long round = 0; written < bytes; ++round) {
        std::string block = items;
        for (size_t at = 0; (at = block.find("</title>", at)) != std::string::npos; at += 8) {
            const std::string rule =
                "<!--product=Camera,Lumetra\nversion=1." + std::to_string(round % 50) + ".0\nos=Both\n-->";
            block.insert(at + 8, rule);
            at += rule.size();
        }
        out << block << "\n";
        written += block.size() + 1;
    }
    out << "</rdf:RDF>\n";
    return static_cast<bool>(out);
}

// An outline `depth` levels deep whose innermost outline holds a comment of `commentBytes` bytes
// in lines of 64.
bool WriteDeepOutline(const std::string& path, int depth, size_t commentBytes) {
    std::ofstream out(path);
    out << "<?xml version=\"1.0\"?>\n<opml version=\"1.0\"><head><title>deep</title></head><body>\n";
    for (int level = 0; level < depth; ++level) out << "<outline text=\"level " << level << "\">";
    out << "<!--";
    for (size_t written = 0; written < commentBytes; written += 64) out << std::string(63, 'r') << "\n";
    out << "-->";
    for (int level = 0; level < depth; ++level) out << "</outline>";
    out << "\n</body></opml>\n";
    return static_cast<bool>(out);
}

// One outline with `count` attributes, the table's names last.
bool WriteWideOutline(const std::string& path, int count) {
    std::ofstream out(path);
    out << "<?xml version=\"1.0\"?>\n<opml version=\"1.0\"><head><title>wide</title></head><body>\n<outline";
    for (int index = 0; index < count; ++index) out << " a" << index << "=\"" << index << "\"";
    out << " text=\"Camera\" xmlUrl=\"http://example.invalid/feed.rdf\"/>\n</body></opml>\n";
    return static_cast<bool>(out);
}

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

double TimeXmllint(const std::string& path) {
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execlp("xmllint", "xmllint", "--noout", path.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return Seconds(start);
}

size_t Walk(Q7R3Object& record) {
    Q7R3StringVector lines;
    size_t bytes = 0;
    record.GetComments(lines);
    for (Q7R3String& line : lines) bytes += line.size();
    return bytes;
}

double TimeAnalysis(const std::string& path, size_t& items, size_t& bytes) {
    const auto start = Clock::now();
    Q7R3Base base;
    PathStatusVector files{{Q7R3String(path.c_str()), false}};
    if (base.AnalyzeContentFiles(files) != 1) return -1;
    auto* feed = dynamic_cast<FeedContent*>(base.GetContent(files[0].path));
    if (feed == nullptr) return -1;
    for (Channel& channel : feed->GetChannels()) {
        bytes += Walk(channel) + channel.GetTitle().size() + channel.GetLink().size() +
                 channel.GetDescription().size();
        for (Item& item : channel.GetChildItems()) {
            ++items;
            bytes += Walk(item) + item.GetTitle().size() + item.GetDate().size() + item.GetAuthor().size() +
                     item.GetLink().size() + item.GetDescription().size();
            for (Category& category : item.GetCategories()) bytes += category.size();
        }
    }
    Q7R3StringVector lines;
    feed->GetComments(lines);
    for (Q7R3String& line : lines) bytes += line.size();
    base.DeleteAllContentFiles();
    return Seconds(start);
}

size_t WalkOutline(OpmlOutline& outline) {
    size_t bytes = Walk(outline) + outline.GetText().size() + outline.GetXmlUrl().size();
    for (OpmlOutline& child : outline.GetChildOutlines()) bytes += WalkOutline(child);
    return bytes;
}

// The seconds of the analysis with the walk; `analysis` gets those of the analysis alone (the
// walk copies every outline's comment lines out, as many times as the outline is deep).
double TimeOutline(const std::string& path, size_t& bytes, double& analysis) {
    const auto start = Clock::now();
    Q7R3Base base;
    PathStatusVector files{{Q7R3String(path.c_str()), false}};
    if (base.AnalyzeContentFiles(files) != 1) return -1;
    auto* outline = dynamic_cast<OpmlContent*>(base.GetContent(files[0].path));
    if (outline == nullptr) return -1;
    analysis = Seconds(start);
    for (OpmlOutline& top : outline->GetOutlines()) bytes += WalkOutline(top);
    base.DeleteAllContentFiles();
    return Seconds(start);
}

// One row: xmllint and the analysis of an outline file, and their ratio.
bool OutlineRow(const char* what, const std::string& path) {
    const double xmllint = TimeXmllint(path);
    size_t bytes = 0;
    double analysis = 0;
    const double ours = TimeOutline(path, bytes, analysis);
    if (xmllint <= 0 || ours <= 0) {
        std::cerr << what << ": a run failed (xmllint " << xmllint << ", analysis " << ours << ")\n";
        return false;
    }
    std::printf(
        "%s: xmllint --noout %.3f s, analysis %.3f s (ratio %.2f), analysis and walk %.3f s "
        "(%zu bytes read, ratio %.2f)\n",
        what, xmllint, analysis, analysis / xmllint, ours, bytes, ours / xmllint);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20;
    if (megabytes == 0 || megabytes > 200) {
        std::cerr << "usage: feeds_bench [megabytes, 1 to 200]\n";
        return 2;
    }
    orvel::setLogSink([](orvel::LogLevel, std::string_view) {});
    orvel::test::TempFolder folder("feeds-bench");
    const std::string path = (folder.path() / "large.rdf").string();
    if (!WriteFeed(orvel::test::fileText(SAMPLE_FEED), path, megabytes << 20)) {
        std::cerr << "cannot build the feed from " << SAMPLE_FEED << "\n";
        return 1;
    }
    const double xmllint = TimeXmllint(path);
    size_t items = 0, bytes = 0;
    const double ours = TimeAnalysis(path, items, bytes);
    if (xmllint <= 0 || ours <= 0) {
        std::cerr << "a run failed (xmllint " << xmllint << ", analysis " << ours << ")\n";
        return 1;
    }
    std::printf("feed: %zu MB, %zu items, %zu bytes of fields and comments read\n", megabytes, items, bytes);
    std::printf("xmllint --noout: %.3f s\nanalysis and walk: %.3f s\nratio: %.2f (target at most 2)\n",
                xmllint, ours, ours / xmllint);
    const std::string deep = (folder.path() / "deep.opml").string();
    const std::string wide = (folder.path() / "wide.opml").string();
    if (!WriteDeepOutline(deep, 250, (megabytes << 20) / 20) || !WriteWideOutline(wide, 30000)) {
        std::cerr << "cannot write the outlines\n";
        return 1;
    }
    return OutlineRow("outline 250 levels deep", deep) && OutlineRow("outline of 30,000 attributes", wide)
               ? 0
               : 1;
}
