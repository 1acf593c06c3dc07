/*
 * Lets a downstream pin pull byte ranges out of a COM stream, either queued for a worker thread or
 * read at once on the caller's thread. A queued request goes from _work through Perform to _done,
 * where WaitForNext collects it; _lock guards both queues and _changed wakes both sides. Direct
 * reads use Perform too, which holds the stream's lock over the seek and the read. A flush hands
 * waiting requests back unread and refuses new ones until it ends. SetStream has to come first, as
 * seeks fail without a stream.
 */
#include "filters/video/feed_source_filter.h"

#include <cstdint>

#include "platform/graph/allocator.h"
#include "platform/graph/errors.h"
#include "platform/graph/uuids.h"
#include "platform/object/com_ptr.h"
#include "platform/object/stream.h"
#include "platform/system/clock.h"

namespace fw::video {

namespace {
// Sample times carry byte positions multiplied by this: a start of 40,960,000,000 means byte 4096.
constexpr LONGLONG kUnits = 10000000;
// A stream's answer that the read went back to its first byte: the sample is a discontinuity.
constexpr HRESULT kReadFromFirst = 0x00040000;
// A byte stream has no subtype: any subtype matches it.
constexpr GUID kAnySubtype = GUID_NULL;
}

ComStreamAdapter::~ComStreamAdapter() {
    if (_stream)
        _stream->Release();
}

HRESULT ComStreamAdapter::SetStream(IStream* stream) {
    if (stream == nullptr)
        return E_FAIL;
    // The new reference is taken before the old one is released, so setting the same stream again
    // cannot destroy it in between.
    stream->AddRef();
    std::lock_guard lock(_lock);
    if (_stream)
        _stream->Release();
    _stream = stream;
    return S_OK;
}

HRESULT ComStreamAdapter::SetPointer(LONGLONG position) {
    // Perform already holds this lock through Lock() when it calls here and Read, so the mutex has
    // to be recursive.
    std::lock_guard lock(_lock);
    if (_stream == nullptr)
        return E_FAIL;
    LARGE_INTEGER to;
    to.QuadPart = position;
    return _stream->Seek(to, STREAM_SEEK_SET, nullptr) == S_OK ? S_OK : E_FAIL;
}

HRESULT ComStreamAdapter::Read(BYTE* buffer, LONG count, bool, LONG* read) {
    std::lock_guard lock(_lock);
    if (_stream == nullptr)
        return E_FAIL;
    ULONG got = 0;
    const HRESULT hr = _stream->Read(buffer, ULONG(count), &got);
    *read = LONG(got);
    return hr;
}

LONGLONG ComStreamAdapter::Size(LONGLONG* available) {
    LONGLONG total = 0;
    {
        std::lock_guard lock(_lock);
        STATSTG stat{};
        if (_stream != nullptr && SUCCEEDED(_stream->Stat(&stat, STATFLAG_NONAME)))
            total = LONGLONG(stat.cbSize.QuadPart);
    }
    if (available)
        *available = total;
    return total;
}

// The flush empties the queue and waits for the read in hand. _stop is then set under the lock, so
// the worker cannot miss it between testing its condition and going to sleep.
ReadEngine::~ReadEngine() {
    BeginFlush();
    {
        std::lock_guard lock(_lock);
        _stop = true;
    }
    _changed.notify_all();
    if (_worker.joinable())
        _worker.join();
}

// One hold of the stream lock covers seek and read, so the worker and ReadNow callers cannot move
// each other's position. A full read gives S_OK and a short one S_FALSE: with 4096 bytes asked and
// 1000 delivered, length and read both end at 1000.
void ReadEngine::Perform(ReadRequest& r) {
    _stream.Lock();
    HRESULT hr = _stream.SetPointer(r.position);
    LONG got = 0;
    if (hr == S_OK) {
        hr = _stream.Read(r.buffer, r.length, r.aligned, &got);
        if (hr == kReadFromFirst && r.sample != nullptr) {
            r.sample->SetDiscontinuity(TRUE);
            hr = S_OK;
        }
        if (SUCCEEDED(hr)) {
            if (got != r.length) {
                r.length = got;
                hr = S_FALSE;
            } else {
                hr = S_OK;
            }
        }
    }
    _stream.Unlock();
    r.read = got;
    r.result = hr;
}

void ReadEngine::Work() {
    std::unique_lock lock(_lock);
    for (;;) {
        _changed.wait(lock, [this] { return _stop || !_work.empty(); });
        if (_stop)
            return;
        // The request leaves _work and is counted in _in_flight under one hold of the lock, so
        // BeginFlush cannot overlook it. The lock is dropped for the read so that Queue and
        // WaitForNext are not held up.
        ReadRequest r = _work.front();
        _work.pop_front();
        ++_in_flight;
        lock.unlock();
        Perform(r);
        lock.lock();
        _done.push_back(r);
        --_in_flight;
        _changed.notify_all();
    }
}

// The request keeps plain pointers and adds no reference, so buffer and sample must stay alive
// until WaitForNext hands them back.
HRESULT ReadEngine::Queue(LONGLONG position, LONG length, BYTE* buffer, IMediaSample* sample, DWORD_PTR user) {
    std::lock_guard lock(_lock);
    if (_flushing)
        return VFW_E_WRONG_STATE;
    const LONG alignment = _stream.Alignment();
    if (position % alignment != 0 || length % alignment != 0 || reinterpret_cast<uintptr_t>(buffer) % alignment != 0)
        return VFW_E_BADALIGN;
    try {
        _work.push_back({position, length, true, buffer, sample, user});
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // The worker starts with the first request and needs _lock to look at the queue, so it waits
    // until this call returns. If the start fails, nothing has taken the request and the last
    // entry is still this one.
    if (!_worker.joinable()) {
        try {
            _worker = std::thread([this] { Work(); });
        } catch (const std::system_error& e) {
            // Not queued; a later request tries to start the worker again.
            _work.pop_back();
            return HRESULT_FROM_WIN32(DWORD(e.code().value()));
        }
    }
    _changed.notify_all();
    return S_OK;
}

// Finished requests are delivered even during a flush; once none are left, the flush ends the wait
// with VFW_E_WRONG_STATE. A request that was turned back arrives with its sample, 0 bytes and
// VFW_E_TIMEOUT, whereas a real timeout leaves the sample null.
HRESULT ReadEngine::WaitForNext(DWORD timeout_ms, IMediaSample** sample, DWORD_PTR* user, LONG* read) {
    if (sample == nullptr || user == nullptr || read == nullptr)
        return E_POINTER;
    *sample = nullptr;
    std::unique_lock lock(_lock);
    auto ready = [this] { return !_done.empty() || _flushing; };
    if (timeout_ms == INFINITE)
        _changed.wait(lock, ready);
    else if (!_changed.wait_until(lock, Clock::RealDeadline(timeout_ms), ready))
        return VFW_E_TIMEOUT;
    if (_done.empty())
        return VFW_E_WRONG_STATE;
    const ReadRequest r = _done.front();
    _done.pop_front();
    lock.unlock();
    *sample = r.sample;
    *user = r.user;
    *read = r.read;
    // A short read passes only if it ends exactly at the end of the stream: with a size of 10000,
    // 1000 bytes from position 9000 give S_OK, 500 bytes give E_FAIL.
    if (r.result == S_FALSE)
        return r.position + r.read == Size() ? S_OK : E_FAIL;
    return r.result;
}

HRESULT ReadEngine::ReadNow(LONGLONG position, LONG length, bool aligned, BYTE* buffer, IMediaSample* sample,
                            LONG* read) {
    const LONG alignment = _stream.Alignment();
    if (aligned &&
        (position % alignment != 0 || length % alignment != 0 || reinterpret_cast<uintptr_t>(buffer) % alignment != 0))
        return VFW_E_BADALIGN;
    ReadRequest r{position, length, aligned, buffer, sample, 0};
    Perform(r);
    if (read)
        *read = r.read;
    return r.result;
}

HRESULT ReadEngine::BeginFlush() {
    std::unique_lock lock(_lock);
    // Set first, because the wait below releases the lock and Queue must not add requests
    // meanwhile.
    _flushing = true;
    // Queued reads are never performed: they come back with their first result and their samples.
    while (!_work.empty()) {
        _done.push_back(_work.front());
        _work.pop_front();
    }
    _changed.notify_all();
    // After this wait the worker has no request in hand or queued, so it writes to no caller's
    // buffer.
    _changed.wait(lock, [this] { return _in_flight == 0; });
    _changed.notify_all();
    return S_OK;
}

HRESULT ReadEngine::EndFlush() {
    std::lock_guard lock(_lock);
    _flushing = false;
    _changed.notify_all();
    return S_OK;
}

FeedOutputPin::FeedOutputPin(FeedSourceFilter* filter, CCritSec* lock, HRESULT* hr)
    : CBasePin("feed output", filter, lock, hr, u"Output", PINDIR_OUTPUT), _filter(filter) {}

HRESULT FeedOutputPin::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IAsyncReader::kIid) {
        // CheckConnect clears this flag and CompleteConnect requires it, so a connection stands
        // only if IAsyncReader was asked for since the attempt began.
        _asked_for_reader = true;
        return GetInterface(static_cast<IAsyncReader*>(this), object);
    }
    return CBasePin::NonDelegatingQueryInterface(iid, object);
}

