/*
 * Changes playback speed by restamping, repeating, blending or dropping video frames without
 * changing their format. Receive finds the speed segment under a sample through Lookup and hands
 * it to SlowMotion or FastMotion; samples in no segment go straight to Deliver. Output time runs
 * on _clock, which Deliver sets to the end of the frame it sends and which kNewRun restarts from
 * the next sample. Blending also keeps the last input frame in _previous between calls. Stop and
 * flushing reset this state. Segments have to be added in ascending order, since the search moves
 * forwards only.
 */
#include "filters/video/vari_speed_filter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "common/bitmap/dib.h"
#include "common/bitmap/dib_scale.h"
#include "filters/video/field_page.h"
#include "platform/graph/errors.h"
#include "platform/graph/formats.h"
#include "platform/graph/uuids.h"

namespace fw::video {

namespace {

// Applies to bottom-up frames only: a top-down frame has a negative biHeight and never exceeds
// this.
constexpr LONG kHalfHeightAbove = 240;
constexpr REFERENCE_TIME kSegmentEndSlack = 200;
constexpr int kBilinear = 1;

constexpr size_t kLargestColourTable = 256 * 4;

// A Dib over a bitmap header (copied, with the colour table that the format carries) and foreign bits.
struct View {
    // Declared before dib, so it exists before dib is attached to it and is destroyed after it.
    std::vector<uint8_t> info;
    Dib dib;
    View(const BITMAPINFOHEADER& header, size_t colour_bytes, BYTE* bits)
        : info(sizeof(BITMAPINFOHEADER) + kLargestColourTable, 0) {
        std::memcpy(info.data(), &header, sizeof(header));
        std::memcpy(info.data() + sizeof(header), &header + 1, std::min(colour_bytes, kLargestColourTable));
        dib.Attach(reinterpret_cast<BITMAPINFO*>(info.data()), bits);
    }
    // Whether a buffer of `size` bytes holds the whole picture that the header describes.
    bool Fits(LONG size) const { return dib.ImageSize() > 0 && size >= 0 && dib.ImageSize() <= size_t(size); }
};

}  // namespace

// Half-height frames are bitmaps of their own; full-height ones keep the input's header, so that
// top-down frames stay top-down when they are cross-faded into a view of an output buffer.
struct VariSpeedFilter::DibSample {
    // info and bits back dib only for full-height frames; half-height ones are made with
    // dib.Create and leave both empty.
    std::vector<uint8_t> info;
    std::vector<uint8_t> bits;
    Dib dib;
    bool half = false;
    REFERENCE_TIME start = 0, stop = 0;
};

CUnknown* VariSpeedFilter::CreateInstance(IUnknown* outer, HRESULT* hr) {
    auto* made = new (std::nothrow) VariSpeedFilter(outer, hr);
    if (made == nullptr && hr != nullptr)
        *hr = E_OUTOFMEMORY;
    return made;
}

VariSpeedFilter::VariSpeedFilter(IUnknown* outer, HRESULT*)
    : CTransformFilter("Talverne VariSpeed Filter", outer, CLSID_VariSpeedFilter) {}

VariSpeedFilter::~VariSpeedFilter() = default;

HRESULT VariSpeedFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
    CAutoLock lock(&m_csFilter);
    if (iid == ISpecifyPropertyPages::kIid)
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), object);
    if (iid == IVariSpeed::kIid)
        return GetInterface(static_cast<IVariSpeed*>(this), object);
    if (iid == IVariSpeedSegments::kIid)
        return GetInterface(static_cast<IVariSpeedSegments*>(this), object);
    if (iid == IStreamTimeOffset::kIid)
        return GetInterface(static_cast<IStreamTimeOffset*>(this), object);
    return CTransformFilter::NonDelegatingQueryInterface(iid, object);
}

HRESULT VariSpeedFilter::GetPages(CAUUID* pages) {
    return ListOnePage(pages, CLSID_VariSpeedPropertyPage);
}

