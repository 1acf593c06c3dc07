#pragma once

// The sample allocator of the demultiplexer's video and audio pins. Compressed frames vary widely in
// size, so samples of exactly the size asked for are carved out of one large block with a buddy
// scheme of powers of two: blocks are halved until they just fit a request and merged with their
// equal-sized neighbours when released.
//
// The wanted size travels in the low 32 bits of GetBuffer's start-time argument. A sample's actual
// length is that size; GetSize reports the block, at least the minimum block size. Any thread.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graph/allocator.h"

namespace fw::demux {

class CFrameAllocator : public CBaseAllocator {
public:
    // `total` bytes in blocks of at least `minimum_block` (not 0) bytes.
    CFrameAllocator(uint32_t total, uint32_t minimum_block, IUnknown* owner, HRESULT* hr);
    ~CFrameAllocator() override;

    // Records the request; the actual buffer count is the number of blocks now in the table.
    HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
    HRESULT GetProperties(ALLOCATOR_PROPERTIES* props) override;
    // Allocates the block; a commit while a decommit is pending only calls the decommit off.
    HRESULT Commit() override;
    // Frees the block at once when nothing is handed out, else when the last sample comes back.
    HRESULT Decommit() override;
    // Waits for room unless AM_GBF_NOWAIT; VFW_E_NOT_COMMITTED once a decommit started.
    HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end, DWORD flags) override;
    HRESULT ReleaseBuffer(IMediaSample* sample) override;

    // The block table, for checks: offset, size and whether the block is free.
    struct Block {
        uint32_t offset;
        uint32_t size;
        uint32_t free;
    };
    std::vector<Block> Blocks();

protected:
    HRESULT Alloc() override { return S_OK; }
    void Free() override {}

private:
    class FrameSample;

    void FreeBufferLocked();

    std::vector<Block> _blocks;
    std::vector<std::unique_ptr<FrameSample>> _samples;  // one for each possible block start
    uint32_t _minimum_block;
    uint32_t _sample_count;
    std::unique_ptr<uint8_t[]> _buffer;
    std::condition_variable _freed;  // a block was released or a decommit started
    ALLOCATOR_PROPERTIES _properties{};
};

}  // namespace fw::demux
