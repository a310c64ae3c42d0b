// The read-only summary of a connection profile before it is stored: rows of a localised field
// name and a value, in sections introduced by a spacer and a heading. Secrets show as bullets.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumetra {

class ConnectionProfile;

enum SummaryRowType : int { kDataRow = 0, kSpacerRow = 3, kHeadingRow = 5 };

struct SummaryRow {
    std::string fieldName;
    std::string fieldValue;
    int fieldType = kDataRow;
    bool operator==(const SummaryRow&) const = default;
};

// One bullet (U+2022) per character: the user sees that a secret is set and its length only.
std::string maskedSecret(std::string_view secret);
// Spacer and heading rows span the table's width.
inline bool spansTable(int fieldType) { return fieldType % 2 == 1; }

std::vector<SummaryRow> summaryRows(const ConnectionProfile& profile, int settingMode);

}  // namespace lumetra
