// One comment's text, cut into lines only when someone reads them: the outlines share a deep
// comment with every level above it, and most readers of an outline never ask for its comments.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "OvRSSLib/Q7R3String.h"

namespace Q7R3RSSLib {

class CommentText {
public:
    // A copy of `text`.
    explicit CommentText(std::basic_string_view<unsigned char> text) : own_(text), text_(own_) {}
    // The bytes where they lie, up to their ending zero, measured only when they are cut (a long
    // comment no reader asks for is never walked): their keeper (the tree of a Q7R3XmlFile,
    // which is lent the text) cuts them before it lets them go.
    explicit CommentText(const unsigned char* borrowed) : borrowed_(borrowed) {}
    CommentText(const CommentText&) = delete;
    CommentText& operator=(const CommentText&) = delete;

    // Where the lines will be, before they are cut.
    const Q7R3StringVector* LinesPlace() const { return &lines_; }
    // Cuts the text into lines the first time (from any thread); the text is let go then.
    void Cut() const;

private:
    mutable std::once_flag cut_;
    mutable std::basic_string<unsigned char> own_;
    mutable std::basic_string_view<unsigned char> text_;
    mutable const unsigned char* borrowed_ = nullptr;
    mutable Q7R3StringVector lines_;
};

}  // namespace Q7R3RSSLib
