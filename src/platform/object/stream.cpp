/*
 * Presents a global memory block as a seekable byte stream whose length is the block's current
 * size. Each stream keeps its own position, while the block and its mutex sit in one record that
 * clones share. Reads, writes, seeks and resizes take that mutex, and the block is locked just
 * around the copy because growing may move it. A private interface id lets the block be fetched
 * back from such a stream.
 */
#include "platform/object/stream.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

// The block under one or more streams (clones share it), freed with the last one when asked to.
struct SharedBlock {
    HGLOBAL block;
    bool delete_on_release;
    // Not recursive, so a method that holds it must not call another one that takes it.
    std::mutex mutex;
    ~SharedBlock() {
        if (delete_on_release)
            GlobalFree(block);
    }
};

class HGlobalStream final : public fw::ComObject<IStream> {
public:
    explicit HGlobalStream(std::shared_ptr<SharedBlock> shared, ULONGLONG position = 0)
        : _shared(std::move(shared)), _position(position) {}

    HGLOBAL Block() const { return _shared->block; }

    HRESULT Read(void* buffer, ULONG size, ULONG* read) override {
        if (read)
            *read = 0;
        if (!buffer && size)
            return STG_E_INVALIDPOINTER;
        std::lock_guard lock(_shared->mutex);
        const ULONGLONG length = GlobalSize(_shared->block);
        // The position may lie past the end after a Seek or a shrink; testing that first keeps the
        // unsigned subtraction from wrapping. With 10 bytes, position 8 and size 5, count is 2 and
        // the result S_FALSE; at position 12 count is 0.
        const ULONG count =
            _position >= length ? 0 : static_cast<ULONG>(std::min<ULONGLONG>(size, length - _position));
        if (count) {
            auto* data = static_cast<BYTE*>(GlobalLock(_shared->block));
            std::memcpy(buffer, data + _position, count);
            GlobalUnlock(_shared->block);
            _position += count;
        }
        if (read)
            *read = count;
        return count == size ? S_OK : S_FALSE;
    }

