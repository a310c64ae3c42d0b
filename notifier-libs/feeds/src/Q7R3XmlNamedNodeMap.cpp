/*
 * Shows an element's attributes and, after them, its namespace declarations as one indexed list.
 * The map holds a single wrapper at a time, made by GetItem and freed by the next call. It also
 * remembers where the last hit was, so that a forward scan such as GetNamedItem's does not start
 * over at each index.
 */
#include <libxml/tree.h>

#include "OvRSSLib/Q7R3XmlNode.h"

namespace Q7R3RSSLib {

Q7R3XmlNamedNodeMap::Q7R3XmlNamedNodeMap()
    : owner_(nullptr),
      currentItem_(nullptr),
      lastIndex_(-1),
      lastAttribute_(nullptr),
      lastNamespace_(nullptr) {}

Q7R3XmlNamedNodeMap::~Q7R3XmlNamedNodeMap() { delete currentItem_; }

void Q7R3XmlNamedNodeMap::SetNamedNodeMap(Q7R3XmlNode* element) {
    owner_ = element;
    // The remembered pointers belong to the former element; -1 keeps GetItem from using them.
    lastIndex_ = -1;
}

long Q7R3XmlNamedNodeMap::GetLength() {
    xmlNode* element = owner_ ? owner_->GetXMLNodePtr() : nullptr;
    if (element == nullptr || element->type != XML_ELEMENT_NODE) return 0;
    long count = 0;
    for (xmlAttr* attribute = element->properties; attribute; attribute = attribute->next) ++count;
    for (xmlNs* ns = element->nsDef; ns; ns = ns->next) ++count;
    return count;
}

Q7R3XmlNode* Q7R3XmlNamedNodeMap::GetItem(long index) {
    // Done even when the call then fails, so the previous item is gone in either case.
    delete currentItem_;
    currentItem_ = nullptr;
    xmlNode* element = owner_ ? owner_->GetXMLNodePtr() : nullptr;
    if (element == nullptr || element->type != XML_ELEMENT_NODE || index < 0) return nullptr;
    // Attributes first, then namespace declarations; the walk starts at the last index when it can.
    long at = 0;
    xmlAttr* attribute = element->properties;
    xmlNs* ns = element->nsDef;
    // The lists are walked forwards only, so an index before the last hit starts again at the
    // front.
    if (lastIndex_ >= 0 && lastIndex_ <= index) {
        at = lastIndex_;
        attribute = lastAttribute_;
        ns = lastNamespace_;
    }
    // With 2 attributes and 1 declaration, index 2 runs off the attributes at 2 and lands on the
    // declaration; index 3 runs off both and gives null.
    for (; attribute != nullptr && at < index; ++at) attribute = attribute->next;
    if (attribute == nullptr)
        for (; ns != nullptr && at < index; ++at) ns = ns->next;
    if (at != index || (attribute == nullptr && ns == nullptr)) return nullptr;
    lastIndex_ = index;
    lastAttribute_ = attribute;
    lastNamespace_ = ns;
    if (attribute != nullptr) return currentItem_ = new Q7R3XmlAttr(attribute, owner_->GetOwnerDoc());
    return currentItem_ = new Q7R3XmlNamespace(ns, owner_->GetOwnerDoc());
}

// The first match wins, and it stays valid until the next GetItem or GetNamedItem on this map.
Q7R3XmlNode* Q7R3XmlNamedNodeMap::GetNamedItem(const Q7R3String& name) {
    const long length = GetLength();
    for (long index = 0; index < length; ++index) {
        Q7R3XmlNode* item = GetItem(index);
        if (item != nullptr && item->GetName() == name) return item;
    }
    return nullptr;
}

}  // namespace Q7R3RSSLib
