/*
 * Exercises an allocator that serves samples from one 8 MiB block by halving it until a piece just
 * fits, and joins the halves again on release. The fixture commits the allocator first, since
 * requests are refused without that, and passes the wanted size through GetBuffer's start time.
 * Blocks() then shows the layout in offset order, which is how the tests see splits, merges and
 * the freeing of the memory. Each test gives its samples back before the fixture drops the
 * allocator.
 */
#include "filters/demux/frame_allocator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "platform/object/com_ptr.h"

namespace fw::demux {
namespace {

// 0x800000 is 4096 * 2^11, so eleven halvings lead from the whole block to the smallest one.
constexpr uint32_t kTotal = 0x800000;
constexpr uint32_t kMinimum = 4096;

// Holds one reference to the allocator from construction to destruction. The constructor uses
// EXPECT because gtest's ASSERT macros return from the function, which a constructor doesn't
// allow.
struct Fixture {
    Fixture() {
        HRESULT hr = S_OK;
        allocator = new CFrameAllocator(kTotal, kMinimum, nullptr, &hr);
        allocator->NonDelegatingAddRef();
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(allocator->Commit(), S_OK);
    }
    ~Fixture() { allocator->NonDelegatingRelease(); }

    // GetBuffer has no parameter for a size, so the start time carries the byte count: 5000 here
    // means 5000 bytes, not a time.
    HRESULT Get(uint32_t size, IMediaSample** sample, DWORD flags = 0) {
        REFERENCE_TIME start = size;
        return allocator->GetBuffer(sample, &start, nullptr, flags);
    }
    CFrameAllocator* allocator;
};

TEST(FrameAllocator, SplitsTheBlockToTheRequestAndMergesItBack) {
    Fixture f;
    IMediaSample* sample = nullptr;
    // 5000 rounds up to the next power of two, 8192, while the sample's data length stays at 5000.
    ASSERT_EQ(f.Get(5000, &sample), S_OK);
    EXPECT_EQ(sample->GetActualDataLength(), 5000);
    EXPECT_EQ(sample->GetSize(), 8192);

    const auto blocks = f.allocator->Blocks();
    ASSERT_EQ(blocks.size(), 11u);  // the used block and ten free halves
    EXPECT_EQ(blocks[0].offset, 0u);
    EXPECT_FALSE(blocks[0].free);
    uint32_t expected = 8192;
    // Ten halvings take 8 MiB down to 8192, each leaving its upper half free. In offset order the
    // free sizes are therefore 8192, 16384 and so on up to 4 MiB, without gaps.
    for (size_t i = 1; i < blocks.size(); ++i, expected *= 2) {
        EXPECT_EQ(blocks[i].size, expected);
        EXPECT_TRUE(blocks[i].free);
        EXPECT_EQ(blocks[i].offset, blocks[i - 1].offset + blocks[i - 1].size);
    }
    EXPECT_EQ(blocks.back().size, kTotal / 2);

    // The freed 8192 bytes join their free neighbour of equal size, the 16384 bytes join theirs,
    // and so on up to the whole block.
    sample->Release();
    const auto merged = f.allocator->Blocks();
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].size, kTotal);
    EXPECT_TRUE(merged[0].free);
}

TEST(FrameAllocator, NeverHandsOutLessThanTheMinimumBlock) {
    Fixture f;
    IMediaSample* sample = nullptr;
    ASSERT_EQ(f.Get(100, &sample), S_OK);
    EXPECT_EQ(sample->GetSize(), int(kMinimum));
    EXPECT_EQ(sample->GetActualDataLength(), 100);
    sample->Release();
}

TEST(FrameAllocator, BuddiesMergeOnlyWhenBothAreBack) {
    Fixture f;
    IMediaSample* a = nullptr;
    IMediaSample* b = nullptr;
    ASSERT_EQ(f.Get(4096, &a), S_OK);
    ASSERT_EQ(f.Get(4096, &b), S_OK);
    BYTE* pa = nullptr;
    BYTE* pb = nullptr;
    a->GetPointer(&pa);
    b->GetPointer(&pb);
    EXPECT_EQ(pb - pa, 4096);  // the lowest fitting offset wins
    // The first 4096 bytes are free now, but their buddy is still in use, so they must stay a
    // block of their own.
    a->Release();
    EXPECT_GT(f.allocator->Blocks().size(), 2u);
    EXPECT_EQ(f.allocator->Blocks()[0].size, 4096u);
    b->Release();
    EXPECT_EQ(f.allocator->Blocks().size(), 1u);
}

TEST(FrameAllocator, DecommitWaitsForTheLastSampleUnlessCommitCallsItOff) {
    Fixture f;
    IMediaSample* sample = nullptr;
    ASSERT_EQ(f.Get(1000, &sample), S_OK);
    // Decommit succeeds with a sample still out: new requests are refused at once, but the memory
    // stays until that sample is back.
    EXPECT_EQ(f.allocator->Decommit(), S_OK);
    IMediaSample* refused = nullptr;
    EXPECT_EQ(f.Get(1000, &refused), VFW_E_NOT_COMMITTED);
    sample->Release();
    EXPECT_TRUE(f.allocator->Blocks().empty());  // freed with the last sample

    ASSERT_EQ(f.allocator->Commit(), S_OK);
    ASSERT_EQ(f.Get(1000, &sample), S_OK);
    ASSERT_EQ(f.allocator->Decommit(), S_OK);
    // The sample is still out, so the memory was never freed, and the next request is served from
    // the same block.
    ASSERT_EQ(f.allocator->Commit(), S_OK);  // calls the decommit off
    IMediaSample* again = nullptr;
    ASSERT_EQ(f.Get(1000, &again), S_OK);
    again->Release();
    sample->Release();
    EXPECT_EQ(f.allocator->Blocks().size(), 1u);  // still there
}

TEST(FrameAllocator, ADecommitWakesAWaitingRequest) {
    Fixture f;
    IMediaSample* sample = nullptr;
    // No release could ever make room for one byte more than the whole block, so this fails rather
    // than waits.
    EXPECT_EQ(f.Get(kTotal + 1, &sample, AM_GBF_NOWAIT), E_FAIL);
    IMediaSample* whole = nullptr;
    // With the whole block taken, even the ten bytes asked for below must wait.
    ASSERT_EQ(f.Get(kTotal, &whole), S_OK);
    auto waiting = std::async(std::launch::async, [&] {
        IMediaSample* more = nullptr;
        return f.Get(10, &more);
    });
    // Still blocked after 50 ms, so the result further down comes from the decommit and not from
    // an early failure.
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    f.allocator->Decommit();
    // The whole block is still out here, so the request was woken by the decommit and not by free
    // memory.
    EXPECT_EQ(waiting.get(), VFW_E_NOT_COMMITTED);
    whole->Release();
}

TEST(FrameAllocator, RefusesAPointerItDidNotHandOut) {
    Fixture f;
    HRESULT hr = S_OK;
    // This sample's buffer is the four bytes of the local hr, which lie outside the allocator's
    // block.
    CMediaSample stranger("stranger", nullptr, &hr, reinterpret_cast<BYTE*>(&hr), 4);
    EXPECT_EQ(f.allocator->ReleaseBuffer(&stranger), E_FAIL);
    EXPECT_EQ(f.allocator->Blocks().size(), 1u);
}

}  // namespace
}  // namespace fw::demux
