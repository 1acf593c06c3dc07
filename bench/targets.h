#pragma once

// The speed targets a benchmark program measures, printed after its own report, one line each, for
// scripts/bench to gather into one table:
//
//   target|WHAT|TARGET|MEASURED|FFMPEG|MET
//
// MEASURED and FFMPEG carry their units; FFMPEG is "-" where ffmpeg does no such job. MET is "yes",
// "NO", or "not run" when a figure is missing because its benchmark was filtered out or failed.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The console report, keeping each benchmark's figures by its name and arguments ("BM_DecodeAc3/2"),
// without the way it is timed. A median over repetitions stands for the repetitions.
class TargetResults : public benchmark::ConsoleReporter {
public:
    TargetResults() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                _runs[Name(run)] = run;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Wall and CPU time per iteration in milliseconds; for benchmarks timed by hand, the wall
    // figure is the hand-kept time.
    std::optional<double> RealMs(const std::string& name) const {
        const Run* run = Find(name);
        return run ? std::optional(ToMs(run->GetAdjustedRealTime(), run->time_unit)) : std::nullopt;
    }
    std::optional<double> CpuMs(const std::string& name) const {
        const Run* run = Find(name);
        return run ? std::optional(ToMs(run->GetAdjustedCPUTime(), run->time_unit)) : std::nullopt;
    }
    std::optional<double> Counter(const std::string& name, const std::string& counter) const {
        const Run* run = Find(name);
        if (run == nullptr)
            return std::nullopt;
        const auto it = run->counters.find(counter);
        return it == run->counters.end() ? std::nullopt : std::optional(double(it->second.value));
    }
    std::string Label(const std::string& name) const {
        const Run* run = Find(name);
        return run ? run->report_label : std::string();
    }
    // The names that start with `prefix`, in order.
    std::vector<std::string> Names(const std::string& prefix) const {
        std::vector<std::string> names;
        for (const auto& [name, run] : _runs)
            if (name.compare(0, prefix.size(), prefix) == 0)
                names.push_back(name);
        return names;
    }

private:
    static std::string Name(const Run& run) {
        return run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
    }
    const Run* Find(const std::string& name) const {
        const auto it = _runs.find(name);
        return it == _runs.end() ? nullptr : &it->second;
    }
    static double ToMs(double value, benchmark::TimeUnit unit) { return value * 1000.0 / benchmark::GetTimeUnitMultiplier(unit); }

    std::map<std::string, Run> _runs;
};

// A figure with its unit, as the table shows it.
inline std::string Figure(double value, const char* unit) {
    char text[64];
    const double size = value < 0 ? -value : value;
    std::snprintf(text, sizeof text, size >= 100 ? "%.0f %s" : size >= 10 ? "%.1f %s" : "%.2f %s", value, unit);
    return text;
}

inline void PrintTarget(const std::string& what, const std::string& target, const std::string& measured,
                        const std::string& ffmpeg, const char* met) {
    std::printf("target|%s|%s|%s|%s|%s\n", what.c_str(), target.c_str(), measured.c_str(), ffmpeg.c_str(), met);
}

// A target against a limit of our own: met when `ours` is at most `limit` (at least, with
// `at_least`).
inline void LimitTarget(const std::string& what, const std::string& target, std::optional<double> ours, double limit,
                        const char* unit, bool at_least = false) {
    if (!ours) {
        PrintTarget(what, target, "-", "-", "not run");
        return;
    }
    const bool met = at_least ? *ours >= limit : *ours <= limit;
    PrintTarget(what, target, Figure(*ours, unit), "-", met ? "yes" : "NO");
}

// A target against ffmpeg doing the same job in the same run: met when `ours` is at most
// `max_ratio` times `theirs`.
inline void RatioTarget(const std::string& what, const std::string& target, std::optional<double> ours,
                        std::optional<double> theirs, double max_ratio, const char* unit) {
    if (!ours || !theirs || *theirs <= 0) {
        PrintTarget(what, target, ours ? Figure(*ours, unit) : "-", theirs ? Figure(*theirs, unit) : "-", "not run");
        return;
    }
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, " (%.2fx)", *ours / *theirs);
    PrintTarget(what, target, Figure(*ours, unit) + ratio, Figure(*theirs, unit),
                *ours <= max_ratio * *theirs ? "yes" : "NO");
}

// Runs the benchmarks that the arguments select, then prints the targets that `targets` gives.
inline int RunWithTargets(int argc, char** argv, const std::function<void(const TargetResults&)>& targets) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TargetResults results;
    benchmark::RunSpecifiedBenchmarks(&results);
    std::fflush(stdout);
    targets(results);
    std::fflush(stdout);
    benchmark::Shutdown();
    return 0;
}
