// The simulated crossbar: the analog switch of a plugged-in card. Its input pins (the model's inputs,
// in order) come before its output pins; each output takes the inputs of its own kind (video or audio)
// and starts routed to the first of them. Every route asked for is logged, and one the card cannot
// make is refused.

#include <map>

#include "support/fixed_type_pin.h"
#include "support/simulated_devices.h"
#include "support/simulated_pins.h"

namespace fw::test {
namespace {

// Builds a DirectShow crossbar filter from the simulated device named in its property bag. Load
// finds the device's shared state, makes the input and output pins from its model, gives the
// outputs their starting routes and publishes them; the IAMCrossbar calls use that state, so Load
// has to succeed first. Route changes one output's entry, copies the table into the shared state
// and, through Show, tells the device which video input is on show. The pins carry connection
// types and mediums, by which tuner, crossbar and decoder can be linked.
bool IsAudio(LONG physical_type) { return physical_type >= PhysConn_Audio_Tuner; }

// Only the major type tells the two kinds apart. Subtype and format are GUID_NULL because an
// analog line has no picture or sample layout to describe, and both pin classes compare nothing
// but the major type.
CMediaType AnalogType(bool audio) {
    CMediaType mt;
    mt.InitMediaType();
    mt.SetType(audio ? &MEDIATYPE_AnalogAudio : &MEDIATYPE_AnalogVideo);
    mt.SetSubtype(&GUID_NULL);
    mt.SetFormatType(&GUID_NULL);
    return mt;
}

class SimulatedCrossbar;

class AnalogIn final : public CBaseInputPin, public MediumPin {
public:
    AnalogIn(SimulatedCrossbar* filter, CCritSec* lock, HRESULT* hr, LPCWSTR name, bool audio,
             std::vector<KSPIN_MEDIUM> mediums);
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        // IKsPin comes from the MediumPin base, which CBaseInputPin knows nothing of, so it has to
        // be answered here.
        if (iid == IKsPin::kIid)
            return GetInterface(static_cast<IKsPin*>(this), object);
        return CBaseInputPin::NonDelegatingQueryInterface(iid, object);
    }
    HRESULT CheckMediaType(const CMediaType* mt) override {
        return mt && *mt->Type() == *AnalogType(_audio).Type() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }

private:
    bool _audio;
};

// Nothing streams over an analog connection; one small buffer keeps the connection whole.
class AnalogOut final : public FixedTypeOutputPin, public MediumPin {
public:
    AnalogOut(SimulatedCrossbar* filter, CCritSec* lock, HRESULT* hr, LPCWSTR name, bool audio,
              std::vector<KSPIN_MEDIUM> mediums);
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IKsPin::kIid)
            return GetInterface(static_cast<IKsPin*>(this), object);
        return FixedTypeOutputPin::NonDelegatingQueryInterface(iid, object);
    }
    HRESULT CheckMediaType(const CMediaType* mt) override {
        return mt && *mt->Type() == *OfferedType().Type() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
};

