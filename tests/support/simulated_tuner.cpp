// The simulated TV tuner of a plugged-in card: two analog outputs, "Analog Video" and "Analog Audio",
// wired to the crossbar's tuner inputs. It tunes channels 1 to 69, those the European plan has at
// their carriers; stations sit on some of them, and only
// there does it report a signal. It starts in TV mode on channel 21, antenna input; every change is
// logged and can be made to fail.

#include <vector>

#include "platform/graph/analog_link.h"
#include "platform/graph/tv_channels.h"
#include "support/simulated_devices.h"

namespace fw::test {

// The one list of channels with a station; SignalPresent answers from it, and so does AutoTune.
// Channel 21, where the tuner starts, is among them.
bool SimulatedChannelHasStation(LONG channel) {
    for (LONG station : {21, 23, 27, 34, 41, 55})
        if (channel == station)
            return true;
    return false;
}

namespace {

// The filter is empty until Load ties it to a simulated device's state and creates its two output
// pins. Logged calls go through Log to that state, whose result can be a failure, and the setters
// for channel, country and input type take the new value only when it succeeds. The channel is
// also written to the device state, which lets it survive this filter object.
class SimulatedTuner final : public CBaseFilter, public IPersistPropertyBag, public IAMTVTuner {
public:
    SimulatedTuner(IUnknown* outer, HRESULT* hr) : CBaseFilter("Simulated tuner", outer, &_lock, CLSID_SimulatedTuner, hr) {}

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        // The interfaces this class adds are answered here and the rest by the base filter.
        // IAMTVTuner derives from IAMTuner, so one pointer serves both.
        if (iid == IPersistPropertyBag::kIid)
            return GetInterface(static_cast<IPersistPropertyBag*>(this), object);
        if (iid == IAMTVTuner::kIid || iid == IAMTuner::kIid)
            return GetInterface(static_cast<IAMTVTuner*>(this), object);
        return CBaseFilter::NonDelegatingQueryInterface(iid, object);
    }

    // Zero before Load and two after it: video at index 0, audio at index 1.
    int GetPinCount() override { return static_cast<int>(_pins.size()); }
    CBasePin* GetPin(int index) override {
        return index >= 0 && static_cast<size_t>(index) < _pins.size() ? _pins[static_cast<size_t>(index)].get()
                                                                      : nullptr;
    }

    // GetClassID is inherited both through the base filter and through IPersistPropertyBag; this
    // override gives both the same answer.
    HRESULT GetClassID(CLSID* clsid) override { return CBaseFilter::GetClassID(clsid); }
    HRESULT InitNew() override { return S_OK; }
    HRESULT Load(IPropertyBag* bag, IErrorLog*) override {
        if (!bag)
            return E_POINTER;
        // Loading succeeds once per object; a second call would otherwise add another pair of
        // pins.
        if (_state)
            return E_UNEXPECTED;
        LONG number = 0;
        // Finds the device the bag describes and its number, which goes into the pins' mediums
        // below. When none is found `_state` stays null, and the filter has no pins.
        _state = SimulatedDevice::FromBag(bag, &number);
        if (!_state)
            return E_FAIL;
        HRESULT hr = S_OK;
        // Both pins report into the same `hr`, which Load returns at the end.
        _pins.push_back(std::make_unique<graph::AnalogLinkOutput>(
            "Tuner output", this, &_lock, &hr, u"Analog Video", MEDIATYPE_AnalogVideo,
            std::vector<KSPIN_MEDIUM>{SimulatedMedium(number, kTunerVideoLink)}));
        _pins.push_back(std::make_unique<graph::AnalogLinkOutput>(
            "Tuner output", this, &_lock, &hr, u"Analog Audio", MEDIATYPE_AnalogAudio,
            std::vector<KSPIN_MEDIUM>{SimulatedMedium(number, kTunerAudioLink)}));
        // The device model gives a set of standards as bits; the tuner reports a single one of
        // them as its current format.
        _standard = LowestStandard(_state->model.analog_standards);
        // The card's tuner stays on its channel while its filter is bound anew.
        if (_state->channel != 0)
            _channel = _state->channel;
        // Zero in the state means no tuner has set a channel yet. A new device therefore gets 21
        // stored here; if an earlier filter tuned it to 34, this one takes over 34 and writes the
        // same value back.
        _state->channel = _channel;
        return hr;
    }
    HRESULT Save(IPropertyBag*, BOOL, BOOL) override { return E_NOTIMPL; }

