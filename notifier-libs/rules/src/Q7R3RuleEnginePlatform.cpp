/*
 * Supplies the rule engine with facts about this computer and carries its product questions to
 * Specula. System name, version and processor are worked out on first request and kept in members,
 * where the setters can place other values beforehand; an empty member means not known yet.
 * Installed products are not kept but copied from the QNARecLib2 records at each call. Nothing
 * here locks the members.
 */
#include "Q7R3RuleLibrary/Q7R3RuleEnginePlatform.h"

#include <sys/utsname.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <memory>

#include "QNARecLib2/QNARecLib2.h"
#include "orvel/log.h"
#include "orvel/system_version.h"

namespace Q7R3RuleLibrary {
namespace {

#if defined(__x86_64__)
#define Q7R3_ARCHITECTURE "x86_64"
#elif defined(__aarch64__)
#define Q7R3_ARCHITECTURE "arm64"
#else
#define Q7R3_ARCHITECTURE "unknown"
#endif

// The library's what-string: the marker, then the build line that the first platform object logs.
[[gnu::used]] const char kWhat[] = "@(#)Q7R3RuleEngine build 1.0.0.3005 (" Q7R3_ARCHITECTURE ")";
// Length of the "@(#)" marker, skipped when the build line is logged.
constexpr size_t kWhatMarker = 4;

// Shared by all platform objects and atomic, so that objects built on several threads at once
// still log one line.
std::atomic<bool> g_buildLineLogged = false;

constexpr size_t kRecordBytes = sizeof(QNARecProduct);

// A field's text up to its NUL, never past the end of its record: a full region or language
// runs on into the fields after it, as readers of these records always saw it.
std::string FieldText(const unsigned char* record, size_t offset) {
    // The bytes "EUR ", "en  " and "200 " at offsets 64, 68 and 72 read from 64 as the single text
    // "EUR en  200 ". The bound keeps a record with no NUL from running into the next one.
    const char* start = reinterpret_cast<const char*>(record + offset);
    return std::string(start, ::strnlen(start, kRecordBytes - offset));
}

}  // namespace

std::string CpuNameForMachine(const std::string& machine) {
    if (machine == "x86_64") return "Intel64";
    // Takes i386 to i986 alike. The length is tested first, so the indexing and substr that follow
    // stay within the text.
    if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86" &&
        std::isdigit(static_cast<unsigned char>(machine[1]))) {
        return "Intel32";
    }
    // A search backwards from position 0 can match only at the start, so "ppc64le" counts as well.
    if (machine.rfind("ppc64", 0) == 0) return "PPC64";
    if (machine == "ppc") return "PPC32";
    orvel::logFormatted(orvel::LogLevel::Warning, "Q7R3RuleEngine: unknown machine type(%s)",
                        machine.c_str());
    return "Intel64";
}

std::string MajorMinor(const std::string& version) {
    int nonDigits = 0;
    for (size_t at = 0; at < version.size(); ++at) {
        // The counter rises only at a non-digit, whatever character it is. In "10.9.5" the dots
        // stand at 2 and 4, so the first four characters, "10.9", are returned; "12" never reaches
        // two and is returned whole.
        if (!std::isdigit(static_cast<unsigned char>(version[at])) && ++nonDigits == 2)
            return version.substr(0, at);
    }
    return version;
}

Q7R3RuleEnginePlatform::Q7R3RuleEnginePlatform() {
    if (!g_buildLineLogged.exchange(true))
        orvel::logFormatted(orvel::LogLevel::Info, "%s", kWhat + kWhatMarker);
}

std::string Q7R3RuleEnginePlatform::GetOS() {
    if (os_.empty()) os_ = "Macintosh";
    return os_;
}

