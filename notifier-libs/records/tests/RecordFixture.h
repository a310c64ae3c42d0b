// A record store below a temporary root, with the library's log lines kept for the test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CQNA2plist.h"
#include "QNARecLib2/QNARecLib2.h"
#include "TempFolder.h"

namespace qnarec_test {

class RecordFixture : public ::testing::Test {
protected:
    RecordFixture();
    ~RecordFixture() override;

    std::filesystem::path RecordFile() const { return QNA2plist::RecordFilePath(); }
    std::string FileText() const;
    void WriteFile(const std::string& text) const;
    bool Logged(const std::string& part) const;

    orvel::test::TempFolder root_{"qnarec"};
    std::vector<std::string> logged_;
};

// A property list of the store's form around `groups` (dict entries).
std::string StoreText(const std::string& groups);
QNARec MakeRecord(const char* name, const char* region, const char* language, const char* version);

}  // namespace qnarec_test
