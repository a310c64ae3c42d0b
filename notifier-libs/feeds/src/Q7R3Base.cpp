/*
 * Turns a list of document paths into parsed contents and keeps them by path, each with the name
 * of its format. AnalyzeContentFiles opens a document and passes it to ContentOf, which tries the
 * tree loader first and goes over to the streaming reader when the root is a feed's. The contents
 * are raw pointers owned here, so they are removed through DeleteContentFile, which keeps the two
 * maps in step. A pointer from GetContent lasts until its path is deleted or analyzed again.
 */
#include "OvRSSLib/Q7R3Base.h"

#include <memory>
#include <string>

#include "FeedRecords.h"
#include "FeedStream.h"
#include "XmlInput.h"
#include "orvel/log.h"

namespace Q7R3RSSLib {
namespace {

bool Is(const Q7R3String& text, const char* expected) {
    return text.Compare(reinterpret_cast<const unsigned char*>(expected)) == 0;
}

// The content of a loaded tree (any document but an RSS 1.0 feed), which keeps the tree.
std::unique_ptr<Q7R3Content> ContentOfTree(Q7R3Base& base, std::unique_ptr<Q7R3XmlFile> file,
                                           Q7R3String& format) {
    Q7R3XmlNode* root = file->GetRootElement();
    if (root == nullptr) return nullptr;
    Q7R3String rootName = root->GetName();
    format = base.GetContentType(rootName);
    Q7R3String version = base.GetContentVersion(rootName, file.get());
    std::unique_ptr<Q7R3Content> content(base.MakeContent(format, file.release(), version));
    // MakeContent has already set the tree and the version. For an unknown root this is the empty
    // base ParseFile, and the document still counts as parsed.
    content->ParseFile();
    return content;
}

// A feed is read by the streaming reader, so that a large one is never held as a whole tree;
// any other document is loaded as a tree. One parse tells which: the tree's stops at a feed's root.
std::unique_ptr<Q7R3Content> ContentOf(Q7R3Base& base, BoundedFile& opened, const std::string& name,
                                       Q7R3String& format) {
    auto file = std::make_unique<Q7R3XmlFile>();
    bool feedRoot = false;
    if (file->LoadOpenedFile(opened, name, &feedRoot)) return ContentOfTree(base, std::move(file), format);
    if (!feedRoot) return nullptr;  // logged
    format = "Feed";
    bool isFeed = false;
    std::unique_ptr<Q7R3Content> feed = StreamFeed(opened, name, isFeed);
    if (feed == nullptr && !isFeed)
        orvel::logLine(orvel::LogLevel::Warning, "OvRSSLib: " + name + ": not parsed: not well-formed");
    return feed;
}

}  // namespace

Q7R3Base::Q7R3Base() = default;

Q7R3Base::~Q7R3Base() { DeleteAllContentFiles(); }

long Q7R3Base::AnalyzeContentFiles(PathStatusVector& files) {
    long parsed = 0;
    const size_t count = files.size();
    for (size_t index = 0; index < count; ++index) {
        PathStatusPair& entry = files[index];
        entry.parsed = false;
        // The old content goes before the file is opened, so a document that can no longer be read
        // leaves no stale content under its path.
        DeleteContentFile(entry.path);
        BoundedFile file;
        std::string name;
        if (!OpenDocument(entry.path, file, name)) continue;
        Q7R3String format;
        std::unique_ptr<Q7R3Content> content = ContentOf(*this, file, name, format);
        if (content == nullptr) continue;
        formats_[entry.path] = format;
        Q7R3Content* kept = content.release();
        contents_[entry.path] = kept;
        entry.parsed = true;
        ++parsed;
    }
    return parsed;
}

Q7R3Content* Q7R3Base::GetContent(Q7R3String& path) {
    const auto found = contents_.find(path);
    return found == contents_.end() ? nullptr : found->second;
}

Q7R3String& Q7R3Base::GetFormat(Q7R3String& path) {
    // Shared by every unknown path and every Q7R3Base object, so what a caller writes into it
    // lasts only until the next miss.
    static Q7R3String none;
    const auto found = formats_.find(path);
    if (found == formats_.end()) {
        none.clear();  // a caller may have written into it
        return none;
    }
    return found->second;
}

bool Q7R3Base::DeleteContentFile(Q7R3String& path) {
    const auto found = contents_.find(path);
    if (found == contents_.end()) return false;
    Q7R3Content* content = found->second;
    contents_.erase(found);
    formats_.erase(path);
    delete content;
    return true;
}

bool Q7R3Base::DeleteAllContentFiles() {
    while (!contents_.empty()) {
        // A copy, because erasing the map entry destroys the key while DeleteContentFile still
        // needs the path for the second map.
        Q7R3String path = contents_.begin()->first;
        DeleteContentFile(path);
    }
    formats_.clear();
    return true;
}

// The match is exact, prefix and case included: "opml" gives "OPML", but a root named "OPML" gives
// "Unknown".
Q7R3String Q7R3Base::GetContentType(Q7R3String& rootName) {
    if (Is(rootName, "rdf:RDF")) return "Feed";
    if (Is(rootName, "opml")) return "OPML";
    return "Unknown";
}

Q7R3String Q7R3Base::GetContentVersion(Q7R3String& rootName, Q7R3XmlFile* file) {
    auto* root = file ? dynamic_cast<Q7R3XmlElement*>(file->GetRootElement()) : nullptr;
    if (root == nullptr) return {};
    // The lookup of "xmlns" works because the attribute map lists namespace declarations after the
    // attributes.
    if (Is(rootName, "rdf:RDF")) return Is(root->GetAttribute("xmlns"), kRss10Namespace) ? "1.0" : "";
    if (Is(rootName, "opml")) return root->GetAttribute("version");
    return {};
}

Q7R3Content* Q7R3Base::MakeContent(Q7R3String& format, Q7R3XmlFile* file, Q7R3String& version) {
    // The file belongs to this call from here on, so it is freed if making the content throws;
    // after SetXmlFile the content owns it.
    std::unique_ptr<Q7R3XmlFile> owned(file);
    std::unique_ptr<Q7R3Content> content;
    if (Is(format, "Feed")) {
        content = std::make_unique<FeedContent>();
    } else if (Is(format, "OPML")) {
        content = std::make_unique<OpmlContent>();
    } else {
        content = std::make_unique<Q7R3Content>();
    }
    content->SetXmlFile(owned.release());
    content->SetVersion(version);
    return content.release();
}

}  // namespace Q7R3RSSLib
