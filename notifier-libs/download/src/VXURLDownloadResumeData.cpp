/*
 * Turns records of unfinished downloads into property lists and back, and keeps the process's list
 * of them. Validators pass through one check whether they come from a response's headers or from a
 * stored dictionary, so a record read back holds only values that check accepts. The manager loads
 * its list when constructed, answers lookups from memory, and writes the whole list back after a
 * change. One mutex guards the list, and public methods hand out copies, so callers keep no
 * reference into it.
 */
#include "VXURLDownloadResumeData.h"

#include <algorithm>
#include <chrono>

#include "orvel/log.h"
#include "orvel/plist.h"
#include "orvel/standard_user_defaults.h"

namespace kondra {
namespace {

// These texts are the stored format. After one is renamed, records already saved read back without
// that field, or are skipped altogether if it is the class key.
constexpr std::string_view kUrlKey = "__URL";
constexpr std::string_view kDestinationKey = "__Destination";
constexpr std::string_view kCreationDateKey = "__CreationDate";
constexpr std::string_view kExpectedContentLengthKey = "__ExpectedContentLength";
constexpr std::string_view kEntityTagKey = "__ETag";
constexpr std::string_view kLastModifiedKey = "__LastModified";
constexpr std::string_view kClassKey = "ClassForPlistRep";
// Far above any real tag or date; a longer one is no validator we send back.
constexpr std::size_t kMaxValidatorBytes = 256;

// Seconds since the Unix epoch as a double, so the fraction of a second is kept.
orvel::Date CurrentDate() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return orvel::Date::fromUnix(std::chrono::duration<double>(since).count());
}

// A strong entity tag: "...", its characters visible and no quote inside.
bool IsStrongEntityTag(std::string_view tag) {
    // The size test comes first because front() and back() need a character, and a lone quote
    // would otherwise count as both ends and make size - 2 wrap below. A weak tag such as W/"a1"
    // fails since it starts with W, while "" with nothing between its quotes passes.
    if (tag.size() < 2 || tag.size() > kMaxValidatorBytes || tag.front() != '"' || tag.back() != '"')
        return false;
    for (const char c : tag.substr(1, tag.size() - 2)) {
        // Bytes from 0x80 up are negative where char is signed and would fall under the 0x20 test;
        // as unsigned they are accepted.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == '"' || byte == 0x7f) return false;
    }
    return true;
}

// A date goes back verbatim: printable ASCII on one line.
bool IsSendableDate(std::string_view date) {
    // The text is not parsed as a date: anything printable of 1 to 256 bytes passes. A carriage
    // return or line feed is below 0x20, so a stored value cannot break the header line it is sent
    // in.
    if (date.empty() || date.size() > kMaxValidatorBytes) return false;
    return std::all_of(date.begin(), date.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

}  // namespace

// Each value is judged alone. A weak tag beside a usable date leaves entityTag empty and
// lastModified set, and IfRange then falls back to the date.
ResumeValidator ResumeValidator::Checked(std::string entityTag, std::string lastModified) {
    ResumeValidator validator;
    if (IsStrongEntityTag(entityTag)) validator.entityTag = std::move(entityTag);
    if (IsSendableDate(lastModified)) validator.lastModified = std::move(lastModified);
    return validator;
}

ResumeValidator ResumeValidator::Of(const HttpResponse& response) {
    const std::string* tag = response.header("ETag");
    const std::string* date = response.header("Last-Modified");
    return Checked(tag ? *tag : "", date ? *date : "");
}

bool ResumeValidator::Contradicts(const HttpResponse& response) const {
    const std::string* tag = response.header("ETag");
    // When both sides have an ETag it decides alone: with equal tags a different Last-Modified is
    // ignored. The date is compared only if one side lacks a tag, and a header the response leaves
    // out is no contradiction. Both are compared as exact text, so W/"a1" differs from "a1".
    if (tag && !entityTag.empty()) return *tag != entityTag;
    const std::string* date = response.header("Last-Modified");
    return date && !lastModified.empty() && *date != lastModified;
}

VXURLDownloadResumeData::VXURLDownloadResumeData(std::string url, std::string destination,
                                                 std::int64_t expectedContentLength,
                                                 ResumeValidator validator)
    : m_url(std::move(url)),
      m_destination(std::move(destination)),
      m_creationDate(CurrentDate()),
      m_expectedContentLength(expectedContentLength),
      m_validator(std::move(validator)) {}

VXURLDownloadResumeData VXURLDownloadResumeData::FromPropertyList(
    const orvel::Value::Dictionary& dictionary) {
    // Starts from an empty record, not the public constructor, which would stamp the current time:
    // a stored record without a date must keep none.
    VXURLDownloadResumeData record;
    const auto find = [&](std::string_view key) -> const orvel::Value* {
        const auto it = dictionary.find(key);
        return it == dictionary.end() ? nullptr : &it->second;
    };
    if (const auto* url = find(kUrlKey); url && url->asString()) record.m_url = *url->asString();
    if (const auto* path = find(kDestinationKey); path && path->asString())
        record.m_destination = *path->asString();
    if (const auto* date = find(kCreationDateKey); date && date->asDate())
        record.m_creationDate = *date->asDate();
    if (const auto* length = find(kExpectedContentLengthKey))
        record.m_expectedContentLength = length->toInt64().value_or(0);
    const auto text = [&](std::string_view key) {
        const orvel::Value* value = find(key);
        return value && value->asString() ? *value->asString() : std::string();
    };
    record.m_validator = ResumeValidator::Checked(text(kEntityTagKey), text(kLastModifiedKey));
    return record;
}

orvel::Value::Dictionary VXURLDownloadResumeData::PropertyListRepresentation() const {
    orvel::Value::Dictionary dictionary;
    if (!m_url.empty()) dictionary.emplace(kUrlKey, m_url);
    if (!m_destination.empty()) dictionary.emplace(kDestinationKey, m_destination);
    if (m_creationDate) dictionary.emplace(kCreationDateKey, *m_creationDate);
    // The length is written even when 0, whereas empty texts and a missing date are left out;
    // FromPropertyList gives the same empty values back for absent keys.
    dictionary.emplace(kExpectedContentLengthKey, m_expectedContentLength);
    if (!m_validator.entityTag.empty()) dictionary.emplace(kEntityTagKey, m_validator.entityTag);
    if (!m_validator.lastModified.empty()) dictionary.emplace(kLastModifiedKey, m_validator.lastModified);
    return dictionary;
}

std::optional<std::string> VXURLDownloadResumeData::Data() const {
    std::string error;
    auto bytes = orvel::writeXmlPlist(orvel::Value(PropertyListRepresentation()), &error);
    if (!bytes) orvel::logFormatted(orvel::LogLevel::Error, "%s", error.c_str());
    return bytes;
}

std::optional<VXURLDownloadResumeData> VXURLDownloadResumeData::FromData(std::string_view bytes) {
    const auto result = orvel::readPlist(bytes);
    // Bytes that parse but hold something other than a dictionary at the top give nothing without
    // a log line; only a parse error is logged.
    if (!result || !result.value->asDictionary()) {
        if (!result && !result.error.empty())
            orvel::logFormatted(orvel::LogLevel::Error, "%s", result.error.c_str());
        return std::nullopt;
    }
    return FromPropertyList(*result.value->asDictionary());
}

orvel::Value::Array PropertyListRepresentation(const std::vector<VXURLDownloadResumeData>& records) {
    orvel::Value::Array array;
    for (const auto& record : records) {
        auto dictionary = record.PropertyListRepresentation();
        // The class name is added only in the list form. A single record from Data() carries none,
        // and FromData asks for none.
        dictionary.insert_or_assign(std::string(kClassKey),
                                    orvel::Value(VXURLDownloadResumeData::kClassName));
        array.emplace_back(std::move(dictionary));
    }
    return array;
}

std::vector<VXURLDownloadResumeData> ArrayFromPropertyListRepresentation(const orvel::Value::Array& array) {
    std::vector<VXURLDownloadResumeData> records;
    for (const auto& entry : array) {
        const auto* dictionary = entry.asDictionary();
        if (!dictionary) continue;
        const orvel::Value* className = entry.find(kClassKey);
        if (!className || !className->asString() ||
            *className->asString() != VXURLDownloadResumeData::kClassName)
            continue;
        records.push_back(VXURLDownloadResumeData::FromPropertyList(*dictionary));
    }
    return records;
}

VXURLDownloadResumeDataManager& VXURLDownloadResumeDataManager::SharedManager() {
    // Allocated once and not deleted, so code that runs during static destruction can still use
    // the list.
    static VXURLDownloadResumeDataManager* const shared =
        new VXURLDownloadResumeDataManager(orvel::standardUserDefaults());  // lives as long as the process
    return *shared;
}

VXURLDownloadResumeDataManager::VXURLDownloadResumeDataManager(orvel::UserDefaults* database)
    : m_database(database) {
    Load();
}

void VXURLDownloadResumeDataManager::AddData(const VXURLDownloadResumeData& record) {
    orvel::MutexLock lock(m_mutex);
    // Records are equal by URL and destination, so adding one with a new length or validator
    // leaves the old one in place and saves nothing. To replace a record, call RemoveData first
    // and then AddData.
    if (std::find(m_internals.begin(), m_internals.end(), record) != m_internals.end()) return;
    m_internals.push_back(record);
    Save();
}

void VXURLDownloadResumeDataManager::RemoveData(const VXURLDownloadResumeData& record) {
    orvel::MutexLock lock(m_mutex);
    // Takes out every equal record, as a loaded list is not checked for duplicates. With no match
    // nothing is saved.
    const auto gone = std::remove(m_internals.begin(), m_internals.end(), record);
    if (gone == m_internals.end()) return;
    m_internals.erase(gone, m_internals.end());
    Save();
}

std::optional<VXURLDownloadResumeData> VXURLDownloadResumeDataManager::DataForURL(
    std::string_view url, std::string_view destination) const {
    orvel::MutexLock lock(m_mutex);
    for (const auto& record : m_internals)
        if (record.URL() == url && record.Destination() == destination) return record;
    return std::nullopt;
}

std::vector<VXURLDownloadResumeData> VXURLDownloadResumeDataManager::Records() const {
    orvel::MutexLock lock(m_mutex);
    return m_internals;
}

void VXURLDownloadResumeDataManager::Load() {
    if (!m_database) return;
    const auto stored = m_database->value(kDataSaveKey);
    // A missing value, or one that is not an array, leaves the list in memory as it was. Otherwise
    // the stored list replaces it whole, dropping records that exist only in memory.
    if (!stored || !stored->asArray()) return;
    auto records = ArrayFromPropertyListRepresentation(*stored->asArray());
    orvel::MutexLock lock(m_mutex);
    m_internals = std::move(records);
}

void VXURLDownloadResumeDataManager::Save() {
    if (!m_database) return;
    // The caller holds m_mutex, so the list cannot change while it is turned into an array and the
    // saves keep the order of the changes. A failed write is only logged: the list in memory keeps
    // the change, and the next Save writes it again with the rest.
    m_database->set(std::string(kDataSaveKey), orvel::Value(PropertyListRepresentation(m_internals)));
    std::string error;
    if (!m_database->synchronize(&error))
        orvel::logFormatted(orvel::LogLevel::Error, "resume records not saved: %s", error.c_str());
}

// Without a database there is nothing to write, which counts as success.
bool VXURLDownloadResumeDataManager::Synchronize() { return !m_database || m_database->synchronize(); }

}  // namespace kondra
