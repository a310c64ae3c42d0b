/*
 * Translates between the fixed-size C records and the version-2 record, and puts requests to lib2
 * and, where its entry was found, to lib1. Array reads start from the version-2 list, append
 * converted version-1 records whose product name is not in it, then convert the merged list back
 * into the caller's slots. The counts run those same reads on scratch arrays, so they count
 * records that can be handed out. A product name must leave room for its NUL, so 31 bytes is the
 * longest that converts.
 */
#include "CQNARecCompatible.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace QNARecLib2 {
namespace {

constexpr size_t kNameField = 32;
constexpr size_t kAppRefField = sizeof(AppInfo::appRef);
// More records than any computer holds; a count above it from the version-1 library is held to it.
constexpr int kMaximumVersion1Records = 1 << 16;

bool HasName(const CQNARec2Array& records, const std::string& productName) {
    return std::any_of(records.begin(), records.end(),
                       [&](const CQNARec2& record) { return record.productName == productName; });
}

// How many records the version-1 library holds and gives back; only those it filled count.
template <typename Record, typename Fill>
std::vector<Record> Version1Records(int count, Fill fill) {
    if (count < 1) return {};
    std::vector<Record> records(static_cast<size_t>(std::min(count, kMaximumVersion1Records)));
    std::memset(records.data(), 0, records.size() * sizeof(Record));
    const int filled = fill(static_cast<int>(records.size()), records.data());
    // With room for 5, a result of 3 keeps three records, -1 keeps none and 9 keeps five, so
    // resize never makes more than were allocated.
    records.resize(static_cast<size_t>(std::clamp(filled, 0, static_cast<int>(records.size()))));
    return records;
}

}  // namespace

std::optional<std::string> FieldText(const char* field, size_t size) {
    const size_t length = ::strnlen(field, size);
    if (length == size) return std::nullopt;
    return std::string(field, length);
}

std::string CodeText(const char* field, size_t size) { return std::string(field, ::strnlen(field, size)); }

CQNARecCompatible::~CQNARecCompatible() = default;

bool CQNARecCompatible::QNARecToCQNARec2(const std::string& group, const QNARec& in, CQNARec2& out) {
    const std::optional<std::string> productName = FieldText(in.productName, kNameField);
    if (!productName || group.size() >= kNameField) return false;
    out.group = group;
    out.productName = *productName;
    out.version = CodeText(in.versionCode, sizeof in.versionCode);
    CQNARec2::change4CVtoPSV(out.version);
    out.region = CodeText(in.region, sizeof in.region);
    out.language = CodeText(in.language, sizeof in.language);
    out.additional = (in.flags & kQNARecAdditional) != 0;
    out.unchkRegion = (in.flags & kQNARecUnchkRegion) != 0;
    out.unchkLanguage = (in.flags & kQNARecUnchkLanguage) != 0;
    out.path.clear();
    return true;
}

bool CQNARecCompatible::CQNARec2ToQNARec(const CQNARec2& in, QNARec& out) {
    if (in.productName.size() >= kNameField) return false;
    std::memset(&out, 0, sizeof out);
    // One fill from region runs over the two fields after it, so the three must stay adjacent, 12
    // bytes in all; it must come before the copies that overwrite its spaces.
    std::memset(out.region, ' ', 12);  // region, language and version code
    std::memcpy(out.productName, in.productName.c_str(), in.productName.size() + 1);
    std::memcpy(out.versionCode, CQNARec2::changePSVto4CV(in.version).data(), 3);
    // strncpy pads short text with NUL and cuts long text without adding one: "US" becomes U, S,
    // NUL, and a fourth letter is dropped.
    std::strncpy(out.region, in.region.c_str(), 3);
    std::strncpy(out.language, in.language.c_str(), 2);
    out.flags = static_cast<std::uint8_t>((in.additional ? kQNARecAdditional : 0) |
                                          (in.unchkRegion ? kQNARecUnchkRegion : 0) |
                                          (in.unchkLanguage ? kQNARecUnchkLanguage : 0));
    return true;
}