// The pointer leads into the input pin's current type. colour_bytes receives the bytes behind the
// header: a VIDEOINFOHEADER block of 1112 bytes gives 1112 - 48 - 40 = 1024, a table of 256
// colours.
const BITMAPINFOHEADER* VariSpeedFilter::InputHeader(size_t* colour_bytes) {
    const CMediaType& mt = m_pInput->CurrentMediaType();
    // The header is read by its format type: a VIDEOINFOHEADER2 keeps its header further on.
    size_t at = 0;
    if (mt.formattype == FORMAT_VideoInfo && mt.pbFormat != nullptr && mt.cbFormat >= sizeof(VIDEOINFOHEADER))
        at = offsetof(VIDEOINFOHEADER, bmiHeader);
    else if (mt.formattype == FORMAT_VideoInfo2 && mt.pbFormat != nullptr && mt.cbFormat >= sizeof(VIDEOINFOHEADER2))
        at = offsetof(VIDEOINFOHEADER2, bmiHeader);
    else
        return nullptr;
    if (colour_bytes != nullptr)
        *colour_bytes = mt.cbFormat - at - sizeof(BITMAPINFOHEADER);
    return reinterpret_cast<const BITMAPINFOHEADER*>(mt.pbFormat + at);
}

HRESULT VariSpeedFilter::CheckInputType(const CMediaType* mt) {
    if (mt == nullptr || mt->majortype != MEDIATYPE_Video)
        return S_FALSE;
    // Frames are read through their bitmap header, so the header must be one we can find.
    if (mt->formattype == FORMAT_VideoInfo && mt->pbFormat != nullptr && mt->cbFormat >= sizeof(VIDEOINFOHEADER))
        return S_OK;
    if (mt->formattype == FORMAT_VideoInfo2 && mt->pbFormat != nullptr && mt->cbFormat >= sizeof(VIDEOINFOHEADER2))
        return S_OK;
    return S_FALSE;
}

// Input and output types must be equal, because frames are copied and blended without conversion;
// BlendedFrame relies on it when it lays the input header over an output buffer.
HRESULT VariSpeedFilter::CheckTransform(const CMediaType* in, const CMediaType* out) {
    if (in == nullptr || out == nullptr || CheckInputType(in) != S_OK || !(*in == *out))
        return E_FAIL;
    return S_OK;
}

HRESULT VariSpeedFilter::GetMediaType(int position, CMediaType* mt) {
    if (position != 0 || !m_pInput->IsConnected())
        return VFW_S_NO_MORE_ITEMS;
    *mt = m_pInput->CurrentMediaType();
    return S_OK;
}

HRESULT VariSpeedFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    CAutoLock lock(&m_csFilter);
    LONG buffers = 1, size = 1;
    if (m_pInput->IsConnected()) {
        if (const BITMAPINFOHEADER* h = InputHeader()) {
            buffers = 3;
            // Whole padded lines: that is what the frame operations write.
            const LONG stride = ((h->biBitCount * h->biWidth + 31) / 32) * 4;
            size = std::max<LONG>(LONG(h->biSizeImage), stride * std::abs(h->biHeight));
        }
    }
    request->cBuffers = std::max<LONG>(1, buffers);
    request->cbBuffer = std::max<LONG>(1, size);
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    if (actual.cBuffers < request->cBuffers || actual.cbBuffer < request->cbBuffer)
        return E_FAIL;
    return S_OK;
}

HRESULT VariSpeedFilter::SetMediaType(PIN_DIRECTION direction, const CMediaType* mt) {
    // The output's frame time becomes the output period and replaces a value set earlier by
    // SetFrameDuration; other formats leave _fd as it is.
    if (direction == PINDIR_OUTPUT && mt != nullptr && mt->formattype == FORMAT_VideoInfo && mt->pbFormat != nullptr &&
        mt->cbFormat >= sizeof(VIDEOINFOHEADER))
        _fd = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat)->AvgTimePerFrame;
    return CTransformFilter::SetMediaType(direction, mt);
}

// Only notes the lateness, which SlowMotion acts on; S_FALSE lets the base class pass the message
// upstream.
HRESULT VariSpeedFilter::AlterQuality(Quality q) {
    _lateness = q.Late;
    return S_FALSE;
}

void VariSpeedFilter::ReleaseCached() {
    CAutoLock lock(&m_csReceive);
    _previous.reset();
    _now.reset();
}