std::string Q7R3RuleEnginePlatform::GetOSVersion() {
    // A value that was set or read before wins. A failed read below leaves the member empty, so
    // the next call reads, and may warn, again.
    if (!osVersion_.empty()) return osVersion_;
    const std::optional<orvel::SystemVersion> system = orvel::readSystemVersion();
    if (!system || system->productVersion.empty()) {
        orvel::logLine(orvel::LogLevel::Warning, "Q7R3RuleEngine: failed to read SystemVersion.plist");
        return {};
    }
    osVersion_ = MajorMinor(system->productVersion);
    return osVersion_;
}

std::string Q7R3RuleEnginePlatform::GetCPU() {
    if (cpu_.empty()) {
        struct utsname names {};
        // If uname fails, the empty name counts as unknown: it is logged and becomes "Intel64".
        // The result is never empty, so this runs once unless SetCPU clears the member.
        cpu_ = CpuNameForMachine(::uname(&names) == 0 ? names.machine : "");
    }
    return cpu_;
}

// Setting an empty text in any of these three setters undoes the earlier value: the next getter
// works it out afresh.
void Q7R3RuleEnginePlatform::SetOS(std::string& os) { os_ = os; }
void Q7R3RuleEnginePlatform::SetOSVersion(std::string& version) { osVersion_ = version; }
void Q7R3RuleEnginePlatform::SetCPU(std::string& cpu) { cpu_ = cpu; }
bool Q7R3RuleEnginePlatform::ChkOS(std::string& os) { return os == GetOS(); }
bool Q7R3RuleEnginePlatform::ChkOSVersion(std::string& version) { return version == GetOSVersion(); }
bool Q7R3RuleEnginePlatform::ChkCPU(std::string& cpu) { return cpu == GetCPU(); }

void Q7R3RuleEnginePlatform::GetInstalledProducts(RLProductInfoVector& out) {
    // Done before any return, so a caller's old entries vanish even when no product is installed.
    out.clear();
    const int count = QNARecGetAllCount();
    if (count < 1) return;
    auto records = std::make_unique<QNARecProduct[]>(static_cast<size_t>(count));
    std::memset(records.get(), 0, static_cast<size_t>(count) * kRecordBytes);
    const int filled = QNARecAllRead(count, records.get());
    // Bounded by both numbers, since the records may change between counting and reading; a
    // negative result adds nothing.
    for (int index = 0; index < filled && index < count; ++index) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&records[static_cast<size_t>(index)]);
        // The offsets follow the order group, name, region, language, version code, the same as at
        // the start of product_info.
        out.push_back({FieldText(bytes, 0), FieldText(bytes, 32), FieldText(bytes, 64), FieldText(bytes, 68),
                       FieldText(bytes, 72)});
    }
}

bool Q7R3RuleEnginePlatform::ChkRegionLanguageProduct(product_info* query, product_info* found) {
    std::int32_t status = 0;
    char message[256] = {};
    // The shared loader is touched only when no other was set, so a test with its own library does
    // not open the process's one.
    SpeculaLibrary& specula = specula_ ? *specula_ : SpeculaLibrary::Shared();
    // Status and message are received but dropped; a refusal and an absent library both come out
    // as false.
    return (specula.ChkLanguageProductEx(query, nullptr, found, &status, message) & 0xFF) != 0;
}

bool Q7R3RuleEnginePlatform::ChkVersionProduct(product_info* query, char* targetVersion,
                                               signed char hasTarget, product_info* found) {
    std::int32_t status = 0;
    char message[256] = {};
    SpeculaLibrary& specula = specula_ ? *specula_ : SpeculaLibrary::Shared();
    return (specula.ChkVersionProductEx(query, targetVersion, hasTarget, found, &status, message) & 0xFF) !=
           0;
}

// The pointer is borrowed: the library object must outlive its use here. Null returns to the
// shared loader.
void Q7R3RuleEnginePlatform::SetSpeculaLibrary(SpeculaLibrary* specula) { specula_ = specula; }

}  // namespace Q7R3RuleLibrary
