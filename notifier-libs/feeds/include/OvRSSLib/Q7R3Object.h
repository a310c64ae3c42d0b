// The records a parsed feed or outline turns into, each with the comment lines below its element.
#pragma once

#include <memory>
#include <vector>

#include "OvRSSLib/Q7R3String.h"

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace Q7R3RSSLib {

class Category : public Q7R3String {
public:
    using Q7R3String::Q7R3String;
    Category() = default;
    Category(const Q7R3String& text) : Q7R3String(text) {}
};
using CategoryVector = std::vector<Category>;

// A comment's text whose lines are cut when first read (the library's own).
class CommentText;

class Q7R3Object {
public:
    explicit Q7R3Object(const char* objectType);

    Q7R3String& GetObjectType();
    void SetObjectType(Q7R3String& objectType);
    // Replaces what `out` holds with the comment lines; returns their number.
    long GetComments(Q7R3StringVector& out);
    // The same lines as held, without a copy: the runs in order, each run's lines in order. A run
    // never changes and may be shared with the records below this one, so a walk of every level
    // reads a deep comment where it lies instead of copying it out once per level.
    const std::vector<std::shared_ptr<const Q7R3StringVector>>& GetCommentRuns() const;
    void SetComments(Q7R3StringVector& comments);
    // The parsers' road: lines after those held, a comment's text cut into lines only when they
    // are first read, and the runs another record holds, shared.
    void AppendComments(Q7R3StringVector&& lines);
    void AppendCommentText(const std::shared_ptr<const CommentText>& text);
    void AppendCommentsOf(const Q7R3Object& other);

protected:
    Q7R3String objectType_;

private:
    // Comment lines in shared, unchanging runs: an outline shares the runs of the outlines below
    // it, so a comment deep in an outline is stored once, not once per ancestor. A run made of a
    // comment's text keeps the text in its deleter and is its lines, cut when first read.
    std::vector<std::shared_ptr<const Q7R3StringVector>> commentRuns_;
};

enum ItemKeyType { kItemTitle, kItemDate, kItemAuthor, kItemLink, kItemDescription };

class Item : public Q7R3Object {
public:
    Item();

    Q7R3String& GetTitle();
    Q7R3String& GetDate();
    Q7R3String& GetAuthor();
    Q7R3String& GetLink();
    Q7R3String& GetDescription();
    CategoryVector& GetCategories();
    void SetTitle(Q7R3String& value);
    void SetDate(Q7R3String& value);
    void SetAuthor(Q7R3String& value);
    void SetLink(Q7R3String& value);
    void SetDescription(Q7R3String& value);
    // Keys outside kItemTitle .. kItemDescription change nothing.
    void SetElement(ItemKeyType key, Q7R3String& value);

private:
    Q7R3String title_, date_, author_, link_, description_;
    CategoryVector categories_;
};
using ItemVector = std::vector<Item>;

enum ChannelKeyType {
    kChannelTitle,
    kChannelLink,
    kChannelDescription,
    kChannelLanguage,
    kChannelRights,
    kChannelDate
};

class Channel : public Q7R3Object {
public:
    Channel();

    Q7R3String& GetTitle();
    Q7R3String& GetLink();
    Q7R3String& GetDescription();
    Q7R3String& GetLanguage();
    Q7R3String& GetRights();
    Q7R3String& GetDate();
    ItemVector& GetChildItems();
    CategoryVector& GetCategories();
    void SetTitle(Q7R3String& value);
    void SetLink(Q7R3String& value);
    void SetDescription(Q7R3String& value);
    void SetLanguage(Q7R3String& value);
    void SetRights(Q7R3String& value);
    void SetDate(Q7R3String& value);
    // Keys outside kChannelTitle .. kChannelDate change nothing.
    void SetElement(ChannelKeyType key, Q7R3String& value);

private:
    Q7R3String title_, link_, description_, language_, rights_, date_;
    ItemVector childItems_;
    CategoryVector categories_;
};

class OpmlHead : public Q7R3Object {
public:
    OpmlHead();

    Q7R3String& GetTitle();
    Q7R3String& GetCreatedDate();
    Q7R3String& GetModifiedDate();
    Q7R3String& GetOwnerName();
    Q7R3String& GetOwnerEmail();
    void SetTitle(Q7R3String& value);
    void SetCreatedDate(Q7R3String& value);
    void SetModifiedDate(Q7R3String& value);
    void SetOwnerName(Q7R3String& value);
    void SetOwnerEmail(Q7R3String& value);

private:
    Q7R3String title_, createdDate_, modifiedDate_, ownerName_, ownerEmail_;
};

enum OpmlOutlineKeyType {
    kOutlineText,
    kOutlineType,
    kOutlineIsComment,
    kOutlineIsBreakpoint,
    kOutlineXmlUrl,
    kOutlineHtmlUrl,
    kOutlineDescription,
    kOutlineLanguage,
    kOutlineTitle,
    kOutlineVersion
};

class OpmlOutline : public Q7R3Object {
public:
    OpmlOutline();

    std::vector<OpmlOutline>& GetChildOutlines();
    Q7R3String& GetText();
    Q7R3String& GetType();
    Q7R3String& GetXmlUrl();
    Q7R3String& GetHtmlUrl();
    Q7R3String& GetDescription();
    Q7R3String& GetLanguage();
    Q7R3String& GetTitle();
    Q7R3String& GetVersion();
    bool IsComment();
    bool IsBreakpoint();
    void SetText(Q7R3String& value);
    void SetType(Q7R3String& value);
    void SetXmlUrl(Q7R3String& value);
    void SetHtmlUrl(Q7R3String& value);
    void SetDescription(Q7R3String& value);
    void SetLanguage(Q7R3String& value);
    void SetTitle(Q7R3String& value);
    void SetVersion(Q7R3String& value);
    void SetIsComment(bool value);
    void SetIsBreakpoint(bool value);
    // The two flags are set only by the exact text "true"; other keys change nothing.
    void SetElement(OpmlOutlineKeyType key, Q7R3String& value);

private:
    std::vector<OpmlOutline> childOutlines_;
    Q7R3String text_, type_;
    bool isBreakpoint_ = false;
    bool isComment_ = false;
    Q7R3String xmlUrl_, htmlUrl_, description_, language_, title_, version_;
};
using OpmlOutlineVector = std::vector<OpmlOutline>;
using ChannelVector = std::vector<Channel>;

}  // namespace Q7R3RSSLib

#pragma GCC visibility pop
