// The feed list's sort descriptors, icon types and item comparison.
#include "QNFeedOrder.h"

#include "QNFeedItems.h"
#include "QNRSSCache.h"
#include "Quillon/QNFoundationExtend.h"
#include "ValueFields.h"

namespace qn {
namespace {

// Compares the dates stored under QNFeed_LocalDate; an absent field and a value that is not a date
// are treated alike, as no date.
int CompareDates(const orvel::Value::Dictionary& a, const orvel::Value::Dictionary& b) {
    const auto dateOf = [](const orvel::Value::Dictionary& item) -> const orvel::Date* {
        const auto found = item.find(QNFeed_LocalDate);
        return found == item.end() ? nullptr : found->second.asDate();
    };
    const orvel::Date* first = dateOf(a);
    const orvel::Date* second = dateOf(b);
    // The two tests count as 0 or 1: an undated a against a dated b gives 0 - 1 = -1, so a comes
    // first, and two undated items tie at 0. Leaving here also keeps the null pointers from being
    // read below.
    if (first == nullptr || second == nullptr) return (first != nullptr) - (second != nullptr);
    return Sign(first->seconds_since_2001 - second->seconds_since_2001);
}

// Column names match without regard to case. A key that names no column gives 0, so the next
// descriptor decides. The context's functions are called unchecked, and an empty std::function
// throws when its column is compared.
int CompareByKey(const orvel::Value::Dictionary& a, const orvel::Value::Dictionary& b, std::string_view key,
                 const QNFeedCompareContext& context) {
    if (IsEqualToStringCaseInsensitive(key, QNFeedColumn_Icon)) {
        // The enum's numbers set the order: ascending puts read (1) before unread (2) before
        // priority (3).
        return Sign(context.iconType(a) - context.iconType(b));
    }
    if (IsEqualToStringCaseInsensitive(key, QNFeedColumn_Title)) {
        const std::string* first = Text(a, QNFeed_Title);
        const std::string* second = Text(b, QNFeed_Title);
        // A missing title compares as empty text.
        return CompareLikeFinder(first ? *first : std::string(), second ? *second : std::string());
    }
    if (IsEqualToStringCaseInsensitive(key, QNFeedColumn_Date)) return CompareDates(a, b);
    if (IsEqualToStringCaseInsensitive(key, QNFeedColumn_Category)) {
        const std::uint32_t first = context.categoryValue(a);
        const std::uint32_t second = context.categoryValue(b);
        // Reversed on purpose of the column's rule: values 5 and 2 give -1, so the larger one
        // leads. The values are compared, not subtracted, because 2 - 5 would wrap around in
        // unsigned arithmetic.
        return second < first ? -1 : second > first ? 1 : 0;
    }
    return 0;
}

}  // namespace

// Keeps the order of the stored array, since the comparison tries descriptors from the front. Null
// or a value that is no array gives an empty list, under which all items tie.
std::vector<QNFeedSortDescriptor> QNSortDescriptorsFromMarks(const orvel::Value* marks) {
    std::vector<QNFeedSortDescriptor> descriptors;
    const orvel::Value::Array* entries = marks != nullptr ? marks->asArray() : nullptr;
    if (entries == nullptr) return descriptors;
    for (const orvel::Value& entry : *entries) {
        const orvel::Value* key = entry.find(QNSortMark_Key);
        const orvel::Value* ascending = entry.find(QNSortMark_Ascending);
        // One malformed entry is skipped and the rest still count. The key's text is not checked
        // against the column names here.
        if (key == nullptr || key->asString() == nullptr || ascending == nullptr ||
            ascending->asBool() == nullptr)
            continue;
        descriptors.push_back({*key->asString(), *ascending->asBool()});
    }
    return descriptors;
}

// Writes the same two fields, with the same types, that QNSortDescriptorsFromMarks reads, so a
// list survives saving and loading unchanged.
orvel::Value QNSortMarksFromDescriptors(const std::vector<QNFeedSortDescriptor>& descriptors) {
    orvel::Value::Array marks;
    for (const auto& descriptor : descriptors) {
        marks.emplace_back(orvel::Value::Dictionary{
            {std::string(QNSortMark_Key), orvel::Value(descriptor.key)},
            {std::string(QNSortMark_Ascending), orvel::Value(descriptor.ascending)}});
    }
    return orvel::Value(std::move(marks));
}

QNFeedIconType QNFeedViewController_iconType(const orvel::Value::Dictionary& item, QNRSSCache& cache,
                                             std::string_view ownProductName) {
    if (const std::string* title = Text(item, QNFeed_Title)) {
        if (const orvel::Value::Dictionary* info = cache.itemInfoForTitle(*title, false)) {
            const auto clicked = info->find(QNCache_Clicked);
            // The read mark is tested before priority, so an opened priority item shows as read. A
            // mark that is missing, false or not a boolean falls through to the tests below.
            if (clicked != info->end() && clicked->second.asBool() != nullptr && *clicked->second.asBool())
                return QNFeedIcon_Read;
        }
    }
    if (TextIs(item, QNFeed_Priority, QNFeed_Priority1)) return QNFeedIcon_Priority;
    if (TextIs(item, QNFeed_Category, "Software") && TextIs(item, QNFeed_ProductName, ownProductName))
        return QNFeedIcon_Priority;
    return QNFeedIcon_Unread;
}

std::string_view QNFeedIconImageKey(QNFeedIconType type) {
    switch (type) {
        case QNFeedIcon_Read:
            return "ListIcon_Read";
        case QNFeedIcon_Priority:
            return "ListIcon_Priority1";
        default:
            return "ListIcon_Unread";
    }
}

int QNFeedViewController_compareFeedItem(const orvel::Value::Dictionary& a, const orvel::Value::Dictionary& b,
                                         const QNFeedCompareContext& context) {
    for (const auto& descriptor : context.descriptors) {
        const int result = CompareByKey(a, b, descriptor.key, context);
        // Descending order negates the result, which also turns the special cases round: undated
        // items then come last.
        if (result != 0) return descriptor.ascending ? result : -result;
    }
    return 0;
}

}  // namespace qn
