#include "FeedRecords.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace Q7R3RSSLib {
namespace {

constexpr int kChannelFields = kChannelDate + 1;
constexpr int kItemFields = kItemDescription + 1;
// A hostile channel may list far more items than follow: no more room than this is taken ahead.
constexpr std::size_t kMaximumReservedItems = 1 << 20;

// The item's fields in the order of ItemKeyType, which the item table's names follow.
Q7R3String& (Item::*const kItemField[])() = {&Item::GetTitle, &Item::GetDate, &Item::GetAuthor,
                                             &Item::GetLink, &Item::GetDescription};
static_assert(std::size(kItemField) == kItemFields && kItemFields == kItemSubjectKey);

// The element's name as the document writes it, with its prefix. Byte by byte against the
// NUL-terminated name, so that most names are told apart at their first byte without measuring
// either text.
bool Named(const xmlNode* node, const char* name) {
    if (node->type != XML_ELEMENT_NODE) return false;
    const auto matches = [&name](const xmlChar* part) {
        for (; *part != 0; ++part, ++name) {
            if (*name != static_cast<char>(*part)) return false;  // also at the end of `name`
        }
        return true;
    };
    const xmlChar* prefix = node->ns ? node->ns->prefix : nullptr;
    if (prefix != nullptr && (!matches(prefix) || *name++ != ':')) return false;
    return matches(node->name) && *name == 0;
}

// The node after `node` in document order below `top`; only elements are entered, as the
// wrappers see the tree. Iterative, as chains may be very long and nesting deep.
const xmlNode* NextBelow(const xmlNode* node, const xmlNode* top) {
    if (node->type == XML_ELEMENT_NODE && node->children != nullptr) return node->children;
    while (node != top && node->next == nullptr) node = node->parent;
    return node == top ? nullptr : node->next;
}

template <typename Visit>
void ForEachBelow(const xmlNode* top, Visit visit) {
    for (const xmlNode* node = NextBelow(top, top); node != nullptr; node = NextBelow(node, top)) visit(node);
}

Q7R3String FirstText(const xmlNode* element) {
    for (const xmlNode* child = element ? element->children : nullptr; child; child = child->next) {
        if (child->type == XML_TEXT_NODE) return child->content ? Q7R3String(child->content) : Q7R3String();
    }
    return {};
}

// One walk below `element` for a record: the first element of each of the table's first `count`
// names, every comment's lines and the first text of every element named as the table's subject
// key, each in document order.
template <int count>
void TakeBelow(const xmlNode* element, const char* const* table, int subjectKey,
               const xmlNode* (&first)[count], Q7R3StringVector& lines, CategoryVector& categories) {
    ForEachBelow(element, [&](const xmlNode* below) {
        if (below->type == XML_COMMENT_NODE) return AppendCommentLines(below, lines);
        if (below->type != XML_ELEMENT_NODE) return;
        for (int key = 0; key < count; ++key) {
            if (first[key] == nullptr && Named(below, table[key])) first[key] = below;
        }
        if (Named(below, table[subjectKey])) categories.emplace_back(FirstText(below));
    });
}

}  // namespace

void AppendCommentLines(const xmlNode* comment, Q7R3StringVector& out) {
    const xmlChar* text = comment->content ? comment->content : reinterpret_cast<const xmlChar*>("");
    AppendLines({text, std::strlen(reinterpret_cast<const char*>(text))}, out);
}

// memchr, not find: the standard traits of unsigned char look at one byte at a time.
void AppendLines(std::basic_string_view<unsigned char> text, Q7R3StringVector& out) {
    const unsigned char* at = text.data();
    const unsigned char* const end = at + text.size();
    std::size_t feeds = 0;
    for (const unsigned char* next = at; (next = static_cast<const unsigned char*>(
                                              std::memchr(next, '\n', static_cast<std::size_t>(end - next))));
         ++next)
        ++feeds;
    // Room once for all the lines, but growing as a vector grows: `out` may gather many comments.
    if (const std::size_t needed = out.size() + feeds + 1; needed > out.capacity())
        out.reserve(std::max(needed, 2 * out.capacity()));
    for (;;) {
        const auto* feed =
            static_cast<const unsigned char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
        out.emplace_back();
        out.back().assign(at, (feed ? feed : end) - at);
        if (feed == nullptr) return;
        at = feed + 1;
    }
}