    // IAMTuner
    HRESULT put_Channel(LONG channel, LONG video_subchannel, LONG audio_subchannel) override {
        // Checked before logging, so a channel out of range leaves no entry in the log and the old
        // channel stays tuned.
        if (channel < kSimulatedFirstChannel || channel > kSimulatedLastChannel)
            return E_INVALIDARG;
        // Comes before the assignments for two reasons: a call made to fail must leave the old
        // channel in place, and before Load it returns E_UNEXPECTED, so `_state` is not used below
        // while it is null.
        const HRESULT hr = Log("IAMTVTuner::put_Channel(" + std::to_string(channel) + ")");
        if (FAILED(hr))
            return hr;
        _channel = channel;
        _state->channel = channel;
        _video_subchannel = video_subchannel;
        _audio_subchannel = audio_subchannel;
        return S_OK;
    }
    HRESULT get_Channel(LONG* channel, LONG* video_subchannel, LONG* audio_subchannel) override {
        if (!channel || !video_subchannel || !audio_subchannel)
            return E_POINTER;
        *channel = _channel;
        *video_subchannel = _video_subchannel;
        *audio_subchannel = _audio_subchannel;
        return S_OK;
    }
    HRESULT ChannelMinMax(LONG* minimum, LONG* maximum) override {
        if (!minimum || !maximum)
            return E_POINTER;
        *minimum = kSimulatedFirstChannel;
        *maximum = kSimulatedLastChannel;
        return S_OK;
    }
    HRESULT put_CountryCode(LONG code) override {
        if (code <= 0)
            return E_INVALIDARG;
        const HRESULT hr = Log("IAMTVTuner::put_CountryCode(" + std::to_string(code) + ")");
        // The code is kept for get_CountryCode; the frequencies do not depend on it, because
        // `kPlan` is fixed.
        if (SUCCEEDED(hr))
            _country = code;
        return hr;
    }
    HRESULT get_CountryCode(LONG* code) override {
        if (!code)
            return E_POINTER;
        *code = _country;
        return S_OK;
    }
    HRESULT put_TuningSpace(LONG space) override {
        _space = space;
        return Log("IAMTVTuner::put_TuningSpace(" + std::to_string(space) + ")");
    }
    HRESULT get_TuningSpace(LONG* space) override {
        if (!space)
            return E_POINTER;
        *space = _space;
        return S_OK;
    }
    HRESULT Logon(HANDLE) override { return S_OK; }
    HRESULT Logout() override { return S_OK; }
    HRESULT SignalPresent(LONG* strength) override {
        // Having no station is a normal answer, not an error: channel 21 gives
        // AMTUNER_SIGNALPRESENT and channel 22 gives AMTUNER_NOSIGNAL, both with S_OK.
        if (!strength)
            return E_POINTER;
        *strength = _mode == AMTUNER_MODE_TV && SimulatedChannelHasStation(_channel) ? AMTUNER_SIGNALPRESENT
                                                                                     : AMTUNER_NOSIGNAL;
        return S_OK;
    }
    HRESULT put_Mode(LONG mode) override {
        // Since other modes are turned away here, `_mode` stays at AMTUNER_MODE_TV for the life of
        // the object.
        if (mode != AMTUNER_MODE_TV)
            return E_INVALIDARG;  // a TV tuner only
        _mode = mode;
        return Log("IAMTVTuner::put_Mode(" + std::to_string(mode) + ")");
    }
    HRESULT get_Mode(LONG* mode) override {
        if (!mode)
            return E_POINTER;
        *mode = _mode;
        return S_OK;
    }
    HRESULT GetAvailableModes(LONG* modes) override {
        if (!modes)
            return E_POINTER;
        *modes = AMTUNER_MODE_TV;
        return S_OK;
    }
    HRESULT RegisterNotificationCallBack(IAMTunerNotification*, LONG) override { return E_NOTIMPL; }
    HRESULT UnRegisterNotificationCallBack(IAMTunerNotification*) override { return E_NOTIMPL; }

