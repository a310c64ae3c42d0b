#include <memory>

#include "OvRSSLib/Q7R3Content.h"

namespace Q7R3RSSLib {

const char* opml_1_outline_tbl[] = {"text",   "type",    "isComment",   "isBreakPoint",
                                    "xmlUrl", "htmlUrl", "description", "language",
                                    "title",  "version", "item",        nullptr};

namespace {

constexpr int kOutlineItemKey = 10;

Q7R3XmlElement* AsElement(Q7R3XmlNode* node) { return dynamic_cast<Q7R3XmlElement*>(node); }

Q7R3XmlElement* FirstBelow(Q7R3XmlElement* element, const char* name) {
    Q7R3XmlNodeList* found = element->GetElementsByTagName(name);
    return found ? AsElement(found->GetItem(0)) : nullptr;
}

// The outline elements whose parent is `parent` itself, in document order: one pass over the
// children (a deep search filtered by parent cost a walk of the whole subtree at every level).
std::vector<Q7R3XmlElement*> ChildOutlines(Q7R3XmlElement* parent) {
    static const Q7R3String kOutline("outline");
    std::vector<Q7R3XmlElement*> children;
    for (Q7R3XmlNode* child = parent->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (child->HasName(kOutline)) {
            if (Q7R3XmlElement* element = AsElement(child)) children.push_back(element);
        }
    }
    return children;
}

}  // namespace

OpmlContent::OpmlContent() : Q7R3Content("OPML") {}

OpmlOutlineVector& OpmlContent::GetOutlines() { return outlines_; }
OpmlHead& OpmlContent::GetHead() { return head_; }
const char** OpmlContent::GetOutlineTable() { return opml_1_outline_tbl; }

void OpmlContent::ParseFile() {
    Q7R3XmlElement* root = RootElement();
    if (root == nullptr) return;
    GetHeadData(FirstBelow(root, "head"));
    GetBodyData(FirstBelow(root, "body"));
    GetCommentFromNode(xmlFile_, comments_);
}

void OpmlContent::GetHeadData(Q7R3XmlElement* head) {
    if (head == nullptr) return;
    const auto value = [&](const char* name) {
        Q7R3String tag(name);
        return GetElementValue(tag, head);
    };
    Q7R3String title = value("title"), created = value("dateCreated"), modified = value("dateModified"),
               owner = value("ownerName"), email = value("ownerEmail");
    head_.SetTitle(title);
    head_.SetCreatedDate(created);
    head_.SetModifiedDate(modified);
    head_.SetOwnerName(owner);
    head_.SetOwnerEmail(email);
    Q7R3StringVector comments;
    head_.GetComments(comments);
    GetCommentFromNode(head, comments);
    head_.SetComments(comments);
}

void OpmlContent::GetBodyData(Q7R3XmlElement* body) {
    if (body == nullptr) return;
    for (Q7R3XmlElement* element : ChildOutlines(body)) {
        std::unique_ptr<OpmlOutline> outline(GetOutlineData(element));
        outlines_.push_back(std::move(*outline));
    }
}

OpmlOutline* OpmlContent::GetOutlineData(Q7R3XmlElement* element) {
    if (element == nullptr) return nullptr;
    auto outline = std::make_unique<OpmlOutline>();
    Q7R3XmlNamedNodeMap* attributes = element->GetAttributes();
    if (attributes->GetLength() > 0) {
        for (int key = 0; opml_1_outline_tbl[key] != nullptr; ++key) {
            if (key == kOutlineItemKey) continue;
            Q7R3XmlNode* attribute = attributes->GetNamedItem(opml_1_outline_tbl[key]);
            if (attribute == nullptr) continue;
            Q7R3String value = attribute->GetValue();
            outline->SetElement(static_cast<OpmlOutlineKeyType>(key), value);
        }
    }
    for (Q7R3XmlElement* child : ChildOutlines(element)) {
        // Moved, not copied: a copy per level made the cost grow with the square of the depth.
        std::unique_ptr<OpmlOutline> built(GetOutlineData(child));
        outline->GetChildOutlines().push_back(std::move(*built));
    }
    Q7R3StringVector comments;
    GetCommentFromNode(element, comments);
    outline->SetComments(comments);
    return outline.release();
}

}  // namespace Q7R3RSSLib