Channel ChannelFrom(const xmlNode* element) {
    Channel channel;
    const xmlNode* first[kChannelFields] = {};
    Q7R3StringVector lines;
    TakeBelow(element, rss_1_0_ch_tbl, kChannelSubjectKey, first, lines, channel.GetCategories());
    for (int key = 0; key < kChannelFields; ++key) {
        Q7R3String value = FirstText(first[key]);
        channel.SetElement(static_cast<ChannelKeyType>(key), value);
    }
    channel.AppendComments(std::move(lines));  // moved in: SetComments copies every line
    return channel;
}

Item ItemFrom(const xmlNode* element) {
    Item item;
    const xmlNode* first[kItemFields] = {};
    Q7R3StringVector lines;
    TakeBelow(element, rss_1_0_item_tbl, kItemSubjectKey, first, lines, item.GetCategories());
    // Moved into the item's own fields: SetElement would copy each value once more.
    for (int key = 0; key < kItemFields; ++key) (item.*kItemField[key])() = FirstText(first[key]);
    item.AppendComments(std::move(lines));
    return item;
}

ItemVector ItemsBelow(const xmlNode* node) {
    ItemVector items;
    ForEachBelow(node, [&](const xmlNode* below) {
        if (Named(below, "item")) items.push_back(ItemFrom(below));
    });
    return items;
}

CategoryVector CategoriesBelow(const xmlNode* node, const char* name) {
    CategoryVector categories;
    ForEachBelow(node, [&](const xmlNode* below) {
        if (Named(below, name)) categories.emplace_back(FirstText(below));
    });
    return categories;
}

FeedRecords::FeedRecords(bool version10) : version10_(version10) {}

// Whether `node` lies below an item or the taken channel (`top`, the part, included): then its
// comments are already in that record's run.
bool FeedRecords::Covered(const xmlNode* node, const xmlNode* top) const {
    if (!version10_) return false;  // no record is taken
    while (node != top) {
        node = node->parent;
        if (node == nullptr) return false;
        if (node == channelNode_ || Named(node, "item")) return true;
    }
    return false;
}

void FeedRecords::Take(const xmlNode* node) {
    const auto visit = [this, node](const xmlNode* part) {
        if (part->type == XML_COMMENT_NODE) {
            if (!Covered(part, node)) {
                Q7R3StringVector lines;
                AppendCommentLines(part, lines);
                comments_.AppendComments(std::move(lines));
            }
        } else if (!version10_) {
            return;
        } else if (!channelSeen_ && Named(part, "channel")) {
            channel_ = ChannelFrom(part);
            channelSeen_ = true;
            if (!Covered(part, node)) comments_.AppendCommentsOf(channel_);
            channelNode_ = part;
            // The channel lists its items ahead of them: room for all at once, not by doubling.
            std::size_t listed = 0;
            ForEachBelow(part, [&](const xmlNode* below) { listed += Named(below, "rdf:li") ? 1 : 0; });
            items_.reserve(std::min(listed, kMaximumReservedItems));
        } else if (Named(part, "item")) {
            items_.push_back(ItemFrom(part));
            if (!Covered(part, node)) comments_.AppendCommentsOf(items_.back());
        }
    };
    visit(node);
    ForEachBelow(node, visit);
    channelNode_ = nullptr;  // the part is freed next: its address may come again
}

void FeedRecords::MoveInto(FeedContent& content) {
    if (channelSeen_) {
        channel_.GetChildItems() = std::move(items_);
        content.channels_.push_back(std::move(channel_));
    }
    content.fileComments_.AppendCommentsOf(comments_);
}

}  // namespace Q7R3RSSLib
