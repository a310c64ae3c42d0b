// Result words of the load processes and what the feed window makes of them.
#include "QNRSSProcessResult.h"

#include <array>
#include <cstdio>
#include <utility>

namespace qn {

// Keeps the outcome of a load in 32-bit words of flags and reads them back as log text or as one
// message type. QNAddResultBit builds the word of a single process; the controller ORs these words
// separately for outlines and feeds, and QNErrorMessageTypeOfLoad weighs the two sums in a fixed
// order of precedence.
std::int32_t QNAddResultBit(std::int32_t word, std::int32_t bit) {
    for (const std::int32_t byteMask : {0x00FF0000, static_cast<std::int32_t>(0xFF000000)}) {
        // Each of the two upper bytes keeps the first outcome it gets: 0x00010000 with 0x00020000
        // added stays 0x00010000, while adding 0x00000002 gives 0x00010002.
        if ((bit & byteMask) != 0 && (word & byteMask) != 0) return word;
    }
    return word | bit;
}

std::string QNStringFromRSSProcessResult(std::int32_t result) {
    static constexpr std::array<std::pair<std::int32_t, char>, 12> kLetters{{
        {QNRSSProcess_NetworkUnusable, 'N'},
        {QNRSSProcess_ConnectionFailed, 'C'},
        {QNRSSProcess_DownloadFailed, 'D'},
        {QNRSSProcess_DownloadCancelled, 'U'},
        {QNRSSProcess_NoFile, 'F'},
        {QNRSSProcess_ParseFailed, 'P'},
        {QNRSSProcess_NoLink, 'L'},
        {QNRSSProcess_ServiceEnd, 'S'},
        {QNRSSProcess_Cancelled, 'U'},
        {QNRSSProcess_Downloaded, 'D'},
        {QNRSSProcess_NotModified, 'M'},
        {QNRSSProcess_EndedCleanly, 'P'},
    }};
    std::string text;
    // Yields 15 characters in fixed places; a zero word reads "----,-----/--,-". Place matters,
    // since D, U and P occur twice: D before the slash is a failed download, after it a finished
    // one.
    for (std::size_t i = 0; i < kLetters.size(); ++i) {
        if (i == 4 || i == 11) text.push_back(',');
        if (i == 9) text.push_back('/');
        text.push_back((result & kLetters[i].first) != 0 ? kLetters[i].second : '-');
    }
    return text;
}

QNErrorMessageType QNErrorMessageTypeOfLoad(const QNLoadOutcome& outcome) {
    const std::int32_t o = outcome.opmlResult, r = outcome.rssResult;
    // The two masks split the word into alternate bytes. The equality tests below therefore hold
    // only when no other bit is set in the same bytes.
    const std::int32_t O = o & 0x00FF00FF, R = r & 0x00FF00FF;
    const std::int32_t oHigh = o & static_cast<std::int32_t>(0xFF00FF00);
    const std::int32_t rHigh = r & static_cast<std::int32_t>(0xFF00FF00);
    const bool outlineFetched = O == QNRSSProcess_Downloaded || O == QNRSSProcess_NotModified;
    // The order of these tests is the precedence: service end outranks cancelling, and both
    // outrank errors.
    if (outcome.serviceEnd || (o & QNRSSProcess_ServiceEnd) != 0) return QNErrorMessage_ServiceEnd;
    if (outcome.cancelled) return QNErrorMessage_Cancelled;
    // An unusable network counts for the outline only if no outline file was available, so a
    // cached copy lets the later tests decide.
    if (O == QNRSSProcess_NetworkUnusable && outcome.opmlAvailableFiles == 0)
        return QNErrorMessage_CannotUseNetwork;
    if (R == QNRSSProcess_NetworkUnusable) return QNErrorMessage_CannotUseNetwork;
    if (R == QNRSSProcess_ConnectionFailed && rHigh == QNRSSProcess_NoFile && outcome.rssHttpStatus != 404) {
        return QNErrorMessage_CannotConnectToServer;
    }
    if (outlineFetched && R == QNRSSProcess_ConnectionFailed) {
        // With the outline fetched, a 404 from the last feed means no update was found rather than
        // a server out of reach.
        return outcome.rssHttpStatus == 404 ? QNErrorMessage_NotFoundUpdate
                                            : QNErrorMessage_CannotConnectToServer;
    }
    if (!outlineFetched && (O == QNRSSProcess_ConnectionFailed || R == QNRSSProcess_ConnectionFailed)) {
        return QNErrorMessage_CannotConnectToServer;
    }
    // The outline's bytes must hold this failure alone, but for feeds one failed download among
    // others is enough.
    if (O == QNRSSProcess_DownloadFailed || (r & QNRSSProcess_DownloadFailed) != 0)
        return QNErrorMessage_ErrorDownload;
    if (oHigh == QNRSSProcess_ParseFailed || rHigh == QNRSSProcess_ParseFailed)
        return QNErrorMessage_ErrorFormat;
    return QNErrorMessage_None;
}

std::string_view QNErrorMessageTextKey(QNErrorMessageType type) {
    switch (type) {
        case QNErrorMessage_CannotUseNetwork:
            return "IDS_Err_CannotUseNetwork";
        case QNErrorMessage_CannotConnectToServer:
            return "IDS_Err_CannotConnectToServer";
        case QNErrorMessage_ErrorDownload:
            return "IDS_Err_ErrorDownload";
        case QNErrorMessage_ErrorFormat:
            return "IDS_Err_ErrorFormat";
        case QNErrorMessage_NoMessages:
            return "IDS_Err_NoMessages";
        case QNErrorMessage_NotFoundUpdate:
            return "IDS_Err_ErrorNotFoundUpdate";
        case QNErrorMessage_ServiceEnd:
            return "IDS_Err_ServiceEnd";
        case QNErrorMessage_None:
        case QNErrorMessage_Cancelled:
            break;
    }
    // Types without a message give an empty key.
    return {};
}

}  // namespace qn
