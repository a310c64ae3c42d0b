// Resume records: which URL a partial download file comes from, where it lies, when it was begun
// and how long the whole resource is; kept in the process's user defaults across runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/mutex.h"
#include "orvel/user_defaults.h"
#include "orvel/value.h"

namespace kondra {

class VXURLDownloadResumeData {
public:
    static constexpr std::string_view kClassName = "VXURLDownloadResumeData";

    VXURLDownloadResumeData(std::string url, std::string destination, std::int64_t expectedContentLength);
    // From the dictionary form; keys that are missing or of another kind are left empty (length 0).
    static VXURLDownloadResumeData FromPropertyList(const orvel::Value::Dictionary& dictionary);
    // From a serialised property list; nothing (and a log line) when the bytes hold no dictionary.
    static std::optional<VXURLDownloadResumeData> FromData(std::string_view bytes);

    const std::string& URL() const { return m_url; }
    const std::string& Destination() const { return m_destination; }
    const std::optional<orvel::Date>& CreationDate() const { return m_creationDate; }
    std::int64_t ExpectedContentLength() const { return m_expectedContentLength; }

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
