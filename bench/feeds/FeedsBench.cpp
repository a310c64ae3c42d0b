// Usage: feeds_bench [megabytes]
// Builds an RSS 1.0 feed of about that size (20 MB unless given) from the items of a shipped
// sample, each item with a comment of rule lines, then runs `xmllint --noout` over it and
// OvRSSLib's analysis with a walk of every field and comment line, each in a process of its own,
// in alternating order for several rounds. Prints the medians of their seconds, their peak
// memory, and the ratio lines `feeds / xmllint --noout: R` (above 1 when ours is faster) and the
// same for memory, with the load average. Then the same for two hostile outlines: one 250 levels
// deep with a long comment at the bottom (about `megabytes` / 20 MB, at most 8 MiB), and one
// outline with 30,000 attributes. The files live in a temporary folder that is removed at the end.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "FileText.h"
#include "OvRSSLib/Q7R3Base.h"
#include "TempFolder.h"
#include "orvel/log.h"

using namespace Q7R3RSSLib;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;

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

// Seconds and peak resident memory of one process.
struct Run {
    double seconds = -1;
    double peakMiB = 0;
};

// Runs `work` in a child process, so that its peak memory is its own; a failed run has
// negative seconds.
template <typename Work>
Run InChild(Work work) {
    std::fflush(stdout);  // or the child would print it again
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(work() ? 0 : 1);  // no destructors: the parent owns the folder
    int status = 0;
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return {};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return {Seconds(start), static_cast<double>(usage.ru_maxrss) / 1024};
}

bool Xmllint(const std::string& path) {
    ::execlp("xmllint", "xmllint", "--noout", path.c_str(), static_cast<char*>(nullptr));
    return false;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double LoadAverage() {
    double load = 0;
    return ::getloadavg(&load, 1) == 1 ? load : -1;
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

size_t WalkOutline(OpmlOutline& outline) {
    size_t bytes = Walk(outline) + outline.GetText().size() + outline.GetXmlUrl().size();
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

// One row: xmllint and the analysis of an outline file, and their ratios.
bool OutlineRow(const char* what, const std::string& path) {
    const Run xmllint = InChild([&] { return Xmllint(path); });
    size_t bytes = 0;
    double analysis = 0;
    const double ours = TimeOutline(path, bytes, analysis);
    if (xmllint.seconds <= 0 || ours <= 0) {
        std::cerr << what << ": a run failed (xmllint " << xmllint.seconds << ", analysis " << ours << ")\n";
        return false;
    }
    std::printf("%s: xmllint --noout %.3f s, analysis %.3f s, analysis and walk %.3f s (%zu bytes read)\n",
                what, xmllint.seconds, analysis, ours, bytes);
    std::printf("%s, analysis / xmllint --noout: %.2f\n", what, xmllint.seconds / analysis);
    std::printf("%s, analysis and walk / xmllint --noout: %.2f\n", what, xmllint.seconds / ours);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20;
    if (megabytes == 0 || megabytes > 250) {
        std::cerr << "usage: feeds_bench [megabytes, 1 to 250]\n";
        return 2;
    }
    orvel::setLogSink([](orvel::LogLevel, std::string_view) {});
    orvel::test::TempFolder folder("feeds-bench");
    const std::string path = (folder.path() / "large.rdf").string();
    if (!WriteFeed(orvel::test::fileText(SAMPLE_FEED), path, megabytes << 20)) {
        std::cerr << "cannot build the feed from " << SAMPLE_FEED << "\n";
        return 1;
    }
    // Counted in a process of its own, as every run is: memory the analysis left to this process
    // would count in the peak of every process forked from it.
    const Run counted = InChild([&] {
        size_t items = 0, bytes = 0;
        if (TimeAnalysis(path, items, bytes) <= 0) return false;  // also fills the page cache
        std::printf("feed: %zu MB, %zu items, %zu bytes of fields and comments read\n", megabytes, items,
                    bytes);
        return std::fflush(stdout) == 0;
    });
    if (counted.seconds <= 0) {
        std::cerr << "the analysis failed\n";
        return 1;
    }
    std::vector<double> xmllintSeconds, oursSeconds, xmllintMiB, oursMiB;
    for (int round = 0; round < kRounds; ++round) {
        const auto analysis = [&] {
            size_t unusedItems = 0, unusedBytes = 0;
            return TimeAnalysis(path, unusedItems, unusedBytes) > 0;
        };
        const bool xmllintFirst = round % 2 == 0;
        const Run first = xmllintFirst ? InChild([&] { return Xmllint(path); }) : InChild(analysis);
        const Run second = xmllintFirst ? InChild(analysis) : InChild([&] { return Xmllint(path); });
        const Run& xmllint = xmllintFirst ? first : second;
        const Run& ours = xmllintFirst ? second : first;
        if (xmllint.seconds <= 0 || ours.seconds <= 0) {
            std::cerr << "a run failed (xmllint " << xmllint.seconds << ", analysis " << ours.seconds
                      << ")\n";
            return 1;
        }
        xmllintSeconds.push_back(xmllint.seconds);
        oursSeconds.push_back(ours.seconds);
        xmllintMiB.push_back(xmllint.peakMiB);
        oursMiB.push_back(ours.peakMiB);
    }
    std::printf("xmllint --noout: %.3f s, peak %.1f MiB\nanalysis and walk: %.3f s, peak %.1f MiB\n",
                Median(xmllintSeconds), Median(xmllintMiB), Median(oursSeconds), Median(oursMiB));
    std::printf("feeds / xmllint --noout: %.2f (medians of %d rounds, load average %.1f)\n",
                Median(xmllintSeconds) / Median(oursSeconds), kRounds, LoadAverage());
    std::printf("feeds memory / xmllint --noout memory: %.2f\n", Median(oursMiB) / Median(xmllintMiB));
    const std::string deep = (folder.path() / "deep.opml").string();
    const std::string wide = (folder.path() / "wide.opml").string();
    // libxml2 refuses a comment over 10,000,000 bytes.
    const size_t commentBytes = std::min<size_t>((megabytes << 20) / 20, 8u << 20);
    if (!WriteDeepOutline(deep, 250, commentBytes) || !WriteWideOutline(wide, 30000)) {
        std::cerr << "cannot write the outlines\n";
        return 1;
    }
    return OutlineRow("outline 250 levels deep", deep) && OutlineRow("outline of 30,000 attributes", wide)
               ? 0
               : 1;
}
