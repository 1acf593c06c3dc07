#include "filters/mpeg/mux/output_pin.h"

#include <algorithm>
#include <cstring>

#include "common/codec/media_types.h"
#include "filters/mpeg/mux/audio_input_pin.h"
#include "filters/mpeg/mux/mux_filter.h"
#include "filters/mpeg/mux/video_input_pin.h"
#include "platform/object/trace.h"

namespace fw::mpeg {

namespace {

// Below this many ready bytes the pin waits for more, once something has gone out.
constexpr size_t kMinimumDelivery = 32768;

int64_t ReadScr(const uint8_t* p, bool mpeg2) {
    // p points at the byte after the pack start code.
    const uint64_t bits = uint64_t(p[0]) << 32 | uint64_t(p[1]) << 24 | uint64_t(p[2]) << 16 | uint64_t(p[3]) << 8 | p[4];
    const int skip = mpeg2 ? 2 : 4;  // the marker pattern before the clock
    const uint64_t field = bits << skip;  // SCR bits start at bit 39 now
    const uint64_t high = (field >> 37) & 7;
    const uint64_t mid = (field >> 21) & 0x7FFF;
    const uint64_t low = (field >> 5) & 0x7FFF;
    return int64_t(high << 30 | mid << 15 | low);
}

// The first pack header's clock in data[from, to), or -1.
int64_t FirstScr(const uint8_t* data, size_t from, size_t to, bool mpeg2) {
    for (size_t i = from; i + 9 <= to; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == 0xBA)
            return ReadScr(data + i + 4, mpeg2);
    }
    return -1;
}

}  // namespace

CMPEGMuxOutputPin::CMPEGMuxOutputPin(CMPEGMux* filter, HRESULT* hr, LPCWSTR name, int buffers)
    : CUBaseOutputPin<CBaseOutputPin>("CMPEGMuxOutputPin", filter, filter, hr, name), _mux(filter), _buffers(buffers) {
    _descriptor.type = tlvnMPEG::kPushMultiplexed;
}

CMPEGMuxOutputPin::~CMPEGMuxOutputPin() {
    _thread.reset();
    if (_push)
        _push->Release();
}

HRESULT CMPEGMuxOutputPin::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    if (iid == tlvnMPEG::IBufferSink::kIid)
        return GetInterface(static_cast<tlvnMPEG::IBufferSink*>(this), object);
    if (iid == IKALThreadExecutor::kIid)
        return GetInterface(static_cast<IKALThreadExecutor*>(this), object);
    return CUBaseOutputPin<CBaseOutputPin>::NonDelegatingQueryInterface(iid, object);
}

long CMPEGMuxOutputPin::GetBufferSize() { return long(_mux->DeliveryThreshold()); }

