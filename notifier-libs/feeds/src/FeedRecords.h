// An RSS 1.0 feed's records built straight from libxml2's nodes, part by part in document order,
// so that a reader streaming through the file can free each part once it is taken.
#pragma once

#include <libxml/tree.h>

#include <string_view>

#include "OvRSSLib/Q7R3Content.h"

namespace Q7R3RSSLib {

// The namespace RSS 1.0 gives its elements.
inline constexpr const char* kRss10Namespace = "http://purl.org/rss/1.0/";
// Where the subject element's name stands in rss_1_0_ch_tbl and rss_1_0_item_tbl.
inline constexpr int kChannelSubjectKey = 7;
inline constexpr int kItemSubjectKey = 5;

// Appends the comment's lines, cut at each line feed; the piece after the last one is a line.
void AppendLines(std::basic_string_view<unsigned char> comment, Q7R3StringVector& out);
void AppendCommentLines(const xmlNode* comment, Q7R3StringVector& out);

// The channel's fields, comment lines and subjects (not its items).
Channel ChannelFrom(const xmlNode* channel);
// The item's fields, comment lines and subjects.
Item ItemFrom(const xmlNode* item);
// Every item below `node`, in document order.
ItemVector ItemsBelow(const xmlNode* node);
// The first text of every element named `name` below `node`, in document order.
CategoryVector CategoriesBelow(const xmlNode* node, const char* name);

class FeedRecords {
public:
    // Only an RSS 1.0 feed gives a channel and items; any gives its comments.
    explicit FeedRecords(bool version10);

    // Takes `node` and everything below it: its comment lines, the first channel, every item.
    // A comment below an item or the taken channel comes with that record's run.
    void Take(const xmlNode* node);
    // Hands the records over: the channel with every item when there was a channel.
    void MoveInto(FeedContent& content);

private:
    bool Covered(const xmlNode* node, const xmlNode* top) const;

    bool version10_;
    bool channelSeen_ = false;
    Channel channel_;
    ItemVector items_;
    // Every comment once, in document order: those of a taken item or channel as its own run.
    Q7R3Object comments_{"Comments"};
    const xmlNode* channelNode_ = nullptr;  // the taken channel, while its part is being taken
};

}  // namespace Q7R3RSSLib