HRESULT VariSpeedFilter::Stop() {
    CAutoLock lock(&m_csFilter);
    _clock = kNewRun;
    // The stream is stopped before the cached frames go; otherwise a sample still in work could
    // cache new ones.
    const HRESULT hr = CTransformFilter::Stop();
    ReleaseCached();
    CAutoLock segments(&_segments_lock);
    _current = _segments.empty() ? -1 : 0;
    _found = -1;
    return hr;
}

HRESULT VariSpeedFilter::BeginFlush() {
    const HRESULT hr = CTransformFilter::BeginFlush();
    ReleaseCached();
    CAutoLock segments(&_segments_lock);
    _current = _segments.empty() ? -1 : 0;
    return hr;
}

HRESULT VariSpeedFilter::EndFlush() {
    const HRESULT hr = CTransformFilter::EndFlush();
    _clock = kNewRun;
    _at_segment_end = false;
    _segment_end = 0;
    // The offset is lost with a flush, so SetTimeOffset has to be called again if the new samples
    // need one to match the segments.
    _offset = 0;
    CAutoLock segments(&_segments_lock);
    _current = _segments.empty() ? -1 : 0;
    _found = -1;
    return hr;
}

HRESULT VariSpeedFilter::GetFrameDuration(LONG* duration) {
    if (duration == nullptr)
        return E_POINTER;
    CAutoLock lock(&m_csFilter);
    *duration = LONG(uint32_t(uint64_t(_fd)));
    return S_OK;
}

// With 0 or less, SlowMotion neither multiplies nor blends frames, and FastMotion has no period to
// thin them to.
HRESULT VariSpeedFilter::SetFrameDuration(int64_t duration) {
    CAutoLock lock(&m_csFilter);
    _fd = duration;
    return S_OK;
}

HRESULT VariSpeedFilter::SetSlowMotion() {
    CAutoLock lock(&m_csFilter);
    _fast = false;
    return S_OK;
}

HRESULT VariSpeedFilter::SetFastMotion() {
    CAutoLock lock(&m_csFilter);
    _fast = true;
    return S_OK;
}

HRESULT VariSpeedFilter::IsSlowMotion(LONG* slow) {
    if (slow == nullptr)
        return E_POINTER;
    CAutoLock lock(&m_csFilter);
    *slow = _fast ? 0 : 1;
    return S_OK;
}

HRESULT VariSpeedFilter::EnableTimeScaling() {
    CAutoLock lock(&m_csFilter);
    _time_scaling = true;
    return S_OK;
}

HRESULT VariSpeedFilter::ClearSegments() {
    CAutoLock lock(&_segments_lock);
    if (m_State == State_Running)
        return E_FAIL;
    _segments.clear();
    _current = _found = -1;
    return S_OK;
}

// speed packs two values in its low 32 bits: percent in the lower 16, frames to skip for strobing
// in the upper 16. 50 means half speed, and 0x00020032 adds a skip of 2.
HRESULT VariSpeedFilter::AddSegment(int64_t start, int64_t stop, int64_t speed, DWORD flags) {
    CAutoLock lock(&_segments_lock);
    if (m_State == State_Running)
        return E_FAIL;
    // An overlap goes to the newer segment: 0-100 followed by 60-200 becomes 0-60 and 60-200. Only
    // the last segment is adjusted, so starts must ascend.
    if (!_segments.empty() && _segments.back().stop > start)
        _segments.back().stop = start;
    _segments.push_back({start, stop, uint32_t(uint64_t(speed)), flags});
    if (_segments.size() == 1)
        _current = 0;
    return S_OK;
}

HRESULT VariSpeedFilter::SetTimeOffset(int64_t offset) {
    _offset = offset;
    return S_OK;
}

// Chooses by the middle of the sample in segment time: offset 1000000 and a sample from 400000 to
// 800000 give 1600000. The search starts at _current and never goes back; a segment's stop is
// exclusive. The result points into the vector, so a change of the segments can leave it dangling,
// which is why Receive copies the segment.
const VariSpeedFilter::SpeedSegment* VariSpeedFilter::Lookup(REFERENCE_TIME start, REFERENCE_TIME stop) {
    const int64_t key = (2 * _offset + start + stop) / 2;
    int match = -1;
    {
        CAutoLock lock(&_segments_lock);
        if (_current >= 0) {
            int at = _current;
            while (key >= _segments[size_t(at)].stop && at + 1 < int(_segments.size()))
                ++at;
            if (_segments[size_t(at)].start <= key && key < _segments[size_t(at)].stop)
                match = at;
        }
        // A gap or a change of segment starts a new run: the clock is forgotten, and frames from
        // the old segment are not blended into the new one.
        if (match < 0 || match != _found || match != _current) {
            _clock = kNewRun;
            _previous.reset();
            _now.reset();
        }
        _found = match;
        if (match >= 0)
            _current = match;
    }
    return match >= 0 ? &_segments[size_t(match)] : nullptr;
}

