// The feed list's last row when the per-category limit hid firmware notices: its text, whether it
// is shown, and the item record that stands for it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "orvel/value.h"

namespace qn {

struct QNRemainFirmwareInputs {
    const orvel::Value* categoryList = nullptr;  // "Firmware Category List" of the settings
    const std::map<std::string, std::vector<orvel::Value::Dictionary>>* loadedFirmwareItems = nullptr;
    std::uint64_t firmwareCategoryCount = 0;  // QNFirmwareCategoryCountAll: no limit
    bool firmwareEnabled = false;
    bool hasSelfFeed = false;
};

// "<category> : <hidden count>\n" for every displayed category, in the list's order; empty when
// the limit hid nothing.
std::string QNRemainFirmwareString(
    const QNRemainFirmwareInputs& inputs,
    const std::function<std::string(const std::string&)>& localizedCategoryName);
bool QNNeedsDisplayRemainFirmwareItem(const QNRemainFirmwareInputs& inputs, const std::string& remainText);
// An item record with the title and empty texts for the other keys, without a date.
orvel::Value::Dictionary QNMakeRemainFirmwareItem(std::string title);

}  // namespace qn
