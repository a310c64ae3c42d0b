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
    // A copy of `text`, or, `borrowed`, the bytes where they lie: their keeper (the tree of a
    // Q7R3XmlFile, which is lent the text) cuts them before it lets them go.
    CommentText(std::basic_string_view<unsigned char> text, bool borrowed)
        : own_(borrowed ? std::basic_string_view<unsigned char>() : text), text_(borrowed ? text : own_) {}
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
    mutable Q7R3StringVector lines_;
};

}  // namespace Q7R3RSSLib