HRESULT FeedOutputPin::CheckConnect(IPin* pin) {
    _asked_for_reader = false;
    return CBasePin::CheckConnect(pin);
}

HRESULT FeedOutputPin::CompleteConnect(IPin* pin) {
    if (!_asked_for_reader)
        return VFW_E_NO_TRANSPORT;
    return CBasePin::CompleteConnect(pin);
}

HRESULT FeedOutputPin::BreakConnect() {
    _asked_for_reader = false;
    return CBasePin::BreakConnect();
}

HRESULT FeedOutputPin::CheckMediaType(const CMediaType* mt) {
    const CMediaType mine = _filter->Type();
    if (mt == nullptr || mt->majortype != mine.majortype)
        return S_FALSE;
    return mine.subtype == kAnySubtype || mt->subtype == mine.subtype ? S_OK : S_FALSE;
}

HRESULT FeedOutputPin::GetMediaType(int position, CMediaType* mt) {
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    if (mt == nullptr)
        return E_POINTER;
    *mt = _filter->Type();
    return S_OK;
}

HRESULT FeedOutputPin::BeginFlush() {
    return _filter->Engine().BeginFlush();
}

HRESULT FeedOutputPin::EndFlush() {
    return _filter->Engine().EndFlush();
}

HRESULT FeedOutputPin::RequestAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* props,
                                        IMemAllocator** actual) {
    if (preferred == nullptr || props == nullptr || actual == nullptr)
        return E_POINTER;
    *actual = nullptr;
    const LONG alignment = _filter->Engine().Alignment();
    if (props->cbAlign == 0 || props->cbAlign % alignment != 0)
        props->cbAlign = alignment;
    ALLOCATOR_PROPERTIES granted{};
    // An allocator may grant other values than it was asked for, so the granted alignment decides.
    // The caller gets one reference either way: added here, or detached from the new allocator
    // below.
    if (SUCCEEDED(preferred->SetProperties(props, &granted)) && granted.cbAlign % alignment == 0) {
        preferred->AddRef();
        *actual = preferred;
        return S_OK;
    }
    ComPtr<IMemAllocator> allocator;
    HRESULT hr = CreateMemoryAllocator(&allocator);
    if (FAILED(hr))
        return E_OUTOFMEMORY;
    hr = allocator->SetProperties(props, &granted);
    if (FAILED(hr))
        return hr;
    if (granted.cbAlign % alignment != 0)
        return VFW_E_BADALIGN;
    *actual = allocator.Detach();
    return S_OK;
}

