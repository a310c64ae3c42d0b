// Every test of the module runs with the user's folders under a temporary root and no proxy.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>

#include "TempFolder.h"
#include "orvel/log.h"
#include "orvel/paths.h"

namespace {

class KondraTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        m_root = std::make_unique<orvel::test::TempFolder>("kondra-root");
        orvel::paths::setRoot(m_root->path());
        ::setenv("NO_PROXY", "*", 1);
        ::setenv("no_proxy", "*", 1);
        orvel::setLogSink([](orvel::LogLevel, std::string_view) {});
    }
    void TearDown() override {
        orvel::paths::setRoot({});
        m_root.reset();
    }

private:
    std::unique_ptr<orvel::test::TempFolder> m_root;
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new KondraTestEnvironment);

}  // namespace
