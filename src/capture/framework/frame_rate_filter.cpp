/*
 * Resamples a stream of uncompressed pictures to a fixed output interval by copying each input
 * picture into as many output samples as have start times before its end. The output type is the
 * connected input's type with a new interval and bit rate, so the input must be connected first.
 * Receive keeps an output clock, a picture count and a first-sample flag between calls. Stopping
 * or ending a flush resets all three under the receive lock, so the next picture starts a new
 * clock.
 */
#include "capture/framework/frame_rate_filter.h"

#include <algorithm>
#include <cstring>

#include "platform/graph/buffer_request.h"
#include "platform/graph/transform.h"

namespace fw::capture {
namespace {

// Marks an output clock that has not started; the next picture received then sets it to its own
// start time.
constexpr REFERENCE_TIME kNoTime = -1;
// A hole in the input longer than this many output frames is not filled with repeats.
constexpr REFERENCE_TIME kLongestRepeat = 25;

// Returns null unless the type is video with a complete VIDEOINFOHEADER, so callers may read the
// header's fields once the pointer is not null.
const VIDEOINFOHEADER* VideoInfoOf(const CMediaType* mt) {
    if (!mt || mt->majortype != MEDIATYPE_Video || mt->formattype != FORMAT_VideoInfo || !mt->pbFormat ||
        mt->cbFormat < sizeof(VIDEOINFOHEADER))
        return nullptr;
    return reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat);
}

class FrameRateConverter final : public CTransformFilter {
public:
    explicit FrameRateConverter(REFERENCE_TIME interval)
        : CTransformFilter("Frame rate converter", nullptr, CLSID_CaptureFrameRateConverter),
          _interval(interval) {}

    DECLARE_IUNKNOWN

    HRESULT CheckInputType(const CMediaType* mt) override {
        // A negative height passes, since it only marks a top-down picture; a zero height or a
        // width of zero or less does not.
        const VIDEOINFOHEADER* info = VideoInfoOf(mt);
        return info && info->bmiHeader.biWidth > 0 && info->bmiHeader.biHeight != 0 ? S_OK
                                                                                    : VFW_E_TYPE_NOT_ACCEPTED;
    }

    // Only the timing may differ between the two sides: the picture bytes are copied unchanged, so
    // subtype and the whole bitmap header must match.
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override {
        const VIDEOINFOHEADER* from = VideoInfoOf(in);
        const VIDEOINFOHEADER* to = VideoInfoOf(out);
        if (!from || !to || in->subtype != out->subtype || to->AvgTimePerFrame != _interval ||
            std::memcmp(&from->bmiHeader, &to->bmiHeader, sizeof(BITMAPINFOHEADER)) != 0)
            return VFW_E_TYPE_NOT_ACCEPTED;
        return S_OK;
    }