    // IAMTVTuner
    HRESULT get_AvailableTVFormats(LONG* standards) override {
        if (!standards)
            return E_POINTER;
        *standards = _state->model.analog_standards;
        return S_OK;
    }
    HRESULT get_TVFormat(LONG* standard) override {
        if (!standard)
            return E_POINTER;
        *standard = _standard;
        return S_OK;
    }
    // Tunes the channel and says whether a station is there.
    HRESULT AutoTune(LONG channel, LONG* found_signal) override {
        // Checked before tuning, so a call without a place for the answer does not change the
        // channel.
        if (!found_signal)
            return E_POINTER;
        // Goes through put_Channel, so it shares the range check and is logged as a put_Channel
        // call. If tuning fails, `found_signal` is not written.
        const HRESULT hr = put_Channel(channel, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT);
        if (FAILED(hr))
            return hr;
        return SignalPresent(found_signal);
    }
    HRESULT StoreAutoTune() override { return Log("IAMTVTuner::StoreAutoTune"); }
    HRESULT get_NumInputConnections(LONG* count) override {
        if (!count)
            return E_POINTER;
        *count = 1;
        return S_OK;
    }
    HRESULT put_InputType(LONG index, LONG type) override {
        // There is one input, index 0, as get_NumInputConnections reports, and it can be cable or
        // antenna. Other values are refused before anything is logged.
        if (index != 0 || (type != TunerInputCable && type != TunerInputAntenna))
            return E_INVALIDARG;
        const HRESULT hr = Log("IAMTVTuner::put_InputType(" + std::to_string(type) + ")");
        if (SUCCEEDED(hr))
            _input_type = type;
        return hr;
    }
    HRESULT get_InputType(LONG index, LONG* type) override {
        if (!type)
            return E_POINTER;
        if (index != 0)
            return E_INVALIDARG;
        *type = _input_type;
        return S_OK;
    }
    // Input 0 is permanently connected, so choosing it changes nothing and is not logged.
    HRESULT put_ConnectInput(LONG index) override { return index == 0 ? S_OK : E_INVALIDARG; }
    HRESULT get_ConnectInput(LONG* index) override {
        if (!index)
            return E_POINTER;
        *index = 0;
        return S_OK;
    }
    // Worked out from the current channel at each call, so it follows put_Channel without a stored
    // frequency to keep in step.
    HRESULT get_VideoFrequency(LONG* hertz) override {
        if (!hertz)
            return E_POINTER;
        *hertz = static_cast<LONG>(graph::TvChannelHz(kPlan, _channel));
        return S_OK;
    }
    HRESULT get_AudioFrequency(LONG* hertz) override {
        // The picture frequency is fetched first, which also checks `hertz` for null; the plan's
        // sound offset is then added to it.
        const HRESULT hr = get_VideoFrequency(hertz);
        if (SUCCEEDED(hr))
            *hertz += static_cast<LONG>(graph::TvSoundOffsetHz(kPlan));
        return hr;
    }

private:
    // Keeps the lowest set bit: 6 (binary 110) gives 2, and 0 gives 0.
    static LONG LowestStandard(LONG standards) { return standards & -standards; }
    // Every logged call passes through here. Before Load there is no device to log to, so the call
    // fails with E_UNEXPECTED.
    HRESULT Log(const std::string& call) { return _state ? _state->Call(call) : E_UNEXPECTED; }

    CCritSec _lock;
    // Null until Load succeeds in finding the device. Its `channel` holds the tuned channel for
    // the next filter bound to the same device.
    std::shared_ptr<SimulatedDeviceState> _state;
    // The filter owns its pins; GetPin hands out plain pointers that are valid while the filter
    // exists.
    std::vector<std::unique_ptr<graph::AnalogLinkOutput>> _pins;
    // The boards this tuner stands for are European cards, whatever country they are told.
    static constexpr graph::TvPlan kPlan = graph::TvPlan::kEurope;
    // The value used when the device state has no channel yet; Load replaces it otherwise.
    LONG _channel = 21;  // the first UHF channel
    LONG _video_subchannel = AMTUNER_SUBCHAN_DEFAULT;
    LONG _audio_subchannel = AMTUNER_SUBCHAN_DEFAULT;
    LONG _country = 1;
    LONG _space = 0;
    LONG _mode = AMTUNER_MODE_TV;
    LONG _input_type = TunerInputAntenna;
    // Zero until Load picks a standard from the device model; no setter changes it afterwards.
    LONG _standard = 0;
};

}  // namespace

// The class sits in the unnamed namespace, so other source files create the tuner through this
// function. `outer` is the controlling object when the filter is aggregated.
HRESULT CreateSimulatedTuner(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<SimulatedTuner>(outer, iid, object);
}

}  // namespace fw::test
