/*
 * Cuts a comment's text into lines once, whichever thread asks first, then drops the text.
 */
#include "CommentText.h"

#include <cstring>

#include "FeedRecords.h"

namespace Q7R3RSSLib {

void CommentText::Cut() const {
    std::call_once(cut_, [this] {
        if (borrowed_ != nullptr) text_ = {borrowed_, std::strlen(reinterpret_cast<const char*>(borrowed_))};
        AppendLines(text_, lines_);
        // Emptied before own_ is released, as it may view own_'s bytes.
        text_ = {};
        borrowed_ = nullptr;
        std::basic_string<unsigned char>().swap(own_);
    });
}

}  // namespace Q7R3RSSLib
