#include <libxml/tree.h>

#include <cstring>
#include <memory>

#include "CommentText.h"
#include "CommentWalk.h"
#include "OvRSSLib/Q7R3Content.h"

namespace Q7R3RSSLib {

const char* opml_1_outline_tbl[] = {"text",   "type",    "isComment",   "isBreakPoint",
                                    "xmlUrl", "htmlUrl", "description", "language",
                                    "title",  "version", "item",        nullptr};

namespace {

constexpr int kOutlineItemKey = 10;  // the table's last name, "item", is no attribute

Q7R3XmlElement* AsElement(Q7R3XmlNode* node) { return dynamic_cast<Q7R3XmlElement*>(node); }

Q7R3XmlElement* FirstBelow(Q7R3XmlElement* element, const char* name) {
    Q7R3XmlNodeList* found = element->GetElementsByTagName(name);
    return found ? AsElement(found->GetItem(0)) : nullptr;
}

bool IsOutline(Q7R3XmlNode* node) {
    static const Q7R3String kOutline("outline");
    return node->HasName(kOutline);
}

// The comment's text where the tree keeps it, lent by the file that owns the tree; a copy when
// the wrapper belongs to no file.
std::shared_ptr<const CommentText> TextOfNode(Q7R3XmlNode* comment) {
    const xmlNode* node = comment->GetXMLNodePtr();
    Q7R3XmlFile* file = comment->GetOwnerDoc();
    if (node == nullptr) {
        const Q7R3String value = comment->GetValue();
        return std::make_shared<const CommentText>(
            std::basic_string_view<unsigned char>(value.data(), value.size()));
    }
    const xmlChar* bytes = node->content ? node->content : reinterpret_cast<const xmlChar*>("");
    if (file == nullptr) {
        return std::make_shared<const CommentText>(
            std::basic_string_view<unsigned char>(bytes, std::strlen(reinterpret_cast<const char*>(bytes))));
    }
    auto made = std::make_shared<const CommentText>(bytes);
    file->LendCommentText(made);
    return made;
}

// The outline's fields from its element's attributes in one pass, each from the first attribute
// of its name (the local name, as the element's attribute map names it). A lookup per field
// through the map made a wrapper and a name for every attribute it passed, ten times over.
void ReadFields(Q7R3XmlElement* element, OpmlOutline& outline) {
    const xmlNode* node = element->GetXMLNodePtr();
    if (node == nullptr || node->type != XML_ELEMENT_NODE) return;
    bool taken[kOutlineItemKey] = {};
    for (xmlAttr* attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
        if (attribute->name == nullptr) continue;
        const char* name = reinterpret_cast<const char*>(attribute->name);
        for (int key = 0; key < kOutlineItemKey; ++key) {
            if (taken[key] || std::strcmp(name, opml_1_outline_tbl[key]) != 0) continue;
            taken[key] = true;
            Q7R3String value = Q7R3XmlAttr(attribute, nullptr).GetValue();
            outline.SetElement(static_cast<OpmlOutlineKeyType>(key), value);
            break;
        }
    }
}

using TextMap = std::map<const Q7R3XmlNode*, std::shared_ptr<const CommentText>>;

const std::shared_ptr<const CommentText>& TextOf(TextMap& texts, Q7R3XmlNode* comment) {
    auto& text = texts[comment];
    if (!text) text = TextOfNode(comment);
    return text;
}

}  // namespace

OpmlContent::OpmlContent() : Q7R3Content("OPML") {}

OpmlOutlineVector& OpmlContent::GetOutlines() { return outlines_; }
OpmlHead& OpmlContent::GetHead() { return head_; }
const char** OpmlContent::GetOutlineTable() { return opml_1_outline_tbl; }

void OpmlContent::ParseFile() {
    Q7R3XmlElement* root = RootElement();
    if (root == nullptr) return;
    // The file's comments first, so that the head and the outlines share their texts.
    ForEachCommentBelow(
        xmlFile_, [&](Q7R3XmlNode* comment) { fileComments_.AppendCommentText(TextOf(textOf_, comment)); });
    GetHeadData(FirstBelow(root, "head"));
    GetBodyData(FirstBelow(root, "body"));
    textOf_.clear();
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
    ForEachCommentBelow(head,
                        [&](Q7R3XmlNode* comment) { head_.AppendCommentText(TextOf(textOf_, comment)); });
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
    ReadFields(element, *outline);
    // One pass over the children: a child outline is built once and its comment runs are shared,
    // the comments beside it are taken once, so nothing grows with the square of the depth.
    for (Q7R3XmlNode* child = element->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        Q7R3XmlElement* childOutline = IsOutline(child) ? AsElement(child) : nullptr;
        if (childOutline == nullptr) {
            ForEachCommentAt(
                child, [&](Q7R3XmlNode* comment) { outline->AppendCommentText(TextOf(textOf_, comment)); });
            continue;
        }
        std::unique_ptr<OpmlOutline> built(GetOutlineData(childOutline));
        outline->AppendCommentsOf(*built);
        // Moved, not copied: a copy per level made the cost grow with the square of the depth.
        outline->GetChildOutlines().push_back(std::move(*built));
    }
    return outline.release();
}

}  // namespace Q7R3RSSLib
