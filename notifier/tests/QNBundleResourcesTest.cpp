/*
 * Checks how QNBundleResources finds pictures and property lists in a bundle laid out in a
 * temporary folder. The fixture creates the Graphics and Constants folders and redirects the log
 * into a vector; a test then writes its files, opens the bundle and asks by file name. Deleting or
 * replacing a file between two requests shows whether an answer came from memory or from disk.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "QNBundleResources.h"
#include "TempFolder.h"
#include "orvel/log.h"

namespace qn {
namespace {

class QNBundleResourcesTest : public ::testing::Test {
protected:
    // The members are already built when this body runs, so the sink can append to log_ through
    // the captured this.
    QNBundleResourcesTest() {
        previousSink_ =
            orvel::setLogSink([this](orvel::LogLevel, std::string_view text) { log_.emplace_back(text); });
        std::filesystem::create_directories(graphics_);
        std::filesystem::create_directories(constants_);
    }
    // The old sink goes back before log_ is destroyed, since the installed one still points into
    // this object.
    ~QNBundleResourcesTest() override { orvel::setLogSink(previousSink_); }

    QNBundleResources Open() { return QNBundleResources(*orvel::Bundle::open(folder_.path() / "Skin.app")); }

    orvel::test::TempFolder folder_{"quillon-bundle"};
    std::filesystem::path graphics_ = folder_.path() / "Skin.app/Contents/Resources/Graphics";
    std::filesystem::path constants_ = folder_.path() / "Skin.app/Contents/Resources/Constants";
    std::vector<std::string> log_;
    orvel::LogSink previousSink_;
};

TEST_F(QNBundleResourcesTest, ImagesAreReadOnceAndFailuresAreNotKept) {
    ASSERT_TRUE(orvel::ui::Image(3, 2).savePng(graphics_ / "frame.png"));
    std::ofstream(graphics_ / "broken.png") << "not a picture";
    QNBundleResources resources = Open();
    const orvel::ui::Image* frame = resources.imageForGraphicResource("frame.png");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->width(), 3);
    // With the file gone, only a kept image can answer the next request, and it must be the very
    // same object.
    std::filesystem::remove(graphics_ / "frame.png");
    EXPECT_EQ(resources.imageForGraphicResource("frame.png"), frame);  // cached
    EXPECT_EQ(resources.imageForGraphicResource("broken.png"), nullptr);
    EXPECT_EQ(resources.imageForGraphicResource(""), nullptr);
    EXPECT_EQ(resources.imageForGraphicResource("../Constants/x"), nullptr);
    // The same name now holds a real picture; a remembered failure would still give nullptr.
    ASSERT_TRUE(orvel::ui::Image(1, 1).savePng(graphics_ / "broken.png"));
    EXPECT_NE(resources.imageForGraphicResource("broken.png"), nullptr);  // tried again
}

TEST_F(QNBundleResourcesTest, ConstantsAreReadOnceAndMissingOnesLoggedEachTime) {
    std::ofstream(constants_ / "Window.plist") << "<plist version=\"1.0\"><dict><key>Width</key><integer>"
                                                  "300</integer></dict></plist>";
    // Well-formed, but its root is an array, so there is no dictionary to hand out.
    std::ofstream(constants_ / "List.plist") << "<plist version=\"1.0\"><array/></plist>";
    QNBundleResources resources = Open();
    const auto* window = resources.dictionaryForConstantResource("Window.plist");
    ASSERT_NE(window, nullptr);
    std::filesystem::remove(constants_ / "Window.plist");
    EXPECT_EQ(resources.dictionaryForConstantResource("Window.plist"), window);
    EXPECT_EQ(resources.dictionaryForConstantResource("List.plist"), nullptr);  // no dictionary
    // Drops what the earlier lookups logged, so that the count below belongs to the two
    // Ticker.plist requests.
    log_.clear();
    EXPECT_EQ(resources.dictionaryForConstantResource("Ticker.plist"), nullptr);
    EXPECT_EQ(resources.dictionaryForConstantResource("Ticker.plist"), nullptr);
    EXPECT_EQ(std::count(log_.begin(), log_.end(), "<!> no such constant resource: filename[Ticker.plist]"),
              2);
    // The constructor created Graphics beside Constants, so the path does exist; absence cannot
    // explain the empty answer.
    EXPECT_TRUE(resources.pathForConstantResource("../Graphics").empty());
}

}  // namespace
}  // namespace qn
