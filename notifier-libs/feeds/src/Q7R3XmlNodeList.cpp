#include "OvRSSLib/Q7R3XmlNode.h"

namespace Q7R3RSSLib {

Q7R3XmlNodeList::Q7R3XmlNodeList() : Q7R3XmlNodeList(nullptr, Q7R3String(), false) {}

Q7R3XmlNodeList::Q7R3XmlNodeList(Q7R3XmlNode* root, const Q7R3String& tagName, bool deep)
    : root_(root), tagName_(tagName), deep_(deep), lastIndex_(-1), lastNode_(nullptr), length_(-1) {}

long Q7R3XmlNodeList::GetLength() {
    if (root_ == nullptr) return 0;
    if (length_ < 0) {
        long count = lastNode_ ? lastIndex_ + 1 : 0;
        for (Q7R3XmlNode* node = NextMatch(lastNode_ ? lastNode_ : root_); node; node = NextMatch(node))
            ++count;
        length_ = count;
    }
    return length_;
}

Q7R3XmlNode* Q7R3XmlNodeList::GetItem(long index) {
    if (root_ == nullptr || index < 0 || (length_ >= 0 && index >= length_)) return nullptr;
    Q7R3XmlNode* node = root_;
    long at = -1;
    if (lastNode_ != nullptr && index >= lastIndex_) {
        node = lastNode_;
        at = lastIndex_;
    }
    while (at < index) {
        node = NextMatch(node);
        if (node == nullptr) {
            length_ = at + 1;
            return nullptr;
        }
        ++at;
    }
    lastIndex_ = index;
    lastNode_ = node;
    return node;
}

Q7R3XmlNode* Q7R3XmlNodeList::NextMatch(Q7R3XmlNode* after) const {
    const bool any = tagName_.Compare(reinterpret_cast<const unsigned char*>("*")) == 0;
    for (Q7R3XmlNode* node = NextInOrder(after); node != nullptr; node = NextInOrder(node)) {
        if (any || node->HasName(tagName_)) return node;
    }
    return nullptr;
}

// Document order below the root: a node, its subtree, then its following siblings; a list that
// is not deep sees only the root's own children. Iterative, as chains may be very long.
Q7R3XmlNode* Q7R3XmlNodeList::NextInOrder(Q7R3XmlNode* after) const {
    if ((deep_ || after == root_) && after->GetFirstChild() != nullptr) return after->GetFirstChild();
    for (Q7R3XmlNode* node = after; node != root_;) {
        if (node->GetNextSibling() != nullptr) return node->GetNextSibling();
        node = node->GetParentNode();
        if (node == nullptr) return nullptr;
    }
    return nullptr;
}

}  // namespace Q7R3RSSLib
