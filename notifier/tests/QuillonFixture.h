// A notifier bundle, a private defaults folder and a chosen system for one test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QNApplication.h"
#include "QNBundleResources.h"
#include "TempFolder.h"
#include "orvel/log.h"
#include "orvel/mutex.h"
#include "orvel/user_defaults.h"

namespace qn::test {

class QuillonFixture : public ::testing::Test {
protected:
    QuillonFixture();
    ~QuillonFixture() override;

    // A system in the given locale, with a 300-character processor text when asked for.
    QNSystemEnvironment Environment(std::string locale = "en_US");
    // The application object over the staged bundle and this test's defaults.
    QNApplication& MakeApplication(QNSystemEnvironment environment);
    QNApplication& MakeApplication() { return MakeApplication(Environment()); }
    // Fresh defaults and application, as a second run of the notifier sees them.
    void Restart();

    orvel::test::TempFolder folder_{"quillon-test"};
    std::unique_ptr<orvel::UserDefaults> defaults_;
    std::unique_ptr<QNBundleResources> resources_;
    std::unique_ptr<QNApplication> application_;
    double now_ = 1'800'000'000.0;

    // The lines logged so far. Downloads log from their own threads while a test runs, so the
    // lines are read only through these, under the lock the sink writes them under.
    std::vector<std::string> Log() const;
    void ClearLog();

private:
    mutable orvel::Mutex logMutex_;
    std::vector<std::string> log_ ORVEL_GUARDED_BY(logMutex_);
    orvel::LogSink previousSink_;
};

}  // namespace qn::test
