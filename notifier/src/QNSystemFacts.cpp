// Facts about this computer: system, processor, locale, installed product and the user agent.
#include <sys/utsname.h>

#include <cstdlib>
#include <cstring>

#include "Q7R3RuleLibrary/ProductInfo.h"
#include "QNApplication.h"
#include "Quillon/QNFoundationExtend.h"
#include "orvel/log.h"
#include "orvel/notification_center.h"
#include "orvel/paths.h"
#include "orvel/small_file.h"
#include "orvel/system_version.h"
#include "orvel/text.h"

namespace qn {
namespace {

// Upper bound in bytes handed to the read of the processor information file.
constexpr std::uintmax_t kSystemFileLimit = 1024 * 1024;

// The result is a view into the given text and lives no longer than it. A text of blanks only
// returns early, because substr would throw on a start of npos.
std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Null tables, a missing name and a value that is no dictionary all give null, which Lookup
// accepts, so the two can be chained without checks between them.
const orvel::Value::Dictionary* Table(const orvel::Value::Dictionary* tables, std::string_view name) {
    if (tables == nullptr) return nullptr;
    const auto found = tables->find(name);
    return found == tables->end() ? nullptr : found->second.asDictionary();
}

// An empty text counts as missing, so that the fallbacks in setSystemLocale go on to the next
// table instead of settling on an empty code.
std::optional<std::string> Lookup(const orvel::Value::Dictionary* table, std::string_view key) {
    if (table == nullptr) return std::nullopt;
    const auto found = table->find(key);
    if (found == table->end() || found->second.asString() == nullptr || found->second.asString()->empty()) {
        return std::nullopt;
    }
    return *found->second.asString();
}

}  // namespace

// The first variable that is set and not empty wins, in the order of the list. The encoding and
// modifier are cut off: "de_DE.UTF-8@euro" becomes "de_DE", while "C" stays whole.
std::string LocaleIdentifierFromEnvironment() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') continue;
        std::string identifier(value);
        identifier = identifier.substr(0, identifier.find_first_of(".@"));
        return identifier;
    }
    return {};
}

// The version file is read first and uname only fills what is still empty, so a product name is
// preferred to the kernel's name.
QNSystemEnvironment CurrentSystemEnvironment() {
    QNSystemEnvironment environment;
    environment.localeIdentifier = LocaleIdentifierFromEnvironment();
    // The same facts the rule engine judges by.
    const auto version = orvel::readSystemVersion();
    if (version) {
        environment.systemName = version->productName;
        environment.systemVersion = version->productVersion;
    }
    struct utsname names {};
    if (::uname(&names) == 0) {
        environment.machine = names.machine;
        if (environment.systemName.empty()) environment.systemName = names.sysname;
        if (environment.systemVersion.empty()) environment.systemVersion = names.release;
    }
    // The version decides the login item; a kernel's release in its place would decide it wrongly
    // without a word.
    if (!version) {
        orvel::logFormatted(orvel::LogLevel::Warning,
                            "[?] failed to read the system version (%s, os-release): using [%s]",
                            orvel::paths::systemVersionFile().c_str(), environment.systemVersion.c_str());
    }
    // Fills the caller's record only on success and answers false when the library returns 0,
    // leaving the record as it was.
    environment.readProductInfo = [](std::string_view productName,
                                     unsigned char(&record)[kProductInfoRecordSize]) {
        // The memcpy below writes sizeof info bytes into the caller's array; a struct of another
        // size must stop the build rather than overrun it.
        static_assert(sizeof(product_info) == kProductInfoRecordSize);
        // A string_view need not end in a null byte, so the C interface gets its text from this
        // copy.
        const std::string name(productName);
        product_info info{};
        if (Q7R3RuleLibrary::SpeculaLibrary::Shared().ReadProductInfo(name.c_str(), name.c_str(), &info) == 0)
            return false;
        std::memcpy(record, &info, sizeof info);
        return true;
    };
    return environment;
}

orvel::Value::Dictionary QNApplication::systemInfoDictionary() const {
    return {{"ProductName", environment_.systemName}, {"ProductVersion", environment_.systemVersion}};
}

// Digit runs compare as numbers: "10.10" is not lower than "10.9", although plain text order would
// say so. "10.9" is lower than "10.9.1", because the shorter text ends first.
bool QNApplication::systemVersionIsNotLowerThan(std::string_view version) const {
    return CompareNumericCaseInsensitive(environment_.systemVersion, version) >= 0;
}

// A missing constant comes back as an empty text, which the callers here take as the sign to use
// their built-in default.
std::string QNApplication::applicationString(std::string_view key) {
    const std::string* value = resources_.constantString(QNResource_Application, key);
    return value == nullptr ? std::string() : *value;
}

