#include <iterator>

#include "OvRSSLib/Q7R3Content.h"

namespace Q7R3RSSLib {

const char* rss_1_0_ch_tbl[] = {"title",   "link", "description", "dc:language", "dc:rights",
                                "dc:date", "item", "dc:subject",  nullptr};
const char* rss_1_0_item_tbl[] = {"title",       "dc:date",    "dc:creator", "link",
                                  "description", "dc:subject", nullptr};

namespace {

constexpr int kChannelItemKey = 6;
constexpr int kChannelSubjectKey = 7;
constexpr int kItemSubjectKey = 5;
constexpr int kElementKind = 1;
constexpr int kTextKind = 3;

bool IsVersion10(const Q7R3String& version) {
    return version.Compare(reinterpret_cast<const unsigned char*>("1.0")) == 0;
}

Q7R3XmlElement* AsElement(Q7R3XmlNode* node) { return dynamic_cast<Q7R3XmlElement*>(node); }

// The first text child's value; empty when there is none.
Q7R3String FirstText(Q7R3XmlNode* node) {
    for (Q7R3XmlNode* child = node ? node->GetFirstChild() : nullptr; child;
         child = child->GetNextSibling()) {
        if (child->GetType() == kTextKind) return child->GetValue();
    }
    return {};
}

constexpr int kMaxItemKeys = 8;
// The item's fields in the order of ItemKeyType, which the item table's names follow.
Q7R3String& (Item::*const kItemFields[])() = {&Item::GetTitle, &Item::GetDate, &Item::GetAuthor,
                                              &Item::GetLink, &Item::GetDescription};
static_assert(std::size(kItemFields) == kItemSubjectKey && kItemDescription == kItemSubjectKey - 1);

// What an item is read from, gathered in one walk below its element instead of one search per
// field: the first element of each table name at any depth, and every subject.
struct ItemParts {
    Q7R3XmlNode* first[kMaxItemKeys] = {};
    std::vector<Q7R3XmlNode*> subjects;
};

ItemParts ReadItemParts(Q7R3XmlElement* element, const char** table) {
    ItemParts parts;
    if (element == nullptr) return parts;
    Q7R3String names[kMaxItemKeys];
    int keys = 0;
    for (; table[keys] != nullptr && keys < kMaxItemKeys; ++keys) names[keys] = table[keys];
    Q7R3XmlNode* node = element->GetFirstChild();
    while (node != nullptr) {
        if (node->GetType() == kElementKind) {
            for (int key = 0; key < keys; ++key) {
                if (!node->HasName(names[key])) continue;
                if (key == kItemSubjectKey) parts.subjects.push_back(node);
                if (parts.first[key] == nullptr) parts.first[key] = node;
            }
        }
        // Document order, as the searches it stands for.
        if (node->GetFirstChild() != nullptr) {
            node = node->GetFirstChild();
            continue;
        }
        while (node != nullptr && node->GetNextSibling() == nullptr) {
            node = node->GetParentNode();
            if (node == element) node = nullptr;
        }
        if (node != nullptr) node = node->GetNextSibling();
    }
    return parts;
}

}  // namespace

FeedContent::FeedContent() : Q7R3Content("RSS") {}

ChannelVector& FeedContent::GetChannels() { return channels_; }

const char** FeedContent::GetChannelTable(Q7R3String& version) {
    return IsVersion10(version) ? rss_1_0_ch_tbl : nullptr;
}

const char** FeedContent::GetItemTable(Q7R3String& version) {
    return IsVersion10(version) ? rss_1_0_item_tbl : nullptr;
}

void FeedContent::ParseFile() {
    Q7R3XmlElement* root = RootElement();
    if (root == nullptr) return;
    Q7R3XmlNodeList* channels = root->GetElementsByTagName("channel");
    GetChannelData(version_, channels ? AsElement(channels->GetItem(0)) : nullptr);
    GetCommentFromNode(xmlFile_, comments_);
}

void FeedContent::GetChannelData(Q7R3String& version, Q7R3XmlElement* channelElement) {
    const char** table = GetChannelTable(version);
    if (channelElement == nullptr || table == nullptr) return;
    Channel channel;
    for (int key = 0; table[key] != nullptr; ++key) {
        if (key == kChannelItemKey || key == kChannelSubjectKey) continue;
        Q7R3String tag(table[key]);
        Q7R3String value = GetElementValue(tag, channelElement);
        channel.SetElement(static_cast<ChannelKeyType>(key), value);
    }
    Q7R3StringVector comments;
    GetCommentFromNode(channelElement, comments);
    channel.SetComments(comments);
    GetCategories(version, channelElement, channel.GetCategories());
    GetItemData(version, channelElement, channel.GetChildItems());
    channels_.push_back(std::move(channel));
}

// Items are taken from the whole document: RSS 1.0 places them beside the channel.
void FeedContent::GetItemData(Q7R3String& version, Q7R3XmlElement* element, ItemVector& items) {
    Q7R3XmlElement* root = RootElement();
    if (element == nullptr || root == nullptr) return;
    Q7R3XmlNodeList* found = root->GetElementsByTagName("item");
    const char** table = GetItemTable(version);
    if (table == nullptr) return;
    items.clear();
    // One walk through the document: the list finds its length on the way.
    for (long index = 0; found != nullptr; ++index) {
        Q7R3XmlNode* node = found->GetItem(index);
        if (node == nullptr) break;
        Q7R3XmlElement* itemElement = AsElement(node);
        Item& item = items.emplace_back();
        ItemParts parts = ReadItemParts(itemElement, table);
        // Moved into the item's own fields: SetElement would copy each value once more.
        for (int key = 0; key < kItemSubjectKey && table[key] != nullptr; ++key) {
            (item.*kItemFields[key])() = FirstText(parts.first[key]);
        }
        Q7R3StringVector comments;
        GetCommentFromNode(itemElement, comments);
        item.SetComments(comments);
        if (IsVersion10(version)) {
            CategoryVector& categories = item.GetCategories();
            categories.clear();
            for (Q7R3XmlNode* subject : parts.subjects) categories.emplace_back(FirstText(subject));
        }
    }
}

void FeedContent::GetCategories(Q7R3String& version, Q7R3XmlElement* element, CategoryVector& categories) {
    if (element == nullptr || !IsVersion10(version)) return;
    const bool isItem = element->GetName().Compare(reinterpret_cast<const unsigned char*>("item")) == 0;
    Q7R3XmlNodeList subjects(
        element, isItem ? rss_1_0_item_tbl[kItemSubjectKey] : rss_1_0_ch_tbl[kChannelSubjectKey], true);
    const long count = subjects.GetLength();
    categories.assign(static_cast<size_t>(count), Category());
    for (long index = 0; index < count; ++index) {
        for (Q7R3XmlNode* child = subjects.GetItem(index)->GetFirstChild(); child;
             child = child->GetNextSibling()) {
            if (child->GetType() == kTextKind) {
                categories[static_cast<size_t>(index)] = child->GetValue();
                break;
            }
        }
    }
}

}  // namespace Q7R3RSSLib
