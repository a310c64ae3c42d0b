#include "CommentText.h"

#include "FeedRecords.h"

namespace Q7R3RSSLib {

void CommentText::Cut() const {
    std::call_once(cut_, [this] {
        AppendLines(text_, lines_);
        text_ = {};
        std::basic_string<unsigned char>().swap(own_);
    });
}

}  // namespace Q7R3RSSLib
