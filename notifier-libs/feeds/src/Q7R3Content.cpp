#include "OvRSSLib/Q7R3Content.h"
#include "FeedRecords.h"

namespace Q7R3RSSLib {
namespace {

constexpr int kTextKind = 3;
constexpr int kCommentKind = 8;

// The comment's text where the parser keeps it, without a copy.
void AppendLinesOf(Q7R3XmlNode* comment, Q7R3StringVector& out) {
    const xmlNode* node = comment->GetXMLNodePtr();
    if (node == nullptr) return AppendLines(comment->GetValue(), out);
    AppendCommentLines(node, out);
}

}  // namespace

Q7R3Content::Q7R3Content() : Q7R3Content("Unknown") {}
Q7R3Content::Q7R3Content(const char* contentType) : contentType_(contentType), xmlFile_(nullptr) {}
Q7R3Content::~Q7R3Content() { delete xmlFile_; }

void Q7R3Content::ParseFile() {}

Q7R3String& Q7R3Content::GetContentType() { return contentType_; }
Q7R3String& Q7R3Content::GetVersion() { return version_; }
Q7R3XmlFile* Q7R3Content::GetXmlFile() { return xmlFile_; }
void Q7R3Content::SetVersion(Q7R3String& version) { version_ = version; }

void Q7R3Content::SetXmlFile(Q7R3XmlFile* file) {
    if (file == xmlFile_) return;
    delete xmlFile_;
    xmlFile_ = file;
}

long Q7R3Content::GetComments(Q7R3StringVector& out) {
    out = comments_;
    return static_cast<long>(out.size());
}

Q7R3String Q7R3Content::GetElementValue(Q7R3String& tag, Q7R3XmlElement* element) {
    if (element == nullptr) return {};
    // A list of our own, not the element's: one search needs no list kept for every tag.
    Q7R3XmlNodeList list(element, tag, true);
    Q7R3XmlNode* found = list.GetItem(0);
    if (found == nullptr) return {};
    for (Q7R3XmlNode* child = found->GetFirstChild(); child; child = child->GetNextSibling()) {
        if (child->GetType() == kTextKind) return child->GetValue();
    }
    return {};
}

// A walk in document order instead of recursion per level: the order is the same, the stack
// does not grow with the nesting.
void Q7R3Content::GetCommentFromNode(Q7R3XmlNode* node, Q7R3StringVector& out) {
    if (node == nullptr || node->GetFirstChild() == nullptr) return;
    Q7R3XmlNode* current = node->GetFirstChild();
    while (current != nullptr) {
        if (current->GetType() == kCommentKind) AppendLinesOf(current, out);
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

void Q7R3Content::GetCommentsAt(Q7R3XmlNode* node, Q7R3StringVector& out) {
    if (node->GetType() == kCommentKind) AppendLinesOf(node, out);
    GetCommentFromNode(node, out);
}

Q7R3XmlElement* Q7R3Content::RootElement() {
    return xmlFile_ ? dynamic_cast<Q7R3XmlElement*>(xmlFile_->GetRootElement()) : nullptr;
}

}  // namespace Q7R3RSSLib
