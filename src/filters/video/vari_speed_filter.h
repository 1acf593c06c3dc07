#pragma once

// The variable speed filter: inside the listed stretches, slow motion repeats or cross-fades input
// frames to fill the output frame period, fast motion thins them out to one frame a period. Outside
// them every sample passes unchanged.

#include <memory>
#include <vector>

#include "common/interfaces/vari_speed.h"
#include "filters/video/filter_extras.h"
#include "platform/graph/transform.h"

class Dib;

namespace fw::video {

class VariSpeedFilter : public CTransformFilter, public IVariSpeed, public IVariSpeedSegments,
                        public IStreamTimeOffset, public ISpecifyPropertyPages {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    VariSpeedFilter(IUnknown* outer, HRESULT* hr);
    ~VariSpeedFilter() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT GetPages(CAUUID* pages) override;

    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* mt) override;
    HRESULT AlterQuality(Quality q) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT Stop() override;

    HRESULT GetFrameDuration(LONG* duration) override;
    HRESULT SetFrameDuration(int64_t duration) override;
    HRESULT SetSlowMotion() override;
    HRESULT SetFastMotion() override;
    HRESULT IsSlowMotion(LONG* slow) override;
    HRESULT EnableTimeScaling() override;
    HRESULT ClearSegments() override;
    HRESULT AddSegment(int64_t start, int64_t stop, int64_t speed, DWORD flags) override;
    HRESULT SetTimeOffset(int64_t offset) override;

    struct SpeedSegment {
        int64_t start, stop;
        uint32_t speed;
        DWORD flags;
    };
    // A private copy of one input frame, at half height when the frame is taller than 240 lines.
    struct DibSample;

private:
    HRESULT Deliver(IMediaSample* sample);
    const SpeedSegment* Lookup(REFERENCE_TIME start, REFERENCE_TIME stop);
    void ReleaseCached();
    HRESULT SlowMotion(IMediaSample* sample, const SpeedSegment& segment);
    HRESULT Repeat(IMediaSample* sample, REFERENCE_TIME start, REFERENCE_TIME stop);
    HRESULT Blend(IMediaSample* sample, const SpeedSegment& segment);
    HRESULT BlendedFrame(double weight);
    HRESULT FastMotion(IMediaSample* sample, const SpeedSegment& segment);
    std::shared_ptr<DibSample> Cache(IMediaSample* sample);
    // The input bitmap header, read by the format type; `colour_bytes` gets what follows it in the format.
    const BITMAPINFOHEADER* InputHeader(size_t* colour_bytes = nullptr);

    static constexpr REFERENCE_TIME kNewRun = -9999;

    REFERENCE_TIME _fd = 111222;
    bool _fast = false;
    bool _time_scaling = false;
    REFERENCE_TIME _clock = kNewRun;
    CCritSec _segments_lock;
    std::vector<SpeedSegment> _segments;
    int _current = -1;  // index into _segments
    int _found = -1;
    REFERENCE_TIME _offset = 0;
    bool _pending_discontinuity = false;
    REFERENCE_TIME _lateness = 0;
    bool _at_segment_end = false;
    REFERENCE_TIME _segment_end = 0;
    std::shared_ptr<DibSample> _previous, _now;
};

}  // namespace fw::video
