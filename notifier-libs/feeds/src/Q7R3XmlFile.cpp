#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "OvRSSLib/Q7R3XmlNode.h"
#include "RefusedEntities.h"
#include "WrapperArena.h"
#include "orvel/log.h"
#include "orvel/small_file.h"

namespace Q7R3RSSLib {
namespace {

// DTD loading and default attributes (a DTD inside the document still declares them), no blank
// text nodes, no redundant namespace declarations; never the network.
constexpr int kParseOptions = XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR | XML_PARSE_NOBLANKS | XML_PARSE_NSCLEAN |
                              XML_PARSE_NONET | XML_PARSE_COMPACT;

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

// Hands libxml2 the checked file's bytes as it asks for them, never more than the size it had
// when it was checked: a file that grows meanwhile is cut, and then refused as not well-formed.
struct BoundedFile {
    orvel::UniqueFd fd;
    std::uintmax_t left;
};

int ReadBounded(void* context, char* buffer, int length) {
    auto* file = static_cast<BoundedFile*>(context);
    const auto wanted =
        static_cast<size_t>(std::min<std::uintmax_t>(file->left, static_cast<std::uintmax_t>(length)));
    for (;;) {
        const ssize_t got = ::read(file->fd.get(), buffer, wanted);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        file->left -= static_cast<std::uintmax_t>(got);
        return static_cast<int>(got);
    }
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

// The file is opened here and handed to the parser as a stream: the loader that refuses every
// external entity would refuse the document itself if libxml2 opened it.
bool Q7R3XmlFile::LoadFile(const Q7R3String& path) {
    Unload();
    const std::string name(path.begin(), path.end());
    if (name.empty() || name.find('\0') != std::string::npos) {
        orvel::logLine(orvel::LogLevel::Warning, "OvRSSLib: no usable file path given");
        return false;
    }
    std::string error;
    BoundedFile file{orvel::openSmallFile(name, Q7R3XmlFile::kMaximumFileBytes, &error), 0};
    struct stat info {};
    if (file.fd && ::fstat(file.fd.get(), &info) != 0) error = "cannot read it";
    if (!error.empty()) {
        orvel::logLine(orvel::LogLevel::Warning, "OvRSSLib: " + name + ": " + error);
        return false;
    }
    file.left = static_cast<std::uintmax_t>(info.st_size);
    xmlParserCtxtPtr parser = xmlNewParserCtxt();
    if (parser == nullptr) return false;
    FirstError first;
    xmlDocPtr document;
    {
        const RefusingExternalEntities refusing(parser);
        xmlSetStructuredErrorFunc(&first, KeepFirstError);
        document = xmlCtxtReadIO(parser, ReadBounded, nullptr, &file, name.c_str(), nullptr, kParseOptions);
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
    auto arena = std::make_unique<WrapperArena>();
    firstChild_ = BuildChain(root, this, nullptr, nullptr, arena.get());
    arena_ = arena.release();
    return firstChild_;
}

// No xmlCleanupParser here: it would free libxml2's global state while another thread of the
// process (the property-list reader) may be parsing.
void Q7R3XmlFile::Unload() {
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
