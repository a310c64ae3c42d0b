// The system version as the older roads ask it, and the alert member's work for a given version.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "Borrin/CarbonUI.h"

namespace borrin {

// Asks `query` until it answers (a failure is 0) and keeps the first answer. Concurrent first calls
// each ask and keep the same value.
class KeptSystemVersion {
public:
    explicit KeptSystemVersion(std::function<std::int32_t()> query) : query_(std::move(query)) {}
    std::int32_t get() {
        if (const std::int32_t kept = kept_) return kept;
        const std::int32_t version = query_();
        kept_ = version;
        return version;
    }

private:
    std::function<std::int32_t()> query_;
    std::atomic<std::int32_t> kept_{0};
};

// DialogRunGenericAlert on a system of `systemVersion` (before 10.0 there is no alert to make).
std::int16_t RunGenericAlert(std::int64_t systemVersion, std::int16_t alertType, orvel::ui::Window* parent,
                             const std::string* message, const std::string* explanation, bool helpButton,
                             const std::string* defaultText, const std::string* cancelText,
                             const std::string* otherText, std::int16_t defaultButton,
                             std::int16_t cancelButton, AlertCallback made, AlertCallback shown,
                             void* userData);

}  // namespace borrin
