// Feeds any bytes to the analysis as a downloaded file, then reads every record and comment.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "OvRSSLib/Q7R3Base.h"
#include "orvel/log.h"

using namespace Q7R3RSSLib;

namespace {

size_t g_sink = 0;
// Global because the exit handler, a lambda without captures, has to reach it.
std::string g_path;

void Touch(Q7R3String& text) { g_sink += text.size(); }

// Comment text may be cut into lines only when first read, so asking for the lines exercises that
// step too.
void Touch(Q7R3Object& record) {
    Q7R3StringVector lines;
    record.GetComments(lines);
    for (Q7R3String& line : lines) Touch(line);
}

// Depth first, recursing once per level of outline nesting.
void Walk(OpmlOutlineVector& outlines) {
    for (OpmlOutline& outline : outlines) {
        Touch(outline);
        Touch(outline.GetText());
        Touch(outline.GetTitle());
        Touch(outline.GetXmlUrl());
        Walk(outline.GetChildOutlines());
    }
}

// One file per fuzzing process, removed when it ends.
std::string TemporaryFile() {
    std::string pattern = "/tmp/ovrsslib-fuzz-XXXXXX";
    // Replaces the X's in place, so the pattern returned below is the real file name.
    const int fd = ::mkstemp(pattern.data());
    if (fd >= 0) ::close(fd);
    std::atexit([] { ::unlink(g_path.c_str()); });
    return pattern;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Runs on the first input only: it silences the log and picks the file that later inputs
    // overwrite.
    static const std::string& path = []() -> const std::string& {
        orvel::setLogSink([](orvel::LogLevel, std::string_view) {});
        g_path = TemporaryFile();
        return g_path;
    }();
    static Q7R3Base base;
    // Mode "wb" truncates, so a short input keeps no tail of a longer one before it.
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    PathStatusVector files{{Q7R3String(path.c_str()), false}};
    base.AnalyzeContentFiles(files);
    Q7R3Content* content = base.GetContent(files[0].path);
    if (content == nullptr) return 0;
    Q7R3StringVector lines;
    content->GetComments(lines);
    // Content that is neither feed nor outline has only its comments read.
    if (auto* feed = dynamic_cast<FeedContent*>(content)) {
        for (Channel& channel : feed->GetChannels()) {
            Touch(channel);
            Touch(channel.GetTitle());
            for (Item& item : channel.GetChildItems()) {
                Touch(item);
                Touch(item.GetTitle());
                Touch(item.GetDescription());
                for (Category& category : item.GetCategories()) Touch(category);
            }
        }
    } else if (auto* opml = dynamic_cast<OpmlContent*>(content)) {
        Touch(opml->GetHead());
        Walk(opml->GetOutlines());
    }
    // The base outlives this call and owns the content, so it is emptied only after the last read.
    base.DeleteAllContentFiles();
    return 0;
}
