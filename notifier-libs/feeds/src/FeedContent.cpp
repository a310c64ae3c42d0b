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
constexpr int kTextKind = 3;

bool IsVersion10(const Q7R3String& version) {
    return version.Compare(reinterpret_cast<const unsigned char*>("1.0")) == 0;
}

Q7R3XmlElement* AsElement(Q7R3XmlNode* node) { return dynamic_cast<Q7R3XmlElement*>(node); }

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
    const long count = found ? found->GetLength() : 0;
    items.assign(static_cast<size_t>(count), Item());
    for (long index = 0; index < count; ++index) {
        Q7R3XmlElement* itemElement = AsElement(found->GetItem(index));
        Item& item = items[static_cast<size_t>(index)];
        for (int key = 0; table[key] != nullptr; ++key) {
            if (key == kItemSubjectKey) continue;
            Q7R3String tag(table[key]);
            Q7R3String value = GetElementValue(tag, itemElement);
            item.SetElement(static_cast<ItemKeyType>(key), value);
        }
        Q7R3StringVector comments;
        GetCommentFromNode(itemElement, comments);
        item.SetComments(comments);
        GetCategories(version, itemElement, item.GetCategories());
    }
}

void FeedContent::GetCategories(Q7R3String& version, Q7R3XmlElement* element, CategoryVector& categories) {
    if (element == nullptr || !IsVersion10(version)) return;
    const bool isItem = element->GetName().Compare(reinterpret_cast<const unsigned char*>("item")) == 0;
    Q7R3XmlNodeList* subjects = element->GetElementsByTagName(isItem ? rss_1_0_item_tbl[kItemSubjectKey]
                                                                     : rss_1_0_ch_tbl[kChannelSubjectKey]);
    const long count = subjects ? subjects->GetLength() : 0;
    categories.assign(static_cast<size_t>(count), Category());
    for (long index = 0; index < count; ++index) {
        for (Q7R3XmlNode* child = subjects->GetItem(index)->GetFirstChild(); child;
             child = child->GetNextSibling()) {
            if (child->GetType() == kTextKind) {
                categories[static_cast<size_t>(index)] = child->GetValue();
                break;
            }
        }
    }
}

}  // namespace Q7R3RSSLib