// Searches the processor file line by line for "key : value" and returns the first value whose
// trimmed key matches exactly. An unreadable file acts like an empty one and leads to the machine
// name.
std::string QNApplication::systemCPUString_sysctl() {
    std::string key = applicationString("SystemCPU_sysctlKey");
    if (key.empty()) key = "model name";
    const std::string info = orvel::readSmallFile(environment_.cpuInfoFile, kSystemFileLimit).value_or("");
    std::size_t start = 0;
    while (start < info.size()) {
        std::size_t end = info.find('\n', start);
        // A last line without a line break is still examined.
        if (end == std::string::npos) end = info.size();
        const std::string_view line = std::string_view(info).substr(start, end - start);
        // Splitting at the first colon keeps later colons as part of the value.
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && Trimmed(line.substr(0, colon)) == key) {
            return std::string(Trimmed(line.substr(colon + 1)));
        }
        start = end + 1;
    }
    return environment_.machine;
}

// A found name is kept for later calls. An empty one isn't, so the next call searches and logs
// again.
std::string QNApplication::systemCPUString() {
    if (systemCPU_.empty()) {
        systemCPU_ = systemCPUString_sysctl();
        if (systemCPU_.empty())
            orvel::logLine(orvel::LogLevel::Error, "<!> failed to get system CPU information");
    }
    return systemCPU_;
}

// Built on the first call and returned unchanged while the member is filled; a language preference
// set afterwards doesn't rebuild it here.
const std::string& QNApplication::userAgent() {
    if (!userAgent_.empty()) return userAgent_;
    std::string version;
    const std::string versionKey = applicationString("UserAgentVersionKey");
    const orvel::Value* versionValue =
        resources_.bundle().infoValue(versionKey.empty() ? "CFBundleShortVersionString" : versionKey);
    if (versionValue != nullptr && versionValue->asString() != nullptr) version = *versionValue->asString();
    const std::string head = recLibName() + "/" + version + " (" + environment_.systemName + " " +
                             environment_.systemVersion + ";";
    const std::string tail = preferenceLanguage() + ";" + preferenceRegion() + ";" + systemLanguage_ + ")";
    std::string cpu = systemCPUString();
    const std::size_t headLength = orvel::text::characterCount(head),
                      tailLength = orvel::text::characterCount(tail);
    // Lengths count characters before escaping, and a limit of 0 means none. Only the processor
    // name gives way: with limit 100, head 40 and tail 30, it keeps 30 characters. When head and
    // tail alone reach the limit the room is 0, since the unsigned subtraction would wrap.
    if (userAgentLengthLimit_ != 0 &&
        userAgentLengthLimit_ < headLength + orvel::text::characterCount(cpu) + tailLength) {
        const std::size_t room =
            userAgentLengthLimit_ > headLength + tailLength
                ? static_cast<std::size_t>(userAgentLengthLimit_) - headLength - tailLength
                : 0;
        // resize takes bytes, so the character count is turned into a byte offset first.
        cpu.resize(orvel::text::characterOffset(cpu, room));
    }
    // The second argument adds characters that would otherwise pass as legal in a URL, so "/"
    // becomes "%2F" and "(" becomes "%28". Spaces are escaped in either case.
    userAgent_ = AddPercentEscapes(head + cpu + ";" + tail, "!*'();:@&=+$,/?%#[]");
    if (verbose_) orvel::logFormatted(orvel::LogLevel::Info, "\t\tUA:%s", userAgent_.c_str());
    return userAgent_;
}

// Splits the identifier at underscores and maps its parts through the locale tables. The results
// are what the region and language getters below fall back to.
void QNApplication::setSystemLocale() {
    const std::string& identifier = environment_.localeIdentifier;
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // The "<=" makes an empty identifier yield one empty part; the loop ends because start then
    // passes the size.
    while (start <= identifier.size()) {
        std::size_t end = identifier.find('_', start);
        if (end == std::string::npos) end = identifier.size();
        parts.push_back(std::string_view(identifier).substr(start, end - start));
        start = end + 1;
    }
    const std::string_view languageCode = parts.empty() ? std::string_view() : parts.front();
    std::string_view regionCode;
    // The first two-character part after the language is the region, so "zh_Hant_TW" skips "Hant"
    // and gives "TW".
    for (std::size_t i = 1; i < parts.size() && regionCode.empty(); ++i) {
        if (parts[i].size() == 2) regionCode = parts[i];
    }
    const orvel::Value::Dictionary* tables =
        resources_.constantDictionary(QNResource_Application, "SystemLocaleTables");
    const orvel::Value::Dictionary* countries = Table(tables, "ISOCountryCodes");
    std::optional<std::string> region = regionCode.empty() ? std::nullopt : Lookup(countries, regionCode);
    if (!region) region = Lookup(countries, "_OTHER_");
    // Three tries, most specific first: a language fixed by the region code, then the one for the
    // language code, then the default of the mapped region. The last uses the looked-up region,
    // not the raw code, so the region must be settled before.
    std::optional<std::string> language;
    if (!regionCode.empty()) language = Lookup(Table(tables, "ISOLanguageFixCountryCodes"), regionCode);
    if (!language) language = Lookup(Table(tables, "ISOLanguageCodes"), languageCode);
    if (!language && region) language = Lookup(Table(tables, "OrvelRegionDefaultLanguages"), *region);
    systemRegion_ = region.value_or("INT");
    systemLanguage_ = language.value_or("EN");
}

