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

bool IsOutline(Q7R3XmlNode* node) {
    static const Q7R3String kOutline("outline");
    return node->HasName(kOutline);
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
    for (Q7R3XmlNode* child = body->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        Q7R3XmlElement* element = IsOutline(child) ? AsElement(child) : nullptr;
        if (element == nullptr) continue;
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
    // One pass over the children: a child outline is built once and its comment lines are shared,
    // the comments beside it are read once, so nothing grows with the square of the depth.
    Q7R3StringVector beside;
    for (Q7R3XmlNode* child = element->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        Q7R3XmlElement* childOutline = IsOutline(child) ? AsElement(child) : nullptr;
        if (childOutline == nullptr) {
            GetCommentsAt(child, beside);
            continue;
        }
        outline->AppendComments(std::move(beside));
        beside.clear();
        std::unique_ptr<OpmlOutline> built(GetOutlineData(childOutline));
        outline->AppendCommentsOf(*built);
        // Moved, not copied: a copy per level made the cost grow with the square of the depth.
        outline->GetChildOutlines().push_back(std::move(*built));
    }
    outline->AppendComments(std::move(beside));
    return outline.release();
}

}  // namespace Q7R3RSSLib