HRESULT VariSpeedFilter::Deliver(IMediaSample* sample) {
    REFERENCE_TIME start = 0, stop = 0;
    sample->GetTime(&start, &stop);
    // The frame's end becomes the start of the next output; Blend and FastMotion build on this.
    _clock = stop;
    LONGLONG media_start = start + _offset, media_stop = stop + _offset;
    sample->SetMediaTime(&media_start, &media_stop);
    sample->SetDiscontinuity(_pending_discontinuity);
    // Only the first output made from an input carries its discontinuity.
    _pending_discontinuity = false;
    return m_pOutput->Deliver(sample);
}

HRESULT VariSpeedFilter::Receive(IMediaSample* sample) {
    _pending_discontinuity = sample->IsDiscontinuity() == S_OK;
    if (sample->IsPreroll() == S_OK)
        return Deliver(sample);
    REFERENCE_TIME start = 0, stop = 0;
    sample->GetTime(&start, &stop);
    const SpeedSegment* found = Lookup(start, stop);
    if (found == nullptr)
        return Deliver(sample);
    const SpeedSegment segment = *found;
    // Clamped after the lookup, so the segment is still chosen by the original times.
    if (start < 0) {
        start = 0;
        sample->SetTime(&start, &stop);
    }
    return _fast ? FastMotion(sample, segment) : SlowMotion(sample, segment);
}

HRESULT VariSpeedFilter::SlowMotion(IMediaSample* sample, const SpeedSegment& segment) {
    REFERENCE_TIME start = 0, stop = 0;
    sample->GetTime(&start, &stop);
    if (_clock == kNewRun)
        _clock = start;
    // A segment of 100 percent or more, or of 0, is not slowed; returning below also keeps 0 out
    // of the divisions. 50 gives 0.5, which moves a sample from 400000-800000 to 800000-1600000
    // when time scaling is on.
    const double speed = double(segment.speed & 0xFFFF) * 0.01;
    if (speed >= 1.0 || speed == 0.0)
        return Deliver(sample);
    if (_time_scaling) {
        start = REFERENCE_TIME(std::trunc(double(start) / speed));
        stop = REFERENCE_TIME(std::trunc(double(stop) / speed));
        sample->SetTime(&start, &stop);
    }
    size_t colours = 0;
    const BITMAPINFOHEADER* h = InputHeader(&colours);
    if (h != nullptr && h->biHeight > kHalfHeightAbove) {
        BYTE* bits = nullptr;
        if (SUCCEEDED(sample->GetPointer(&bits)) && bits != nullptr) {
            // The line operation writes into the input buffer itself, so the copies made by Repeat
            // and Cache show its result.
            View view(*h, colours, bits);
            // A buffer shorter than its header says is left alone rather than written past its end.
            if (view.Fits(sample->GetSize()))
                view.dib.DoubleLines(0);
        }
    }
    // Without a positive output period there is nothing to blend towards: the sample goes on once.
    if (_fd <= 0)
        return Repeat(sample, start, stop);
    // When the reported lateness exceeds one period, blending gives way to plain repeats and a
    // quarter period is forgiven per sample: 500000 with a period of 400000 drops to 400000, so
    // the next sample may blend again. The cached frames go, so that blending restarts from a
    // fresh one.
    if (_lateness > _fd) {
        _lateness = std::max<REFERENCE_TIME>(0, _lateness - _fd / 4);
        ReleaseCached();
    } else if (segment.flags & kSpeedBlend) {
        return Blend(sample, segment);
    }
    return Repeat(sample, start, stop);
}

