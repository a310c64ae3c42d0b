/*
 * Redirects the library's paths to a temporary root and collects its log lines in memory, so that
 * a test can check both the record file and the messages. The constructor installs both
 * redirections and the destructor takes them back. The free functions build store files and C
 * records for the tests.
 */
#include "RecordFixture.h"

#include <cstring>
#include <fstream>

#include "FileText.h"
#include "orvel/log.h"
#include "orvel/paths.h"

namespace qnarec_test {

RecordFixture::RecordFixture() {
    orvel::paths::setRoot(root_.path());
    std::filesystem::create_directories(RecordFile().parent_path());
    orvel::setLogSink([this](orvel::LogLevel, std::string_view text) { logged_.emplace_back(text); });
}

RecordFixture::~RecordFixture() {
    // The sink captures `this` and appends to `logged_`, so it has to go before the members are
    // destroyed.
    orvel::setLogSink({});
    orvel::paths::setRoot({});
}

std::string RecordFixture::FileText() const { return orvel::test::fileText(RecordFile()); }

void RecordFixture::WriteFile(const std::string& text) const { std::ofstream(RecordFile()) << text; }

bool RecordFixture::Logged(const std::string& part) const {
    for (const std::string& line : logged_) {
        if (line.find(part) != std::string::npos) return true;
    }
    return false;
}

std::string StoreText(const std::string& groups) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + groups +
           "</dict></plist>\n";
}

QNARec MakeRecord(const char* name, const char* region, const char* language, const char* version) {
    QNARec record{};
    // The record starts zeroed and the last byte is left alone, so a name of up to 31 characters
    // stays terminated and a longer one is cut.
    std::strncpy(record.productName, name, sizeof record.productName - 1);
    std::strncpy(record.region, region, 3);
    std::strncpy(record.language, language, 2);
    // All four bytes may be used, so "123 " leaves no terminating NUL.
    std::memcpy(record.versionCode, version, std::min<size_t>(4, std::strlen(version)));
    return record;
}

}  // namespace qnarec_test
