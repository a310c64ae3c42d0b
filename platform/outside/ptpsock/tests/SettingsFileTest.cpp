// The transport's settings file: what it may change, and what it may not.
#include "SettingsFile.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// Each text is applied to fresh Timeouts, so an ignored line shows as the built-in default and no
// case inherits a value from the one before.
TEST(SettingsFile, SetsTheTransactionBoundWithinItsRangeOnly) {
    struct Case {
        const char* text;
        int transactionMs;
    };
    const int standard = ptpsock::Timeouts().transactionMs;
    // Seconds become milliseconds: 3600 is accepted and gives 3600000, while 0 and 3601 are
    // refused and leave the default. When the key appears twice the last line wins, so 7 then 9
    // gives 9000, even without a final newline.
    const Case cases[] = {
        {"transaction-seconds = 5\n", 5000},
        {"  transaction-seconds=3600  # an hour\r\n", 3600000},
        {"# transaction-seconds = 5\n", standard},
        {"transaction-seconds = 0\n", standard},
        {"transaction-seconds = 3601\n", standard},
        {"transaction-seconds = -5\n", standard},
        {"transaction-seconds = 5s\n", standard},
        {"transaction-seconds = 99999999999999999999\n", standard},
        {"transaction-seconds =\n", standard},
        {"other-key = 5\ntransaction-seconds\n", standard},
        {"transaction-seconds = 7\ntransaction-seconds = 9", 9000},
    };
    for (const auto& c : cases) {
        ptpsock::Timeouts timeouts;
        ptpsock::applySettings(c.text, timeouts);
        EXPECT_EQ(timeouts.transactionMs, c.transactionMs) << c.text;
        EXPECT_EQ(timeouts.deadMs, ptpsock::Timeouts().deadMs) << "not a setting";
    }
}

TEST(SettingsFile, AMissingOrOversizedFileChangesNothing) {
    orvel::test::TempFolder folder{"ptpsock-settings"};
    const std::string file = (folder.path() / "ptpsock.conf").string();
    ptpsock::Timeouts timeouts;
    ptpsock::readSettingsFile(file, timeouts);
    EXPECT_EQ(timeouts.transactionMs, ptpsock::Timeouts().transactionMs);

    // The valid line stands first in a file of more than 70 KiB, so the default can survive only
    // if the file is refused as a whole, not read up to a limit.
    std::ofstream(file) << "transaction-seconds = 2\n" << std::string(70 * 1024, '#') << "\n";
    ptpsock::readSettingsFile(file, timeouts);
    EXPECT_EQ(timeouts.transactionMs, ptpsock::Timeouts().transactionMs);

    std::ofstream(file) << "transaction-seconds = 2\n";
    ptpsock::readSettingsFile(file, timeouts);
    EXPECT_EQ(timeouts.transactionMs, 2000);
}

}  // namespace