int CQNARecCompatible::ArrayRead(const std::string& group, int capacity, QNARec* out) {
    CQNARec2Array version2;
    lib2.ReadGroupArray(group, version2);
    // The copy grows while version2 stays fixed, so each version-1 record is compared with the
    // version-2 names alone, and two version-1 records of one name both stay.
    CQNARec2Array merged = version2;
    if (lib1.getCount && lib1.arrayRead) {
        const auto records = Version1Records<QNARec>(
            lib1.getCount(group.c_str()),
            [&](int count, QNARec* scratch) { return lib1.arrayRead(group.c_str(), count, scratch); });
        for (const QNARec& record : records) {
            CQNARec2 converted;
            if (QNARecToCQNARec2(group, record, converted) && !HasName(version2, converted.productName)) {
                merged.push_back(std::move(converted));
            }
        }
    }
    int written = 0;
    for (size_t index = 0; index < merged.size() && written < capacity; ++index) {
        // A record that does not fit its field is skipped and its slot goes to the next: with
        // capacity 2 and a first name that is too long, the second and third records are written.
        if (CQNARec2ToQNARec(merged[index], out[written])) ++written;
    }
    return written;
}

int CQNARecCompatible::AllRead(int capacity, QNARecProduct* out) {
    CQNARec2Array version2;
    lib2.ReadAllArray(version2);
    CQNARec2Array merged = version2;
    if (lib1.getAllCount && lib1.allRead) {
        const auto records = Version1Records<QNARecProduct>(
            lib1.getAllCount(),
            [&](int count, QNARecProduct* scratch) { return lib1.allRead(count, scratch); });
        for (const QNARecProduct& product : records) {
            const std::optional<std::string> group = FieldText(product.groupName, kNameField);
            CQNARec2 converted;
            if (group && QNARecToCQNARec2(*group, product.record, converted) &&
                !HasName(version2, converted.productName)) {
                merged.push_back(std::move(converted));
            }
        }
    }
    int written = 0;
    for (size_t index = 0; index < merged.size() && written < capacity; ++index) {
        const CQNARec2& record = merged[index];
        QNARecProduct& product = out[written];
        if (record.group.size() >= kNameField) continue;
        std::memset(&product, 0, sizeof product);
        std::memcpy(product.groupName, record.group.c_str(), record.group.size() + 1);
        // When the record fails, the group name already copied stays in the slot, but written does
        // not move, so the next record overwrites it or the returned count excludes it.
        if (CQNARec2ToQNARec(record, product.record)) ++written;
    }
    return written;
}

int CQNARecCompatible::Read(const std::string& group, QNARec& record) {
    // The record carries the wanted name in and the result out, so the name is copied before the
    // conversion clears the record.
    const std::optional<std::string> productName = FieldText(record.productName, kNameField);
    if (!productName || group.size() >= kNameField) return 0;
    CQNARec2 found;
    if (lib2.Read(group, *productName, found) && CQNARec2ToQNARec(found, record)) return 1;
    if (lib1.read) {
        // Version 1 works on a copy, so a failed read leaves the caller's record untouched.
        QNARec copy = record;
        if (lib1.read(group.c_str(), &copy)) {
            record = copy;
            return 1;
        }
    }
    return 0;
}

int CQNARecCompatible::Write(const std::string& group, QNARec& record) {
    CQNARec2 converted;
    if (!QNARecToCQNARec2(group, record, converted)) return 0;
    // Both stores are written before the results are combined, and one success is enough for 1;
    // calls joined directly with || would skip the second store once the first succeeded.
    const int written2 = lib2.Write(converted);
    const int written1 = lib1.write ? lib1.write(group.c_str(), &record) : 0;
    return written1 || written2 ? 1 : 0;
}

int CQNARecCompatible::Delete(const std::string& group, const std::string& productName) {
    if (group.size() >= kNameField || productName.size() >= kNameField) return 0;
    // Once it has the lock, lib2 gives 1 for a product already absent, so this returns 1 for it
    // too, whatever version 1 says.
    const int deleted2 = lib2.Delete(group, productName);
    const int deleted1 = lib1.remove ? lib1.remove(group.c_str(), productName.c_str()) : 0;
    return deleted1 || deleted2 ? 1 : 0;
}

