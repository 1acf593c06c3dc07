#pragma once

// The CPU time of another program doing the same work, for comparison with our own.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <string>

// The CPU time, user and system, that running `command` through the shell took; negative when
// the command failed.
inline double ChildCpuSeconds(const std::string& command) {
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    rusage before{}, after{};
    getrusage(RUSAGE_CHILDREN, &before);
    if (std::system(command.c_str()) != 0)
        return -1;
    getrusage(RUSAGE_CHILDREN, &after);
    return seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) -
           seconds(before.ru_stime);
}

// Runs `command` once per iteration and reports the CPU time it took as "cpu_ms" per iteration; a
// command that fails ends the benchmark with an error.
inline void ReportChildCpu(benchmark::State& state, const std::string& command) {
    double cpu_seconds = 0;
    for (auto _ : state) {
        const double seconds = ChildCpuSeconds(command);
        if (seconds < 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        cpu_seconds += seconds;
    }
    state.counters["cpu_ms"] = 1000 * cpu_seconds / double(state.iterations());
}
