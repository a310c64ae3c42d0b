#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <cstdio>
#include <string>

#include "OvRSSLib/Q7R3XmlNode.h"
#include "RefusedEntities.h"
#include "orvel/log.h"
#include "orvel/small_file.h"

namespace Q7R3RSSLib {
namespace {

// Feeds and outlines are small; a bigger file is refused before it is read.
constexpr std::uintmax_t kMaximumDocumentBytes = 256u << 20;
static_assert(kMaximumDocumentBytes < INT_MAX, "libxml2 takes the size as an int");

// DTD loading and default attributes (a DTD inside the document still declares them), no blank
// text nodes, no redundant namespace declarations; never the network.
constexpr int kParseOptions =
    XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR | XML_PARSE_NOBLANKS | XML_PARSE_NSCLEAN | XML_PARSE_NONET;

struct FirstError {
    bool seen = false;
    std::string message;
};

void KeepFirstError(void* context, xmlErrorPtr error) {
    auto* first = static_cast<FirstError*>(context);
    if (first->seen || error == nullptr || error->level < XML_ERR_ERROR) return;
    first->seen = true;
    // snprintf, not std::to_string: its digit table would be exported as a unique symbol.
    char line[32];
    std::snprintf(line, sizeof line, "line %d: ", error->line);
    first->message = std::string(line) + (error->message ? error->message : "");
    while (!first->message.empty() && (first->message.back() == '\n' || first->message.back() == ' ')) {
        first->message.pop_back();
    }
}

}  // namespace

Q7R3XmlFile::Q7R3XmlFile() : document_(nullptr) { type_ = XML_DOCUMENT_NODE; }

Q7R3XmlFile::~Q7R3XmlFile() { Unload(); }

Q7R3String Q7R3XmlFile::GetName() { return "#document"; }
Q7R3String Q7R3XmlFile::GetValue() { return {}; }
int Q7R3XmlFile::GetType() { return XML_DOCUMENT_NODE; }
Q7R3XmlNode* Q7R3XmlFile::GetParentNode() { return nullptr; }
Q7R3XmlFile* Q7R3XmlFile::GetOwnerDoc() { return nullptr; }
Q7R3XmlNodeList* Q7R3XmlFile::GetElementsByTagName(const Q7R3String&) { return nullptr; }

// The file is read here and parsed from memory: the loader that refuses every external entity
// would refuse the document itself if libxml2 opened it.
bool Q7R3XmlFile::LoadFile(const Q7R3String& path) {
    Unload();
    const std::string name(path.begin(), path.end());
    if (name.empty() || name.find('\0') != std::string::npos) {
        orvel::logLine(orvel::LogLevel::Warning, "OvRSSLib: no usable file path given");
        return false;
    }
    std::string error;
    const std::optional<std::string> bytes = orvel::readSmallFile(name, kMaximumDocumentBytes, &error);
    if (!bytes) {
        orvel::logLine(orvel::LogLevel::Warning, "OvRSSLib: " + name + ": " + error);
        return false;
    }
    xmlParserCtxtPtr parser = xmlNewParserCtxt();
    if (parser == nullptr) return false;
    FirstError first;
    xmlDocPtr document;
    {
        const RefusingExternalEntities refusing(parser);
        xmlSetStructuredErrorFunc(&first, KeepFirstError);
        document = xmlCtxtReadMemory(parser, bytes->data(), static_cast<int>(bytes->size()), name.c_str(),
                                     nullptr, kParseOptions);
        xmlSetStructuredErrorFunc(nullptr, nullptr);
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
    firstChild_ = BuildChain(root, this, nullptr, nullptr);
    if (firstChild_ != nullptr) MakeChildList();
    return firstChild_;
}

// No xmlCleanupParser here: it would free libxml2's global state while another thread of the
// process (the property-list reader) may be parsing.
void Q7R3XmlFile::Unload() {
    delete firstChild_;
    firstChild_ = nullptr;
    delete childList_;
    childList_ = nullptr;
    if (document_ != nullptr) xmlFreeDoc(document_);
    document_ = nullptr;
}

}  // namespace Q7R3RSSLib