HRESULT CMPEGMuxOutputPin::GetMediaType(int position, CMediaType* mt) {
    if (position < 0)
        return E_INVALIDARG;
    if (!_mux)
        return E_FAIL;
    CMPEGMuxVideoInputPin* video = nullptr;
    bool any = false;
    for (auto* pin : _mux->VideoPins().pins) {
        if (pin->IsConnected()) {
            any = true;
            if (!video)
                video = pin;
        }
    }
    for (auto* pin : _mux->AudioPins().pins)
        any |= pin->IsConnected() != FALSE;
    mt->InitMediaType();
    if (!any) {
        if (position > 0)
            return VFW_S_NO_MORE_ITEMS;
        mt->SetType(&MEDIATYPE_Stream);
        mt->SetSubtype(&MEDIASUBTYPE_MPEG2_PROGRAM);
        return S_OK;
    }
    if (position > 1)
        return VFW_S_NO_MORE_ITEMS;
    if (_mux->Setting(kMuxFamily) == kFamilyTransport) {
        mt->SetType(&MEDIATYPE_Stream);
        mt->SetSubtype(&MEDIASUBTYPE_MPEG2_TRANSPORT);
        return S_OK;
    }
    if (!video) {
        mt->SetType(&MEDIATYPE_Audio);
        mt->SetSubtype(&MEDIASUBTYPE_MPEG2_PROGRAM);
        mt->SetFormatType(&FORMAT_MPEG2Video);
        return S_OK;
    }
    const CMediaType& in = video->CurrentMediaType();
    const BITMAPINFOHEADER* bitmap = BitmapHeaderOf(in);
    const LONG width = bitmap ? bitmap->biWidth : 0;
    const LONG height = bitmap ? bitmap->biHeight : 0;
    if (!video->IsMpeg2()) {
        auto* info = reinterpret_cast<MPEG1VIDEOINFO*>(mt->AllocFormatBuffer(sizeof(MPEG1VIDEOINFO)));
        if (!info)
            return E_OUTOFMEMORY;
        *info = MPEG1VIDEOINFO{};
        info->hdr.bmiHeader.biSize = 40;
        info->hdr.bmiHeader.biWidth = width;
        info->hdr.bmiHeader.biHeight = height;
        info->hdr.bmiHeader.biPlanes = 1;
        mt->SetType(position == 0 ? &MEDIATYPE_Video : &MEDIATYPE_Stream);
        mt->SetSubtype(&MEDIASUBTYPE_MPEG1Payload);
        mt->SetFormatType(&FORMAT_MPEGVideo);
    } else if (position == 1) {
        auto* info = reinterpret_cast<MPEG2VIDEOINFO*>(mt->AllocFormatBuffer(sizeof(MPEG2VIDEOINFO)));
        if (!info)
            return E_OUTOFMEMORY;
        *info = MPEG2VIDEOINFO{};
        info->hdr.bmiHeader.biSize = 40;
        info->hdr.bmiHeader.biWidth = width;
        info->hdr.bmiHeader.biHeight = height;
        info->hdr.bmiHeader.biPlanes = 1;
        mt->SetType(&MEDIATYPE_Video);
        mt->SetSubtype(&MEDIASUBTYPE_MPEG2_PROGRAM);
        mt->SetFormatType(&FORMAT_MPEG2Video);
    } else {
        mt->SetType(&MEDIATYPE_Stream);
        mt->SetSubtype(&MEDIASUBTYPE_MPEG2_PROGRAM);
    }
    mt->SetTemporalCompression(FALSE);
    return S_OK;
}

HRESULT CMPEGMuxOutputPin::SetMediaType(const CMediaType* mt) {
    if (!_mux)
        return VFW_E_NOT_CONNECTED;
    CAutoLock lock(_mux);
    return CBaseOutputPin::SetMediaType(mt);
}

HRESULT CMPEGMuxOutputPin::PrepareStreaming(tlvnMPEG::IPushStream* push) {
    if (push)
        push->AddRef();
    if (_push)
        _push->Release();
    _push = push;
    _delivered = 0;
    _last_end = 0;
    {
        CAutoLock lock(_buffer.Lock());
        if (_buffer.PendingBytes() == 0 &&
            !_buffer.Reserve(_mux->Setting(kMuxFamily) == kFamilyProgram ? 15000000 : 3000000))
            return E_OUTOFMEMORY;
    }
    if (!_thread) {
        CKALExecutorThread* thread = nullptr;
        if (FAILED(CreateKALExecutorThread(this, &thread)))
            return E_FAIL;
        _thread.reset(thread);
        _thread->SetExtraHandle(&_event);
        if (FAILED(_thread->Start(64 * 1024))) {
            _thread.reset();
            return E_FAIL;
        }
    }
    _end_delivered = false;
    _thread->Resume(THREAD_PRIORITY_HIGHEST);
    return S_OK;
}

HRESULT CMPEGMuxOutputPin::Active() {
    // The allocator is committed before the delivery thread may ask it for a sample.
    const HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr))
        return hr;
    return PrepareStreaming(nullptr);
}

HRESULT CMPEGMuxOutputPin::Inactive() {
    if (_thread)
        _thread->Suspend();
    {
        CAutoLock lock(&_deliver_lock);
        CAutoLock out(_buffer.Lock());
        _buffer.Reset();
    }
    return CBaseOutputPin::Inactive();
}

HRESULT CMPEGMuxOutputPin::PrepareEndOfStream() {
    if (_thread)
        _thread->Suspend();
    {
        CAutoLock out(_buffer.Lock());
        _buffer.Reset();
    }
    if (_push) {
        _push->End();
        _push->Release();
        _push = nullptr;
    }
    return S_OK;
}

HRESULT CMPEGMuxOutputPin::BufferConsumed(const uint8_t* data) {
    CAutoLock lock(&_pin_lock);
    for (Slot& slot : _slots) {
        if (slot.data && data >= slot.data.get() && data < slot.data.get() + std::max<size_t>(slot.capacity, 1))
            slot.in_use = false;
    }
    return S_OK;
}

