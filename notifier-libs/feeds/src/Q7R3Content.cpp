#include "OvRSSLib/Q7R3Content.h"
#include "CommentWalk.h"
#include "FeedRecords.h"

namespace Q7R3RSSLib {
namespace {

constexpr int kTextKind = 3;

// The comment's text where the parser keeps it, without a copy.
void AppendLinesOf(Q7R3XmlNode* comment, Q7R3StringVector& out) {
    const xmlNode* node = comment->GetXMLNodePtr();
    if (node == nullptr) return AppendLines(comment->GetValue(), out);
    AppendCommentLines(node, out);
}

}  // namespace

Q7R3Content::Q7R3Content() : Q7R3Content("Unknown") {}
Q7R3Content::Q7R3Content(const char* contentType) : contentType_(contentType), xmlFile_(nullptr) {}
Q7R3Content::~Q7R3Content() {
    Q7R3StringVector none;
    fileComments_.SetComments(none);  // before the tree, which would cut the texts still held
    delete xmlFile_;
}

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
    const auto& runs = fileComments_.GetCommentRuns();
    std::size_t count = comments_.size();
    for (const auto& run : runs) count += run->size();
    out.clear();
    out.reserve(count);  // room once: a vector doubling to a large feed's lines would hold half again
    out.insert(out.end(), comments_.begin(), comments_.end());
    for (const auto& run : runs) out.insert(out.end(), run->begin(), run->end());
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

void Q7R3Content::GetCommentFromNode(Q7R3XmlNode* node, Q7R3StringVector& out) {
    ForEachCommentBelow(node, [&](Q7R3XmlNode* comment) { AppendLinesOf(comment, out); });
}

void Q7R3Content::GetCommentsAt(Q7R3XmlNode* node, Q7R3StringVector& out) {
    ForEachCommentAt(node, [&](Q7R3XmlNode* comment) { AppendLinesOf(comment, out); });
}

Q7R3XmlElement* Q7R3Content::RootElement() {
    return xmlFile_ ? dynamic_cast<Q7R3XmlElement*>(xmlFile_->GetRootElement()) : nullptr;
}

}  // namespace Q7R3RSSLib
