// Usage: feed_window_bench [keys]
// The notifier's feed window on a private X server (Xvfb) through the GTK backend, listing 1,000
// and then 10,000 notices: the time from opening the window until its one thread is idle (wall
// and CPU seconds; settled once a tenth of a second passes with under 5 ms of CPU), and the CPU
// time of each Page Down (the key as the window hears it, the table's refresh and GTK's drawing),
// the median over that many keys (20 unless given), and one save of the cache with every notice
// marked read, as a load's end saves it: the main thread's part (the copy it hands to the writer
// thread) and the time until it is written. A key's cost should not grow with the list.
#include <gtk/gtk.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../notifier/src/ui/QNFeedViewController.h"
#include "../../notifier/tests/FakeLoadSource.h"
#include "../../notifier/tests/QuillonFixture.h"
#include "BenchFigures.h"
#include "PrivateDesktop.h"
#include "orvel/run_loop.h"
#include "orvel/ui/application.h"
#include "orvel/ui/gtk/backend.h"
#include "orvel/ui/gtk/presenter.h"
#include "orvel/ui/table_view.h"

namespace {

using orvel::Value;
using Clock = std::chrono::steady_clock;

constexpr int kTable = 40;

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The notifier's settings, bundle and defaults as its tests have them.
struct World : qn::test::QuillonFixture {
    void TestBody() override {}
    using QuillonFixture::application_;
    using QuillonFixture::defaults_;
    using QuillonFixture::Environment;
    using QuillonFixture::folder_;
    using QuillonFixture::MakeApplication;
    using QuillonFixture::resources_;
};

struct Figures {
    double settledSeconds = 0, settledCpu = 0, keyCpuMedian = 0, saveSeconds = 0, writtenSeconds = 0;
};

// Turns the loop, drawing what GTK has to draw, until a tenth of a second goes by nearly idle.
void Settle(orvel::ui::Application& app, double& wall, double& cpu) {
    const auto start = Clock::now();
    const double cpuStart = CpuSeconds();
    for (;;) {
        const double before = CpuSeconds();
        const auto sliceStart = Clock::now();
        app.runUntil([] { return false; }, std::chrono::milliseconds(100));
        if (CpuSeconds() - before < 0.005) {
            wall = std::chrono::duration<double>(sliceStart - start).count();
            cpu = before - cpuStart;
            return;
        }
    }
}

Figures Measure(int notices, int keys) {
    World world;
    world.MakeApplication(world.Environment("en_US"));
    orvel::ui::Application app(orvel::RunLoop::main());
    orvel::ui::gtk::Presenter presenter(app);
    qn::test::FakeLoadSource load;
    for (int i = 0; i < notices; ++i)
        load.items.push_back({{"Title", Value("Notice " + std::to_string(i))},
                              {"Category", Value("Software")},
                              {"Product Name", Value("Kavrel")},
                              {"Priority", Value("0")},
                              {"Link", Value("https://example.com/" + std::to_string(i))},
                              {"Date", Value(orvel::Date::fromUnix(1'790'000'000 + i * 60))},
                              {"LocalDate", Value(orvel::Date::fromUnix(1'790'000'000 + i * 60))}});
    qn::QNRSSCache cache(*world.resources_, *world.defaults_, world.folder_.path() / "cache",
                         world.folder_.path() / "run");
    qn::QNFeedViewServices services;
    services.openURL = [](const std::string&) { return true; };
    qn::QNFeedViewController controller(*world.application_, cache, load, services);
    Figures figures;
    const auto opened = Clock::now();
    const double cpuOpened = CpuSeconds();
    controller.openFeedWindow();
    orvel::ui::Window& window = *controller.feedWindow();
    double wall = 0, cpu = 0;
    Settle(app, wall, cpu);
    figures.settledSeconds = std::chrono::duration<double>(Clock::now() - opened).count() - 0.1;
    figures.settledCpu = CpuSeconds() - cpuOpened;
    auto& table = dynamic_cast<orvel::ui::TableView&>(*window.contentView()->viewWithTag(kTable));
    table.selectRowIndexes({0}, false);
    window.makeFirstResponder(&table);
    Settle(app, wall, cpu);
    std::vector<double> perKey;
    for (int i = 0; i < keys; ++i) {
        const double before = CpuSeconds();
        window.keyDown({orvel::ui::kKeyCodePageDown, "", 0});
        presenter.mirrorFor(window)->refresh();
        Settle(app, wall, cpu);
        perKey.push_back(CpuSeconds() - before);
    }
    figures.keyCpuMedian = orvel::test::median(perKey);
    // The cache as a load's end saves it, every notice read once.
    for (int i = 0; i < notices; ++i)
        if (auto* info = cache.itemInfoForTitle("Notice " + std::to_string(i), true))
            info->insert_or_assign("Clicked", Value(true));
    const auto saving = Clock::now();
    cache.saveToFile();
    figures.saveSeconds = std::chrono::duration<double>(Clock::now() - saving).count();
    cache.finishSaving();
    figures.writtenSeconds = std::chrono::duration<double>(Clock::now() - saving).count();
    controller.closeFeedWindow();
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    const int keys = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    orvel::test::PrivateDesktop desktop;
    gtk_init(&argc, &argv);
    orvel::ui::gtk::prepareToolkit();
    orvel::ui::gtk::joinRunLoop();
    std::printf("load average %.2f\n", orvel::test::loadAverage());
    for (const int notices : {1000, 10000}) {
        const Figures f = Measure(notices, keys);
        std::printf(
            "feed window, %d notices: settled after %.2f s (%.2f s CPU), Page Down %.1f ms CPU, "
            "cache save %.1f ms on the main thread (written after %.0f ms)\n",
            notices, f.settledSeconds, f.settledCpu, f.keyCpuMedian * 1000, f.saveSeconds * 1000,
            f.writtenSeconds * 1000);
    }
    orvel::RunLoop::main().setOutsidePollSource(nullptr);
    return 0;
}
