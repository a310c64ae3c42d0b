#include <libxml/parser.h>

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
bool Q7R3XmlFile::LoadOpenedFile(BoundedFile& file, const std::string& name) {
    Unload();
    if (!RewindBounded(file)) {
        orvel::logLine(orvel::LogLevel::Warning, "OvRSSLib: " + name + ": cannot read it");
        return false;
    }
    xmlParserCtxtPtr parser = xmlNewParserCtxt();
    if (parser == nullptr) return false;
    parser->sax->comment = AddCommentToTree;
    FirstError first;
    first.file = &file;
    xmlDocPtr document;
    {
        const RefusingExternalEntities refusing(parser);
        const KeepingFirstError keeping(first);
        document = xmlCtxtReadIO(parser, ReadBounded, nullptr, &file, name.c_str(), nullptr, kParseOptions);
    }
    const bool wellFormed = parser->wellFormed != 0;
    xmlFreeParserCtxt(parser);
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
