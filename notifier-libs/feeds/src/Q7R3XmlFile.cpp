#include <libxml/SAX2.h>
#include <libxml/parser.h>

#include <cstring>
#include <memory>
#include <string>

#include "CommentNode.h"
#include "CommentText.h"
#include "OvRSSLib/Q7R3XmlNode.h"
#include "RefusedEntities.h"
#include "WrapperArena.h"
#include "XmlInput.h"
#include "orvel/log.h"

namespace Q7R3RSSLib {
namespace {

// A parse that stops at a feed's root, which the feed reader takes instead of a tree.
struct FeedRootWatch {
    xmlParserCtxtPtr parser;
    startElementNsSAX2Func buildElement;  // the tree builder's
    bool rootSeen = false;
    bool feedRoot = false;
};
thread_local FeedRootWatch* t_feedRootWatch = nullptr;

bool IsText(const xmlChar* text, const char* expected) {
    return text != nullptr && std::strcmp(reinterpret_cast<const char*>(text), expected) == 0;
}

void StopAtFeedRoot(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
                    int namespaceCount, const xmlChar** namespaces, int attributeCount, int defaultedCount,
                    const xmlChar** attributes) {
    FeedRootWatch* watch = t_feedRootWatch;
    if (watch != nullptr && !watch->rootSeen && context == watch->parser) {
        watch->rootSeen = true;
        if (IsText(prefix, "rdf") && IsText(localName, "RDF")) {
            watch->feedRoot = true;
            xmlStopParser(watch->parser);
            return;
        }
    }
    const startElementNsSAX2Func build = watch != nullptr ? watch->buildElement : xmlSAX2StartElementNs;
    build(context, localName, prefix, uri, namespaceCount, namespaces, attributeCount, defaultedCount,
          attributes);
}

}  // namespace

Q7R3XmlFile::Q7R3XmlFile() : document_(nullptr), arena_(nullptr) { type_ = XML_DOCUMENT_NODE; }

Q7R3XmlFile::~Q7R3XmlFile() { Unload(); }

Q7R3String Q7R3XmlFile::GetName() { return "#document"; }
Q7R3String Q7R3XmlFile::GetValue() { return {}; }
int Q7R3XmlFile::GetType() { return XML_DOCUMENT_NODE; }
Q7R3XmlNode* Q7R3XmlFile::GetParentNode() { return nullptr; }
Q7R3XmlFile* Q7R3XmlFile::GetOwnerDoc() { return nullptr; }
Q7R3XmlNodeList* Q7R3XmlFile::GetElementsByTagName(const Q7R3String&) { return nullptr; }

bool Q7R3XmlFile::LoadFile(const Q7R3String& path) {
    Unload();
    BoundedFile file;
    std::string name;
    return OpenDocument(path, file, name) && LoadOpenedFile(file, name);
}

// The file is opened by the library and handed to the parser as a stream: the loader that
// refuses every external entity would refuse the document itself if libxml2 opened it.
bool Q7R3XmlFile::LoadOpenedFile(BoundedFile& file, const std::string& name, bool* feedRoot) {
    if (feedRoot != nullptr) *feedRoot = false;
    Unload();
    if (!RewindBounded(file)) {
        orvel::logLine(orvel::LogLevel::Warning, "OvRSSLib: " + name + ": cannot read it");
        return false;
    }
    xmlParserCtxtPtr parser = xmlNewParserCtxt();
    if (parser == nullptr) return false;
    parser->sax->comment = AddCommentToTree;
    FeedRootWatch watch{parser, parser->sax->startElementNs};
    if (feedRoot != nullptr) parser->sax->startElementNs = StopAtFeedRoot;
    FirstError first;
    first.file = &file;
    xmlDocPtr document;
    {
        const RefusingExternalEntities refusing(parser);
        const KeepingFirstError keeping(first);
        t_feedRootWatch = feedRoot != nullptr ? &watch : nullptr;
        document = xmlCtxtReadIO(parser, ReadBounded, nullptr, &file, name.c_str(), nullptr, kParseOptions);
        t_feedRootWatch = nullptr;
    }
    const bool wellFormed = parser->wellFormed != 0;
    xmlFreeParserCtxt(parser);
    if (watch.feedRoot) {
        if (document != nullptr) xmlFreeDoc(document);
        *feedRoot = true;
        return false;
    }
    if (document == nullptr || !wellFormed) {
        if (document != nullptr) xmlFreeDoc(document);
        orvel::logLine(orvel::LogLevel::Warning, "OvRSSLib: " + name + ": not parsed: " +
                                                     (first.seen ? first.message : "not well-formed"));
        return false;
    }
    document_ = document;
    return true;
}

Q7R3XmlNode* Q7R3XmlFile::GetRootElement() {
    if (firstChild_ != nullptr || document_ == nullptr) return firstChild_;
    xmlNode* root = xmlDocGetRootElement(document_);
    if (root == nullptr) return nullptr;
    auto arena = std::make_unique<WrapperArena>();
    firstChild_ = BuildChain(root, this, nullptr, nullptr, arena.get());
    arena_ = arena.release();
    return firstChild_;
}

// No xmlCleanupParser here: it would free libxml2's global state while another thread of the
// process (the property-list reader) may be parsing.
void Q7R3XmlFile::LendCommentText(const std::shared_ptr<const CommentText>& text) { lent_.push_back(text); }

void Q7R3XmlFile::Unload() {
    // A text still held (by an outline copied out of its content) gets lines of its own first.
    for (const auto& lent : lent_) {
        if (const auto text = lent.lock()) text->Cut();
    }
    lent_.clear();
    TakeApart(firstChild_, true);
    firstChild_ = nullptr;
    delete arena_;
    arena_ = nullptr;
    delete childList_;
    childList_ = nullptr;
    if (document_ != nullptr) xmlFreeDoc(document_);
    document_ = nullptr;
}

}  // namespace Q7R3RSSLib
