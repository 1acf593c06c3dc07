// The time-stamp fixer of the DV capture graphs: passes the interleaved DV stream on, frame by frame,
// with time stamps counted from the first frame, so that gaps and jitter of the device's clock do not
// reach the file. It drops what is not a whole DV frame, tells the graph of a frame whose video is
// of a kind the capture cannot take (and drops it and every such frame after it), and raises the
// aspect events from each frame's aspect flag: announced with the first frame, changed whenever it
// differs from the frame before.

#include <atomic>

#include "common/dv/dv_util.h"
#include "common/interfaces/capture_filters.h"
#include "filters/capture/capture_filters_module.h"
#include "platform/graph/formats.h"
#include "platform/graph/trans_in_place.h"
#include "platform/object/class_factory.h"

namespace fw::capturefilters {
namespace {

constexpr LONG kNtscFrameBytes = 120000;
constexpr LONG kPalFrameBytes = 144000;
constexpr REFERENCE_TIME kNtscFrame = 333667;
constexpr REFERENCE_TIME kPalFrame = 400000;

bool IsDv(const CMediaType& mt) {
    const bool major = mt.majortype == MEDIATYPE_Interleaved || mt.majortype == MEDIATYPE_Video;
    const bool sub = mt.subtype == MEDIASUBTYPE_dvsd || mt.subtype == MEDIASUBTYPE_dvsl ||
                     mt.subtype == MEDIASUBTYPE_dv25;
    return major && sub;
}

class TimeStampFixer final : public CTransInPlaceFilter, public ITimeStampFixer {
public:
    TimeStampFixer(IUnknown* outer, HRESULT* hr)
        : CTransInPlaceFilter("Time fixer2", outer, CLSID_TimeStampFixer, hr, true) {}

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == ITimeStampFixer::kIid)
            return GetInterface(static_cast<ITimeStampFixer*>(this), object);
        return CTransInPlaceFilter::NonDelegatingQueryInterface(iid, object);
    }

    HRESULT GetFramesFixed(LONG* frames) override {
        if (!frames)
            return E_POINTER;
        *frames = _fixed;
        return S_OK;
    }
    HRESULT GetFramesDropped(LONG* frames) override {
        if (!frames)
            return E_POINTER;
        *frames = _dropped;
        return S_OK;
    }
    HRESULT SetFixing(LONG on) override {
        if (on != 0 && on != 1)
            return E_INVALIDARG;
        _fixing = on == 1;
        return S_OK;
    }

    HRESULT CheckInputType(const CMediaType* mt) override { return mt && IsDv(*mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED; }

    HRESULT StartStreaming() override {
        _count = 0;
        _fixed = 0;
        _dropped = 0;
        _aspect_known = false;
        _refused = false;
        return S_OK;
    }

    HRESULT Transform(IMediaSample* sample) override {
        BYTE* data = nullptr;
        const LONG length = sample->GetActualDataLength();
        if (FAILED(sample->GetPointer(&data)) || !data || RefuseVideoKind(*this, data, length, _refused) ||
            (length != kNtscFrameBytes && length != kPalFrameBytes)) {
            ++_dropped;
            return S_FALSE;
        }
        const REFERENCE_TIME frame = length == kPalFrameBytes ? kPalFrame : kNtscFrame;
        REFERENCE_TIME start = 0, stop = 0;
        const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
        if (_count == 0)
            _origin = timed ? start : 0;
        if (_fixing) {
            REFERENCE_TIME fixed_start = _origin + _count * frame;
            REFERENCE_TIME fixed_stop = fixed_start + frame;
            sample->SetTime(&fixed_start, &fixed_stop);
            LONGLONG media_start = _count, media_stop = _count + 1;
            sample->SetMediaTime(&media_start, &media_stop);
            ++_fixed;
        }
        ++_count;
        RaiseAspect(data, static_cast<size_t>(length));
        return S_OK;
    }

private:
    void RaiseAspect(const BYTE* frame, size_t size) {
        // What is no DV frame (noise off a tape) tells no aspect: read as one, it would change the
        // aspect under a running capture, which ends it.
        int code = 0;
        if (!DvUtil().IsDvFrame(frame, size) || !DvUtil().GetFrameAspectRatio(&code, frame, size))
            return;
        const bool wide = code == kDvAspect16x9Letterbox || code == kDvAspect16x9Anamorphic;
        if (_aspect_known && wide == _wide)
            return;
        const LONG event = _aspect_known ? kEventAspectChanged : kEventAspectAnnounced;
        _aspect_known = true;
        _wide = wide;
        NotifyEvent(event, wide ? 16 : 4, wide ? 9 : 3);
    }

    std::atomic<bool> _fixing = false;
    std::atomic<LONG> _fixed = 0;
    std::atomic<LONG> _dropped = 0;
    LONGLONG _count = 0;
    REFERENCE_TIME _origin = 0;
    bool _aspect_known = false;
    bool _wide = false;
    bool _refused = false;  // a frame of a kind not captured came since streaming started
};

}  // namespace

HRESULT CreateTimeStampFixer(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<TimeStampFixer>(outer, iid, object);
}

}  // namespace fw::capturefilters