// Clears the record first, so that a missing or failing reader leaves zeros rather than stack
// contents. The reader is a std::function and would throw if called empty.
bool QNApplication::productInfo(unsigned char (&record)[kProductInfoRecordSize]) {
    std::memset(record, 0, sizeof record);
    return environment_.readProductInfo && environment_.readProductInfo(recLibName(), record);
}

// On failure neither the product codes nor the preferences change, and the recLib getters keep
// answering with the system's values.
void QNApplication::setPreferenceProductInfo() {
    unsigned char record[kProductInfoRecordSize];
    if (!productInfo(record)) {
        orvel::logFormatted(orvel::LogLevel::Error,
                            "<!> failed to read client product info: system locale[%s/%s]",
                            systemRegion_.c_str(), systemLanguage_.c_str());
        return;
    }
    recLibRegion_ = StringWithPIType(reinterpret_cast<const char*>(record + kProductInfoRegionOffset), 4);
    recLibLanguage_ = StringWithPIType(reinterpret_cast<const char*>(record + kProductInfoLanguageOffset), 4);
    orvel::Value::Dictionary& settings = preferences();
    const auto text = [&](std::string_view key) {
        const auto found = settings.find(key);
        return found == settings.end() || found->second.asString() == nullptr ? std::string()
                                                                              : *found->second.asString();
    };
    // A stored language survives only while the stored region matches the installed product's:
    // "jp" with "EN" stays when the product says "JP". A different or empty region replaces both,
    // so the pair stays consistent.
    const std::string region = text(QNPref_AppRegion);
    if (!region.empty() && IsEqualToStringCaseInsensitive(region, recLibRegion_)) {
        if (text(QNPref_AppLanguage).empty())
            settings.insert_or_assign(std::string(QNPref_AppLanguage), orvel::Value(recLibLanguage_));
    } else {
        settings.insert_or_assign(std::string(QNPref_AppRegion), orvel::Value(recLibRegion_));
        settings.insert_or_assign(std::string(QNPref_AppLanguage), orvel::Value(recLibLanguage_));
    }
}

// The name serves both as the key for the product record and as the start of the user agent, so
// changing the constant affects both.
std::string QNApplication::recLibName() {
    const std::string name = applicationString("AppProductName");
    return name.empty() ? "Orvel Quillon 2" : name;
}

std::string QNApplication::recLibRegion() const {
    return recLibRegion_.empty() ? systemRegion_ : recLibRegion_;
}

std::string QNApplication::recLibLanguage() const {
    return recLibLanguage_.empty() ? systemLanguage_ : recLibLanguage_;
}

// Falls back to the system region directly, not to the product's; setPreferenceProductInfo is what
// brings the product's code into the preferences.
std::string QNApplication::preferenceRegion() {
    const orvel::Value* value = preference(QNPref_AppRegion);
    if (value != nullptr && value->asString() != nullptr && !value->asString()->empty())
        return *value->asString();
    return systemRegion_;
}

std::string QNApplication::preferenceLanguage() {
    const orvel::Value* value = preference(QNPref_AppLanguage);
    if (value != nullptr && value->asString() != nullptr && !value->asString()->empty())
        return *value->asString();
    return systemLanguage_;
}

// The comparison uses the effective language: with no preference stored, choosing the system
// language stores nothing and posts nothing. The preference is written before the post, so
// observers can read the new code.
void QNApplication::setPreferenceLanguage(const std::string* code) {
    if (code == nullptr || IsEqualToStringCaseInsensitive(*code, preferenceLanguage())) return;
    preferences().insert_or_assign(std::string(QNPref_AppLanguage), orvel::Value(*code));
    QNAppPreferenceLanguageDidChangeNotification.post(orvel::NotificationCenter::defaultCenter());
}

}  // namespace qn