class SimulatedCrossbar final : public CBaseFilter, public IPersistPropertyBag, public IAMCrossbar {
public:
    SimulatedCrossbar(IUnknown* outer, HRESULT* hr)
        : CBaseFilter("Simulated crossbar", outer, &_lock, CLSID_SimulatedCrossbar, hr) {}
    ~SimulatedCrossbar() override {
        for (CBasePin* pin : _pins)
            delete pin;
    }

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IPersistPropertyBag::kIid)
            return GetInterface(static_cast<IPersistPropertyBag*>(this), object);
        if (iid == IAMCrossbar::kIid)
            return GetInterface(static_cast<IAMCrossbar*>(this), object);
        return CBaseFilter::NonDelegatingQueryInterface(iid, object);
    }

    int GetPinCount() override { return static_cast<int>(_pins.size()); }
    CBasePin* GetPin(int index) override {
        return index >= 0 && static_cast<size_t>(index) < _pins.size() ? _pins[static_cast<size_t>(index)] : nullptr;
    }

    // CBaseFilter and IPersistPropertyBag both inherit IPersist; this one override serves both.
    HRESULT GetClassID(CLSID* clsid) override { return CBaseFilter::GetClassID(clsid); }
    HRESULT InitNew() override { return S_OK; }
    HRESULT Load(IPropertyBag* bag, IErrorLog*) override {
        if (!bag)
            return E_POINTER;
        LONG number = 0;
        _state = SimulatedDevice::FromBag(bag, &number);
        if (!_state)
            return E_FAIL;
        HRESULT hr = S_OK;
        const SimulatedModel& model = _state->model;
        int n = 0;
        const LONG device = number;
        for (const SimulatedCrossbarPin& pin : model.crossbar_inputs) {
            _names.push_back(u"In " + std::u16string(1, char16_t(u'0' + n++)));
            std::vector<KSPIN_MEDIUM> mediums;
            // Pins are linked when their mediums agree; the device number goes in beside the link
            // so that two cards of one model can be told apart.
            if (model.tuner && pin.physical_type == PhysConn_Video_Tuner)
                mediums.push_back(SimulatedMedium(device, kTunerVideoLink));
            if (model.tuner && pin.physical_type == PhysConn_Audio_Tuner)
                mediums.push_back(SimulatedMedium(device, kTunerAudioLink));
            // All inputs are pushed before any output, so a pin's position follows from its
            // IAMCrossbar index: on the model "card", with six inputs, input 4 is pin 4 and output
            // 1 is pin 7.
            _pins.push_back(new AnalogIn(this, &_lock, &hr, _names.back().c_str(), IsAudio(pin.physical_type), mediums));
        }
        n = 0;
        for (const SimulatedCrossbarPin& pin : model.crossbar_outputs) {
            _names.push_back(u"Out " + std::u16string(1, char16_t(u'0' + n++)));
            std::vector<KSPIN_MEDIUM> mediums;
            if (pin.physical_type == PhysConn_Video_VideoDecoder)
                mediums.push_back(SimulatedMedium(device, kDecoderLink));
            _pins.push_back(
                new AnalogOut(this, &_lock, &hr, _names.back().c_str(), IsAudio(pin.physical_type), mediums));
            // The first input of the output's own kind is the starting route; -1 stays when there
            // is none. On "card" the video output gets input 0, the tuner, and the audio output
            // gets input 4, the tuner's sound.
            LONG first = -1;
            for (size_t i = 0; i < model.crossbar_inputs.size() && first < 0; ++i)
                if (IsAudio(model.crossbar_inputs[i].physical_type) == IsAudio(pin.physical_type))
                    first = static_cast<LONG>(i);
            _routed.push_back(first);
        }
        // The card keeps its routes while its filters are bound anew.
        if (_state->crossbar_routes.size() == _routed.size())
            _routed = _state->crossbar_routes;
        _state->crossbar_routes = _routed;
        // Show reads _routed, so it runs once the table is settled; without this loop the device
        // would not learn its video input until the first Route.
        for (LONG output = 0; output < static_cast<LONG>(_routed.size()); ++output)
            Show(output);
        return hr;
    }
    HRESULT Save(IPropertyBag*, BOOL, BOOL) override { return E_NOTIMPL; }

    // IAMCrossbar
    HRESULT get_PinCounts(LONG* outputs, LONG* inputs) override {
        if (!outputs || !inputs)
            return E_POINTER;
        *outputs = static_cast<LONG>(_state->model.crossbar_outputs.size());
        *inputs = static_cast<LONG>(_state->model.crossbar_inputs.size());
        return _state->Call("IAMCrossbar::get_PinCounts");
    }
    HRESULT CanRoute(LONG output, LONG input) override {
        // S_FALSE says that both pins exist but are of different kinds; a pin out of range is an
        // error. Video connector codes lie below PhysConn_Audio_Tuner and audio codes from it
        // upward, so comparing IsAudio is enough.
        if (!Valid(output, input))
            return E_INVALIDARG;
        return IsAudio(_state->model.crossbar_inputs[static_cast<size_t>(input)].physical_type) ==
                       IsAudio(_state->model.crossbar_outputs[static_cast<size_t>(output)].physical_type)
                   ? S_OK
                   : S_FALSE;
    }
    HRESULT Route(LONG output, LONG input) override {
        // Logged before any check, so a refused request shows in the log too. A failure set with
        // FailNext comes back here, before the routes change.
        const HRESULT failure =
            _state->Call("IAMCrossbar::Route(" + std::to_string(output) + "," + std::to_string(input) + ")");
        if (FAILED(failure))
            return failure;
        // FAILED would let S_FALSE pass, so the answer is compared with S_OK; a route across kinds
        // and a pin out of range both end as E_INVALIDARG.
        if (CanRoute(output, input) != S_OK)
            return E_INVALIDARG;
        _routed[static_cast<size_t>(output)] = input;
        // The copy in the device state is what the next filter bound to this card starts from in
        // Load.
        _state->crossbar_routes = _routed;
        Show(output);
        return S_OK;
    }
    HRESULT get_IsRoutedTo(LONG output, LONG* input) override {
        if (!input)
            return E_POINTER;
        if (output < 0 || static_cast<size_t>(output) >= _routed.size())
            return E_INVALIDARG;
        *input = _routed[static_cast<size_t>(output)];
        return S_OK;
    }
    HRESULT get_CrossbarPinInfo(BOOL is_input, LONG index, LONG* related, LONG* physical_type) override {
        if (!related || !physical_type)
            return E_POINTER;
        // The related number counts within the same list: on "card" video input 0 names input 4,
        // the tuner's sound, and input 4 names 0. The models use -1 for a pin with no partner.
        const auto& list = is_input ? _state->model.crossbar_inputs : _state->model.crossbar_outputs;
        if (index < 0 || static_cast<size_t>(index) >= list.size())
            return E_INVALIDARG;
        *related = list[static_cast<size_t>(index)].related;
        *physical_type = list[static_cast<size_t>(index)].physical_type;
        return S_OK;
    }

