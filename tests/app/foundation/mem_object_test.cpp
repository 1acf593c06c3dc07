/*
 * Checks the memory accounting of MemObject classes. Each class has one static MemClassInfo record
 * that counts objects and the bytes of their data blocks, and DumpMemoryUsage traces a report from
 * these records. They are shared by the whole process, so the tests compare with figures taken at
 * their start and give back what they allocate. A record joins the process-wide list on its first
 * count change and stays there.
 */
#include "app/foundation/mem_object.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "trace_capture.h"

namespace fw {
namespace {

class Accounted : public MemObject {
    FW_DECLARE_MEMCLASS()
};
FW_IMPLEMENT_MEMCLASS(Accounted, "Accounted")

TEST(MemObject, DataBlocksAreCountedInTheirClassRecord) {
    Accounted object;
    MemClassInfo& record = object.GetClassInfo();
    EXPECT_STREQ(record.GetClassName(), "Accounted");
    EXPECT_EQ(record.GetObjectSize(), static_cast<int32_t>(sizeof(Accounted)));
    const int32_t before = record.GetAllocatedBytes();

    auto* data = static_cast<unsigned char*>(object.Alloc(100));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(record.GetAllocatedBytes(), before + 100);
    // Eight bytes sit in front of the block: a four-byte tag, FWM9 unless the caller passes one,
    // and the size as a 32-bit number. The class total counts the 100 bytes asked for, not this
    // header.
    EXPECT_EQ(std::memcmp(data - 8, "FWM9", 4), 0);
    int32_t size;
    std::memcpy(&size, data - 4, 4);
    EXPECT_EQ(size, 100);
    std::memset(data, 0xAB, 100);
    object.Free(data);
    EXPECT_EQ(record.GetAllocatedBytes(), before);

    object.Free(nullptr);
    EXPECT_EQ(record.GetAllocatedBytes(), before);
    EXPECT_EQ(object.Alloc(-1), nullptr);

    // A size of 0 still gives a block that has to be freed, while a negative size gives null.
    void* tagged = object.Alloc(0, 0x12345678);
    ASSERT_NE(tagged, nullptr);
    uint32_t tag;
    std::memcpy(&tag, static_cast<char*>(tagged) - 8, 4);
    EXPECT_EQ(tag, 0x12345678u);
    object.Free(tagged);
    EXPECT_FALSE(record.IsLinked()) << "bytes alone do not link a record";
}

// Records of their own, fresh in every run of the test: a linked record stays on the process-wide
// list, so the class records that other tests count may be linked in any order before this runs.
TEST(MemObject, RecordsLinkOnTheirFirstCountChange) {
    auto* older = new MemClassInfo("Older", 8);
    auto* newer = new MemClassInfo("Newer", 8);
    EXPECT_FALSE(older->IsLinked());
    older->AddCount(1);
    EXPECT_TRUE(older->IsLinked());
    newer->AddCount(1);
    newer->AddCount(-1);
    // A later change must neither link the record a second time nor move it to the front.
    older->AddCount(1);
    // Newest first, each record once.
    const MemClassInfo* first = MemClassInfo::GetFirst();
    ASSERT_EQ(first, newer);
    EXPECT_EQ(first->GetNext(), older);
    int seen_older = 0, seen_newer = 0;
    for (const MemClassInfo* record = first; record != nullptr; record = record->GetNext()) {
        seen_older += record == older;
        seen_newer += record == newer;
    }
    EXPECT_EQ(seen_older, 1);
    EXPECT_EQ(seen_newer, 1);
    EXPECT_EQ(newer->GetCount(), 0);
    EXPECT_EQ(older->AddCount(-2), 0);
}

// The payload makes ten objects visible in a report with three decimals: 10 * 1000 bytes are about
// 0.010 MB.
class Large : public MemObject {
    FW_DECLARE_MEMCLASS()
    char payload[1000];
};
FW_IMPLEMENT_MEMCLASS(Large, "Large")

class Small : public MemObject {
    FW_DECLARE_MEMCLASS()
};
FW_IMPLEMENT_MEMCLASS(Small, "Small")

// The report's TOTAL line: the count and the two sizes in megabytes.
struct ReportTotal {
    int count = -1;
    double object_mb = 0, allocated_mb = 0;
};

ReportTotal ReadTotal(const std::string& report) {
    ReportTotal total;
    const size_t end = report.find(", TOTAL!");
    // Passes npos on when the marker is missing. The total then keeps its count of -1, which the
    // caller's check for at least 0 catches.
    const size_t start = end == std::string::npos ? end : report.rfind('\n', end);
    if (start != std::string::npos)
        std::sscanf(report.c_str() + start + 1, "%d, %lf MB, %lf MB", &total.count, &total.object_mb,
                    &total.allocated_mb);
    return total;
}

TEST(MemObject, TheReportShowsOnlyClassesThatMatter) {
    // What the process counted before (objects that other tests left alive) stays in the total.
    ReportTotal before;
    {
        test::TraceCapture trace;
        DumpMemoryUsage();
        const std::string text = trace.Text();
        EXPECT_EQ(text.rfind("\nCount, object mem,  allocated, object name, Memory Usage:\n"
                             "------------------------------\n", 0), 0u) << text;
        before = ReadTotal(text);
        ASSERT_GE(before.count, 0) << text;
        EXPECT_EQ(trace.Count("Large"), 0);
        EXPECT_EQ(trace.Count("Small"), 0);
    }

    // Both classes start just below the limits for a line of their own: 9 objects where 10 are
    // needed and, for Small, 1023 bytes where 1024 are needed. Reaching either limit is enough, as
    // the two steps further down show.
    Large::class_info.AddCount(9);
    Small::class_info.AddCount(9);
    // A local object does not change the count, so the line for Small still shows 9. It is needed
    // only to charge the blocks to Small's record.
    Small holder;
    void* block = holder.Alloc(1023);
    {
        test::TraceCapture below;
        DumpMemoryUsage();
        EXPECT_EQ(below.Count("Large"), 0);
        EXPECT_EQ(below.Count("Small"), 0);
    }
    Large::class_info.AddCount(1);  // 10 objects
    void* more = holder.Alloc(1);   // 1024 bytes
    test::TraceCapture report;
    DumpMemoryUsage();
    const double large_mb = 10.0 * sizeof(Large) / 1048576;
    char large_line[128], small_line[128];
    std::snprintf(large_line, sizeof large_line, "   10, %7.3f MB,   0.000 MB, Large\n", large_mb);
    std::snprintf(small_line, sizeof small_line, "    9, %7.3f MB,   0.001 MB, Small\n", 9.0 * sizeof(Small) / 1048576);
    const ReportTotal total = ReadTotal(report.Text());
    EXPECT_EQ(total.count, before.count + 19) << report.Text();
    // Two figures rounded to 0.001 MB can put their difference off by up to 0.001, which the
    // tolerance just covers.
    EXPECT_NEAR(total.object_mb, before.object_mb + large_mb + 9.0 * sizeof(Small) / 1048576, 0.0011);
    EXPECT_NEAR(total.allocated_mb, before.allocated_mb + 1024.0 / 1048576, 0.0011);
    EXPECT_EQ(report.Count(large_line), 1) << report.Text();
    EXPECT_EQ(report.Count(small_line), 1) << report.Text();
    // The record counted first comes last.
    EXPECT_LT(report.Text().find("Small"), report.Text().find("Large"));
    // Blocks and counts are given back so that later readings of the process totals do not include
    // them.
    holder.Free(block);
    holder.Free(more);
    Large::class_info.AddCount(-10);
    Small::class_info.AddCount(-9);
}

}  // namespace
}  // namespace fw
