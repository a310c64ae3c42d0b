// A page's outlets are checked: an interface file that leaves one unconnected fails the load.
#include <gtest/gtest.h>

#include "ApplicationHarness.h"
#include "ConnectCameraCheckViewController.h"
#include "orvel/ui/interface_file.h"

using namespace lumetra;

namespace {

class PageOutlets : public test::ApplicationHarness {};

// The load reports failure through its result: it converts to false and carries a text in error,
// so no exception is expected here.
TEST_F(PageOutlets, AFileThatLeavesAnOutletUnconnectedFailsToLoadAndNamesIt) {
    ConnectCameraCheckViewController page;
    // WIZARD_FIXTURES must be a string literal, because it is joined to the path by literal
    // concatenation.
    const auto loaded = orvel::ui::loadInterfaceFile(
        WIZARD_FIXTURES "/Fixtures.bundle/Contents/Resources/ConnectCameraCheckWithoutBar.interface", &page);
    EXPECT_FALSE(loaded);
    // Only two fragments are matched, the file name with its colon and the outlet's sentence, so
    // whatever stands between them may change.
    EXPECT_NE(loaded.error.find("ConnectCameraCheckWithoutBar.interface:"), std::string::npos)
        << loaded.error;
    EXPECT_NE(loaded.error.find("outlet \"cameraDetectProgressBar\" is not connected"), std::string::npos)
        << loaded.error;
    EXPECT_EQ(page.view(), nullptr) << "nothing of a failed load reaches the page";
}

}  // namespace
