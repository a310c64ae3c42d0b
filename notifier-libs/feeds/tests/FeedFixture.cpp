#include "FeedFixture.h"

#include "orvel/log.h"

namespace ovrss_test {

std::string Std(const Q7R3String& text) { return std::string(text.begin(), text.end()); }

std::string Joined(const Q7R3StringVector& lines) {
    std::string joined;
    for (size_t index = 0; index < lines.size(); ++index) joined += (index ? "|" : "") + Std(lines[index]);
    return joined;
}

FeedFixture::FeedFixture() {
    orvel::setLogSink([this](orvel::LogLevel, std::string_view text) { logged_.emplace_back(text); });
}

FeedFixture::~FeedFixture() { orvel::setLogSink({}); }

Q7R3String FeedFixture::Write(const std::string& name, const std::string& text) {
    return folder_.file(name, text).c_str();
}

Q7R3Content* FeedFixture::Analyze(const std::string& text, const std::string& name) {
    PathStatusVector files{{Write(name, text), false}};
    if (base_.AnalyzeContentFiles(files) != 1 || !files[0].parsed) return nullptr;
    return base_.GetContent(files[0].path);
}

FeedContent* FeedFixture::Feed(const std::string& text) { return dynamic_cast<FeedContent*>(Analyze(text)); }
OpmlContent* FeedFixture::Opml(const std::string& text) { return dynamic_cast<OpmlContent*>(Analyze(text)); }

std::string Rss10(const std::string& body) {
    return "<?xml version=\"1.0\"?>\n"
           "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
           "xmlns=\"http://purl.org/rss/1.0/\"\n"
           " xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n" +
           body + "\n</rdf:RDF>\n";
}

}  // namespace ovrss_test
