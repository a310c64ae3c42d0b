// Speed of CommandTool collecting 1 GiB of standard output beside GLib's g_spawn_sync doing the
// same in the same run: the tool is a shell line writing 1 GiB of 'x' (no zero byte, so that
// GLib's text shows its whole length), medians of rounds that alternate which goes first. The
// tool keeps the whole output, as GLib does (its capture limit set to the size). Prints both times and
// "CommandTool / g_spawn_sync: R", GLib's time over the tool's, above 1 when the tool is faster (the
// target is 1/1.2 = 0.83 or more).
//
//   command_tool
#include <Borrin/CommandTool.h>

#include <glib.h>

#include "BenchFigures.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

constexpr gsize kSize = gsize{1} << 30;
const std::string kLine = "tr '\\0' x < /dev/zero | head -c " + std::to_string(kSize);

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The seconds the run took, or a negative number when it did not collect everything.
double WithCommandTool() {
    const auto start = Clock::now();
    borrin::CommandTool tool("/bin/sh");
    const std::vector<std::string> arguments{"-c", kLine};
    tool.setArguments(&arguments);
    tool.setReadStandardOutput(true);
    tool.setCaptureLimit(kSize);
    const bool ok = tool.run(false) && tool.standardOutputData()->size() == kSize;
    return ok ? Seconds(start) : -1;
}

double WithGlib() {
    const auto start = Clock::now();
    gchar* argv[] = {const_cast<gchar*>("/bin/sh"), const_cast<gchar*>("-c"),
                     const_cast<gchar*>(kLine.c_str()), nullptr};
    gchar* output = nullptr;
    GError* error = nullptr;
    const gboolean ok = g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &output,
                                     nullptr, nullptr, &error);
    const gsize length = ok && output ? std::strlen(output) : 0;
    g_free(output);
    if (error) g_error_free(error);
    return length == kSize ? Seconds(start) : -1;
}

}  // namespace

int main() {
    const int turns = orvel::test::kLeastBenchTurns;
    const auto medians = orvel::test::mediansOfTurns({WithCommandTool, WithGlib}, turns);
    if (!medians) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    std::printf(
        "1 GiB of output: CommandTool %.2f s, g_spawn_sync %.2f s (medians of %d rounds, load %.2f)\n",
        (*medians)[0], (*medians)[1], turns, orvel::test::loadAverage());
    orvel::test::printRatio("CommandTool", "g_spawn_sync", (*medians)[0], (*medians)[1], ">= 0.83");
    return 0;
}
