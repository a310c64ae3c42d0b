/*
 * Wraps a libxml2 tree in nodes of the library's own, linked by parent, first child and siblings.
 * BuildChain makes the wrappers, on the heap or in an arena, and TakeApart destroys them; both
 * loop instead of recursing, and both have to be told the same thing about the arena. Wrappers
 * point into the libxml2 document without owning it, so it has to outlive every use of them. Only
 * elements, text, CDATA and comments get a wrapper.
 */
#include <libxml/tree.h>

#include <cstring>
#include <vector>

#include "OvRSSLib/Q7R3XmlNode.h"
#include "WrapperArena.h"

namespace Q7R3RSSLib {
namespace {

Q7R3String Text(const xmlChar* text) { return text ? Q7R3String(text) : Q7R3String(); }

// On the heap, or in `arena` when there is one.
template <typename Wrapper>
Q7R3XmlNode* Make(WrapperArena* arena) {
    return arena ? new (arena->Allocate(sizeof(Wrapper))) Wrapper : new Wrapper;
}

Q7R3XmlNode* MakeWrapper(xmlNode* node, WrapperArena* arena = nullptr) {
    switch (node->type) {
        case XML_ELEMENT_NODE:
            return Make<Q7R3XmlElement>(arena);
        case XML_TEXT_NODE:
            return Make<Q7R3XmlText>(arena);
        case XML_CDATA_SECTION_NODE:
            return Make<Q7R3XmlCDATA>(arena);
        case XML_COMMENT_NODE:
            return Make<Q7R3XmlComment>(arena);
        default:
            return nullptr;
    }
}

// Has to accept exactly the kinds MakeWrapper makes, because BuildChain uses the wrapper without
// testing it for null.
bool IsWrapped(const xmlNode* node) {
    return node->type == XML_ELEMENT_NODE || node->type == XML_TEXT_NODE ||
           node->type == XML_CDATA_SECTION_NODE || node->type == XML_COMMENT_NODE;
}

bool Equals(const Q7R3String& name, const char* text) {
    return name.Compare(reinterpret_cast<const unsigned char*>(text)) == 0;
}

}  // namespace

Q7R3XmlNode::Q7R3XmlNode()
    : node_(nullptr),
      type_(0),
      parent_(nullptr),
      firstChild_(nullptr),
      nextSibling_(nullptr),
      previousSibling_(nullptr),
      ownerDoc_(nullptr),
      childList_(nullptr),
      attributes_(nullptr) {}

// A node owns its first child and its next sibling.
Q7R3XmlNode::~Q7R3XmlNode() {
    // These chains are deleted as heap nodes, so an owner whose nodes lie in an arena has to take
    // them apart and clear firstChild_ beforehand, as Q7R3XmlFile::Unload does.
    TakeApart(firstChild_, false);
    TakeApart(nextSibling_, false);
    delete childList_;
    delete attributes_;
}

// By rotation instead of recursion: a feed with many items makes sibling chains far longer than
// the stack allows. Each node is unlinked before it goes, so its own destructor finds no chain.
void Q7R3XmlNode::TakeApart(Q7R3XmlNode* node, bool inArena) {
    while (node != nullptr) {
        if (node->firstChild_ != nullptr) {
            // The first child is moved in front of its parent, and the parent comes up again once
            // that child is gone. For A with children B and C the nodes are destroyed in the order
            // B, C, A.
            Q7R3XmlNode* child = node->firstChild_;
            node->firstChild_ = child->nextSibling_;
            child->nextSibling_ = node;
            node = child;
        } else {
            Q7R3XmlNode* next = node->nextSibling_;
            node->nextSibling_ = nullptr;
            if (inArena) {
                // The destructor is needed even here, because the child list and the attribute map
                // are on the heap.
                node->~Q7R3XmlNode();  // its memory goes with the arena
            } else {
                delete node;
            }
            node = next;
        }
    }
}

// Joins prefix and name with a colon, as in "rdf:RDF", so callers compare against the prefix the
// document uses and not its namespace.
Q7R3String Q7R3XmlNode::GetName() {
    if (node_ == nullptr || node_->name == nullptr) return {};
    Q7R3String name;
    if (node_->ns != nullptr && node_->ns->prefix != nullptr) {
        name = node_->ns->prefix;
        name += ':';
    }
    name += node_->name;
    return name;
}

Q7R3String Q7R3XmlNode::GetValue() { return node_ ? Text(node_->content) : Q7R3String(); }
// A wrapper without a libxml2 tree node, such as an attribute's, answers with the type set in its
// constructor.
int Q7R3XmlNode::GetType() { return node_ ? static_cast<int>(node_->type) : type_; }
Q7R3XmlNode* Q7R3XmlNode::GetParentNode() { return parent_; }
// Made on first use: most nodes are never asked for theirs, and a feed has very many nodes.
Q7R3XmlNodeList* Q7R3XmlNode::GetChildNodes() {
    // A node without children makes no list, so callers have to expect null.
    if (firstChild_ != nullptr) MakeChildList();
    return childList_;
}
Q7R3XmlNode* Q7R3XmlNode::GetFirstChild() { return firstChild_; }
Q7R3XmlNode* Q7R3XmlNode::GetNextSibling() { return nextSibling_; }
Q7R3XmlNode* Q7R3XmlNode::GetPreviousSibling() { return previousSibling_; }
Q7R3XmlNamedNodeMap* Q7R3XmlNode::GetAttributes() { return attributes_; }
Q7R3XmlFile* Q7R3XmlNode::GetOwnerDoc() { return ownerDoc_; }
_xmlNode* Q7R3XmlNode::GetXMLNodePtr() { return node_; }

void Q7R3XmlNode::SetupNode(_xmlNode*) {}

// Builds on the heap, which the destructor counts on. The children are linked before the siblings
// are built, so if the second build throws, deleting this node frees the first.
void Q7R3XmlNode::SetupTree(_xmlNode* node, Q7R3XmlFile* ownerDoc, Q7R3XmlNode* parent,
                            Q7R3XmlNode* previous) {
    Record(node, ownerDoc, parent, previous);
    if (node == nullptr) return;
    if (node->type == XML_ELEMENT_NODE) {
        firstChild_ = BuildChain(node->children, ownerDoc, this, nullptr, nullptr);
    }
    nextSibling_ = BuildChain(node->next, ownerDoc, parent, this, nullptr);
}

// Compares against the name GetName would give, without building a string for each node tested.
// The three fixed names are those the text, CDATA and comment wrappers return.
bool Q7R3XmlNode::HasName(const Q7R3String& name) {
    if (node_ == nullptr) return GetName() == name;
    switch (node_->type) {
        case XML_TEXT_NODE:
            return Equals(name, "#text");
        case XML_CDATA_SECTION_NODE:
            return Equals(name, "#cdata");
        case XML_COMMENT_NODE:
            return Equals(name, "#comment");
        case XML_ELEMENT_NODE:
            break;
        default:
            return GetName() == name;
    }
    // Byte by byte, so that most names are told apart at their first byte.
    const unsigned char* bytes = name.data();
    const unsigned char* const end = bytes + name.size();
    // Moves the shared position in the name forward, so the next part is compared from where this
    // one ended.
    auto matches = [&](const xmlChar* part) {
        for (; part != nullptr && *part != 0; ++part, ++bytes) {
            if (bytes == end || *bytes != *part) return false;
        }
        return true;
    };
    const xmlChar* prefix = node_->ns ? node_->ns->prefix : nullptr;
    if (prefix != nullptr && (!matches(prefix) || bytes == end || *bytes++ != ':')) return false;
    // The name has to be used up as well: for the node rdf:RDF, "rdf:RDFx" matches every byte and
    // is still refused because one is left over.
    return matches(node_->name) && bytes == end;
}

void Q7R3XmlNode::Record(_xmlNode* node, Q7R3XmlFile* ownerDoc, Q7R3XmlNode* parent, Q7R3XmlNode* previous) {
    node_ = node;
    ownerDoc_ = ownerDoc;
    parent_ = parent;
    previousSibling_ = previous;
}

void Q7R3XmlNode::MakeChildList() {
    if (childList_ == nullptr) childList_ = new Q7R3XmlNodeList(this, "*", false);
}

// Builds depth first with a stack of the sibling chains still to finish, so that neither long
// chains nor deep nesting recurse.
Q7R3XmlNode* Q7R3XmlNode::BuildChain(_xmlNode* first, Q7R3XmlFile* ownerDoc, Q7R3XmlNode* parent,
                                     Q7R3XmlNode* previous, WrapperArena* arena) {
    // The place where a chain of siblings goes on: the next node to look at, the parent and
    // previous wrapper it will get, and the pointer that is to receive it.
    struct Chain {
        xmlNode* next;
        Q7R3XmlNode* parent;
        Q7R3XmlNode** slot;
        Q7R3XmlNode* previous;
    };
    Q7R3XmlNode* result = nullptr;
    try {
        std::vector<Chain> unfinished;
        Chain chain{first, parent, &result, previous};
        for (;;) {
            while (chain.next != nullptr && !IsWrapped(chain.next)) chain.next = chain.next->next;
            if (chain.next == nullptr) {
                // A chain has ended. With nothing left on the stack the tree is complete;
                // otherwise the parent's own siblings are next.
                if (unfinished.empty()) break;
                chain = unfinished.back();
                unfinished.pop_back();
                continue;
            }
            xmlNode* node = chain.next;
            Q7R3XmlNode* wrapper = MakeWrapper(node, arena);
            // Nothing may throw between making the wrapper and storing it in its slot, or it would
            // be out of reach of the cleanup below.
            wrapper->Record(node, ownerDoc, chain.parent, chain.previous);
            *chain.slot = wrapper;
            // The next wrapper hangs on this one, so siblings are linked across nodes that were
            // skipped, such as processing instructions.
            Chain rest{node->next, chain.parent, &wrapper->nextSibling_, wrapper};
            if (node->type == XML_ELEMENT_NODE && node->children != nullptr) {
                // The siblings wait while the children are built. For an element a holding b and a
                // text, the order is a, b, the text, and then whatever follows a; the stack grows
                // with nesting depth, not with chain length.
                unfinished.push_back(rest);
                chain = Chain{node->children, wrapper, &wrapper->firstChild_, nullptr};
            } else {
                chain = rest;
            }
        }
    } catch (...) {
        TakeApart(result, arena != nullptr);  // everything built so far hangs below it
        throw;
    }
    return result;
}

// Compares identity, not content: two wrappers of one libxml2 node are equal, while two elements
// that read the same are not.
bool operator==(Q7R3XmlNode& left, Q7R3XmlNode& right) {
    return left.GetXMLNodePtr() == right.GetXMLNodePtr();
}

Q7R3XmlNode* Q7R3XmlGenerateNode(_xmlNode* node) {
    if (node == nullptr) return nullptr;
    Q7R3XmlNode* wrapper = MakeWrapper(node);
    if (wrapper != nullptr) wrapper->SetupNode(node);
    return wrapper;
}

// Wraps the first suitable node from the given one on, together with its later siblings and
// everything below them. The caller owns the result, and deleting it frees the whole chain.
Q7R3XmlNode* Q7R3XmlGenerateTree(_xmlNode* node, Q7R3XmlFile* ownerDoc, Q7R3XmlNode* parent,
                                 Q7R3XmlNode* previous) {
    while (node != nullptr && !IsWrapped(node)) node = node->next;
    if (node == nullptr) return nullptr;
    Q7R3XmlNode* wrapper = MakeWrapper(node);
    try {
        wrapper->SetupTree(node, ownerDoc, parent, previous);
    } catch (...) {
        // Whatever SetupTree had linked so far goes with the wrapper.
        delete wrapper;
        throw;
    }
    return wrapper;
}

}  // namespace Q7R3RSSLib
