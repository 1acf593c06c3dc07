#pragma once

// The CPU time of another program doing the same work, for comparison with our own.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <string>

// Runs `command` through the shell once per iteration and reports the CPU time, user and system,
// that it took as "cpu_ms" per iteration; a command that fails ends the benchmark with an error.
inline void ReportChildCpu(benchmark::State& state, const std::string& command) {
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    double cpu_seconds = 0;
    for (auto _ : state) {
        rusage before{}, after{};
        getrusage(RUSAGE_CHILDREN, &before);
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        getrusage(RUSAGE_CHILDREN, &after);
        cpu_seconds += seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) -
                       seconds(before.ru_stime);
    }
    state.counters["cpu_ms"] = 1000 * cpu_seconds / double(state.iterations());
}
