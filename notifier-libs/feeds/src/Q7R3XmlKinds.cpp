/*
 * Gives each kind of XML node its own answers on top of the common wrapper. Elements make their
 * attribute map on first use and remember tag searches that found something. Attributes and
 * namespace declarations are read straight from libxml2's structures and stand outside the tree,
 * so they report no parent, children or siblings. Text, CDATA and comments differ only in name and
 * type.
 */
#include <libxml/tree.h>

#include "OvRSSLib/Q7R3XmlNode.h"

namespace Q7R3RSSLib {
namespace {

constexpr int kAttributeKind = XML_ATTRIBUTE_NODE;

}  // namespace

Q7R3XmlElement::Q7R3XmlElement() = default;
Q7R3XmlElement::~Q7R3XmlElement() = default;

// An element has no value of its own: its text lies in its child nodes.
Q7R3String Q7R3XmlElement::GetValue() { return {}; }
int Q7R3XmlElement::GetType() { return XML_ELEMENT_NODE; }

Q7R3XmlNamedNodeMap* Q7R3XmlElement::GetAttributes() {
    if (attributes_ == nullptr) {
        attributes_ = new Q7R3XmlNamedNodeMap;
        attributes_->SetNamedNodeMap(this);
    }
    return attributes_;
}

Q7R3String Q7R3XmlElement::GetAttribute(const Q7R3String& name) {
    Q7R3XmlNode* attribute = GetAttributeNode(name);
    return attribute ? attribute->GetValue() : Q7R3String();
}

// The node belongs to the attribute map, which frees it at its next lookup, so callers must copy
// what they need first, as GetAttribute does.
Q7R3XmlNode* Q7R3XmlElement::GetAttributeNode(const Q7R3String& name) {
    return GetAttributes()->GetNamedItem(name);
}

Q7R3XmlNodeList* Q7R3XmlElement::GetElementsByTagName(const Q7R3String& name) {
    if (auto cached = lists_.find(name); cached != lists_.end()) return &cached->second;
    Q7R3XmlNodeList list(this, name, true);
    // A search without a hit returns null and is not remembered, so asking again walks the tree
    // again.
    if (list.GetItem(0) == nullptr) return nullptr;
    // The caller gets a pointer to the element's own copy and must not delete it.
    return &lists_.emplace(name, list).first->second;
}

Q7R3XmlAttr::Q7R3XmlAttr() : attribute_(nullptr) { type_ = kAttributeKind; }

Q7R3XmlAttr::Q7R3XmlAttr(_xmlAttr* attribute, Q7R3XmlFile* ownerDoc) : attribute_(attribute) {
    type_ = kAttributeKind;
    ownerDoc_ = ownerDoc;
}

// The name libxml2 keeps for the attribute, without joining a prefix: for rdf:about with its
// prefix declared this is "about".
Q7R3String Q7R3XmlAttr::GetName() {
    return attribute_ && attribute_->name ? Q7R3String(attribute_->name) : Q7R3String();
}

// Reads the first child alone; an attribute without a child, or whose first child has no content,
// gives an empty string.
Q7R3String Q7R3XmlAttr::GetValue() {
    if (attribute_ == nullptr || attribute_->children == nullptr ||
        attribute_->children->content == nullptr) {
        return {};
    }
    return Q7R3String(attribute_->children->content);
}

int Q7R3XmlAttr::GetType() { return kAttributeKind; }
Q7R3XmlNode* Q7R3XmlAttr::GetParentNode() { return nullptr; }
Q7R3XmlNodeList* Q7R3XmlAttr::GetChildNodes() { return nullptr; }
Q7R3XmlNode* Q7R3XmlAttr::GetFirstChild() { return nullptr; }
Q7R3XmlNode* Q7R3XmlAttr::GetNextSibling() { return nullptr; }
Q7R3XmlNode* Q7R3XmlAttr::GetPreviousSibling() { return nullptr; }
Q7R3XmlNamedNodeMap* Q7R3XmlAttr::GetAttributes() { return nullptr; }

Q7R3XmlNamespace::Q7R3XmlNamespace() : namespace_(nullptr) {}

Q7R3XmlNamespace::Q7R3XmlNamespace(_xmlNs* ns, Q7R3XmlFile* ownerDoc)
    : Q7R3XmlAttr(nullptr, ownerDoc), namespace_(ns) {}

// A default declaration is named "xmlns", one for the prefix dc "xmlns:dc".
Q7R3String Q7R3XmlNamespace::GetName() {
    Q7R3String name("xmlns");
    if (namespace_ != nullptr && namespace_->prefix != nullptr) {
        name += ':';
        name += namespace_->prefix;
    }
    return name;
}

Q7R3String Q7R3XmlNamespace::GetValue() {
    return namespace_ && namespace_->href ? Q7R3String(namespace_->href) : Q7R3String();
}

Q7R3XmlCharData::Q7R3XmlCharData() = default;
Q7R3XmlNodeList* Q7R3XmlCharData::GetChildNodes() { return nullptr; }
Q7R3XmlNode* Q7R3XmlCharData::GetFirstChild() { return nullptr; }
Q7R3XmlNamedNodeMap* Q7R3XmlCharData::GetAttributes() { return nullptr; }
// Counts bytes, not characters: libxml2 keeps text as UTF-8, so an accented letter can count as 2.
long Q7R3XmlCharData::GetLength() { return GetValue().GetLength(); }

Q7R3XmlText::Q7R3XmlText() = default;
// HasName in the node code spells this name, "#cdata" and "#comment" itself, so a change has to be
// made in both places.
Q7R3String Q7R3XmlText::GetName() { return "#text"; }
int Q7R3XmlText::GetType() { return XML_TEXT_NODE; }

Q7R3XmlCDATA::Q7R3XmlCDATA() = default;
Q7R3String Q7R3XmlCDATA::GetName() { return "#cdata"; }
int Q7R3XmlCDATA::GetType() { return XML_CDATA_SECTION_NODE; }

Q7R3XmlComment::Q7R3XmlComment() = default;
Q7R3String Q7R3XmlComment::GetName() { return "#comment"; }
int Q7R3XmlComment::GetType() { return XML_COMMENT_NODE; }

}  // namespace Q7R3RSSLib
