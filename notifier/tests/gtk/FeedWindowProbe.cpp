// Usage: FeedWindowProbe NOTICES
// The feed window listing that many notices ("Notice 1" the newest), shown with GTK's accessibility
// bridge on for the test that walks it over the accessibility bus: "shown" once it is on the
// screen, and the window's life until the standard input ends (screen_reader_probe.h).
#include <cstdlib>
#include <string>

#include "../../src/ui/QNFeedViewController.h"
#include "../FakeLoadSource.h"
#include "../QuillonFixture.h"
#include "orvel/run_loop.h"
#include "orvel/ui/application.h"
#include "orvel/ui/gtk/presenter.h"
#include "orvel/ui/gtk/startup.h"
#include "screen_reader_probe.h"

namespace qn::test {
namespace {

// The notifier's settings, bundle and defaults as its tests have them.
class FeedWindowProbe : public QuillonFixture {
public:
    void TestBody() override {}
    bool Show(orvel::ui::Application& app, int notices) {
        MakeApplication(Environment("en_US"));
        orvel::ui::gtk::Presenter presenter(app);
        FakeLoadSource load;
        for (int i = 1; i <= notices; ++i)
            load.items.push_back(
                {{"Title", orvel::Value("Notice " + std::to_string(i))},
                 {"Category", orvel::Value("Software")},
                 {"Product Name", orvel::Value("Kavrel")},
                 {"Priority", orvel::Value("0")},
                 {"Link", orvel::Value("https://example.com/" + std::to_string(i))},
                 {"LocalDate", orvel::Value(orvel::Date::fromUnix(1'790'000'000 - i * 86400))}});
        QNRSSCache cache(*resources_, *defaults_, folder_.path() / "cache", folder_.path() / "run");
        QNFeedViewController controller(*application_, cache, load, {});
        controller.openFeedWindow();
        const bool shown = orvel::ui::gtk::support::showUntilInputEnds(
            app, presenter.gtkWindowFor(*controller.feedWindow()));
        controller.closeFeedWindow();
        return shown;
    }
};

}  // namespace
}  // namespace qn::test

int main(int argc, char** argv) {
    const int notices = argc > 1 ? std::atoi(argv[1]) : 0;
    orvel::ui::Application app(orvel::RunLoop::main());
    if (notices <= 0 || orvel::ui::gtk::startBackend(argc, argv) != orvel::ui::gtk::Backend::Gtk) return 2;
    qn::test::FeedWindowProbe probe;
    return probe.Show(app, notices) ? 0 : 1;
}