// Whole seconds of sample time stand for bytes. Times of 40,960,000,000 and 81,920,000,000 give
// position 4096 and length 4096; if the stream has 5000 bytes, the length drops to 904 and the
// stop time becomes 50,000,000,000. A start at or past the end gives length 0.
HRESULT FeedOutputPin::Range(IMediaSample* sample, LONGLONG* position, LONG* length, BYTE** buffer) {
    if (sample == nullptr)
        return E_POINTER;
    REFERENCE_TIME start = 0, stop = 0;
    HRESULT hr = sample->GetTime(&start, &stop);
    if (FAILED(hr))
        return hr;
    hr = sample->GetPointer(buffer);
    if (FAILED(hr))
        return hr;
    *position = start / kUnits;
    *length = LONG((stop - start) / kUnits);
    // A request may not be larger than the buffer it reads into.
    if (*position < 0 || *length < 0 || *length > sample->GetSize())
        return E_INVALIDARG;
    const LONGLONG total = _filter->Engine().Size();
    if (*position + *length > total) {
        *length = *position >= total ? 0 : LONG(total - *position);
        REFERENCE_TIME end = total * kUnits;
        sample->SetTime(&start, &end);
    }
    return S_OK;
}

HRESULT FeedOutputPin::Request(IMediaSample* sample, DWORD_PTR user) {
    LONGLONG position = 0;
    LONG length = 0;
    BYTE* buffer = nullptr;
    const HRESULT hr = Range(sample, &position, &length, &buffer);
    if (FAILED(hr))
        return hr;
    return _filter->Engine().Queue(position, length, buffer, sample, user);
}

