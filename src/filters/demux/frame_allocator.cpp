/*
 * Hands out media samples whose memory is carved from one buffer, and takes them back. Commit
 * turns the buffer into a single free block; GetBuffer splits the tightest free block and points a
 * prebuilt sample at its start; ReleaseBuffer finds the block again from the sample's pointer and
 * merges it with its free buddies. The block table, kept in offset order and covering the buffer
 * without gaps, is the shared state, guarded by _pool. Decommit relies on the merging: one free
 * block means that nothing is out.
 */
#include "filters/demux/frame_allocator.h"

#include <mutex>

namespace fw::demux {

class CFrameAllocator::FrameSample : public CMediaSample {
public:
    FrameSample(CBaseAllocator* allocator, HRESULT* hr) : CMediaSample("Frame", allocator, hr) {}
    // Hands the sample out with one reference.
    void Claim() { m_cRef = 1; }
};

// A zero minimum is replaced by 1 so that the division holds, and is still reported as
// E_INVALIDARG. _minimum_block is declared before _sample_count, which the initialiser needs.
CFrameAllocator::CFrameAllocator(uint32_t total, uint32_t minimum_block, IUnknown* owner, HRESULT* hr)
    : CBaseAllocator("frame allocator", owner, hr),
      _minimum_block(minimum_block ? minimum_block : 1),
      _sample_count(total / _minimum_block) {
    _blocks.reserve(_sample_count);
    _samples.reserve(_sample_count);
    HRESULT sample_hr = S_OK;
    for (uint32_t i = 0; i < _sample_count; ++i)
        _samples.push_back(std::make_unique<FrameSample>(this, &sample_hr));
    if (hr && minimum_block == 0)
        *hr = E_INVALIDARG;
}

CFrameAllocator::~CFrameAllocator() = default;

std::vector<CFrameAllocator::Block> CFrameAllocator::Blocks() {
    std::lock_guard lock(_pool);
    return _blocks;
}

HRESULT CFrameAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
    if (!request || !actual)
        return E_POINTER;
    std::lock_guard lock(_pool);
    actual->cBuffers = static_cast<LONG>(_blocks.size());
    actual->cbBuffer = request->cbBuffer;
    actual->cbAlign = request->cbAlign;
    actual->cbPrefix = 0;
    _properties = *actual;
    return S_OK;
}

HRESULT CFrameAllocator::GetProperties(ALLOCATOR_PROPERTIES* props) {
    if (!props)
        return E_POINTER;
    std::lock_guard lock(_pool);
    *props = _properties;
    return S_OK;
}

HRESULT CFrameAllocator::Commit() {
    std::lock_guard lock(_pool);
    if (m_bCommitted) {
        m_bDecommitInProgress = FALSE;
        return S_OK;
    }
    const uint64_t size = uint64_t(_sample_count) * _minimum_block;
    if (size == 0)
        return E_OUTOFMEMORY;
    _buffer.reset(new (std::nothrow) uint8_t[size]);
    if (!_buffer)
        return E_OUTOFMEMORY;
    _blocks.assign(1, Block{0, static_cast<uint32_t>(size), 1});
    m_bCommitted = TRUE;
    m_bDecommitInProgress = FALSE;
    return S_OK;
}

// The caller holds _pool. The samples stay, so a later Commit can use them again with a new
// buffer.
void CFrameAllocator::FreeBufferLocked() {
    _buffer.reset();
    _blocks.clear();
    m_bCommitted = FALSE;
}

HRESULT CFrameAllocator::Decommit() {
    std::lock_guard lock(_pool);
    if (!_buffer)
        return S_OK;
    if (_blocks.size() == 1 && _blocks[0].free) {
        FreeBufferLocked();
    } else {
        m_bDecommitInProgress = TRUE;
    }
    // Waiting GetBuffer calls wake, see the decommit and return VFW_E_NOT_COMMITTED.
    _freed.notify_all();
    return S_OK;
}