// A length of 800000 with a period of 400000 gives 2 + 1 = 3 frames of 266666 units; the last is
// stretched to stop to absorb the rounding. A sample shorter than the period goes out once,
// without copying.
HRESULT VariSpeedFilter::Repeat(IMediaSample* sample, REFERENCE_TIME start, REFERENCE_TIME stop) {
    const REFERENCE_TIME dur = stop - start;
    const int64_t n = _fd > 0 ? dur / _fd : 0;
    const int64_t frames = n + 1;
    const REFERENCE_TIME step = dur / frames;
    _clock = start;
    REFERENCE_TIME t = start, u = start + step;
    for (int64_t i = 0; i <= n; ++i) {
        IMediaSample* frame = sample;
        if (frames > 1) {
            HRESULT hr = InitializeOutputSample(sample, &frame);
            if (FAILED(hr))
                return hr;
            BYTE* from = nullptr;
            BYTE* to = nullptr;
            sample->GetPointer(&from);
            frame->GetPointer(&to);
            const LONG length = std::min(sample->GetActualDataLength(), frame->GetSize());
            std::memcpy(to, from, size_t(std::max<LONG>(0, length)));
            frame->SetActualDataLength(length);
        }
        if (i == n)
            u = stop;
        frame->SetTime(&t, &u);
        const HRESULT delivered = Deliver(frame);
        if (frame != sample)
            frame->Release();
        if (delivered != S_OK)
            return delivered;
        t = u;
        u = t + step;
    }
    return S_OK;
}

// The pixels are copied, since the frame has to outlast the sample's buffer. Frames over 240 lines
// are kept at half height; in full-height ones, bytes that the sample lacks stay zero. Null covers
// unusable formats as well as a failed allocation.
std::shared_ptr<VariSpeedFilter::DibSample> VariSpeedFilter::Cache(IMediaSample* sample) {
    size_t colours = 0;
    const BITMAPINFOHEADER* h = InputHeader(&colours);
    BYTE* bits = nullptr;
    if (h == nullptr || FAILED(sample->GetPointer(&bits)) || bits == nullptr)
        return nullptr;
    View view(*h, colours, bits);
    auto frame = std::make_shared<DibSample>();
    if (h->biHeight > kHalfHeightAbove) {
        // The scaling reads the whole picture, so the buffer must hold it.
        if (!view.Fits(sample->GetSize()) || !frame->dib.Create(h->biWidth, h->biHeight / 2, h->biBitCount))
            return nullptr;
        DibScale(&frame->dib, &view.dib, kBilinear, nullptr, true);
        frame->half = true;
    } else {
        if (view.dib.ImageSize() == 0)
            return nullptr;
        frame->info = view.info;
        frame->bits.assign(view.dib.ImageSize(), 0);
        const size_t length = std::min({size_t(std::max<LONG>(0, sample->GetActualDataLength())),
                                        size_t(std::max<LONG>(0, sample->GetSize())), frame->bits.size()});
        std::memcpy(frame->bits.data(), bits, length);
        frame->dib.Attach(reinterpret_cast<BITMAPINFO*>(frame->info.data()), frame->bits.data());
    }
    sample->GetTime(&frame->start, &frame->stop);
    return frame;
}

// The first sample of a run is cached and sent on itself for one period; later ones fill the time
// between the middles of two inputs. With a period of 400000 and inputs 0-800000 and
// 800000-1600000 inside a segment, the first goes out as 0-400000. The next two outputs have
// middles 600000 and 1000000, so weights 0.25 and 0.75. The third middle, 1400000, lies past
// 1200000, so the loop ends and the input becomes _previous.
HRESULT VariSpeedFilter::Blend(IMediaSample* sample, const SpeedSegment& segment) {
    REFERENCE_TIME start = 0, stop = 0;
    sample->GetTime(&start, &stop);
    _at_segment_end = std::llabs(segment.stop - stop) < kSegmentEndSlack;
    if (_at_segment_end)
        _segment_end = segment.stop;
    if (!_previous) {
        _previous = Cache(sample);
        if (!_previous)
            return E_OUTOFMEMORY;
        REFERENCE_TIME t = _clock, u = _clock + _fd;
        sample->SetTime(&t, &u);
        return Deliver(sample);
    }
    _now = Cache(sample);
    if (!_now) {
        ReleaseCached();
        return E_OUTOFMEMORY;
    }
    const double previous_mid = double(_previous->start) + double(_previous->stop - _previous->start) * 0.5;
    const double current_mid = double(_now->start) + double(_now->stop - _now->start) * 0.5;
    // Moves on because Deliver sets _clock to the end of the frame sent, normally _fd later;
    // SlowMotion has already ruled out a period of 0 or less.
    for (;;) {
        const double output_mid = double(_clock) + double(_fd) * 0.5;
        HRESULT hr = S_OK;
        if (current_mid <= output_mid) {
            // The clock may still be short of the segment's end; one last frame at weight 1.0
            // fills the rest.
            if (_at_segment_end && _clock < stop)
                hr = BlendedFrame(1.0);
            if (hr != S_OK) {
                ReleaseCached();
                return hr;
            }
            _previous = std::move(_now);
            _now.reset();
            return S_OK;
        }
        // Here current_mid is above output_mid, so the divisor is positive and w runs from 0 up
        // to, but not including, 1.
        const double w = output_mid > previous_mid ? (output_mid - previous_mid) / (current_mid - previous_mid) : 0.0;
        hr = BlendedFrame(w);
        if (hr != S_OK) {
            ReleaseCached();
            return hr;
        }
    }
}