    HRESULT GetMediaType(int position, CMediaType* mt) override {
        if (position < 0)
            return E_INVALIDARG;
        // There is one output type to offer, and it is derived from the input type, so nothing can
        // be listed before the input is connected.
        if (position > 0 || !m_pInput->IsConnected())
            return VFW_S_NO_MORE_ITEMS;
        *mt = m_pInput->CurrentMediaType();
        auto* info = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat);
        // The bit rate follows the frame rate: 100000000 at an interval of 333667 becomes 83416750
        // at 400000. The product is formed in 64 bits and capped at the largest DWORD.
        if (info->AvgTimePerFrame > 0)
            info->dwBitRate = static_cast<DWORD>(std::min<LONGLONG>(
                0xFFFFFFFF, LONGLONG(info->dwBitRate) * info->AvgTimePerFrame / _interval));
        info->AvgTimePerFrame = _interval;
        return S_OK;
    }

    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        const CMediaType& in = m_pInput->CurrentMediaType();
        const VIDEOINFOHEADER* info = VideoInfoOf(&in);
        if (!info)
            return E_UNEXPECTED;
        // Takes the largest of three sizes, as a header may leave its image size at 0. The last
        // one rounds each row up to 4 bytes: 6 pixels of 24 bits are 144 bits, giving 20 bytes
        // rather than 18.
        const LONG bytes =
            std::max<LONG>({LONG(in.GetSampleSize()), LONG(info->bmiHeader.biSizeImage),
                            ((info->bmiHeader.biBitCount * info->bmiHeader.biWidth + 31) / 32) * 4 *
                                std::abs(info->bmiHeader.biHeight)});
        return SetBuffersAtLeast(allocator, request, 4, bytes);
    }

    HRESULT Stop() override {
        const HRESULT hr = CTransformFilter::Stop();
        Restart();
        return hr;
    }

    HRESULT EndFlush() override {
        Restart();
        return CTransformFilter::EndFlush();
    }

    // Each output time from the last one sent up to this picture's end shows this picture.
    HRESULT Receive(IMediaSample* sample) override {
        CAutoLock lock(&m_csReceive);
        const VIDEOINFOHEADER* in_info = VideoInfoOf(&m_pInput->CurrentMediaType());
        const REFERENCE_TIME in_interval =
            in_info && in_info->AvgTimePerFrame > 0 ? in_info->AvgTimePerFrame : _interval;
        REFERENCE_TIME start = 0, stop = 0;
        // A picture without a time is placed by its count since the last restart; one whose stop
        // is not after its start gets one input interval.
        if (FAILED(sample->GetTime(&start, &stop))) {
            start = _received * in_interval;
            stop = start + in_interval;
        } else if (stop <= start) {
            stop = start + in_interval;
        }
        ++_received;
        if (_next == kNoTime)
            _next = start;
        // After a long hole the clock jumps in whole intervals, so it stays on its grid at or just
        // before the new picture. At 400000, a clock of 0 and a start of 12100000 give 12000000.
        if (start - _next > kLongestRepeat * _interval)
            _next += (start - _next) / _interval * _interval;
        BYTE* data = nullptr;
        if (FAILED(sample->GetPointer(&data)))
            return E_FAIL;
        const LONG length = sample->GetActualDataLength();
        // From 333667 to 400000, pictures 0 to 5 each send one frame, at 0 up to 2000000. Picture
        // 6 ends at 2335669, before the clock's 2400000, and is dropped. The other way round, the
        // first picture covers 0 and 333667 and is sent twice.
        while (_next < stop) {
            IMediaSample* out = nullptr;
            HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
            if (FAILED(hr))
                return hr;
            BYTE* target = nullptr;
            out->GetPointer(&target);
            const LONG n = std::min(length, out->GetSize());
            std::memcpy(target, data, static_cast<size_t>(n));
            out->SetActualDataLength(n);
            REFERENCE_TIME out_start = _next, out_stop = _next + _interval;
            out->SetTime(&out_start, &out_stop);
            out->SetSyncPoint(TRUE);
            out->SetDiscontinuity(_first);
            _first = false;
            hr = m_pOutput->Deliver(out);
            out->Release();
            // The clock moves on before the result is checked. Any result but S_OK, S_FALSE
            // included, ends the loop and goes back to the sender.
            _next += _interval;
            if (hr != S_OK)
                return hr;
        }
        return S_OK;
    }

private:
    void Restart() {
        CAutoLock lock(&m_csReceive);
        _next = kNoTime;
        _received = 0;
        _first = true;
    }

    const REFERENCE_TIME _interval;
    REFERENCE_TIME _next = kNoTime;
    LONGLONG _received = 0;
    bool _first = true;
};

}  // namespace

// Refuses an interval of 0 or less because the converter divides by it.
ComPtr<IBaseFilter> CreateFrameRateConverter(REFERENCE_TIME interval) {
    if (interval <= 0)
        return nullptr;
    ComPtr<IBaseFilter> filter(static_cast<IBaseFilter*>(new FrameRateConverter(interval)));
    return filter;
}

// The value is an index into the table; 2 gives 400000, which is 25 frames a second. The 0 for
// other values makes CreateFrameRateConverter return null.
REFERENCE_TIME FrameIntervalOfRate(LONG rate_value) {
    static constexpr REFERENCE_TIME kIntervals[] = {417084, 416667, 400000, 333667,
                                                    333333, 200000, 166833, 166667};
    return rate_value >= 0 && rate_value < LONG(std::size(kIntervals)) ? kIntervals[rate_value] : 0;
}

}  // namespace fw::capture
