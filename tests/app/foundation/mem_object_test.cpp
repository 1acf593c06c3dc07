#include "app/foundation/mem_object.h"

#include <gtest/gtest.h>

#include <cstring>

#include "trace_capture.h"

namespace fw {
namespace {

class Accounted : public MemObject {
    FW_DECLARE_MEMCLASS()
};
FW_IMPLEMENT_MEMCLASS(Accounted, "Accounted")

class Other : public MemObject {
    FW_DECLARE_MEMCLASS()
};
FW_IMPLEMENT_MEMCLASS(Other, "Other")

TEST(MemObject, DataBlocksAreCountedInTheirClassRecord) {
    Accounted object;
    MemClassInfo& record = object.GetClassInfo();
    EXPECT_STREQ(record.GetClassName(), "Accounted");
    EXPECT_EQ(record.GetObjectSize(), static_cast<int32_t>(sizeof(Accounted)));
    const int32_t before = record.GetAllocatedBytes();

    auto* data = static_cast<unsigned char*>(object.Alloc(100));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(record.GetAllocatedBytes(), before + 100);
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

    void* tagged = object.Alloc(0, 0x12345678);
    ASSERT_NE(tagged, nullptr);
    uint32_t tag;
    std::memcpy(&tag, static_cast<char*>(tagged) - 8, 4);
    EXPECT_EQ(tag, 0x12345678u);
    object.Free(tagged);
    EXPECT_FALSE(record.IsLinked()) << "bytes alone do not link a record";
}

TEST(MemObject, RecordsLinkOnTheirFirstCountChange) {
    Other::class_info.AddCount(1);
    Accounted::class_info.AddCount(1);
    Accounted::class_info.AddCount(-1);
    // Newest first, each record once.
    int seen_other = 0, seen_accounted = 0;
    const MemClassInfo* first = MemClassInfo::GetFirst();
    ASSERT_EQ(first, &Accounted::class_info);
    for (const MemClassInfo* record = first; record != nullptr; record = record->GetNext()) {
        seen_other += record == &Other::class_info;
        seen_accounted += record == &Accounted::class_info;
    }
    EXPECT_EQ(seen_other, 1);
    EXPECT_EQ(seen_accounted, 1);
    EXPECT_EQ(first->GetNext(), &Other::class_info);
    EXPECT_EQ(Accounted::class_info.GetCount(), 0);
    EXPECT_EQ(Other::class_info.AddCount(-1), 0);
}

class Large : public MemObject {
    FW_DECLARE_MEMCLASS()
    char payload[1000];
};
FW_IMPLEMENT_MEMCLASS(Large, "Large")

class Small : public MemObject {
    FW_DECLARE_MEMCLASS()
};
FW_IMPLEMENT_MEMCLASS(Small, "Small")

TEST(MemObject, TheReportShowsOnlyClassesThatMatter) {
    test::TraceCapture trace;
    DumpMemoryUsage();
    // Nothing counted yet in this process.
    EXPECT_EQ(trace.Text(),
              "\nCount, object mem,  allocated, object name, Memory Usage:\n"
              "------------------------------\n"
              "------------------------------\n"
              "    0,   0.000 MB,   0.000 MB, TOTAL!\n\n");

    Large::class_info.AddCount(9);
    Small::class_info.AddCount(9);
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
    char large_line[128], small_line[128], total_line[128];
    std::snprintf(large_line, sizeof large_line, "   10, %7.3f MB,   0.000 MB, Large\n", large_mb);
    std::snprintf(small_line, sizeof small_line, "    9, %7.3f MB,   0.001 MB, Small\n", 9.0 * sizeof(Small) / 1048576);
    std::snprintf(total_line, sizeof total_line, "   19, %7.3f MB,   0.001 MB, TOTAL!\n\n",
                  large_mb + 9.0 * sizeof(Small) / 1048576);
    EXPECT_EQ(report.Count(large_line), 1) << report.Text();
    EXPECT_EQ(report.Count(small_line), 1) << report.Text();
    EXPECT_EQ(report.Count(total_line), 1) << report.Text();
    // The record counted first comes last.
    EXPECT_LT(report.Text().find("Small"), report.Text().find("Large"));
    holder.Free(block);
    holder.Free(more);
    Large::class_info.AddCount(-10);
    Small::class_info.AddCount(-9);
}

}  // namespace
}  // namespace fw
