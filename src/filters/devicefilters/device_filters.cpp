#include "filters/devicefilters/device_filters.h"

#include <mutex>

#include "filters/demux/demux_filter.h"
#include "filters/devicefilters/ts_remux.h"
#include "platform/graph/trans_in_place.h"
#include "platform/object/class_factory.h"

namespace fw::devicefilters {
namespace {

// The program's demultiplexer under a device's class id.
class DeviceDemultiplexer : public demux::CDemuxNGFilter {
public:
    DeviceDemultiplexer(IUnknown* outer, HRESULT* hr, REFCLSID clsid)
        : CDemuxNGFilter(outer, hr), _clsid(clsid) {}
    HRESULT GetClassID(CLSID* clsid) override {
        if (!clsid)
            return E_POINTER;
        *clsid = _clsid;
        return S_OK;
    }

private:
    CLSID _clsid;
};

// The box demultiplexer notes, for the box's watchdog, whether data arrived and how many blocks the
// demultiplexer could not take since the status was last read.
class BoxDemultiplexer final : public DeviceDemultiplexer, public IBoxDemuxControl {
public:
    BoxDemultiplexer(IUnknown* outer, HRESULT* hr) : DeviceDemultiplexer(outer, hr, CLSID_BoxDemultiplexer) {}

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IBoxDemuxControl::kIid)
            return GetInterface(static_cast<IBoxDemuxControl*>(this), object);
        return DeviceDemultiplexer::NonDelegatingQueryInterface(iid, object);
    }

    HRESULT ReceiveData(IMediaSample* sample) override {
        const HRESULT hr = DeviceDemultiplexer::ReceiveData(sample);
        std::lock_guard lock(_mutex);
        _data = true;
        if (FAILED(hr))
            ++_errors;
        return hr;
    }

    HRESULT Control(LONG item, LONG value, LONG, LONG* out) override {
        std::lock_guard lock(_mutex);
        switch (item) {
            case kBoxPreviewStart:
                _preview = value != 0;
                return S_OK;
            case kBoxStatus:
                if (!out)
                    return E_POINTER;
                out[0] = _data ? 1 : 0;
                out[1] = _errors;
                _data = false;
                _errors = 0;
                return S_OK;
            case kBoxNtsc:
                _ntsc = value != 0;
                return S_OK;
            case kBoxSampleRate:
                if (value != 32000 && value != 44100 && value != 48000)
                    return E_INVALIDARG;
                _sample_rate = value;
                return S_OK;
            case kBoxRestart:
                // The stream starts over: what was counted belongs to the old one.
                _data = false;
                _errors = 0;
                ++_restarts;
                return S_OK;
            default:
                return E_INVALIDARG;
        }
    }

private:
    std::mutex _mutex;
    bool _data = false;
    LONG _errors = 0;
    bool _preview = false;
    bool _ntsc = false;
    LONG _sample_rate = 48000;
    LONG _restarts = 0;
};

// The MicroMV demultiplexer: the program's demultiplexer, whose transport-stream pass-through pin
// appears on request as its third output.
class MicroMvDemultiplexer final : public DeviceDemultiplexer, public IBoxDemuxControl {
public:
    MicroMvDemultiplexer(IUnknown* outer, HRESULT* hr) : DeviceDemultiplexer(outer, hr, CLSID_MicroMvDemux) {}

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IBoxDemuxControl::kIid)
            return GetInterface(static_cast<IBoxDemuxControl*>(this), object);
        return DeviceDemultiplexer::NonDelegatingQueryInterface(iid, object);
    }

    HRESULT Control(LONG item, LONG value, LONG, LONG*) override {
        if (item != kMicroMvPassThrough)
            return E_INVALIDARG;
        return value == 1 ? EnableTsPassthrough() : S_OK;
    }
};

// Passes MPEG-2 video on; a sample whose start lies before the one before it is marked as a
// discontinuity.
class KivRepair final : public CTransInPlaceFilter {
public:
    KivRepair(IUnknown* outer, HRESULT* hr)
        : CTransInPlaceFilter("Kiv Repair", outer, CLSID_KivRepair, hr, false) {}

