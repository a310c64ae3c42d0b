/*
 * Lets the toolkit's run loop drive GLib's default context, so GTK's events and timers are served
 * without a GTK main loop. Each pass, prepare adds GLib's descriptors and deadline to the loop's,
 * and dispatch hands the poll results back; both share one GlibJoin.
 */
#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "orvel/ui/gtk/backend.h"

namespace orvel::ui::gtk {

namespace {

// GLib's context prepared, polled by the run loop, then checked and dispatched, once a pass.
struct GlibJoin {
  GMainContext* context = g_main_context_default();
  std::vector<GPollFD> fds;
  gint priority = 0;
};

}  // namespace

void joinRunLoop(RunLoop& loop) {
  auto join = std::make_shared<GlibJoin>();
  // GLib requires the calling thread to own the context for the steps below.
  g_main_context_acquire(join->context);
  auto source = std::make_shared<RunLoop::OutsidePollSource>();
  source->prepare = [join](std::vector<pollfd>& fds, Duration& wait) {
    g_main_context_prepare(join->context, &join->priority);
    gint timeout = -1;
    join->fds.resize(8);
    for (;;) {
      // The query returns the count it needs: 11 against room for 8 grows the array and asks
      // again, 3 trims it and ends.
      const gint n = g_main_context_query(join->context, join->priority, &timeout, join->fds.data(),
                                          static_cast<gint>(join->fds.size()));
      const bool fits = static_cast<std::size_t>(n) <= join->fds.size();
      join->fds.resize(static_cast<std::size_t>(n));
      if (fits) break;
    }
    for (const auto& fd : join->fds) fds.push_back(pollfd{fd.fd, static_cast<short>(fd.events), 0});
    if (timeout >= 0) wait = std::min(wait, Duration(std::chrono::milliseconds(timeout)));
  };
  source->dispatch = [join](std::span<const pollfd> fds) {
    // Results are matched by position, so they must come in the order prepare appended them.
    for (std::size_t i = 0; i < join->fds.size() && i < fds.size(); ++i)
      join->fds[i].revents = static_cast<gushort>(fds[i].revents);
    if (!g_main_context_check(join->context, join->priority, join->fds.data(),
                              static_cast<gint>(join->fds.size())))
      return false;
    g_main_context_dispatch(join->context);
    return true;
  };
  loop.setOutsidePollSource(std::move(source));
}

}  // namespace orvel::ui::gtk
