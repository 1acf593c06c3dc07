/*
 * Checks that the memory records keep step with the buffers behind them. XMemFile reports to one
 * record shared by its class, so its test compares with values read on entry, while XByteArray
 * reports to the record given to its constructor, or to none. The objects live in inner scopes
 * because their destructors must give the bytes back before the last comparison.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "app/foundation/x_mem_file.h"

namespace fw {
namespace {

TEST(XMemFile, CountsItsFilesAndTheirBuffersAndTrimsToTheLength) {
    const int32_t files = XMemFile::class_info.GetCount();
    const int32_t bytes = XMemFile::class_info.GetAllocatedBytes();
    {
        XMemFile file(4096);
        EXPECT_EQ(XMemFile::class_info.GetCount(), files + 1);
        const char text[] = "a checkpoint";
        file.Write(text, sizeof text);
        EXPECT_EQ(file.GetBufferSize(), 4096u);
        EXPECT_EQ(XMemFile::class_info.GetAllocatedBytes(), bytes + 4096);
        // sizeof text is 13 with the terminator, so trimming takes the count from 4096 to 13.
        file.Trim();
        EXPECT_EQ(file.GetBufferSize(), sizeof text);
        EXPECT_EQ(XMemFile::class_info.GetAllocatedBytes(), bytes + static_cast<int32_t>(sizeof text));
        EXPECT_EQ(std::memcmp(file.GetBuffer(), text, sizeof text), 0);
        file.Trim();  // already exact: nothing changes
        EXPECT_EQ(file.GetBufferSize(), sizeof text);
    }
    EXPECT_EQ(XMemFile::class_info.GetCount(), files);
    EXPECT_EQ(XMemFile::class_info.GetAllocatedBytes(), bytes);

    // An attached buffer is the caller's and is not counted.
    uint8_t own[16] = {};
    {
        XMemFile attached(own, sizeof own);
        attached.Write("xy", 2);
        EXPECT_EQ(XMemFile::class_info.GetAllocatedBytes(), bytes);
    }
    EXPECT_EQ(own[0], 'x');
}

TEST(XByteArray, AddsItsSizeToTheRecord) {
    static MemClassInfo record{"Undo", 0};
    {
        XByteArray array(&record);
        // The record rises by exactly 100 and the 64 does not show in it; shrinking to 40 lowers
        // it at once.
        array.SetSize(100, 64);
        EXPECT_EQ(record.GetAllocatedBytes(), 100);
        array[99] = 7;
        array.SetSize(40);
        EXPECT_EQ(record.GetAllocatedBytes(), 40);
        EXPECT_EQ(array.GetSize(), 40u);
        XByteArray uncounted;
        uncounted.SetSize(10);
        EXPECT_EQ(record.GetAllocatedBytes(), 40);
    }
    EXPECT_EQ(record.GetAllocatedBytes(), 0);
}

}  // namespace
}  // namespace fw