    HRESULT CheckInputType(const CMediaType* mt) override {
        return mt && mt->majortype == MEDIATYPE_Video ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT StartStreaming() override {
        _last_start = kNone;
        return S_OK;
    }
    HRESULT Transform(IMediaSample* sample) override {
        REFERENCE_TIME start = 0, stop = 0;
        if (SUCCEEDED(sample->GetTime(&start, &stop))) {
            if (_last_start != kNone && start < _last_start)
                sample->SetDiscontinuity(TRUE);
            _last_start = start;
        }
        return S_OK;
    }

private:
    static constexpr REFERENCE_TIME kNone = INT64_MIN;
    REFERENCE_TIME _last_start = kNone;
};

template <const CLSID& kClass>
class Splitter final : public DeviceDemultiplexer {
public:
    Splitter(IUnknown* outer, HRESULT* hr) : DeviceDemultiplexer(outer, hr, kClass) {}
};

class StreamFlowControl final : public CTransInPlaceFilter, public IStreamFlowControl {
public:
    StreamFlowControl(IUnknown* outer, HRESULT* hr)
        : CTransInPlaceFilter("Stream flow control", outer, CLSID_StreamFlowControl, hr, false) {}

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IStreamFlowControl::kIid)
            return GetInterface(static_cast<IStreamFlowControl*>(this), object);
        return CTransInPlaceFilter::NonDelegatingQueryInterface(iid, object);
    }

    HRESULT Reserved1() override { return E_NOTIMPL; }
    HRESULT Reserved2() override { return E_NOTIMPL; }
    HRESULT Reserved3() override { return E_NOTIMPL; }
    HRESULT SetFlowControl(LONG enable) override {
        if (enable != 0 && enable != 1)
            return E_INVALIDARG;
        _enabled = enable == 1;
        return S_OK;
    }

    HRESULT CheckInputType(const CMediaType* mt) override {
        return mt && (mt->majortype == MEDIATYPE_Video || mt->majortype == MEDIATYPE_Audio)
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    }
    // The stream passes as the device sends it; the control only switches the flow on.
    HRESULT Transform(IMediaSample*) override { return S_OK; }

private:
    std::atomic<bool> _enabled{false};
};

HRESULT CreateBoxDemultiplexer(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<BoxDemultiplexer>(outer, iid, object);
}
HRESULT CreateFlowControl(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<StreamFlowControl>(outer, iid, object);
}
HRESULT CreateMicroMvDemux(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<MicroMvDemultiplexer>(outer, iid, object);
}
HRESULT CreateKivRepair(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<KivRepair>(outer, iid, object);
}
template <const CLSID& kClass>
HRESULT CreateSplitter(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<Splitter<kClass>>(outer, iid, object);
}

const ClassEntry kClasses[] = {
    {CLSID_BoxDemultiplexer, "Box Demultiplexer", CreateBoxDemultiplexer},
    {CLSID_StreamFlowControl, "Stream Flow Control", CreateFlowControl},
    {CLSID_PelkoBSplitter, "PelkoB Splitter", CreateSplitter<CLSID_PelkoBSplitter>},
    {CLSID_WickamSplitter, "Wickam Splitter", CreateSplitter<CLSID_WickamSplitter>},
    {CLSID_ClipcaseBSplitter, "Clipcase-B Splitter", CreateSplitter<CLSID_ClipcaseBSplitter>},
    {CLSID_MicroMvDemux, "Demux2", CreateMicroMvDemux},
    {CLSID_KivRepair, "Kiv Repair", CreateKivRepair},
    {CLSID_TsRemux, "mpeg ts remux", CreateTsRemux},
};
const ModuleRecord kModule{"TlvnDeviceFilters.ax", kClasses, {}};

}  // namespace

const ModuleRecord& DeviceFiltersModule() {
    return kModule;
}

}  // namespace fw::devicefilters