HRESULT FeedOutputPin::WaitForNext(DWORD timeout_ms, IMediaSample** sample, DWORD_PTR* user) {
    if (sample == nullptr)
        return E_POINTER;
    DWORD_PTR ignored = 0;
    LONG read = 0;
    const HRESULT hr = _filter->Engine().WaitForNext(timeout_ms, sample, user ? user : &ignored, &read);
    if (SUCCEEDED(hr) && *sample != nullptr)
        (*sample)->SetActualDataLength(read);
    return hr;
}

HRESULT FeedOutputPin::SyncReadAligned(IMediaSample* sample) {
    LONGLONG position = 0;
    LONG length = 0;
    BYTE* buffer = nullptr;
    HRESULT hr = Range(sample, &position, &length, &buffer);
    if (FAILED(hr))
        return hr;
    LONG read = 0;
    hr = _filter->Engine().ReadNow(position, length, true, buffer, sample, &read);
    // Set on failure too, unlike in WaitForNext; the count is 0 when the seek failed.
    sample->SetActualDataLength(read);
    return hr;
}

// Misaligned arguments are not refused but read as unaligned. The range is not cut at the end of
// the stream, so running past it returns S_FALSE, without a byte count for the caller.
HRESULT FeedOutputPin::SyncRead(LONGLONG position, LONG length, BYTE* buffer) {
    if (buffer == nullptr || position < 0 || length < 0)
        return E_INVALIDARG;
    const LONG alignment = _filter->Engine().Alignment();
    const bool aligned = position % alignment == 0 && length % alignment == 0 &&
                         reinterpret_cast<uintptr_t>(buffer) % alignment == 0;
    return _filter->Engine().ReadNow(position, length, aligned, buffer, nullptr, nullptr);
}

HRESULT FeedOutputPin::Length(LONGLONG* total, LONGLONG* available) {
    if (total == nullptr)
        return E_POINTER;
    *total = _filter->Engine().Size();
    if (available)
        *available = *total;
    return S_OK;
}

CUnknown* FeedSourceFilter::CreateInstance(IUnknown* outer, HRESULT* hr) {
    auto* made = new (std::nothrow) FeedSourceFilter(outer, hr);
    if (made == nullptr && hr != nullptr)
        *hr = E_OUTOFMEMORY;
    return made;
}

FeedSourceFilter::FeedSourceFilter(IUnknown* outer, HRESULT* hr)
    : CBaseFilter("Talverne Stream Source Filter", outer, &_lock, CLSID_FeedSourceFilter, hr),
      _pin(this, &_lock, hr) {}

HRESULT FeedSourceFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IFeedSource::kIid)
        return GetInterface(static_cast<IFeedSource*>(this), object);
    return CBaseFilter::NonDelegatingQueryInterface(iid, object);
}

HRESULT FeedSourceFilter::SetStream(IStream* stream) {
    if (stream == nullptr)
        return E_FAIL;
    CAutoLock lock(&_lock);
    const HRESULT hr = _adapter.SetStream(stream);
    if (FAILED(hr))
        return hr;
    CMediaType type(&MEDIATYPE_Stream);
    type.SetSubtype(&kAnySubtype);
    type.SetSampleSize(1);
    type.SetTemporalCompression(TRUE);
    _type = type;
    return S_OK;
}

// Returns a copy made under the lock, so the pin can keep using it while SetStream stores another.
CMediaType FeedSourceFilter::Type() {
    CAutoLock lock(&_lock);
    return _type;
}

}  // namespace fw::video
