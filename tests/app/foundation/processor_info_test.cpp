/*
 * Checks clock snapping, brand names and processor identification. The first two are tested with
 * fixed inputs; identification is compared with what the kernel reports in /proc/cpuinfo and in
 * the affinity mask. A replaceable tick counter takes the real clock out of the measurement, so
 * the expected speed is the same on any x86 machine.
 */
#include "app/foundation/processor_info.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace fw {
namespace {

TEST(ProcessorInfo, SnapsTheClockToBusMultiples) {
    struct Case {
        uint32_t measured;
        int64_t clock;
    };
    // Speeds are in kHz and fractions are cut off: 1,330,000 moves up to 20 x 66.67 MHz, which is
    // 1,333,333. A measurement of 0 stays 0.
    const Case cases[] = {
        {2'993'000, 2'999'999},  // 45 x 66.67 MHz beats 60 x 50 MHz by 0.3 kHz
        {1'000'000, 1'000'000},
        {1'004'000, 1'000'000},
        {1'330'000, 1'333'333},
        {0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.measured);
        EXPECT_EQ(SnapClockSpeed(c.measured), c.clock);
    }
}

TEST(ProcessorInfo, BrandNames) {
    char name[128];
    ASSERT_TRUE(GetBrandIndexName(name, sizeof name, 0));
    EXPECT_STREQ(name, "This processor does not support the brand identification feature");
    ASSERT_TRUE(GetBrandIndexName(name, sizeof name, 11));
    EXPECT_STREQ(name, "Intel(R) Xeon(R) Processor (Second-Generation)");
    // An index can be valid and still have no name: 20 succeeds with an empty text, while 256 and
    // -1 lie outside the range and fail.
    ASSERT_TRUE(GetBrandIndexName(name, sizeof name, 20));
    EXPECT_STREQ(name, "");
    EXPECT_FALSE(GetBrandIndexName(name, sizeof name, 256));
    EXPECT_FALSE(GetBrandIndexName(name, sizeof name, -1));
    EXPECT_FALSE(GetBrandIndexName(nullptr, 10, 1));
}

// The kernel's own view of the processor is the independent judge.
std::string CpuinfoField(const std::string& key) {
    std::ifstream in("/proc/cpuinfo");
    for (std::string line; std::getline(in, line);) {
        // Matches the start of the line and returns the first hit, so with several processors the
        // first one answers.
        if (line.rfind(key, 0) == 0 && line.find(':') != std::string::npos) {
            const std::string rest = line.substr(line.find(':') + 1);
            // Skips the blank after the colon. The empty case is handled apart because substr(1)
            // would throw on an empty string.
            return rest.empty() ? rest : rest.substr(1);
        }
    }
    return {};
}

// Compares whole words, since a plain search for "sse" would also find "sse2".
bool HasFlag(const std::string& flags, const std::string& flag) {
    std::istringstream words(flags);
    for (std::string word; words >> word;) {
        if (word == flag) return true;
    }
    return false;
}

// Pretends to be a processor with 2,993,000 ticks per millisecond: 200 ms give 598,600,000 ticks,
// hence 2,993,000 kHz, which snaps to 2,999,999. The product is formed in 64 bits because 32 bits
// would overflow from 1,436 ms on.
uint64_t FixedTicks(uint32_t ms) { return uint64_t{ms} * 2'993'000; }

TEST(ProcessorInfo, AgreesWithTheKernel) {
    EXPECT_FALSE(IdentifyProcessor(0, nullptr));
#if defined(__x86_64__) || defined(__i386__)
    SetClockTickCounter(FixedTicks);
    ProcessorInfo info;
    ASSERT_TRUE(IdentifyProcessor(200, &info));
    SetClockTickCounter(nullptr);
    EXPECT_EQ(info.done, 1u);
    EXPECT_EQ(info.cpuid_supported, 1u);
    EXPECT_EQ(info.clock, 2'999'999);

    const std::string vendor = CpuinfoField("vendor_id");
    const int family = std::stoi(CpuinfoField("cpu family"));
    // The tab keeps the prefix match from accepting the "model name" line.
    const int model = std::stoi(CpuinfoField("model\t"));
    EXPECT_EQ(info.not_genuine, vendor == "GenuineIntel" ? 0u : 1u);
    // Only the four-bit fields are used; extended families read as 15.
    EXPECT_EQ(info.family, static_cast<uint32_t>(family >= 15 ? 15 : family));
    // A kernel model of 85, which is 0x55, is expected here as 5.
    EXPECT_EQ(info.model, static_cast<uint32_t>(model & 0xF));
    EXPECT_EQ(info.family6_or_later, info.family >= 6 ? 1u : 0u);

    const std::string flags = CpuinfoField("flags");
    EXPECT_EQ(info.mmx, HasFlag(flags, "mmx") ? 1u : 0u);
    EXPECT_EQ(info.sse, HasFlag(flags, "sse") ? 1u : 0u);
    EXPECT_EQ(info.sse2, 1u);  // every 64-bit processor runs SSE2
    EXPECT_EQ(info.time_stamp_counter, HasFlag(flags, "tsc") ? 1u : 0u);
    if (info.not_genuine) {
        EXPECT_EQ(info.logical_per_package, 1u);
        EXPECT_EQ(info.hyper_threading_status, 1u);
    }
    // The walk counts the processors this process may use, without leaving it pinned.
    cpu_set_t set;
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    EXPECT_EQ(info.logical_count, static_cast<uint32_t>(std::min(CPU_COUNT(&set), 64)));
    EXPECT_EQ(info.physical_mask & info.secondary_mask, 0u);
    ProcessorInfo again;
    // If the first call had left the process pinned to one processor, this count would drop to 1
    // on a machine with several.
    ASSERT_TRUE(IdentifyProcessor(0, &again));
    EXPECT_EQ(again.logical_count, info.logical_count);
#endif
}

}  // namespace
}  // namespace fw