HRESULT CFrameAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME*, DWORD flags) {
    if (!sample)
        return E_POINTER;
    *sample = nullptr;
    const uint32_t wanted = start ? static_cast<uint32_t>(static_cast<uint64_t>(*start)) : 0;
    std::unique_lock lock(_pool);
    for (;;) {
        if (!m_bCommitted || m_bDecommitInProgress)
            return VFW_E_NOT_COMMITTED;
        if (_blocks.empty())
            return E_FAIL;
        // Best fit: the smallest free block that is large enough, the lowest offset among equals.
        // This leaves large blocks whole for large frames.
        size_t best = _blocks.size();
        for (size_t i = 0; i < _blocks.size(); ++i) {
            const Block& block = _blocks[i];
            if (block.free && block.size >= wanted && (best == _blocks.size() || block.size < _blocks[best].size))
                best = i;
        }
        if (best == _blocks.size()) {
            if (flags & AM_GBF_NOWAIT)
                return E_FAIL;
            _freed.wait(lock);
            continue;
        }

        // Halve the block until it just holds the request, never below the minimum.
        uint32_t size = _blocks[best].size;
        uint32_t halvings = 0;
        // With an 8388608-byte block, a minimum of 4096 and 10000 wanted, ten halvings reach 8192,
        // which is too small, so one is undone: 16384 bytes after nine halvings. A request of 0
        // ends at the minimum size.
        while (size > _minimum_block && size > wanted) {
            size /= 2;
            ++halvings;
        }
        if (size < wanted) {
            size *= 2;
            --halvings;
        }
        const uint32_t offset = _blocks[best].offset;
        _blocks[best] = Block{offset, size, 0};
        std::vector<Block> buddies;
        uint32_t next_offset = offset + size;
        // The cut-off halves follow in rising size. In the example they run from 16384 up to
        // 4194304, and with the taken 16384 they add up to the old block. Inserting them right
        // after it keeps the table in offset order.
        for (uint32_t k = 0, buddy = size; k < halvings; ++k, buddy *= 2) {
            buddies.push_back(Block{next_offset, buddy, 1});
            next_offset += buddy;
        }
        _blocks.insert(_blocks.begin() + static_cast<std::ptrdiff_t>(best) + 1, buddies.begin(), buddies.end());

        // When the total is the minimum times a power of two, as for both pins, block starts are
        // multiples of the minimum, so two blocks never share a sample.
        FrameSample* taken = _samples[offset / _minimum_block].get();
        taken->SetPointer(_buffer.get() + offset, static_cast<LONG>(size));
        taken->SetActualDataLength(static_cast<LONG>(wanted));
        taken->Claim();
        lock.unlock();
        // Outstanding samples keep the allocator alive.
        AddRef();
        *sample = taken;
        return S_OK;
    }
}

HRESULT CFrameAllocator::ReleaseBuffer(IMediaSample* sample) {
    if (!sample)
        return E_POINTER;
    BYTE* pointer = nullptr;
    sample->GetPointer(&pointer);
    {
        std::lock_guard lock(_pool);
        if (!m_bCommitted)
            return VFW_E_NOT_COMMITTED;
        const uint64_t total = uint64_t(_sample_count) * _minimum_block;
        if (!_buffer || pointer < _buffer.get() || pointer >= _buffer.get() + total)
            return E_FAIL;
        const auto offset = static_cast<uint32_t>(pointer - _buffer.get());
        size_t index = 0;
        while (index < _blocks.size() && _blocks[index].offset != offset)
            ++index;
        if (index == _blocks.size() || _blocks[index].free)
            return E_FAIL;

        _blocks[index].free = 1;
        for (;;) {
            const uint32_t size = _blocks[index].size;
            const auto is_buddy = [&](size_t first) {
                const Block& a = _blocks[first];
                const Block& b = _blocks[first + 1];
                // Equal size and being free are not enough: the lower block must start at a
                // multiple of twice the size, or the two did not come from the same split. Blocks
                // of 4096 at offsets 4096 and 8192 are neighbours but not buddies, since 4096 %
                // 8192 is not 0. The 64-bit product keeps the doubling from overflowing.
                return b.size == size && a.size == size && a.free && b.free && a.offset % (2 * uint64_t(size)) == 0;
            };
            if (index + 1 < _blocks.size() && is_buddy(index)) {
                // this block and the next
            } else if (index > 0 && is_buddy(index - 1)) {
                --index;
            } else {
                break;
            }
            _blocks[index].size += _blocks[index + 1].size;
            _blocks.erase(_blocks.begin() + static_cast<std::ptrdiff_t>(index) + 1);
        }
        _freed.notify_all();
        if (_blocks.size() == 1 && _blocks[0].free && m_bDecommitInProgress) {
            FreeBufferLocked();
            m_bDecommitInProgress = FALSE;
        }
    }
    // Gives back the reference GetBuffer took. It comes after the lock's scope because it may
    // destroy the allocator, mutex included.
    Release();
    return S_OK;
}

}  // namespace fw::demux