int CQNARecCompatible::AllDelete(const std::string& group) {
    if (group.size() >= kNameField) return 0;
    const int deleted2 = lib2.DeleteGroup(group);
    const int deleted1 = lib1.allDelete ? lib1.allDelete(group.c_str()) : 0;
    return deleted1 || deleted2 ? 1 : 0;
}

int CQNARecCompatible::GetCount(const std::string& group) {
    // The sum only sizes the scratch array: it counts a name held by both stores twice, and
    // includes version-2 products whose path is gone. With 3 and 2 records sharing one name, five
    // slots are made and 4 is returned.
    const long count =
        static_cast<long>(lib2.GetCountGroup(group)) + (lib1.getCount ? lib1.getCount(group.c_str()) : 0);
    if (count < 1) return 0;
    std::vector<QNARec> scratch(static_cast<size_t>(std::min<long>(count, kMaximumVersion1Records * 2L)));
    return ArrayRead(group, static_cast<int>(scratch.size()), scratch.data());
}

int CQNARecCompatible::GetAllCount() {
    const long count = static_cast<long>(lib2.GetCountAll()) + (lib1.getAllCount ? lib1.getAllCount() : 0);
    if (count < 1) return 0;
    std::vector<QNARecProduct> scratch(
        static_cast<size_t>(std::min<long>(count, kMaximumVersion1Records * 2L)));
    return AllRead(static_cast<int>(scratch.size()), scratch.data());
}

int CQNARecCompatible::ReadAppInfo(const std::string& group, const std::string& productName, AppInfo* info) {
    if (group.size() >= kNameField || productName.size() >= kNameField) return 0;
    CQNARec2 found;
    if (lib2.Read(group, productName, found)) {
        std::memset(info, 0, sizeof *info);
        // A product found in version 2 settles the answer: with no path recorded, version 1 is not
        // asked, and info is left all zero.
        if (found.path.empty()) return 0;
        std::error_code error;
        const std::string canonical = std::filesystem::canonical(found.path, error).string();
        if (error || canonical.size() >= kAppRefField) return 0;
        std::memcpy(info->appRef, canonical.c_str(), canonical.size() + 1);
        return 1;
    }
    if (lib1.read && lib1.readAppInfo) {
        QNARec query{};
        std::memcpy(query.productName, productName.c_str(), productName.size() + 1);
        if (lib1.read(group.c_str(), &query))
            return lib1.readAppInfo(group.c_str(), productName.c_str(), info);
    }
    return 0;
}

int CQNARecCompatible::WriteAppInfo(const std::string& group, const std::string& productName,
                                    const AppInfo* info) {
    if (group.size() >= kNameField || productName.size() >= kNameField) return 0;
    std::optional<std::string> path = FieldText(info->appRef, kAppRefField);
    std::error_code error;
    // An empty, unterminated or vanished path becomes none, yet the call goes on: given the lock,
    // WritePath answers Refused for a product it holds and NoProduct for one it lacks.
    if (path && (path->empty() || !std::filesystem::exists(*path, error))) path.reset();
    const CQNARecLib2::PathWrite written = lib2.WritePath(group, productName, path);
    // Only Refused stops here; NoProduct and Failed still let version 1 take the info.
    if (written == CQNARecLib2::PathWrite::Refused) return 0;
    const int written2 = written == CQNARecLib2::PathWrite::Written ? 1 : 0;
    const int written1 =
        lib1.writeAppInfo ? lib1.writeAppInfo(group.c_str(), productName.c_str(), const_cast<AppInfo*>(info))
                          : 0;
    return written1 || written2 ? 1 : 0;
}

CQNARecCompatible& GetQNARecCompatible() {
    // The static pointer's initializer runs once even when threads meet here, so loading has been
    // tried before the first caller gets the facade.
    static CQNARecCompatible* facade = [] {
        static CQNARecCompatible instance;  // destroyed as the library unloads, closing version 1
        instance.lib1.LoadQNARecLib1();
        return &instance;
    }();
    return *facade;
}

}  // namespace QNARecLib2
