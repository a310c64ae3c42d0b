// The library's C interface: every entry checks its arguments, goes through the one facade and
// turns any failure, thrown or not, into its 0 result.
#include <cstring>
#include <string>

#include "CQNARecCompatible.h"
#include "QNARecLib2/QNARecLib2.h"
#include "QNARecLog.h"

using QNARecLib2::GetQNARecCompatible;

extern "C" {

// An extern declaration has to come before these definitions for other files to link to them,
// since a const at namespace scope otherwise stays local to its file in C++, even inside extern
// "C".
const char QNA2_PLIST_PATH[] = "/var/lib/orvel/Preferences/com.orvel.QNA2.plist";
const char QNA2_KEY_version[] = "version";
const char QNA2_KEY_region[] = "region";
const char QNA2_KEY_language[] = "language";
const char QNA2_KEY_additional[] = "additional";
const char QNA2_KEY_unchkRegion[] = "unchkRegion";
const char QNA2_KEY_unchkLanguage[] = "unchkLanguage";
const char QNA2_KEY_path[] = "path";

}  // extern "C"

namespace {

// Runs `call` and passes its result on. The entries are noexcept, so an exception leaving one
// would end the process through std::terminate; caught here, it becomes 0. The entries check their
// pointers before coming here, because a null dereference is no exception and could not be caught.
template <typename Call>
int Guarded(Call call) noexcept {
    try {
        return call();
    } catch (...) {
        return 0;
    }
}

// Logs inside Guarded as well, so that a logger that throws still leaves the caller with 0.
int Deprecated(const char* name) noexcept {
    return Guarded([name] {
        QNARecLib2::Log("QNARecLib2: deprecated function: %s", name);
        return 0;
    });
}

}  // namespace

extern "C" {

// `record` goes both ways: its productName says which product to look for, and the other fields
// are filled when it is found.
int QNARecRead(const char* group, QNARec* record) noexcept {
    if (group == nullptr || record == nullptr) return 0;
    return Guarded([&] { return GetQNARecCompatible().Read(group, *record); });
}

int QNARecWrite(const char* group, QNARec* record) noexcept {
    if (group == nullptr || record == nullptr) return 0;
    return Guarded([&] { return GetQNARecCompatible().Write(group, *record); });
}

int QNARecDelete(const char* group, const char* productName) noexcept {
    if (group == nullptr || productName == nullptr) return 0;
    return Guarded([&] { return GetQNARecCompatible().Delete(group, productName); });
}

// Bound to one group despite the name, whereas QNARecGetAllCount and QNARecAllRead take no group.
int QNARecAllDelete(const char* group) noexcept {
    if (group == nullptr) return 0;
    return Guarded([&] { return GetQNARecCompatible().AllDelete(group); });
}

int QNARecGetCount(const char* group) noexcept {
    if (group == nullptr) return 0;
    return Guarded([&] { return GetQNARecCompatible().GetCount(group); });
}

// A thrown failure gives 0 too, so the caller cannot tell it from an empty store.
int QNARecGetAllCount(void) noexcept {
    return Guarded([&] { return GetQNARecCompatible().GetAllCount(); });
}

// A capacity of 0 or less ends here, before it could serve as an array bound. Otherwise the result
// is the number of records filled: with three stored, a capacity of 2 gives 2.
int QNARecArrayRead(const char* group, int capacity, QNARec* records) noexcept {
    if (group == nullptr || records == nullptr || capacity < 1) return 0;
    return Guarded([&] { return GetQNARecCompatible().ArrayRead(group, capacity, records); });
}

int QNARecAllRead(int capacity, QNARecProduct* records) noexcept {
    if (records == nullptr || capacity < 1) return 0;
    return Guarded([&] { return GetQNARecCompatible().AllRead(capacity, records); });
}

int QNARecReadAppInfo(const char* group, const char* productName, AppInfo* info) noexcept {
    if (group == nullptr || productName == nullptr || info == nullptr) return 0;
    return Guarded([&] { return GetQNARecCompatible().ReadAppInfo(group, productName, info); });
}

int QNARecWriteAppInfo(const char* group, const char* productName, AppInfo* info) noexcept {
    if (group == nullptr || productName == nullptr || info == nullptr) return 0;
    return Guarded([&] { return GetQNARecCompatible().WriteAppInfo(group, productName, info); });
}

void QNADebug(void) noexcept {}

// With no named parameter, these entries accept whatever arguments a caller passes and read none
// of them.
int QNARecItemWrite(...) noexcept { return Deprecated("QNARecItemWrite"); }
int QNARecItemRead(...) noexcept { return Deprecated("QNARecItemRead"); }
int QNARecAllReadWithApp(...) noexcept { return Deprecated("QNARecAllReadWithApp"); }
int QNARecArrayReadWithApp(...) noexcept { return Deprecated("QNARecArrayReadWithApp"); }
int QNARecReadWithApp(...) noexcept { return Deprecated("QNARecReadWithApp"); }
int QNARecArrayWrite(...) noexcept { return Deprecated("QNARecArrayWrite"); }
int QNARecArrayReadInstaller(...) noexcept { return Deprecated("QNARecArrayReadInstaller"); }
int QNARecReadInstaller(...) noexcept { return Deprecated("QNARecReadInstaller"); }

}  // extern "C"
