/*
 * Runs each version-2 operation as one locked step: take the lock, read the store into a
 * CQNA2plist, look up or change its root, and for a change save it. The lock is declared before
 * the plist, so it is held from the reading through the save. Operations that may find nothing to
 * do look through Root() first and call GetRoot() only for a real change.
 */
#include "CQNARecLib2.h"

#include "CQNA2plist.h"
#include "RLFoundationExtend.h"

namespace QNARecLib2 {

using QNA2plist::CQNA2plist;
using QNA2plist::RecordFileLock;
using Mode = RecordFileLock::Mode;

int CQNARecLib2::GetCountAll() {
    const RecordFileLock lock(Mode::Shared);
    // usable() is true for Shared in every case, so the reads go on even when the lock was not
    // had.
    if (!lock.usable()) return 0;
    CQNA2plist plist;
    int count = 0;
    for (const auto& [group, value] : plist.Root()) {
        // Entries are counted without IsValidProductDictionary, so the total can exceed what
        // ReadAllArray gives when a product's path is gone.
        if (const Value::Dictionary* products = value.asDictionary())
            count += static_cast<int>(products->size());
    }
    return count;
}

int CQNARecLib2::DeleteAll() {
    const RecordFileLock lock(Mode::Exclusive);
    if (!lock.usable()) return 0;
    CQNA2plist plist;
    // An empty root is already the wanted result, so it gives 1 without a write.
    if (plist.Root().empty()) return 1;
    plist.GetRoot().clear();
    return plist.SaveToFile();
}

int CQNARecLib2::DeleteGroup(const std::string& group) {
    const RecordFileLock lock(Mode::Exclusive);
    if (!lock.usable()) return 0;
    CQNA2plist plist;
    if (!plist.Root().contains(group)) return 1;
    plist.GetRoot().erase(group);
    return plist.SaveToFile();
}

int CQNARecLib2::Delete(const std::string& group, const std::string& productName) {
    const RecordFileLock lock(Mode::Exclusive);
    if (!lock.usable()) return 0;
    CQNA2plist plist;
    const Value* present = ObjectForKey(plist.Root(), group, Value::Kind::Dictionary);
    if (present == nullptr || !present->asDictionary()->contains(productName)) return 1;
    // present points into the const root, so the group is found again in the one that can be
    // changed; the test above ensures it is there.
    Value::Dictionary& root = plist.GetRoot();
    const auto found = root.find(group);
    Value::Dictionary* products = found->second.asDictionary();
    products->erase(productName);
    // Deleting the last product takes its group out too, so this leaves no empty group behind.
    if (products->empty()) root.erase(found);
    return plist.SaveToFile();
}

int CQNARecLib2::GetCountGroup(const std::string& group) {
    const RecordFileLock lock(Mode::Shared);
    if (!lock.usable()) return 0;
    CQNA2plist plist;
    const Value* products = ObjectForKey(plist.Root(), group, Value::Kind::Dictionary);
    return products ? static_cast<int>(products->asDictionary()->size()) : 0;
}

int CQNARecLib2::Write(const CQNARec2& record) {
    const RecordFileLock lock(Mode::Exclusive);
    if (!lock.usable()) return 0;
    CQNA2plist plist;
    Value::Dictionary& products = MutableDictionaryForKey(plist.GetRoot(), record.group);
    CQNA2plist::SetProductDictionary(&MutableDictionaryForKey(products, record.productName), record);
    return plist.SaveToFile();
}

int CQNARecLib2::Read(const std::string& group, const std::string& productName, CQNARec2& record) {
    const RecordFileLock lock(Mode::Shared);
    if (!lock.usable()) return 0;
    CQNA2plist plist;
    const Value* products = ObjectForKey(plist.Root(), group, Value::Kind::Dictionary);
    const Value* product =
        products ? ObjectForKey(*products->asDictionary(), productName, Value::Kind::Dictionary) : nullptr;
    const Value::Dictionary* entry = product ? product->asDictionary() : nullptr;
    if (!CQNA2plist::IsValidProductDictionary(entry)) return 0;
    return CQNA2plist::SetRec(record, &group, &productName, entry);
}

int CQNARecLib2::ReadAllArray(CQNARec2Array& array) {
    const RecordFileLock lock(Mode::Shared);
    if (!lock.usable()) return 0;
    CQNA2plist plist;
    // SetCQNARec2Array appends, so what the caller left in the array has to go first.
    array.clear();
    int count = 0;
    for (const auto& [group, value] : plist.Root())
        count += CQNA2plist::SetCQNARec2Array(&group, &value, array);
    return count;
}

int CQNARecLib2::ReadGroupArray(const std::string& group, CQNARec2Array& array) {
    const RecordFileLock lock(Mode::Shared);
    if (!lock.usable()) return 0;
    CQNA2plist plist;
    array.clear();
    const auto found = plist.Root().find(group);
    return found == plist.Root().end() ? 0 : CQNA2plist::SetCQNARec2Array(&group, &found->second, array);
}

CQNARecLib2::PathWrite CQNARecLib2::WritePath(const std::string& group, const std::string& productName,
                                              const std::optional<std::string>& path) {
    const RecordFileLock lock(Mode::Exclusive);
    if (!lock.usable()) return PathWrite::Failed;
    CQNA2plist plist;
    const Value* products = ObjectForKey(plist.Root(), group, Value::Kind::Dictionary);
    const Value* product =
        products ? ObjectForKey(*products->asDictionary(), productName, Value::Kind::Dictionary) : nullptr;
    // The product is tested before the path, so Refused is given only for a product that is held.
    // With neither product nor path the result is NoProduct, on which WriteAppInfo still asks
    // version 1.
    if (!CQNA2plist::IsValidProductDictionary(product ? product->asDictionary() : nullptr))
        return PathWrite::NoProduct;
    if (!path) return PathWrite::Refused;
    Value::Dictionary& entry =
        MutableDictionaryForKey(MutableDictionaryForKey(plist.GetRoot(), group), productName);
    // Replaces a path already there and leaves the product's other keys alone.
    entry.insert_or_assign("path", Value(*path));
    return plist.SaveToFile() ? PathWrite::Written : PathWrite::Failed;
}

}  // namespace QNARecLib2
