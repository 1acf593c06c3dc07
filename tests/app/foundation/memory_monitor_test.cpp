/*
 * Checks MemoryMonitor, which warns a window when memory runs low and holds a reserve that it
 * gives up when an allocation fails. Most tests feed it made-up figures and a clock through
 * FakeFigures and read the resulting messages from RecordingWindow. The message target is static
 * and therefore shared by all monitors. The process's own monitor is tested too, in a child
 * process under an address-space limit.
 */
#include "app/foundation/memory_monitor.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>

#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "trace_capture.h"

namespace fw {
namespace {

constexpr uint64_t kMegabyte = 1048576;

class FakeFigures : public MemoryFigures {
public:
    // The physical memory in all, then its free part and the free virtual memory. The monitor adds
    // the last two: 1024 + 2048 = 3072 MB available.
    FreeMemory status{4096 * kMegabyte, 1024 * kMegabyte, 2048 * kMegabyte};
    ProcessMemoryCounters counters;
    bool counters_readable = true;
    uint32_t now = 0;

    FreeMemory ReadStatus() override { return status; }
    bool ReadProcessCounters(ProcessMemoryCounters& out) override {
        // Filled in even when the read is reported as failed, so the monitor has to go by the
        // result and not by the contents.
        out = counters;
        return counters_readable;
    }
    uint32_t Milliseconds() override { return now; }
};

struct Message {
    uint32_t id;
    uint64_t wparam;
    int64_t lparam;
    bool sent;
};

class RecordingWindow : public MemoryMessageTarget {
public:
    std::vector<Message> messages;
    void Send(uint32_t id, uint64_t wparam, int64_t lparam) override { messages.push_back({id, wparam, lparam, true}); }
    void Post(uint32_t id, uint64_t wparam, int64_t lparam) override { messages.push_back({id, wparam, lparam, false}); }
};

struct MemoryMonitorTest : ::testing::Test {
    FakeFigures figures;
    RecordingWindow window;
    void SetUp() override {
        figures.counters.working_set_size = 100 * kMegabyte;
        figures.counters.pagefile_usage = 20 * kMegabyte;
        figures.counters.peak_working_set_size = 150 * kMegabyte;
        figures.counters.peak_pagefile_usage = 30 * kMegabyte;
        MemoryMonitor::SetMessageTarget(&window);
    }
    // The window dies with the fixture, so the static target must not keep pointing to it.
    void TearDown() override { MemoryMonitor::SetMessageTarget(nullptr); }
};

TEST_F(MemoryMonitorTest, EnoughMemoryReportsNothingButFillsTheFigures) {
    MemoryMonitor monitor(&figures);
    figures.now = 5000;
    uint64_t available = 0, used = 0, peak = 0;
    EXPECT_EQ(monitor.CheckMemory(&available, &used, &peak), 1);
    EXPECT_EQ(available, 3072 * kMegabyte);
    // Working set plus page file: 100 + 20 = 120 MB now, and 150 + 30 = 180 MB at the peak.
    EXPECT_EQ(used, 120 * kMegabyte);
    EXPECT_EQ(peak, 180 * kMegabyte);
    EXPECT_EQ(monitor.CheckMemory(nullptr, nullptr, nullptr), 1);
    EXPECT_TRUE(window.messages.empty());
}

TEST_F(MemoryMonitorTest, LowMemoryWarnsAtMostEveryFiveMinutes) {
    test::TraceCapture trace;
    MemoryMonitor monitor(&figures);
    figures.status.available_virtual = 40 * kMegabyte;
    figures.now = 2'000'000;  // more than 20 minutes after the start: a long quiet spell
    // This warning carries wparam 0 and does not start the five-minute wait, so the check 10
    // seconds later can warn again with wparam 1.
    EXPECT_EQ(monitor.CheckMemory(nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].id, kLowMemoryMessage);
    EXPECT_TRUE(window.messages[0].sent);
    EXPECT_EQ(window.messages[0].wparam, 0u);
    EXPECT_EQ(window.messages[0].lparam, static_cast<int64_t>((1024 + 40) * kMegabyte));
    EXPECT_EQ(trace.Text(),
              "Framewell is low on memory: (1024.00 MB physical, 40.00 MB virtual) available, 120.00 MB used, "
              "180.00 used peak\n");

    // After a long quiet spell the next check warns again, now in earnest.
    figures.now += 10'000;
    EXPECT_EQ(monitor.CheckMemory(nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(window.messages.size(), 2u);
    EXPECT_EQ(window.messages[1].wparam, 1u);

    // Then not within five minutes.
    figures.now += 10'000;
    // Here 1 means that no warning was given, although memory is as low as before: only 10 seconds
    // have passed since the last one. After another 300,000 ms it is 310 seconds, and the next
    // warning goes out.
    EXPECT_EQ(monitor.CheckMemory(nullptr, nullptr, nullptr), 1);
    figures.now += 300'000;
    EXPECT_EQ(monitor.CheckMemory(nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(window.messages.size(), 3u);
    EXPECT_EQ(window.messages[2].wparam, 1u);
}

TEST_F(MemoryMonitorTest, UsingThreeTimesThePhysicalMemoryIsLowToo) {
    MemoryMonitor monitor(&figures);
    // Past the five-minute wait of 300,000 ms, but short of the 20-minute quiet spell of 1,200,000
    // ms.
    figures.now = 400'000;
    // The free memory stays ample, so only the used memory, now above 3 * 4096 MB, can cause the
    // warning.
    figures.counters.working_set_size = 3 * 4096 * kMegabyte + 3;
    EXPECT_EQ(monitor.CheckMemory(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(window.messages.size(), 1u);

    // Unreadable counters count as nothing used.
    MemoryMonitor blind(&figures);
    figures.counters_readable = false;
    uint64_t used = 1;
    EXPECT_EQ(blind.CheckMemory(nullptr, &used, nullptr), 1);
    EXPECT_EQ(used, 0u);
}

TEST_F(MemoryMonitorTest, WarningWhileAWarningIsDelivered) {
    MemoryMonitor monitor(&figures);
    figures.status.available_virtual = 10 * kMegabyte;
    figures.now = 400'000;
    // The warning's dialog runs a message loop in which the timer checks again.
    struct NestedWindow : MemoryMessageTarget {
        MemoryMonitor* monitor;
        int inner = -1, sends = 0;
        void Send(uint32_t, uint64_t, int64_t) override {
            ++sends;
            inner = monitor->CheckMemory(nullptr, nullptr, nullptr);
        }
        void Post(uint32_t, uint64_t, int64_t) override {}
    } nested;
    nested.monitor = &monitor;
    MemoryMonitor::SetMessageTarget(&nested);
    EXPECT_EQ(monitor.CheckMemory(nullptr, nullptr, nullptr), 0);
    // The nested check also reports low memory but sends nothing. If it did, each message would
    // start another check and the calls would never end.
    EXPECT_EQ(nested.inner, 0);
    EXPECT_EQ(nested.sends, 1);
}

TEST_F(MemoryMonitorTest, GivingUpTheReserveHappensOnce) {
    test::TraceCapture trace;
    MemoryMonitor monitor(&figures);
    EXPECT_TRUE(monitor.HoldsReserve());
    // 1 says that the reserve was given up, 0 that there is nothing left to give. The message is
    // posted and not sent, so the window does not handle it in the middle of a failing allocation.
    EXPECT_EQ(monitor.OnOutOfMemory(), 1);
    EXPECT_FALSE(monitor.HoldsReserve());
    EXPECT_EQ(monitor.OnOutOfMemory(), 0);
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].id, kOutOfMemoryMessage);
    EXPECT_FALSE(window.messages[0].sent);
    EXPECT_EQ(trace.Text(), "Framewell is out of memory: 3072.00 MB available, 120.00 MB used, 180.00 used peak\n");
}

uint64_t MappedBytes() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        // The figure is in kilobytes. stoull skips the blanks after the seven characters of the
        // label and stops at the unit.
        if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
    }
    return 0;
}

// Runs in a child: exits 0 when the first failed allocation was saved by the reserve and the
// next one was not.
[[noreturn]] void AllocateUnderALimit() {
    MemoryMonitor& monitor = GetMemoryMonitor();
    // Large blocks then always come from fresh mappings, never from address space that a heap
    // arena reserved before the limit.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    rlimit limit{};
    // Leaves 8 MB, too little for the 14 MB block until the reserve frees at least the missing 6
    // MB. The 64 MB block must not fit even then.
    limit.rlim_cur = MappedBytes() + 8 * kMegabyte;
    // An unprivileged process cannot raise a finite hard limit. In that case setrlimit fails and
    // the child exits with 2.
    limit.rlim_max = RLIM_INFINITY;
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
    char* saved = new char[14 * kMegabyte];  // fits only once the reserve is gone
    asm volatile("" : : "r"(saved) : "memory");  // the allocation must really happen
    if (monitor.HoldsReserve()) std::_Exit(3);
    try {
        char* too_much = new char[64 * kMegabyte];
        asm volatile("" : : "r"(too_much) : "memory");
        delete[] too_much;
        std::_Exit(4);
    } catch (const std::bad_alloc&) {
    }
    delete[] saved;
    std::_Exit(0);
}

// The address sanitizer's allocator ignores an address-space limit (one compiler says so by macro,
// the other by feature test).
#if defined(__SANITIZE_ADDRESS__)
#define FW_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FW_ADDRESS_SANITIZER 1
#endif
#endif

TEST(MemoryMonitorDeathTest, TheReserveSavesTheFirstFailedAllocation) {
#if defined(FW_ADDRESS_SANITIZER)
    GTEST_SKIP() << "the sanitizer's allocator ignores the limit";
#endif
    // This style runs the program anew for the child, so static initialisation sets up a fresh
    // reserve there, and the limit does not touch the other tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(AllocateUnderALimit(), ::testing::ExitedWithCode(0), "");
}

TEST(MemoryFigures, TheKernelsFiguresAreThere) {
    ProcessMemoryCounters counters;
    EXPECT_EQ(GetProcessMemory(&counters), 1);
    EXPECT_GT(counters.working_set_size, 0u);
    EXPECT_GE(counters.peak_working_set_size, counters.working_set_size);
    uint64_t physical = 0, virtual_ = 0;
    GetFreeMemoryParts(&physical, &virtual_);
    EXPECT_GT(physical, 0u);
    // Other processes change the figures between two readings.
    EXPECT_NEAR(static_cast<double>(GetFreeMemory()), static_cast<double>(physical + virtual_),
                0.05 * static_cast<double>(physical + virtual_));
    EXPECT_TRUE(GetMemoryMonitor().HoldsReserve()) << "installed during static initialisation";
}

}  // namespace
}  // namespace fw