// Once GetDeliveryBuffer has succeeded, every way out has to release the buffer.
HRESULT VariSpeedFilter::BlendedFrame(double weight) {
    IMediaSample* out = nullptr;
    HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    REFERENCE_TIME t = _clock, u = _clock + _fd;
    // The frame that closes a segment lasts to _segment_end whatever the period, and the flag
    // works once.
    if (_at_segment_end) {
        u = _segment_end;
        _at_segment_end = false;
    }
    out->SetTime(&t, &u);
    BYTE* bits = nullptr;
    out->GetPointer(&bits);
    size_t colours = 0;
    const BITMAPINFOHEADER* h = InputHeader(&colours);
    if (h == nullptr || bits == nullptr) {
        out->Release();
        return E_UNEXPECTED;
    }
    View view(*h, colours, bits);
    // The cross-fade and the scaling write whole frames into the buffer.
    if (!view.Fits(out->GetSize())) {
        out->Release();
        return VFW_E_BUFFER_OVERFLOW;
    }
    // Both branches fade on a copy, because the same _previous may serve several outputs.
    if (!_previous->half) {
        const size_t size = std::min(_previous->dib.ImageSize(), size_t(out->GetSize()));
        std::memcpy(bits, _previous->dib.Bits(), size);
        view.dib.Dissolve(&_now->dib, weight);
        out->SetActualDataLength(LONG(size));
    } else {
        Dib work;
        if (!work.Create(_previous->dib.Width(), _previous->dib.Height(), _previous->dib.BitCount())) {
            out->Release();
            return E_OUTOFMEMORY;
        }
        std::memcpy(work.Bits(), _previous->dib.Bits(), std::min(work.ImageSize(), _previous->dib.ImageSize()));
        work.Dissolve(&_now->dib, weight);
        DibScale(&view.dib, &work, kBilinear);
        out->SetActualDataLength(LONG(std::min(view.dib.ImageSize(), size_t(out->GetSize()))));
    }
    hr = Deliver(out);
    out->Release();
    return hr;
}

// Thins out frames shorter than the period. With a period of 400000 and inputs of 200000, 0-200000
// goes out as 0-400000, 200000-400000 is dropped because the clock already stands at 400000, and
// 400000-600000 goes out as 400000-800000.
HRESULT VariSpeedFilter::FastMotion(IMediaSample* sample, const SpeedSegment& segment) {
    REFERENCE_TIME start = 0, stop = 0;
    sample->GetTime(&start, &stop);
    const REFERENCE_TIME dur = stop - start;
    if (_clock == kNewRun)
        _clock = start;
    REFERENCE_TIME period = _fd;
    const uint32_t skip = segment.speed >> 16;
    // A skip of 2 with a period of 400000 holds a frame for 1200000.
    if ((segment.flags & kSpeedStrobe) && skip != 0)
        period = _fd * (skip + 1);
    if (dur >= period)
        return Deliver(sample);
    if (_clock < stop && _clock < segment.stop) {
        REFERENCE_TIME t = _clock, u = _clock + period;
        sample->SetTime(&t, &u);
        return Deliver(sample);
    }
    return S_OK;
}

}  // namespace fw::video
