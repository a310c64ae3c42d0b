#include "CommentNode.h"

#include <libxml/tree.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstring>

namespace Q7R3RSSLib {
namespace {

constexpr int kHighestLine = 65535;  // what a node's short line field holds at most

// A copy of megabytes asks for huge pages in the whole ones it spans (x86-64's 2 MiB): it is
// written at once from end to end, and faulting it in page by page cost more than parsing it.
// A hint only: where the system gives none, nothing changes; no memory beyond the copy's is used.
void AskForHugePages(void* start, std::size_t length) {
    constexpr std::uintptr_t kHugePage = 2u << 20;
    const auto first = (reinterpret_cast<std::uintptr_t>(start) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(start) + length) & ~(kHugePage - 1);
    if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

xmlNodePtr NewComment(xmlDocPtr document, const xmlChar* text) {
    const std::size_t length = std::strlen(reinterpret_cast<const char*>(text));
    auto* content = static_cast<xmlChar*>(xmlMallocAtomic(length + 1));
    if (content == nullptr) return nullptr;
    AskForHugePages(content, length);
    std::memcpy(content, text, length + 1);
    xmlNodePtr node = xmlNewDocComment(document, nullptr);
    if (node == nullptr) {
        xmlFree(content);
        return nullptr;
    }
    node->content = content;
    return node;
}

}  // namespace

void AddCommentToTree(void* context, const xmlChar* text) {
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    if (parser == nullptr || parser->myDoc == nullptr || text == nullptr) return;
    xmlNodePtr node = NewComment(parser->myDoc, text);
    if (node == nullptr) {
        parser->wellFormed = 0;
        xmlStopParser(parser);
        return;
    }
    if (parser->linenumbers && parser->input != nullptr)
        node->line = static_cast<unsigned short>(parser->input->line < kHighestLine ? parser->input->line
                                                                                    : kHighestLine);
    // Where libxml2's handler links it: into the document type while in its subsets, else below
    // the open element, or beside the node the parser stands at.
    xmlNodePtr parent = parser->node;
    xmlNodePtr linked;
    if (parser->inSubset == 1) {
        linked = xmlAddChild(reinterpret_cast<xmlNodePtr>(parser->myDoc->intSubset), node);
    } else if (parser->inSubset == 2) {
        linked = xmlAddChild(reinterpret_cast<xmlNodePtr>(parser->myDoc->extSubset), node);
    } else if (parent == nullptr) {
        linked = xmlAddChild(reinterpret_cast<xmlNodePtr>(parser->myDoc), node);
    } else if (parent->type == XML_ELEMENT_NODE) {
        linked = xmlAddChild(parent, node);
    } else {
        linked = xmlAddSibling(parent, node);
    }
    if (linked == nullptr) xmlFreeNode(node);  // nowhere to go (no subset to hold it)
}

}  // namespace Q7R3RSSLib
