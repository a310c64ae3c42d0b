#include "CQNARecLib2.h"

#include "CQNA2plist.h"
#include "RLFoundationExtend.h"

namespace QNARecLib2 {

using QNA2plist::CQNA2plist;
using QNA2plist::RecordFileLock;
using Mode = RecordFileLock::Mode;

int CQNARecLib2::GetCountAll() {
    const RecordFileLock lock(Mode::Shared);
    CQNA2plist plist;
    int count = 0;
    for (auto& [group, value] : plist.GetRoot()) {
        if (const Value::Dictionary* products = value.asDictionary())
            count += static_cast<int>(products->size());
    }
    return count;
}

int CQNARecLib2::DeleteAll() {
    const RecordFileLock lock(Mode::Exclusive);
    if (!lock.held()) return 0;
    CQNA2plist plist;
    if (plist.GetRoot().empty()) return 1;
    plist.GetRoot().clear();
    return plist.SaveToFile();
}

int CQNARecLib2::DeleteGroup(const std::string& group) {
    const RecordFileLock lock(Mode::Exclusive);
    if (!lock.held()) return 0;
    CQNA2plist plist;
    if (plist.GetRoot().erase(group) == 0) return 1;
    return plist.SaveToFile();
}

int CQNARecLib2::Delete(const std::string& group, const std::string& productName) {
    const RecordFileLock lock(Mode::Exclusive);
    if (!lock.held()) return 0;
    CQNA2plist plist;
    Value::Dictionary& root = plist.GetRoot();
    const auto found = root.find(group);
    Value::Dictionary* products = found == root.end() ? nullptr : found->second.asDictionary();
    if (products == nullptr || products->erase(productName) == 0) return 1;
    if (products->empty()) root.erase(found);
    return plist.SaveToFile();
}

int CQNARecLib2::GetCountGroup(const std::string& group) {
    const RecordFileLock lock(Mode::Shared);
    CQNA2plist plist;
    const Value* products = ObjectForKey(plist.GetRoot(), group, Value::Kind::Dictionary);
    return products ? static_cast<int>(products->asDictionary()->size()) : 0;
}

int CQNARecLib2::Write(const CQNARec2& record) {
    const RecordFileLock lock(Mode::Exclusive);
    if (!lock.held()) return 0;
    CQNA2plist plist;
    Value::Dictionary& products = MutableDictionaryForKey(plist.GetRoot(), record.group);
    CQNA2plist::SetProductDictionary(&MutableDictionaryForKey(products, record.productName), record);
    return plist.SaveToFile();
}

int CQNARecLib2::Read(const std::string& group, const std::string& productName, CQNARec2& record) {
    const RecordFileLock lock(Mode::Shared);
    CQNA2plist plist;
    const Value* products = ObjectForKey(plist.GetRoot(), group, Value::Kind::Dictionary);
    const Value* product =
        products ? ObjectForKey(*products->asDictionary(), productName, Value::Kind::Dictionary) : nullptr;
    const Value::Dictionary* entry = product ? product->asDictionary() : nullptr;
    if (!CQNA2plist::IsValidProductDictionary(entry)) return 0;
    return CQNA2plist::SetRec(record, &group, &productName, entry);
}

int CQNARecLib2::ReadAllArray(CQNARec2Array& array) {
    const RecordFileLock lock(Mode::Shared);
    CQNA2plist plist;
    array.clear();
    int count = 0;
    for (const auto& [group, value] : plist.GetRoot())
        count += CQNA2plist::SetCQNARec2Array(&group, &value, array);
    return count;
}

int CQNARecLib2::ReadGroupArray(const std::string& group, CQNARec2Array& array) {
    const RecordFileLock lock(Mode::Shared);
    CQNA2plist plist;
    array.clear();
    const auto found = plist.GetRoot().find(group);
    return found == plist.GetRoot().end() ? 0 : CQNA2plist::SetCQNARec2Array(&group, &found->second, array);
}

}  // namespace QNARecLib2
