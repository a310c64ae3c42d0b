/*
 * Fills an RSS content object from an XML tree already in memory. ParseFile hands the root's
 * children and then the root's later siblings to a FeedRecords, which moves the finished channel,
 * items and comments back here. The other getters build a single kind of record on request from a
 * given element, and give nothing unless the version is exactly "1.0".
 */
#include "FeedRecords.h"
#include "OvRSSLib/Q7R3Content.h"

namespace Q7R3RSSLib {

// Order matters: ChannelFrom reads names by ChannelKeyType index, and kChannelSubjectKey (7) must
// land on "dc:subject".
const char* rss_1_0_ch_tbl[] = {"title",   "link", "description", "dc:language", "dc:rights",
                                "dc:date", "item", "dc:subject",  nullptr};
// The first five follow kItemField's order in FeedRecords.cpp; "dc:subject" must stay at
// kItemSubjectKey (5).
const char* rss_1_0_item_tbl[] = {"title",       "dc:date",    "dc:creator", "link",
                                  "description", "dc:subject", nullptr};

namespace {

bool IsVersion10(const Q7R3String& version) {
    return version.Compare(reinterpret_cast<const unsigned char*>("1.0")) == 0;
}

const xmlNode* NodeOf(Q7R3XmlNode* wrapper) { return wrapper ? wrapper->GetXMLNodePtr() : nullptr; }

}  // namespace

FeedContent::FeedContent() : Q7R3Content("RSS") {}

ChannelVector& FeedContent::GetChannels() { return channels_; }

const char** FeedContent::GetChannelTable(Q7R3String& version) {
    return IsVersion10(version) ? rss_1_0_ch_tbl : nullptr;
}

const char** FeedContent::GetItemTable(Q7R3String& version) {
    return IsVersion10(version) ? rss_1_0_item_tbl : nullptr;
}

// The same records as a reader streaming through the file builds, from the loaded tree: what is
// inside the root, then what follows it.
void FeedContent::ParseFile() {
    const xmlNode* root = NodeOf(RootElement());
    if (root == nullptr) return;
    // For any other version only comments are gathered, so no channel is added.
    FeedRecords records(IsVersion10(version_));
    for (const xmlNode* node = root->children; node != nullptr; node = node->next) records.Take(node);
    for (const xmlNode* node = root->next; node != nullptr; node = node->next) records.Take(node);
    records.MoveInto(*this);
}

void FeedContent::GetChannelData(Q7R3String& version, Q7R3XmlElement* channelElement) {
    const xmlNode* node = NodeOf(channelElement);
    if (node == nullptr || GetChannelTable(version) == nullptr) return;
    Channel channel = ChannelFrom(node);
    GetItemData(version, channelElement, channel.GetChildItems());
    // Appends on each call: after a ParseFile that found a channel, this adds another.
    channels_.push_back(std::move(channel));
}

// Items are taken from the whole document: RSS 1.0 places them beside the channel.
void FeedContent::GetItemData(Q7R3String& version, Q7R3XmlElement* element, ItemVector& items) {
    const xmlNode* root = NodeOf(RootElement());
    if (element == nullptr || root == nullptr || GetItemTable(version) == nullptr) return;
    // Replaces what `items` held; `element` is only checked for null, never searched.
    items = ItemsBelow(root);
}

void FeedContent::GetCategories(Q7R3String& version, Q7R3XmlElement* element, CategoryVector& categories) {
    const xmlNode* node = NodeOf(element);
    if (node == nullptr || !IsVersion10(version)) return;
    const bool isItem = element->GetName().Compare(reinterpret_cast<const unsigned char*>("item")) == 0;
    categories = CategoriesBelow(
        node, isItem ? rss_1_0_item_tbl[kItemSubjectKey] : rss_1_0_ch_tbl[kChannelSubjectKey]);
}

}  // namespace Q7R3RSSLib
