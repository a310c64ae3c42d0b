// A rule engine over records and facts below a temporary root, with the log lines kept.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Q7R3RuleLibrary/Q7R3RuleEngine.h"
#include "QNARecLib2/QNARecLib2.h"
#include "TempFolder.h"
#include "orvel/log.h"
#include "orvel/paths.h"

namespace rules_test {

// Gives each test a root folder of its own and a captured log. The constructor points the path
// root at root_ and sends log lines to logged_, and the destructor undoes both. In between,
// Install writes product records into a group and Logged counts the captured lines that contain a
// text.
class RuleFixture : public ::testing::Test {
protected:
    RuleFixture() {
        orvel::paths::setRoot(root_.path());
        std::filesystem::create_directories(orvel::paths::systemPreferencesFolder());
        orvel::setLogSink([this](orvel::LogLevel, std::string_view text) { logged_.emplace_back(text); });
    }
    ~RuleFixture() override {
        // The sink holds this, so it has to go before logged_ is destroyed, which happens after
        // this body.
        orvel::setLogSink({});
        orvel::paths::setRoot({});
    }
    void Install(const char* group, const char* name, const char* region = "EU", const char* language = "en",
                 const char* code = "123 ") {
        QNARec record{};
        std::strncpy(record.productName, name, sizeof record.productName - 1);
        // A shorter text leaves the zeros of record{} behind it: "EU" fills two of the four bytes.
        std::memcpy(record.region, region, std::min<size_t>(4, std::strlen(region)));
        std::memcpy(record.language, language, std::min<size_t>(4, std::strlen(language)));
        // Copies four bytes whatever the text's length, so code must have at least four; the space
        // in "123 " is the fourth.
        std::memcpy(record.versionCode, code, 4);
        ASSERT_EQ(QNARecWrite(group, &record), 1);
    }
    size_t Logged(const std::string& part) const {
        size_t count = 0;
        for (const std::string& line : logged_) count += line.find(part) != std::string::npos;
        return count;
    }

    orvel::test::TempFolder root_{"rules"};
    std::vector<std::string> logged_;
};

}  // namespace rules_test
