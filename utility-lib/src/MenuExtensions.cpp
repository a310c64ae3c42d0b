// Menu items found by a path of tags, titles set in order, and whole menu trees localised.
#include <algorithm>
#include <deque>

#include "Borrin/FrameworkExtensions.h"

namespace borrin {

namespace XMenuItemManagement {

// An empty list must stop here, since the next statement reads the first tag and starts the rest
// one past it.
orvel::ui::MenuItem* itemWithTags(const orvel::ui::Menu& menu, std::initializer_list<std::int32_t> tags) {
    if (tags.size() == 0) return nullptr;
    return itemWithTagsArguments(menu, *tags.begin(),
                                 std::span<const std::int32_t>(tags.begin() + 1, tags.end()));
}

// Each tag is looked up in the submenu of the item the tag before it found: 5 then 7 finds item 5
// in the menu, then item 7 inside its submenu. A missing tag or submenu at any step gives null.
orvel::ui::MenuItem* itemWithTagsArguments(const orvel::ui::Menu& menu, std::int32_t firstTag,
                                           std::span<const std::int32_t> arguments) {
    if (firstTag == 0) return nullptr;
    const int first = menu.indexOfItemWithTag(firstTag);
    if (first < 0) return nullptr;
    orvel::ui::MenuItem* item = menu.itemAt(static_cast<std::size_t>(first));
    for (const std::int32_t tag : arguments) {
        // Zero ends the path early, so 5, 0, 7 gives item 5.
        if (tag == 0) break;
        const orvel::ui::Menu* submenu = item->submenu().get();
        const int index = submenu ? submenu->indexOfItemWithTag(tag) : -1;
        if (index < 0) return nullptr;
        item = submenu->itemAt(static_cast<std::size_t>(index));
    }
    return item;
}

// The shorter of the two counts wins: surplus items keep their titles and surplus titles are
// dropped.
void setItemTitles(orvel::ui::Menu& menu, const std::vector<std::string>& titles) {
    const std::size_t count = std::min(menu.numberOfItems(), titles.size());
    for (std::size_t index = 0; index < count; ++index) menu.itemAt(index)->setTitle(titles[index]);
}

}  // namespace XMenuItemManagement

namespace XMenuLocalize {

void localizeItemTitles(orvel::ui::Menu& menu, const XLocalization& localization) {
    // The root's own title is done here because the loop below sets a submenu's title from its
    // parent item, and the root has none.
    XObjectControlLocalize::localizeTitle(menu, localization);
    // Level by level, the items of one level in order.
    std::deque<const orvel::ui::Menu*> levels{&menu};
    while (!levels.empty()) {
        const orvel::ui::Menu* at = levels.front();
        levels.pop_front();
        for (const auto& item : at->items()) {
            if (!item || item->isSeparator()) continue;
            if (const auto& submenu = item->submenu()) {
                XObjectControlLocalize::localizeTitle(*submenu, localization);
                levels.push_back(submenu.get());
            }
            XObjectControlLocalize::localizeTitle(*item, localization);
        }
    }
}

}  // namespace XMenuLocalize

}  // namespace borrin
