#include "orvel/ui/alert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "orvel/ui/application.h"
#include "orvel/ui/control_metrics.h"
#include "orvel/ui/text_field.h"
#include "orvel/ui/text_metrics.h"

namespace orvel::ui {
namespace {

// What of the alert's label `tag` would not be seen: lines beyond its frame as the label draws
// them (within its insets), a frame below the buttons' top or above the window's.
std::vector<std::string> hiddenParts(Alert& alert, int tag) {
  std::vector<std::string> hidden;
  const auto window = alert.window();
  const auto* label = dynamic_cast<const TextField*>(window->contentView()->viewWithTag(tag));
  if (!label) return {"no label " + std::to_string(tag)};
  const Rect frame = label->frame();
  const double drawnWidth = frame.width() - metricsFor(ControlKind::Label).horizontalPadding;
  const double needed = std::ceil(wrappedTextHeight(label->stringValue(), label->font(), drawnWidth));
  if (frame.height() < needed)
    hidden.push_back("label " + std::to_string(tag) + " needs " + std::to_string(needed) + ", has " +
                     std::to_string(frame.height()));
  if (frame.y() < alert.buttons().front()->frame().maxY())
    hidden.push_back("label " + std::to_string(tag) + " over the buttons");
  if (frame.maxY() > window->contentView()->frame().height())
    hidden.push_back("label " + std::to_string(tag) + " above the window");
  return hidden;
}

// Every start of a long message naming files, as a program tells which of its files a person
// should mend, and of a path too long for one line: each is laid out whole, the window as tall as
// its texts.
TEST(AlertLayout, EveryLineOfItsTextsLiesInItsLabels) {
  RunLoop loop;
  Application app(loop);
  const std::string path =
      "/tmp/quillon-cA8Zq1/home/tester/.config/a-folder-name-far-too-long-for-one-line-of-the-alert/"
      "com.orvel.quillon2.plist.damaged-20261224-233653";
  const std::string message = "The settings file " + path +
                              " could not be read, so Orvel Quillon 2 goes on with its default settings. "
                              "The damaged file is kept as " +
                              path + ".";
  std::vector<std::string> hidden;
  double shortest = 0, tallest = 0;
  for (std::size_t length = 1; length <= message.size(); ++length) {
    Alert alert;
    alert.setMessageText(message.substr(0, length));
    alert.setInformativeText(path.substr(0, length % path.size() + 1));
    for (int tag : {1, 2})
      for (const auto& part : hiddenParts(alert, tag))
        hidden.push_back(std::to_string(length) + " characters: " + part);
    const double height = alert.window()->contentView()->frame().height();
    if (length == 1) shortest = height;
    tallest = std::max(tallest, height);
  }
  EXPECT_EQ(hidden, std::vector<std::string>{});
  EXPECT_GT(tallest, shortest + 100) << "the window grows with its texts";
}

// The title bar holds one line that cannot wrap: a message that fits one line of the alert is also
// its window's title, a longer one leaves the title to the application's name.
TEST(AlertLayout, OnlyAOneLineMessageIsAlsoTheTitle) {
  RunLoop loop;
  Application app(loop);
  const struct {
    std::string message, title;
  } cases[] = {
      {"Quit the running programs?", "Quit the running programs?"},
      {"Orvel Quillon 2 has no news portal to read, so it has nothing to show. Set the portal's address as "
       "\u201cPortal URL\u201d in ~/.config/com.orvel.quillon2.plist.",
       app.applicationName()},
      {"/tmp/quillon-cA8Zq1/home/tester/.config/com.orvel.quillon2.plist", app.applicationName()},
  };
  for (const auto& c : cases) {
    Alert alert;
    alert.setMessageText(c.message);
    EXPECT_EQ(alert.window()->title(), c.title) << c.message;
  }
  EXPECT_FALSE(app.applicationName().empty());
}

}  // namespace
}  // namespace orvel::ui
