// Usage: feeds_bench [megabytes]
// Builds an RSS 1.0 feed of about that size (20 MB unless given) from the items of a shipped
// sample, each item with a comment of rule lines, then runs `xmllint --noout` over it and
// OvRSSLib's analysis with a walk of every field and comment line (of an outline, the fields the
// notifier reads), each a whole process timed to
// its exit (the bench runs itself with --analyse FILE or --outline FILE for our side), in
// alternating order for several rounds. Prints the medians of their seconds, their peak memory,
// and the ratio lines `feeds / xmllint --noout: R` and `feeds memory / xmllint --noout memory: R`
// (above 1 when ours is faster, or smaller), with the load average. Then the same for two hostile outlines:
// one 250 levels deep with a long comment at the bottom (about `megabytes` / 20 MB, at most 8 MiB), and one
// outline with 30,000 attributes. The files live in a temporary folder that is removed at the end.
// Our side's process uses no iostreams (the bench writes with stdio): their start-up, a quarter
// of a millisecond here, would be the bench's cost, not the library's.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BenchFigures.h"
#include "FileText.h"
#include "OvRSSLib/Q7R3Base.h"
#include "TempFolder.h"
#include "orvel/log.h"
#include "orvel/processes.h"

using namespace Q7R3RSSLib;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;
// A run of a few milliseconds varies by a tenth from one to the next, and more on a shared
// machine: the deep outline's median is taken over more rounds (a few seconds of runs).
constexpr int kShortRunRounds = 101;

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

// Reads every comment line where it lies: a deep outline's lines are shared by every level above.
size_t Walk(const Q7R3Object& record) {
    size_t bytes = 0;
    for (const auto& run : record.GetCommentRuns()) {
        for (const Q7R3String& line : *run) bytes += line.size();
    }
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

// Reads what the notifier reads of every outline: its title, text and feed link. An outline's
// comments it never reads; they are cut into lines only for a reader that asks.
size_t WalkOutline(OpmlOutline& outline) {
    size_t bytes = outline.GetTitle().size() + outline.GetText().size() + outline.GetXmlUrl().size();
    for (OpmlOutline& child : outline.GetChildOutlines()) bytes += WalkOutline(child);
    return bytes;
}

// The seconds of the analysis with the walk; `analysis` gets those of the analysis alone.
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

std::vector<std::string> OwnSide(const char* mode, const std::string& path) {
    return {orvel::ownExecutable().string(), mode, path};
}

// Medians of xmllint's and our side's figures over `rounds` rounds in alternating order, each a
// whole process; nothing when a run failed.
std::optional<std::pair<orvel::test::ProcessFigures, orvel::test::ProcessFigures>> Compare(
    std::vector<std::string> ours, const std::string& path, int rounds = kRounds) {
    // Found along PATH once, not in every timed run: our side is started by its full path too.
    const auto xmllintPath = orvel::programOnPath("xmllint");
    if (!xmllintPath) return std::nullopt;
    const std::string xmllint = xmllintPath->string();
    std::vector<double> xmllintMiB, oursMiB;
    const auto side = [](std::vector<std::string> command, std::vector<double>& peaks) {
        const orvel::test::ProcessFigures figures = orvel::test::figuresToExit(std::move(command));
        peaks.push_back(figures.peakMiB);
        return figures.seconds;
    };
    const auto medians = orvel::test::mediansOfTurns({[&] {
                                                          return side({xmllint, "--noout", path}, xmllintMiB);
                                                      },
                                                      [&] { return side(ours, oursMiB); }},
                                                     rounds);
    if (!medians) return std::nullopt;
    return std::pair{orvel::test::ProcessFigures{(*medians)[0], orvel::test::median(xmllintMiB)},
                     orvel::test::ProcessFigures{(*medians)[1], orvel::test::median(oursMiB)}};
}

// One row: xmllint and the analysis with its walk of an outline file, and their ratio.
bool OutlineRow(const char* what, const std::string& path, int rounds) {
    const auto figures = Compare(OwnSide("--outline", path), path, rounds);
    if (!figures) {
        std::fprintf(stderr, "%s: a run failed\n", what);
        return false;
    }
    const auto& [xmllint, ours] = *figures;
    std::printf("%s: xmllint --noout %.3f s, analysis and walk %.3f s (medians of %d rounds)\n", what,
                xmllint.seconds, ours.seconds, rounds);
    orvel::test::printRatio(std::string(what) + ", analysis and walk", "xmllint --noout", ours.seconds,
                            xmllint.seconds);
    return true;
}

// Our side of a row, as a process of its own: the exit status says whether it read the file.
int OwnSideMain(const std::string& mode, const std::string& path) {
    orvel::setLogSink([](orvel::LogLevel, std::string_view) {});
    size_t items = 0, bytes = 0;
    double analysis = 0;
    if (mode == "--outline") return TimeOutline(path, bytes, analysis) > 0 ? 0 : 1;
    if (TimeAnalysis(path, items, bytes) <= 0) return 1;
    if (mode == "--count") std::printf("%zu items, %zu bytes of fields and comments read\n", items, bytes);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && (std::strcmp(argv[1], "--analyse") == 0 || std::strcmp(argv[1], "--outline") == 0 ||
                      std::strcmp(argv[1], "--count") == 0))
        return OwnSideMain(argv[1], argv[2]);
    const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20;
    if (argc > 2 || megabytes == 0 || megabytes > 250) {
        std::fputs("usage: feeds_bench [megabytes, 1 to 250]\n", stderr);
        return 2;
    }
    orvel::test::TempFolder folder("feeds-bench");
    const std::string path = (folder.path() / "large.rdf").string();
    if (!WriteFeed(orvel::test::fileText(SAMPLE_FEED), path, megabytes << 20)) {
        std::fputs("cannot build the feed from " SAMPLE_FEED "\n", stderr);
        return 1;
    }
    // Counted in a process of its own (which also fills the page cache), as every run is.
    std::string counted;
    if (orvel::test::runProgram(OwnSide("--count", path), &counted) != 0) {
        std::fputs("the analysis failed\n", stderr);
        return 1;
    }
    std::printf("feed: %zu MB, %s", megabytes, counted.c_str());
    const auto figures = Compare(OwnSide("--analyse", path), path);
    if (!figures) {
        std::fputs("a run of the feed failed\n", stderr);
        return 1;
    }
    const auto& [xmllint, ours] = *figures;
    std::printf(
        "xmllint --noout: %.3f s, peak %.1f MiB\nanalysis and walk: %.3f s, peak %.1f MiB (medians of %d "
        "rounds, load %.2f)\n",
        xmllint.seconds, xmllint.peakMiB, ours.seconds, ours.peakMiB, kRounds, orvel::test::loadAverage());
    orvel::test::printRatio("feeds", "xmllint --noout", ours.seconds, xmllint.seconds);
    orvel::test::printRatio("feeds memory", "xmllint --noout memory", ours.peakMiB, xmllint.peakMiB);
    const std::string deep = (folder.path() / "deep.opml").string();
    const std::string wide = (folder.path() / "wide.opml").string();
    // libxml2 refuses a comment over 10,000,000 bytes.
    const size_t commentBytes = std::min<size_t>((megabytes << 20) / 20, 8u << 20);
    if (!WriteDeepOutline(deep, 250, commentBytes) || !WriteWideOutline(wide, 30000)) {
        std::fputs("cannot write the outlines\n", stderr);
        return 1;
    }
    return OutlineRow("outline 250 levels deep", deep, kShortRunRounds) &&
                   OutlineRow("outline of 30,000 attributes", wide, kRounds)
               ? 0
               : 1;
}
