// Tepsy's command line, its paths and version test, and the panel's layout for short and long texts.
#include <gtest/gtest.h>

#include "TepsyCopy.h"
#include "TepsyOptions.h"
#include "TepsySession.h"
#include "orvel/system_version.h"

namespace {

using tepsy::test::TepsyCopy;

TEST(TepsyOptions, TheLastOptionWins) {
    const struct {
        std::vector<std::string> arguments;
        tepsy::OptionType option;
    } cases[] = {
        {{"Tepsy"}, tepsy::kNoOption},
        {{"Tepsy", "-confirm"}, tepsy::kConfirm},
        {{"Tepsy", "-write"}, tepsy::kWrite},
        {{"Tepsy", "-confirm", "-write"}, tepsy::kWrite},
        {{"Tepsy", "-write", "-confirm"}, tepsy::kConfirm},
        {{"Tepsy", "-write", "x", "--headless"}, tepsy::kWrite},
        {{"Tepsy", "-Write", "confirm", "-confirm "}, tepsy::kNoOption},
        // The program's own path is no option.
        {{"-write"}, tepsy::kNoOption},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tepsy::optionTypeOf(c.arguments), c.option) << ::testing::PrintToString(c.arguments);
}

TEST(TPYApplication, RelativePathsCountFromTheApplicationItself) {
    const TepsyCopy copy;
    const tepsy::TPYApplication application(copy.bundle(), "English", tepsy::kWrite);
    EXPECT_EQ(application.fullpathOfString("../../Lumetra.app"), copy.target());
    EXPECT_EQ(application.fullpathOfString("Contents/./Resources/"), copy.app() / "Contents/Resources");
    EXPECT_EQ(application.fullpathOfString("/opt//x"), "/opt/x");
    EXPECT_EQ(application.fullpathOfString(""), std::nullopt);
    // Debian 12 is past 10.6.
    EXPECT_EQ(application.systemVersionString(), orvel::readSystemVersion()->productVersion);
    EXPECT_TRUE(application.systemVersionIsOver1060());
    EXPECT_EQ(application.mainOptionType(), tepsy::kWrite);
}

// The panel as the interface file lays it out, then opened with a text.
struct OpenedPanel {
    explicit OpenedPanel(const TepsyCopy& copy)
        : session(tepsy::TepsySession::make(copy.bundle(), "English", tepsy::kConfirm, nullptr)),
          alert(*session->controller().alert()),
          outlets(alert.outlets()) {}
    std::unique_ptr<tepsy::TepsySession> session;
    tepsy::TPYAlert& alert;
    const tepsy::TPYAlert::Outlets& outlets;
};

TEST(TPYAlert, AShortMessageKeepsTheFilesLayout) {
    const TepsyCopy copy;
    OpenedPanel panel(copy);
    const auto content = panel.alert.contentView()->frame();
    const auto message = panel.outlets.messageTextField->frame();
    panel.alert.openAlert(panel.session->app(), "Title", "Short.", "OK", std::string("Cancel"));
    EXPECT_EQ(panel.alert.contentView()->frame(), content);
    EXPECT_EQ(panel.outlets.messageTextField->frame(), message);
    EXPECT_TRUE(panel.alert.isVisible());
    EXPECT_EQ(panel.alert.level(), orvel::ui::FloatingLevel);
    EXPECT_FALSE(panel.alert.hidesOnDeactivate());
    // Short captions keep the file's widths; the buttons stay at the bottom right, 8 apart.
    const auto defaultButton = panel.outlets.defaultButton->frame();
    const auto alternateButton = panel.outlets.alternateButton->frame();
    EXPECT_EQ(defaultButton, (orvel::ui::Rect{340, 16, 100, 32}));
    EXPECT_EQ(alternateButton, (orvel::ui::Rect{232, 16, 100, 32}));
}

TEST(TPYAlert, ALongMessageAndCaptionsGrowThePanel) {
    const TepsyCopy copy;
    OpenedPanel panel(copy);
    const auto content = panel.alert.contentView()->frame();
    const auto title = panel.outlets.titleTextField->frame();
    const auto message = panel.outlets.messageTextField->frame();
    std::string text;
    for (int i = 0; i < 12; ++i)
        text += "A message long enough to need several more lines than the file gives it. ";
    panel.alert.openAlert(panel.session->app(), "Title", text, "A rather long default caption",
                          std::string("Another long caption"));
    const auto grown = panel.alert.contentView()->frame();
    EXPECT_EQ(grown.width(), content.width());
    EXPECT_GT(grown.height(), content.height());
    const auto field = panel.outlets.messageTextField->frame();
    // The message keeps its distance from the top and shows whole; the title stays as it was.
    EXPECT_EQ(grown.height() - (field.origin.y + field.height()),
              content.height() - (message.origin.y + message.height()));
    EXPECT_GT(field.height(), message.height());
    EXPECT_EQ(content.height() - (title.origin.y + title.height()),
              grown.height() - (panel.outlets.titleTextField->frame().origin.y + title.height()));
    // Buttons: grown to the left from the right margin, the space between them kept, above them
    // the file's gap to the message.
    const auto defaultButton = panel.outlets.defaultButton->frame();
    const auto alternateButton = panel.outlets.alternateButton->frame();
    EXPECT_GT(defaultButton.width(), 100);
    EXPECT_EQ(defaultButton.origin.x + defaultButton.width(), 440);
    EXPECT_EQ(defaultButton.origin.y, 16);
    EXPECT_EQ(defaultButton.origin.x - (alternateButton.origin.x + alternateButton.width()), 8);
    EXPECT_EQ(field.origin.y - (defaultButton.origin.y + defaultButton.height()), 12);

    // Without another caption the second button goes.
    panel.alert.openAlert(panel.session->app(), "Title", "Short.", "OK", std::nullopt);
    EXPECT_TRUE(panel.outlets.alternateButton->isHidden());
}

}  // namespace
