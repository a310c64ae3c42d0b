// The remaining-firmware row of the feed list.
#include "QNRemainFirmware.h"

#include "QNFeedItems.h"
#include "QNLoadItems.h"
#include "QNPreferenceKeys.h"

namespace qn {

// Walks the settings' category list, so the order and choice of lines come from there; a category
// counts only when its display flag is a true boolean and its name is a text. A missing or
// non-array list gives an empty text.
std::string QNRemainFirmwareString(
    const QNRemainFirmwareInputs& inputs,
    const std::function<std::string(const std::string&)>& localizedCategoryName) {
    const orvel::Value::Array* categories = inputs.categoryList ? inputs.categoryList->asArray() : nullptr;
    if (categories == nullptr) return {};
    std::string text;
    std::uint64_t leftInAll = 0;
    for (const orvel::Value& category : *categories) {
        const orvel::Value* shown = category.find(QNPref_FirmCategory_IsDisplay);
        const orvel::Value* name = category.find(QNPref_FirmCategory_Name);
        if (shown == nullptr || shown->asBool() == nullptr || !*shown->asBool()) continue;
        if (name == nullptr || name->asString() == nullptr) continue;
        // Stays 0 when nothing was loaded for the category, which then still gets its line.
        std::uint64_t count = 0;
        if (inputs.loadedFirmwareItems != nullptr) {
            if (const auto found = inputs.loadedFirmwareItems->find(*name->asString());
                found != inputs.loadedFirmwareItems->end())
                count = found->second.size();
        }
        const std::uint64_t limit = inputs.firmwareCategoryCount;
        // With a limit of 5, 8 loaded items leave 3. With 4 loaded the unsigned difference would
        // wrap round to a huge number, hence the test before the subtraction.
        const std::uint64_t left = limit != QNFirmwareCategoryCountAll && count >= limit ? count - limit : 0;
        leftInAll += left;
        text += localizedCategoryName(*name->asString()) + " : " + std::to_string(left) + "\n";
    }
    // The text alone can't tell whether something is hidden, since lines ending in 0 fill it too;
    // the sum decides.
    return leftInAll == 0 ? std::string() : text;
}

bool QNNeedsDisplayRemainFirmwareItem(const QNRemainFirmwareInputs& inputs, const std::string& remainText) {
    return inputs.firmwareEnabled && inputs.firmwareCategoryCount != QNFirmwareCategoryCountAll &&
           !remainText.empty() && !inputs.hasSelfFeed;
}

orvel::Value::Dictionary QNMakeRemainFirmwareItem(std::string title) {
    orvel::Value::Dictionary item{{std::string(QNFeed_Title), orvel::Value(std::move(title))}};
    // Present but empty texts let a lookup of these keys find a text instead of null.
    for (const std::string_view key : {QNFeed_Link, QNFeed_Description, QNFeed_Priority, QNFeed_Category,
                                       QNFeed_ProductName, QNFeed_Region, QNFeed_Language, QNFeed_Version})
        item.emplace(std::string(key), orvel::Value(""));
    return item;
}

}  // namespace qn
