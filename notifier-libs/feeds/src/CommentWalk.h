// The comments below a wrapper node in document order, found by a walk instead of recursion per
// level, so that the stack does not grow with the nesting.
#pragma once

#include "OvRSSLib/Q7R3XmlNode.h"

namespace Q7R3RSSLib {

inline constexpr int kCommentNodeKind = 8;

template <typename Visit>
void ForEachCommentBelow(Q7R3XmlNode* node, Visit visit) {
    if (node == nullptr) return;
    Q7R3XmlNode* current = node->GetFirstChild();
    while (current != nullptr) {
        if (current->GetType() == kCommentNodeKind) visit(current);
        if (current->GetFirstChild() != nullptr) {
            current = current->GetFirstChild();
            continue;
        }
        while (current != nullptr && current->GetNextSibling() == nullptr) {
            current = current->GetParentNode();
            if (current == node) current = nullptr;
        }
        if (current != nullptr) current = current->GetNextSibling();
    }
}

// The node itself when it is a comment, then the comments below it.
template <typename Visit>
void ForEachCommentAt(Q7R3XmlNode* node, Visit visit) {
    if (node->GetType() == kCommentNodeKind) visit(node);
    ForEachCommentBelow(node, visit);
}

}  // namespace Q7R3RSSLib
