// Resume records: which URL a partial download file comes from, where it lies, when it was begun
// and how long the whole resource is; kept in the process's user defaults across runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "HttpMessage.h"
#include "orvel/mutex.h"
#include "orvel/user_defaults.h"
#include "orvel/value.h"

namespace kondra {

// What names the version of a resource a partial file holds, so that its rest is asked for only
// of that version (If-Range): a strong ETag, else the Last-Modified date. Values that could not
// be sent back as they stand (a weak or malformed tag, a line break, an overlong text) are
// dropped, from a server as from a stored record.
struct ResumeValidator {
    std::string entityTag;     // with its quotes
    std::string lastModified;  // an HTTP date, as the server wrote it

    static ResumeValidator Of(const HttpResponse& response);
    static ResumeValidator Checked(std::string entityTag, std::string lastModified);
    bool Empty() const { return entityTag.empty() && lastModified.empty(); }
    // The If-Range value: the ETag, else the date.
    const std::string& IfRange() const { return entityTag.empty() ? lastModified : entityTag; }
    // A response names another version than this one (an ETag or date it gives differs).
    bool Contradicts(const HttpResponse& response) const;
    // A response gives again the validator sent as If-Range (equal unless it Contradicts).
    bool RepeatedBy(const HttpResponse& response) const {
        return response.header(entityTag.empty() ? "Last-Modified" : "ETag") != nullptr;
    }
};

class VXURLDownloadResumeData {
public:
    static constexpr std::string_view kClassName = "VXURLDownloadResumeData";

    VXURLDownloadResumeData(std::string url, std::string destination, std::int64_t expectedContentLength,
                            ResumeValidator validator = {});
    // From the dictionary form; keys that are missing or of another kind are left empty (length 0).
    // A record of an earlier build has no validator.
    static VXURLDownloadResumeData FromPropertyList(const orvel::Value::Dictionary& dictionary);
    // From a serialised property list; nothing (and a log line) when the bytes hold no dictionary.
    static std::optional<VXURLDownloadResumeData> FromData(std::string_view bytes);

    const std::string& URL() const { return m_url; }
    const std::string& Destination() const { return m_destination; }
    const std::optional<orvel::Date>& CreationDate() const { return m_creationDate; }
    std::int64_t ExpectedContentLength() const { return m_expectedContentLength; }
    const ResumeValidator& Validator() const { return m_validator; }

    // Same URL text and destination path; date and length do not count.
    bool operator==(const VXURLDownloadResumeData& other) const {
        return m_url == other.m_url && m_destination == other.m_destination;
    }

    orvel::Value::Dictionary PropertyListRepresentation() const;
    // The XML property-list form; nothing (and a log line) when it cannot be written.
    std::optional<std::string> Data() const;

private:
    VXURLDownloadResumeData() = default;

    std::string m_url;
    std::string m_destination;
    std::optional<orvel::Date> m_creationDate;
    std::int64_t m_expectedContentLength = 0;
    ResumeValidator m_validator;
};

// The stored list's form: each record's dictionary with the class that wrote it.
orvel::Value::Array PropertyListRepresentation(const std::vector<VXURLDownloadResumeData>& records);
// Records back from that form; entries of another class or no dictionary are skipped.
std::vector<VXURLDownloadResumeData> ArrayFromPropertyListRepresentation(const orvel::Value::Array& array);

// The list of every resume record, in the order they were added, saved at each change.
class VXURLDownloadResumeDataManager {
public:
    static constexpr std::string_view kDataSaveKey = "VXURLDownloadResumeData";

    // The process's one list, in its shared user defaults (only in memory when it has none).
    static VXURLDownloadResumeDataManager& SharedManager();

    // Reads the list from `database` (null: none).
    explicit VXURLDownloadResumeDataManager(orvel::UserDefaults* database);

    void AddData(const VXURLDownloadResumeData& record);
    void RemoveData(const VXURLDownloadResumeData& record);
    std::optional<VXURLDownloadResumeData> DataForURL(std::string_view url,
                                                      std::string_view destination) const;
    std::vector<VXURLDownloadResumeData> Records() const;

    void Load();
    bool Synchronize();

private:
    void Save() ORVEL_REQUIRES(m_mutex);

    orvel::UserDefaults* const m_database;
    mutable orvel::Mutex m_mutex;
    std::vector<VXURLDownloadResumeData> m_internals ORVEL_GUARDED_BY(m_mutex);
};

}  // namespace kondra