void CMPEGMuxOutputPin::SampleTimes(const uint8_t* data, size_t n, REFERENCE_TIME* start, REFERENCE_TIME* stop) {
    const bool mpeg2 = _mux->State().mpeg2;
    const int64_t first = FirstScr(data, 0, n, mpeg2);
    if (first < 0) {
        *start = _last_end;
        *stop = *start + 1;
    } else {
        *start = TicksToTime(first);
        const size_t pack = std::max<size_t>(_mux->State().pack_size, 1);
        const size_t tail = n >= 3 * pack ? 3 * pack : n / 2;
        const int64_t later = FirstScr(data, n - tail, n, mpeg2);
        *stop = later < 0 || TicksToTime(later) == *start ? *start + 1 : TicksToTime(later);
    }
    _last_end = *stop;
}

HRESULT CMPEGMuxOutputPin::DeliverBytes(size_t n) {
    if (_push) {
        Slot* chosen = nullptr;
        {
            CAutoLock lock(&_pin_lock);
            for (Slot& slot : _slots)
                if (!slot.in_use && slot.capacity == n)
                    chosen = &slot;
            for (Slot& slot : _slots)
                if (!chosen && !slot.in_use && slot.capacity > n)
                    chosen = &slot;
            for (Slot& slot : _slots)
                if (!chosen && !slot.in_use)
                    chosen = &slot;
            if (!chosen)
                return E_FAIL;
            if (chosen->capacity < n) {
                chosen->data.reset(new (std::nothrow) uint8_t[n]);
                chosen->capacity = chosen->data ? n : 0;
                if (!chosen->data)
                    return E_OUTOFMEMORY;
            }
            chosen->in_use = true;
        }
        {
            CAutoLock out(_buffer.Lock());
            std::memcpy(chosen->data.get(), _buffer.Pending(), n);
            _buffer.Take(n);
        }
        _descriptor.length = uint32_t(n);
        _delivered += n;
        return _push->Push(chosen->data.get(), &_descriptor);
    }
    if (!IsConnected())
        return VFW_E_NOT_CONNECTED;
    IMediaSample* sample = nullptr;
    HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    BYTE* target = nullptr;
    sample->GetPointer(&target);
    const size_t take = std::min<size_t>(n, size_t(sample->GetSize()));
    REFERENCE_TIME start = 0, stop = 0;
    {
        CAutoLock out(_buffer.Lock());
        std::memcpy(target, _buffer.Pending(), take);
        SampleTimes(_buffer.Pending(), take, &start, &stop);
        _buffer.Take(take);
    }
    sample->SetActualDataLength(long(take));
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    _delivered += take;
    hr = CBaseOutputPin::Deliver(sample);
    sample->Release();
    return hr;
}

void CMPEGMuxOutputPin::Deliver(bool all) {
    CAutoLock lock(&_deliver_lock);
    if (FAILED(_mux->EngineError()))
        return;
    const bool finished = _mux->Finished();
    size_t n;
    {
        CAutoLock out(_buffer.Lock());
        n = _mux->BytesReadyForOutput();
    }
    if (!(all || n >= kMinimumDelivery || _delivered == 0 || finished))
        n = 0;
    if (n > 0) {
        const HRESULT hr = DeliverBytes(n);
        if (FAILED(hr) && _mux->Running()) {
            // Bytes that did not reach the consumer would leave a broken file behind.
            TracePrintf("CMPEGMuxOutputPin - delivery failed (%08x)\n", unsigned(hr));
            _mux->AbortWith(hr);
            return;
        }
        size_t left;
        {
            CAutoLock out(_buffer.Lock());
            left = _buffer.PendingBytes();
        }
        if (left > 0)
            _event.Set();
        if (!finished)
            _mux->Event().Set();
    }
    if (finished && !all) {
        size_t left;
        {
            CAutoLock out(_buffer.Lock());
            left = _buffer.PendingBytes();
        }
        if (left > 0)
            _event.Set();
        else
            DeliverEndOfStream();
    }
}

LONG CMPEGMuxOutputPin::RunStep() {
    Deliver(false);
    return -1;
}

void CMPEGMuxOutputPin::DeliverReady() { Deliver(true); }

}  // namespace fw::mpeg
