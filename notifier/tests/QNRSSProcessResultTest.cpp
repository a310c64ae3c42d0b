/*
 * Checks the packed result word of a load from three sides: how it prints as text, how reasons are
 * added to it, and how the words of an outline load and a feed load together choose one error
 * message. The functions take plain values, so no server or application is set up. Failing table
 * rows print their word or outcome in hex and do not stop the rows after them.
 */
#include <gtest/gtest.h>

#include "QNRSSProcessResult.h"

namespace qn {
namespace {

TEST(QNRSSProcessResult, TextForm) {
    // The text keeps its length whatever is set, with a dash for each letter that is absent. 0x101
    // prints D and P, while 0x8000001 shares only the lowest bit with it and prints D and S, so
    // the P belongs to 0x100.
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "----,-----/--,-"},         {0x101, "----,-----/D-,P"},      {0x1040000, "--D-,F----/--,-"},
        {0x2000102, "----,-P---/-M,P"}, {0x10080000, "---U,----U/--,-"}, {0x8000001, "----,---S-/D-,-"},
        {0x4030000, "NC--,--L--/--,-"},
    };
    for (const auto& [word, text] : cases)
        EXPECT_EQ(QNStringFromRSSProcessResult(word), text) << std::hex << word;
}

TEST(QNRSSProcessResult, FirstReasonOfEachKindIsKept) {
    std::int32_t word = 0;
    // ConnectionFailed comes first, so DownloadFailed must leave the word as it is; in the same
    // way NoFile holds against ParseFailed. NotModified is of a third kind and is added beside
    // them.
    word = QNAddResultBit(word, QNRSSProcess_ConnectionFailed);
    word = QNAddResultBit(word, QNRSSProcess_DownloadFailed);
    word = QNAddResultBit(word, QNRSSProcess_NoFile);
    word = QNAddResultBit(word, QNRSSProcess_ParseFailed);
    word = QNAddResultBit(word, QNRSSProcess_NotModified);
    EXPECT_EQ(word, QNRSSProcess_ConnectionFailed | QNRSSProcess_NoFile | QNRSSProcess_NotModified);
}

TEST(QNRSSProcessResult, ErrorMessageRules) {
    struct Case {
        QNLoadOutcome outcome;
        QNErrorMessageType expected;
    };
    // Fields a row does not name keep their defaults. Service end wins over cancelled, even when
    // only the outline's word reports it (row two). The feed word 0x1020000 gives two messages by
    // HTTP status alone: 0 is a failed connection, 404 a missing update.
    const Case cases[] = {
        {{.serviceEnd = true, .cancelled = true}, QNErrorMessage_ServiceEnd},
        {{.cancelled = true, .opmlResult = 0x8000101}, QNErrorMessage_ServiceEnd},
        {{.cancelled = true, .opmlResult = 0x10000100}, QNErrorMessage_Cancelled},
        // Network unusable: for the outline only when no copy was had.
        {{.opmlResult = 0x1010000}, QNErrorMessage_CannotUseNetwork},
        {{.opmlResult = 0x10100, .opmlAvailableFiles = 1}, QNErrorMessage_None},
        {{.opmlResult = 0x101, .rssResult = 0x10100}, QNErrorMessage_CannotUseNetwork},
        {{.opmlResult = 0x101, .rssResult = 0x1020000, .rssHttpStatus = 0},
         QNErrorMessage_CannotConnectToServer},
        {{.opmlResult = 0x101, .rssResult = 0x1020000, .rssHttpStatus = 404}, QNErrorMessage_NotFoundUpdate},
        {{.opmlResult = 0x102, .rssResult = 0x20100, .rssHttpStatus = 500},
         QNErrorMessage_CannotConnectToServer},
        {{.opmlResult = 0x20100, .opmlAvailableFiles = 1}, QNErrorMessage_CannotConnectToServer},
        {{.opmlResult = 0x1040000}, QNErrorMessage_ErrorDownload},
        {{.opmlResult = 0x101, .rssResult = 0x40101}, QNErrorMessage_ErrorDownload},
        {{.opmlResult = 0x2000001}, QNErrorMessage_ErrorFormat},
        {{.opmlResult = 0x101, .rssResult = 0x2000001}, QNErrorMessage_ErrorFormat},
        {{.opmlResult = 0x101, .rssResult = 0x103}, QNErrorMessage_None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QNErrorMessageTypeOfLoad(c.outcome), c.expected)
            << std::hex << c.outcome.opmlResult << " " << c.outcome.rssResult << std::dec << " "
            << c.outcome.rssHttpStatus;
    }
    EXPECT_EQ(QNErrorMessageTextKey(QNErrorMessage_NotFoundUpdate), "IDS_Err_ErrorNotFoundUpdate");
    // Cancelled is a message type without a text, so its key is empty.
    EXPECT_EQ(QNErrorMessageTextKey(QNErrorMessage_Cancelled), "");
}

}  // namespace
}  // namespace qn
