// The figures every bench prints beside its timings: the median of its turns, the machine's load,
// whole processes timed to their exit and the ratio line, printed one way.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "RunProgram.h"

namespace orvel::test {

// Fewer turns than this make a median that one slow turn moves.
inline constexpr int kLeastBenchTurns = 5;

// The median of `values` (the mean of the two middle ones for an even count); 0 for none.
inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The one-minute load average of the machine now; -1 when unknown.
inline double loadAverage() {
    double load = -1;
    if (FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1) load = -1;
        std::fclose(file);
    }
    return load;
}

// What a whole process took, from its start to its exit.
struct ProcessFigures {
    double seconds = -1;
    double peakMiB = 0;  // its peak resident memory
};

// The figures of `argv` (no shell; argv[0] a path, or a name along PATH) run to its exit, so that
// each side of a bench pays its own start-up; its output and error output are discarded. Seconds
// -1 when it did not start or did not exit with status 0.
inline ProcessFigures figuresToExit(std::vector<std::string> argv) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = startProgram(std::move(argv), -1, ErrorOutput::Discarded);
    if (pid < 0) return {};
    int status = 0;
    rusage usage{};
    pid_t ended;
    while ((ended = ::wait4(pid, &status, 0, &usage)) < 0 && errno == EINTR) {
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (ended != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return {seconds, static_cast<double>(usage.ru_maxrss) / 1024};
}

inline double secondsToExit(std::vector<std::string> argv) { return figuresToExit(std::move(argv)).seconds; }

// Each way's median seconds over `turns` rounds in which every way runs once, each round beginning
// one way further on, so that none always meets a cold cache or another's write-back. A way answers
// its seconds, or a negative number when it failed: then nothing.
inline std::optional<std::vector<double>> mediansOfTurns(const std::vector<std::function<double()>>& ways,
                                                         int turns) {
    std::vector<std::vector<double>> seconds(ways.size());
    for (int turn = 0; turn < turns; ++turn) {
        for (std::size_t step = 0; step < ways.size(); ++step) {
            const std::size_t way = (static_cast<std::size_t>(turn) + step) % ways.size();
            const double taken = ways[way]();
            if (taken < 0) return std::nullopt;
            seconds[way].push_back(taken);
        }
    }
    std::vector<double> medians;
    for (auto& each : seconds) medians.push_back(median(std::move(each)));
    return medians;
}

// The line runs are compared by: `<what> / <peer>: R`, R above 1 when ours took less.
inline void printRatio(const std::string& what, const std::string& peer, double ours, double theirs,
                       const std::string& target = "") {
    std::printf("%s / %s: %.2f%s\n", what.c_str(), peer.c_str(), ours > 0 ? theirs / ours : 0.0,
                target.empty() ? "" : (" (target: " + target + ")").c_str());
}

}  // namespace orvel::test
