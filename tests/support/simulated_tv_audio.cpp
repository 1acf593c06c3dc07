// The simulated TV audio decoder of a plugged-in TV card: the tuner's sound comes in on "TV Audio In"
// and leaves, decoded, on "TV Audio Out" towards the crossbar's tuner sound input. Nothing streams
// over these analog links; the twin keeps the connections whole and logs its binding.

#include "platform/graph/analog_link.h"
#include "support/simulated_devices.h"

namespace fw::test {
namespace {

class TvAudioIn final : public CBaseInputPin {
public:
    TvAudioIn(CBaseFilter* filter, CCritSec* lock, HRESULT* hr)
        : CBaseInputPin("TV audio input", filter, lock, hr, u"TV Audio In") {}
    HRESULT CheckMediaType(const CMediaType* mt) override {
        return mt && *mt->Type() == MEDIATYPE_AnalogAudio ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
};

class SimulatedTvAudio final : public CBaseFilter, public IPersistPropertyBag {
public:
    SimulatedTvAudio(IUnknown* outer, HRESULT* hr)
        : CBaseFilter("Simulated TV audio", outer, &_lock, CLSID_SimulatedTvAudio, hr) {}

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IPersistPropertyBag::kIid)
            return GetInterface(static_cast<IPersistPropertyBag*>(this), object);
        return CBaseFilter::NonDelegatingQueryInterface(iid, object);
    }

    int GetPinCount() override { return _in ? 2 : 0; }
    CBasePin* GetPin(int index) override {
        if (!_in)
            return nullptr;
        return index == 0 ? static_cast<CBasePin*>(_in.get()) : index == 1 ? _out.get() : nullptr;
    }

    HRESULT GetClassID(CLSID* clsid) override { return CBaseFilter::GetClassID(clsid); }
    HRESULT InitNew() override { return S_OK; }
    HRESULT Load(IPropertyBag* bag, IErrorLog*) override {
        if (!bag)
            return E_POINTER;
        _state = SimulatedDevice::FromBag(bag);
        if (!_state)
            return E_FAIL;
        const HRESULT failure = _state->Call("TvAudio::Bind");
        if (FAILED(failure))
            return failure;
        HRESULT hr = S_OK;
        _in = std::make_unique<TvAudioIn>(this, &_lock, &hr);
        _out = std::make_unique<graph::AnalogLinkOutput>("TV audio output", this, &_lock, &hr,
                                                         u"TV Audio Out", MEDIATYPE_AnalogAudio);
        return hr;
    }
    HRESULT Save(IPropertyBag*, BOOL, BOOL) override { return E_NOTIMPL; }

private:
    CCritSec _lock;
    std::shared_ptr<SimulatedDeviceState> _state;
    std::unique_ptr<TvAudioIn> _in;
    std::unique_ptr<graph::AnalogLinkOutput> _out;
};

}  // namespace

HRESULT CreateSimulatedTvAudio(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<SimulatedTvAudio>(outer, iid, object);
}

}  // namespace fw::test
