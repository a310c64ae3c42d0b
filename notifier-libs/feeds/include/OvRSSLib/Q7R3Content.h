// Content objects: one loaded feed or outline file turned into records.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "OvRSSLib/Q7R3Object.h"
#include "OvRSSLib/Q7R3XmlNode.h"

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace Q7R3RSSLib {

// Element and attribute names, each list ending with a null pointer; a name's position is its
// record key.
extern const char* rss_1_0_ch_tbl[];
extern const char* rss_1_0_item_tbl[];
extern const char* opml_1_outline_tbl[];

class Q7R3Content {
public:
    Q7R3Content();
    virtual ~Q7R3Content();
    Q7R3Content(const Q7R3Content&) = delete;
    Q7R3Content& operator=(const Q7R3Content&) = delete;
    // Does nothing here; the feed and outline contents make their records.
    virtual void ParseFile();

    Q7R3String& GetContentType();
    Q7R3String& GetVersion();
    // Null for an RSS 1.0 feed analysed by Q7R3Base: its records are built while it is read,
    // and no tree is kept.
    Q7R3XmlFile* GetXmlFile();
    void SetVersion(Q7R3String& version);
    // The content owns the file from now on.
    void SetXmlFile(Q7R3XmlFile* file);
    // Replaces what `out` holds with every comment line of the file; returns their number.
    long GetComments(Q7R3StringVector& out);

    // The first text child of the first `tag` element at any depth below `element`.
    Q7R3String GetElementValue(Q7R3String& tag, Q7R3XmlElement* element);
    // Appends the lines of every comment below `node`, in document order.
    void GetCommentFromNode(Q7R3XmlNode* node, Q7R3StringVector& out);
    // The node's own lines when it is a comment, then those below it.
    void GetCommentsAt(Q7R3XmlNode* node, Q7R3StringVector& out);

protected:
    explicit Q7R3Content(const char* contentType);
    Q7R3XmlElement* RootElement();

    Q7R3String contentType_;
    Q7R3StringVector comments_;
    // The file's comments after those lines, in runs shared with the records that hold them
    // (a feed's items and channel, an outline file's comment texts, cut only when read).
    Q7R3Object fileComments_{"Comments"};
    Q7R3String version_;
    Q7R3XmlFile* xmlFile_;
};

class FeedContent : public Q7R3Content {
public:
    FeedContent();
    void ParseFile() override;

    ChannelVector& GetChannels();
    void GetChannelData(Q7R3String& version, Q7R3XmlElement* channel);
    void GetItemData(Q7R3String& version, Q7R3XmlElement* element, ItemVector& items);
    void GetCategories(Q7R3String& version, Q7R3XmlElement* element, CategoryVector& categories);
    const char** GetChannelTable(Q7R3String& version);
    const char** GetItemTable(Q7R3String& version);

private:
    friend class FeedRecords;

    ChannelVector channels_;
};

class OpmlContent : public Q7R3Content {
public:
    OpmlContent();
    void ParseFile() override;

    OpmlOutlineVector& GetOutlines();
    OpmlHead& GetHead();
    void GetHeadData(Q7R3XmlElement* head);
    void GetBodyData(Q7R3XmlElement* body);
    // A new outline the caller owns, or null for a null element.
    OpmlOutline* GetOutlineData(Q7R3XmlElement* element);
    const char** GetOutlineTable();

private:
    OpmlOutlineVector outlines_;
    OpmlHead head_;
    // Each comment's text as first met, so that the file and every outline above it share one.
    std::map<const Q7R3XmlNode*, std::shared_ptr<const CommentText>> textOf_;
};

}  // namespace Q7R3RSSLib

#pragma GCC visibility pop