private:
    // The decoder's output tells the card's picture which input it shows.
    void Show(LONG output) {
        const SimulatedModel& model = _state->model;
        if (model.crossbar_outputs[static_cast<size_t>(output)].physical_type != PhysConn_Video_VideoDecoder)
            return;
        const LONG input = _routed[static_cast<size_t>(output)];
        _state->routed_video = input;
        _state->tuner_routed =
            input >= 0 &&
            model.crossbar_inputs[static_cast<size_t>(input)].physical_type == PhysConn_Video_Tuner;
    }
    bool Valid(LONG output, LONG input) const {
        return output >= 0 && input >= 0 && static_cast<size_t>(output) < _state->model.crossbar_outputs.size() &&
               static_cast<size_t>(input) < _state->model.crossbar_inputs.size();
    }

    CCritSec _lock;
    // Set by Load; holding it keeps the state alive after the device is unplugged.
    std::shared_ptr<SimulatedDeviceState> _state;
    std::vector<CBasePin*> _pins;
    std::vector<std::u16string> _names;
    // Indexed by output; an entry is an input index, or -1 for no route.
    std::vector<LONG> _routed;
};

AnalogIn::AnalogIn(SimulatedCrossbar* filter, CCritSec* lock, HRESULT* hr, LPCWSTR name, bool audio,
                   std::vector<KSPIN_MEDIUM> mediums)
    : CBaseInputPin("Crossbar input", filter, lock, hr, name), MediumPin(std::move(mediums)), _audio(audio) {}

AnalogOut::AnalogOut(SimulatedCrossbar* filter, CCritSec* lock, HRESULT* hr, LPCWSTR name, bool audio,
                     std::vector<KSPIN_MEDIUM> mediums)
    : FixedTypeOutputPin("Crossbar output", filter, lock, hr, name, AnalogType(audio), 1),
      MediumPin(std::move(mediums)) {}

}  // namespace

HRESULT CreateSimulatedCrossbar(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<SimulatedCrossbar>(outer, iid, object);
}

}  // namespace fw::test
