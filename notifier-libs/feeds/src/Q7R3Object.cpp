/*
 * Holds the records a parsed document is made of: channels, items, and the head and outlines of an
 * OPML document. The Q7R3Object base keeps comment lines as a list of shared runs, so copying
 * comments from one record to another shares the lines instead of duplicating them. A run is
 * either a finished vector or the lines of a CommentText, which are cut only when a reader asks
 * for them. Readers therefore have to go through GetCommentRuns or GetComments, which cut before
 * they hand anything out. The other fields are plain strings, set one by one or by key through
 * SetElement.
 */
#include "OvRSSLib/Q7R3Object.h"

#include "CommentText.h"

namespace Q7R3RSSLib {
namespace {

// The deleter of a run that is a comment text's lines: it holds the text, which holds the lines,
// so that a reader can find the text to cut from the run alone, without a list beside the runs in
// every record.
struct HeldText {
    std::shared_ptr<const CommentText> text;
    void operator()(const Q7R3StringVector*) const {}  // the lines go with the text
};

}  // namespace

Q7R3Object::Q7R3Object(const char* objectType) : objectType_(objectType) {}
Q7R3String& Q7R3Object::GetObjectType() { return objectType_; }
void Q7R3Object::SetObjectType(Q7R3String& objectType) { objectType_ = objectType; }
// Only a run made by AppendCommentText has a HeldText deleter; for a run from make_shared
// get_deleter gives null and the run is left as it is. Cut is called on each visit, so it has to
// bear being called again on the same text.
const std::vector<std::shared_ptr<const Q7R3StringVector>>& Q7R3Object::GetCommentRuns() const {
    for (const auto& run : commentRuns_) {
        if (const auto* held = std::get_deleter<HeldText>(run)) held->text->Cut();
    }
    return commentRuns_;
}
long Q7R3Object::GetComments(Q7R3StringVector& out) {
    // Called for its cutting alone: the sizes added up below are right only once the held texts
    // have been cut.
    GetCommentRuns();
    size_t count = 0;
    for (const auto& run : commentRuns_) count += run->size();
    out.clear();
    out.reserve(count);
    for (const auto& run : commentRuns_) out.insert(out.end(), run->begin(), run->end());
    return static_cast<long>(out.size());
}
// Replaces all runs. AppendComments takes its lines by move, so the caller's vector is copied
// first and stays intact; an empty vector just drops the runs, which lets go of the texts they
// held.
void Q7R3Object::SetComments(Q7R3StringVector& comments) {
    commentRuns_.clear();
    AppendComments(Q7R3StringVector(comments));
}
void Q7R3Object::AppendComments(Q7R3StringVector&& lines) {
    // No empty run is stored here, so a record given no lines has no run to show for it.
    if (!lines.empty()) commentRuns_.push_back(std::make_shared<const Q7R3StringVector>(std::move(lines)));
}
void Q7R3Object::AppendCommentText(const std::shared_ptr<const CommentText>& text) {
    // The run points at lines inside the text and shares ownership of the text through its
    // deleter. Several records may build separate runs on one text, since the deleter frees
    // nothing but its own hold.
    commentRuns_.emplace_back(text->LinesPlace(), HeldText{text});
}
// Copies the shared pointers, not the lines, and cuts nothing: a text still uncut stays so until
// one of the records is read.
void Q7R3Object::AppendCommentsOf(const Q7R3Object& other) {
    commentRuns_.insert(commentRuns_.end(), other.commentRuns_.begin(), other.commentRuns_.end());
}

Item::Item() : Q7R3Object("Item") {}
// The getters return references to the fields themselves, so a caller can change a field in place,
// and the reference is good only as long as the record.
Q7R3String& Item::GetTitle() { return title_; }
Q7R3String& Item::GetDate() { return date_; }
Q7R3String& Item::GetAuthor() { return author_; }
Q7R3String& Item::GetLink() { return link_; }
Q7R3String& Item::GetDescription() { return description_; }
CategoryVector& Item::GetCategories() { return categories_; }
void Item::SetTitle(Q7R3String& value) { title_ = value; }
void Item::SetDate(Q7R3String& value) { date_ = value; }
void Item::SetAuthor(Q7R3String& value) { author_ = value; }
void Item::SetLink(Q7R3String& value) { link_ = value; }
void Item::SetDescription(Q7R3String& value) { description_ = value; }
// Stores one value under its key. A key without a case here changes nothing, and categories have
// none: they are filled through the reference from GetCategories.
void Item::SetElement(ItemKeyType key, Q7R3String& value) {
    switch (key) {
        case kItemTitle:
            return SetTitle(value);
        case kItemDate:
            return SetDate(value);
        case kItemAuthor:
            return SetAuthor(value);
        case kItemLink:
            return SetLink(value);
        case kItemDescription:
            return SetDescription(value);
    }
}

Channel::Channel() : Q7R3Object("Channel") {}
Q7R3String& Channel::GetTitle() { return title_; }
Q7R3String& Channel::GetLink() { return link_; }
Q7R3String& Channel::GetDescription() { return description_; }
Q7R3String& Channel::GetLanguage() { return language_; }
Q7R3String& Channel::GetRights() { return rights_; }
Q7R3String& Channel::GetDate() { return date_; }
ItemVector& Channel::GetChildItems() { return childItems_; }
CategoryVector& Channel::GetCategories() { return categories_; }
void Channel::SetTitle(Q7R3String& value) { title_ = value; }
void Channel::SetLink(Q7R3String& value) { link_ = value; }
void Channel::SetDescription(Q7R3String& value) { description_ = value; }
void Channel::SetLanguage(Q7R3String& value) { language_ = value; }
void Channel::SetRights(Q7R3String& value) { rights_ = value; }
void Channel::SetDate(Q7R3String& value) { date_ = value; }
// Works as Item::SetElement does: child items and categories are added through their getters, not
// by key.
void Channel::SetElement(ChannelKeyType key, Q7R3String& value) {
    switch (key) {
        case kChannelTitle:
            return SetTitle(value);
        case kChannelLink:
            return SetLink(value);
        case kChannelDescription:
            return SetDescription(value);
        case kChannelLanguage:
            return SetLanguage(value);
        case kChannelRights:
            return SetRights(value);
        case kChannelDate:
            return SetDate(value);
    }
}

OpmlHead::OpmlHead() : Q7R3Object("OpmlHead") {}
Q7R3String& OpmlHead::GetTitle() { return title_; }
Q7R3String& OpmlHead::GetCreatedDate() { return createdDate_; }
Q7R3String& OpmlHead::GetModifiedDate() { return modifiedDate_; }
Q7R3String& OpmlHead::GetOwnerName() { return ownerName_; }
Q7R3String& OpmlHead::GetOwnerEmail() { return ownerEmail_; }
void OpmlHead::SetTitle(Q7R3String& value) { title_ = value; }
void OpmlHead::SetCreatedDate(Q7R3String& value) { createdDate_ = value; }
void OpmlHead::SetModifiedDate(Q7R3String& value) { modifiedDate_ = value; }
void OpmlHead::SetOwnerName(Q7R3String& value) { ownerName_ = value; }
void OpmlHead::SetOwnerEmail(Q7R3String& value) { ownerEmail_ = value; }

OpmlOutline::OpmlOutline() : Q7R3Object("OpmlOutline") {}
// Children are held by value, so copying an outline copies its whole subtree, and adding a child
// may move its siblings and end references to them.
std::vector<OpmlOutline>& OpmlOutline::GetChildOutlines() { return childOutlines_; }
Q7R3String& OpmlOutline::GetText() { return text_; }
Q7R3String& OpmlOutline::GetType() { return type_; }
Q7R3String& OpmlOutline::GetXmlUrl() { return xmlUrl_; }
Q7R3String& OpmlOutline::GetHtmlUrl() { return htmlUrl_; }
Q7R3String& OpmlOutline::GetDescription() { return description_; }
Q7R3String& OpmlOutline::GetLanguage() { return language_; }
Q7R3String& OpmlOutline::GetTitle() { return title_; }
Q7R3String& OpmlOutline::GetVersion() { return version_; }
bool OpmlOutline::IsComment() { return isComment_; }
bool OpmlOutline::IsBreakpoint() { return isBreakpoint_; }
void OpmlOutline::SetText(Q7R3String& value) { text_ = value; }
void OpmlOutline::SetType(Q7R3String& value) { type_ = value; }
void OpmlOutline::SetXmlUrl(Q7R3String& value) { xmlUrl_ = value; }
void OpmlOutline::SetHtmlUrl(Q7R3String& value) { htmlUrl_ = value; }
void OpmlOutline::SetDescription(Q7R3String& value) { description_ = value; }
void OpmlOutline::SetLanguage(Q7R3String& value) { language_ = value; }
void OpmlOutline::SetTitle(Q7R3String& value) { title_ = value; }
void OpmlOutline::SetVersion(Q7R3String& value) { version_ = value; }
void OpmlOutline::SetIsComment(bool value) { isComment_ = value; }
void OpmlOutline::SetIsBreakpoint(bool value) { isBreakpoint_ = value; }
void OpmlOutline::SetElement(OpmlOutlineKeyType key, Q7R3String& value) {
    // Only the exact text "true" counts: "True", "1" and an empty value all give false, and a
    // later value such as "no" turns a flag that was set back to false. The other keys ignore this
    // result.
    const bool isTrue = value.Compare(reinterpret_cast<const unsigned char*>("true")) == 0;
    switch (key) {
        case kOutlineText:
            return SetText(value);
        case kOutlineType:
            return SetType(value);
        case kOutlineIsComment:
            return SetIsComment(isTrue);
        case kOutlineIsBreakpoint:
            return SetIsBreakpoint(isTrue);
        case kOutlineXmlUrl:
            return SetXmlUrl(value);
        case kOutlineHtmlUrl:
            return SetHtmlUrl(value);
        case kOutlineDescription:
            return SetDescription(value);
        case kOutlineLanguage:
            return SetLanguage(value);
        case kOutlineTitle:
            return SetTitle(value);
        case kOutlineVersion:
            return SetVersion(value);
    }
}

}  // namespace Q7R3RSSLib
