// The feed window as a screen reader reads it over the accessibility bus: every control a person
// can use named, and the notice list's rows, the selected one among them and their count, with
// 10,000 notices listed.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "WaitFor.h"
#include "screen_reader.h"

namespace qn::test {
namespace {

namespace support = orvel::ui::gtk::support;
using namespace std::chrono_literals;

TEST(FeedWindowScreenReader, ReadsTheNoticesTheSelectedOneAndTheirCount) {
    support::ScreenReaderBus bus;
    support::ProbeProgram probe(bus, FEED_WINDOW_PROBE, {"10000"});
    ASSERT_EQ(probe.line(30s), "shown");
    AtspiAccessible* application = bus.applicationOf(probe.pid());
    ASSERT_NE(application, nullptr) << "the feed window never joined the accessibility bus";
    std::vector<support::Found> unnamed;
    support::walk(
        application,
        [&](AtspiAccessible* accessible) {
            const support::Found found = support::foundOf(accessible);
            if (found.usable && found.name.empty() && found.role != "filler" && found.role != "panel" &&
                found.role != "scroll bar")
                unnamed.push_back(found);
        },
        20);
    EXPECT_EQ(unnamed, std::vector<support::Found>{});

    AtspiAccessible* list = support::firstOfRole(application, "list");
    ASSERT_NE(list, nullptr);
    const support::ListRead read = support::readList(list, 3);
    EXPECT_EQ(read.count, 10'000);
    ASSERT_EQ(read.rows.size(), 3u);
    for (std::size_t i = 0; i < read.rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read.rows[i].role, "list item");
        EXPECT_EQ(read.rows[i].name.rfind("Notice " + std::to_string(i + 1) + ", ", 0), 0u)
            << read.rows[i].name;
    }
    // The window opens with no notice chosen; the screen reader chooses one, as a click would.
    EXPECT_EQ(read.selection, std::vector<std::string>{});
    AtspiSelection* selection = atspi_accessible_get_selection_iface(list);
    ASSERT_NE(selection, nullptr);
    EXPECT_TRUE(atspi_selection_select_child(selection, 2, nullptr));
    g_object_unref(selection);
    const support::ListRead chosen = support::readList(list, 3);
    EXPECT_EQ(chosen.selection, std::vector<std::string>{read.rows[2].name});
    EXPECT_EQ(chosen.markedSelected, std::vector<std::string>{read.rows[2].name});
    // The list speaks the chosen notice once the window showed the change.
    EXPECT_TRUE(::waitFor([&] { return support::readList(list, 0).name == read.rows[2].name; }));
    AtspiAccessible* last = atspi_accessible_get_child_at_index(list, 9'999, nullptr);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(support::taken(atspi_accessible_get_name(last, nullptr)).rfind("Notice 10000, ", 0), 0u);
    g_object_unref(last);
    g_object_unref(list);
    g_object_unref(application);
}

}  // namespace
}  // namespace qn::test
