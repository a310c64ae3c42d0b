// Stand-in for the version-1 record library: serves its records from the fixture list
// "QNARecLib1.plist" beside it (dictionaries of group, product, region, language, version a.b.c,
// flags, appPath) and keeps writes in memory. Built twice: the partial build lacks the whole-store
// reads and the application information, as an older installation would.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "QNARecLib2/QNARecLib2.h"
#include "StandinFixture.h"

namespace {

// Answers record queries from one list in memory, filled from the fixture on first use and shared
// by the exported functions. Reads copy entries out; writes and deletes change the list itself, so
// later calls in the same process see them while the fixture stays as it was. Group and product
// name together pick an entry.
struct Entry {
    std::string group;
    QNARec record;
    std::string appPath;
};

// Zeroing first leaves no old bytes behind a short text. A text that fills the field gets no
// terminating zero, so readers must bound their scans by the field's size.
void Copy(char* field, size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(size, text.size()));
}

// 7 gives '7' and 10 gives ':', which still sorts after '9'; an empty part gives '0'.
char Code(const std::string& part) { return static_cast<char>('0' + std::atoi(part.c_str())); }

std::vector<Entry> Load();

std::vector<Entry>& Entries() {
    static std::vector<Entry> entries = Load();
    return entries;
}

std::vector<Entry> Load() {
    std::vector<Entry> entries;
    for (const orvel::Value& item :
         standin::FixtureBeside(reinterpret_cast<const void*>(&Entries), "QNARecLib1.plist")) {
        Entry entry{standin::Text(item, "group"), {}, standin::Text(item, "appPath")};
        QNARec& record = entry.record;
        Copy(record.productName, sizeof record.productName, standin::Text(item, "product"));
        Copy(record.region, sizeof record.region, standin::Text(item, "region"));
        Copy(record.language, sizeof record.language, standin::Text(item, "language"));
        const std::string version = standin::Text(item, "version");
        // For "1.10.3" the dots are at 1 and 4, which gives "1", "10" and "3". Without a dot, dot1
        // + 1 wraps to 0 and the second search fails too, so the whole text is the first part and
        // the others become '0'.
        const size_t dot1 = version.find('.'), dot2 = version.find('.', dot1 + 1);
        record.versionCode[0] = Code(version.substr(0, dot1));
        record.versionCode[1] =
            Code(dot1 == std::string::npos ? "" : version.substr(dot1 + 1, dot2 - dot1 - 1));
        record.versionCode[2] = Code(dot2 == std::string::npos ? "" : version.substr(dot2 + 1));
        record.versionCode[3] = ' ';
        const orvel::Value* flags = item.find("flags");
        record.flags = static_cast<std::uint8_t>(flags ? flags->toInt64().value_or(0) : 0);
        entries.push_back(entry);
    }
    return entries;
}

// The first match wins. The pointer leads into the vector, so it must not be used after an entry
// is added or erased.
Entry* Find(const char* group, const char* product) {
    for (Entry& entry : Entries()) {
        if (entry.group == group &&
            std::strncmp(entry.record.productName, product, sizeof entry.record.productName) == 0) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

// The record is question and answer in one: its productName picks the entry, then all of it is
// overwritten. On a miss it stays untouched.
STANDIN_EXPORT int QNARecRead(const char* group, QNARec* record) noexcept {
    Entry* entry = Find(group, record->productName);
    if (entry == nullptr) return 0;
    *record = entry->record;
    return 1;
}

// Returns how many records were copied, not how many match: three in the group with a capacity of
// 2 give 2.
STANDIN_EXPORT int QNARecArrayRead(const char* group, int capacity, QNARec* records) noexcept {
    int written = 0;
    for (const Entry& entry : Entries()) {
        if (written < capacity && entry.group == group) records[written++] = entry.record;
    }
    return written;
}

STANDIN_EXPORT int QNARecWrite(const char* group, QNARec* record) noexcept {
    if (Entry* entry = Find(group, record->productName)) {
        // Replaces the record alone, so the entry keeps its appPath.
        entry->record = *record;
    } else {
        // A new entry has no appPath, so QNARecReadAppInfo answers 0 for it until
        // QNARecWriteAppInfo sets one.
        Entries().push_back({group, *record, {}});
    }
    return 1;
}

STANDIN_EXPORT int QNARecDelete(const char* group, const char* product) noexcept {
    auto& entries = Entries();
    const auto before = entries.size();
    // Erases every match, where Find would stop at the first.
    std::erase_if(entries, [&](const Entry& entry) {
        return entry.group == group &&
               std::strncmp(entry.record.productName, product, sizeof entry.record.productName) == 0;
    });
    return entries.size() != before;
}

STANDIN_EXPORT int QNARecAllDelete(const char* group) noexcept {
    return std::erase_if(Entries(), [&](const Entry& entry) { return entry.group == group; }) > 0;
}

STANDIN_EXPORT int QNARecGetCount(const char* group) noexcept {
    return static_cast<int>(
        std::count_if(Entries().begin(), Entries().end(), [&](const Entry& e) { return e.group == group; }));
}

#ifndef QNARECLIB1_PARTIAL
STANDIN_EXPORT int QNARecGetAllCount() noexcept { return static_cast<int>(Entries().size()); }

STANDIN_EXPORT int QNARecAllRead(int capacity, QNARecProduct* products) noexcept {
    int written = 0;
    for (const Entry& entry : Entries()) {
        if (written >= capacity) break;
        QNARecProduct& product = products[written++];
        Copy(product.groupName, sizeof product.groupName, entry.group);
        product.record = entry.record;
    }
    return written;
}

STANDIN_EXPORT int QNARecReadAppInfo(const char* group, const char* product, AppInfo* info) noexcept {
    Entry* entry = Find(group, product);
    if (entry == nullptr || entry->appPath.empty()) return 0;
    std::memset(info, 0, sizeof *info);
    // One byte less than the field, so the last zero from the memset stays as terminator.
    Copy(info->appRef, sizeof info->appRef - 1, entry->appPath);
    return 1;
}

STANDIN_EXPORT int QNARecWriteAppInfo(const char* group, const char* product, AppInfo* info) noexcept {
    Entry* entry = Find(group, product);
    if (entry == nullptr) return 0;
    // The bounded length also copes with an appRef that has no terminating zero.
    entry->appPath.assign(info->appRef, ::strnlen(info->appRef, sizeof info->appRef));
    return 1;
}
#endif
