/*
 * Takes the transaction bound from "key = value" text into the caller's Timeouts, line by line; a
 * line that does not parse changes nothing, and a later valid line overrides an earlier one.
 */
#include "SettingsFile.h"

#include <orvel/small_file.h>

#include <charconv>

namespace ptpsock {
namespace {

constexpr size_t kMaxSettingsFile = 64 * 1024;
constexpr int kMaxTransactionSeconds = 3600;

// '\r' counts as blank, so files with CRLF line ends read the same.
std::string_view trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

void applySettings(std::string_view text, Timeouts& timeouts) {
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        line = line.substr(0, line.find('#'));
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        if (trimmed(line.substr(0, equals)) != "transaction-seconds") continue;
        const std::string_view value = trimmed(line.substr(equals + 1));
        int seconds = 0;
        // The number must fill the whole value: "60s" stops at the 's' and is refused, as are an
        // empty value and one too large for int. The upper limit also keeps the product below
        // within int (3600 * 1000).
        const auto [at, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
        if (ec != std::errc() || at != value.data() + value.size() || seconds < 1 ||
            seconds > kMaxTransactionSeconds)
            continue;
        timeouts.transactionMs = seconds * 1000;
    }
}

void readSettingsFile(const std::string& file, Timeouts& timeouts) {
    if (auto text = orvel::readSmallFile(file, kMaxSettingsFile)) applySettings(*text, timeouts);
}

}  // namespace ptpsock
