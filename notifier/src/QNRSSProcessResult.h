// The result word of a load process, its text form for logs, and the error message type the feed
// window shows for a load's merged words.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qn {

inline constexpr std::int32_t QNRSSProcess_Downloaded = 0x1;
inline constexpr std::int32_t QNRSSProcess_NotModified = 0x2;
inline constexpr std::int32_t QNRSSProcess_EndedCleanly = 0x100;
inline constexpr std::int32_t QNRSSProcess_NetworkUnusable = 0x10000;
inline constexpr std::int32_t QNRSSProcess_ConnectionFailed = 0x20000;
inline constexpr std::int32_t QNRSSProcess_DownloadFailed = 0x40000;
inline constexpr std::int32_t QNRSSProcess_DownloadCancelled = 0x80000;
inline constexpr std::int32_t QNRSSProcess_NoFile = 0x1000000;
inline constexpr std::int32_t QNRSSProcess_ParseFailed = 0x2000000;
inline constexpr std::int32_t QNRSSProcess_NoLink = 0x4000000;
inline constexpr std::int32_t QNRSSProcess_ServiceEnd = 0x8000000;
inline constexpr std::int32_t QNRSSProcess_Cancelled = 0x10000000;

// Adds a bit to a result word: a bit of byte 2 or byte 3 only while that byte is still zero, so the
// first reason of each kind is kept.
std::int32_t QNAddResultBit(std::int32_t word, std::int32_t bit);

// "NCDU,FPLSU/DM,P", each letter when its bit is set, else "-".
std::string QNStringFromRSSProcessResult(std::int32_t result);

enum QNErrorMessageType : std::int32_t {
    QNErrorMessage_None = 0,
    QNErrorMessage_CannotUseNetwork = 1,
    QNErrorMessage_CannotConnectToServer = 2,
    QNErrorMessage_ErrorDownload = 3,
    QNErrorMessage_ErrorFormat = 4,
    QNErrorMessage_NoMessages = 5,
    QNErrorMessage_NotFoundUpdate = 6,
    QNErrorMessage_Cancelled = 7,
    QNErrorMessage_ServiceEnd = 8,
};

struct QNLoadOutcome {
    bool serviceEnd = false;      // the settings say the service has ended
    bool cancelled = false;       // the load was cancelled
    std::int32_t opmlResult = 0;  // the outline processes' merged word
    std::int32_t rssResult = 0;   // the feed processes' merged word
    std::uint64_t opmlAvailableFiles = 0;
    std::uint64_t rssHttpStatus = 0;  // the last HTTP status of the feeds
};

QNErrorMessageType QNErrorMessageTypeOfLoad(const QNLoadOutcome& outcome);
// The text key of a type; empty for types without a message.
std::string_view QNErrorMessageTextKey(QNErrorMessageType type);

}  // namespace qn
