// The window's texts: those of the localization handed over by the user's instance, falling back
// to the process's own, with the product names put into their placeholders.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <orvel/bundle.h>

#include "SweeptorSettings.h"

namespace sweeptor {

// Puts the values into "%@" (in turn) and "%1$@".."%9$@" (by number); "%%" is one "%". A placeholder
// without a value, and any other "%" sequence, stays as written: a translated text is no C format.
std::string FillPlaceholders(std::string_view format, const std::vector<std::string>& values);

class WindowTexts {
public:
    // `handedOver`: the user's localization, or none; `own`: the process's, or none (English).
    WindowTexts(const orvel::Bundle& bundle, const std::optional<std::string>& handedOver,
                const std::optional<std::string>& own);

    // The empty text for no key; the handed-over table's text; else the process's own text (the
    // key itself when it has none).
    std::string localizedString(const std::string& key) const;
    // As above with the values in the placeholders; the process's own text comes without them.
    std::string localizedString(const std::string& key, const std::vector<std::string>& values) const;
    // The process's own text (the log's and the will-not-quit alert's).
    std::string localize(const std::string& key) const { return own_(key); }

private:
    Texts handedOver_;
    Texts own_;
};

}  // namespace sweeptor