    HRESULT Write(const void* buffer, ULONG size, ULONG* written) override {
        if (written)
            *written = 0;
        if (!buffer && size)
            return STG_E_INVALIDPOINTER;
        if (size == 0)
            return S_OK;
        std::lock_guard lock(_shared->mutex);
        // The block grows to exactly the end of this write. With 4 bytes stored and the position
        // at 10, writing 3 makes it 13 bytes, and GMEM_ZEROINIT clears the gap at 4 to 9.
        const ULONGLONG end = _position + size;
        if (end > GlobalSize(_shared->block)) {
            if (end > SIZE_MAX ||
                !GlobalReAlloc(_shared->block, static_cast<SIZE_T>(end), GMEM_MOVEABLE | GMEM_ZEROINIT))
                return STG_E_MEDIUMFULL;
        }
        auto* data = static_cast<BYTE*>(GlobalLock(_shared->block));
        std::memcpy(data + _position, buffer, size);
        GlobalUnlock(_shared->block);
        _position = end;
        if (written)
            *written = size;
        return S_OK;
    }

    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
        std::lock_guard lock(_shared->mutex);
        LONGLONG base;
        switch (origin) {
            case STREAM_SEEK_SET:
                base = 0;
                break;
            case STREAM_SEEK_CUR:
                base = static_cast<LONGLONG>(_position);
                break;
            case STREAM_SEEK_END:
                base = static_cast<LONGLONG>(GlobalSize(_shared->block));
                break;
            default:
                return STG_E_INVALIDFUNCTION;
        }
        LONGLONG target;
        // Overflow and negative targets are rejected before the position changes, but a target
        // past the end is allowed. From the end of a 10-byte block, a move of -4 gives 6.
        if (__builtin_add_overflow(base, move.QuadPart, &target) || target < 0)
            return STG_E_INVALIDFUNCTION;
        _position = static_cast<ULONGLONG>(target);
        if (position)
            position->QuadPart = _position;
        return S_OK;
    }

    HRESULT SetSize(ULARGE_INTEGER size) override {
        std::lock_guard lock(_shared->mutex);
        if (size.QuadPart > SIZE_MAX)
            return STG_E_MEDIUMFULL;
        // Positions are left alone, so after a shrink a stream may stand past the end, where Read
        // returns 0 bytes.
        if (!GlobalReAlloc(_shared->block, static_cast<SIZE_T>(size.QuadPart), GMEM_MOVEABLE | GMEM_ZEROINIT))
            return STG_E_MEDIUMFULL;
        return S_OK;
    }

    // Copies from the current position through Read, which advances this stream too. No lock is
    // held across the loop: the target may be a clone sharing the mutex, and its Write would
    // deadlock. A copy of 40000 bytes goes as 16384, 16384 and 7232.
    HRESULT CopyTo(IStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read,
                   ULARGE_INTEGER* written) override {
        if (read)
            read->QuadPart = 0;
        if (written)
            written->QuadPart = 0;
        if (!target)
            return STG_E_INVALIDPOINTER;
        BYTE chunk[16384];
        ULONGLONG left = size.QuadPart;
        while (left > 0) {
            ULONG got = 0;
            const HRESULT hr = Read(chunk, static_cast<ULONG>(std::min<ULONGLONG>(left, sizeof chunk)), &got);
            if (FAILED(hr))
                return hr;
            // Reaching the end early still gives S_OK; the caller learns of it from the `read`
            // total.
            if (got == 0)
                break;
            if (read)
                read->QuadPart += got;
            ULONG put = 0;
            const HRESULT whr = target->Write(chunk, got, &put);
            // Added before the failure test, so a partial write is reported too.
            if (written)
                written->QuadPart += put;
            if (FAILED(whr))
                return whr;
            left -= got;
        }
        return S_OK;
    }

    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

    HRESULT Stat(STATSTG* stat, DWORD) override {
        if (!stat)
            return STG_E_INVALIDPOINTER;
        *stat = STATSTG{};
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = GlobalSize(_shared->block);
        stat->grfMode = STGM_READWRITE;
        return S_OK;
    }

    HRESULT Clone(IStream** stream) override {
        if (!stream)
            return STG_E_INVALIDPOINTER;
        // The clone starts at this position, then moves independently over the same bytes.
        auto* copy = new (std::nothrow) HGlobalStream(_shared, _position);
        if (!copy)
            return E_OUTOFMEMORY;
        copy->AddRef();
        *stream = copy;
        return S_OK;
    }

    // Tells our own streams apart from others for GetHGlobalFromStream.
    static constexpr IID kOwnIid = fw::MakeGuid("{6B3B6C0E-2F51-4E7B-9A43-7C1D2E5B9F10}");

protected:
    bool QueryExtraInterface(REFIID iid, void** object) override {
        if (iid != kOwnIid)
            return false;
        *object = this;
        // The base class returns at once on true without adding a reference, so it is added here.
        AddRef();
        return true;
    }

private:
    std::shared_ptr<SharedBlock> _shared;
    ULONGLONG _position;
};

}  // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL delete_on_release, IStream** stream) {
    if (!stream)
        return E_INVALIDARG;
    *stream = nullptr;
    if (!block) {
        block = GlobalAlloc(GMEM_MOVEABLE, 0);
        if (!block)
            return E_OUTOFMEMORY;
    } else if (!GlobalLock(block)) {
        return E_INVALIDARG;
    } else {
        GlobalUnlock(block);
    }
    auto shared = std::make_shared<SharedBlock>();
    shared->block = block;
    shared->delete_on_release = delete_on_release != FALSE;
    auto* made = new (std::nothrow) HGlobalStream(std::move(shared));
    if (!made)
        return E_OUTOFMEMORY;
    made->AddRef();
    *stream = made;
    return S_OK;
}

HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* block) {
    if (!block)
        return E_INVALIDARG;
    *block = nullptr;
    if (!stream)
        return E_INVALIDARG;
    void* own = nullptr;
    // HGlobalStream answers this id with itself, which is what permits the downcast. The caller
    // gets the bare handle without ownership: with `delete_on_release` it dies with the last
    // stream.
    if (FAILED(stream->QueryInterface(HGlobalStream::kOwnIid, &own)) || !own)
        return E_INVALIDARG;
    auto* ours = static_cast<HGlobalStream*>(static_cast<IStream*>(own));
    *block = ours->Block();
    ours->Release();
    return S_OK;
}
