/*
 * Combines video and audio input pins into one MPEG output, either inside a filter graph or in
 * push mode with a settings block. Pausing a stopped filter, or SetOwner, leads to StartRun, which
 * resets the shared state and wakes an executor thread; RunStep then does the multiplexing one
 * step at a time, and StopRun waits for it to finish before it parks the thread. The filter's own
 * lock guards settings and pin changes, while _engine_lock guards a running step, and settings
 * cannot be changed through SetParam while _running is set. Presets and settings blocks also
 * decide how many input pins may exist.
 */
#include "filters/mpeg/mux/mux_filter.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "filters/mpeg/file_writer.h"
#include "filters/mpeg/mux/audio_input_pin.h"
#include "filters/mpeg/mux/output_pin.h"
#include "filters/mpeg/mux/video_input_pin.h"
#include "platform/object/class_factory.h"
#include "platform/object/trace.h"

namespace fw::mpeg {

namespace {

// Ids whose values a fixed preset or a bare PES stream decides.
constexpr bool IsLockedId(LONG id) { return id >= kMuxRateBound && id <= kMuxSparse; }
// These ids are stored and reported as exactly 0 or 1. The middle test is a range, so the numeric
// order of the ids from kMuxCsps to kMuxAudioLock matters when an id is added or moved.
constexpr bool IsBooleanId(LONG id) {
    return id == kMuxPadPacks || (id >= kMuxCsps && id <= kMuxAudioLock) || id == kMuxSparse || id == kMuxMce;
}

// Where the settings block keeps each value.
struct BlockField {
    size_t offset;
    LONG id;
};
// Offsets are in bytes from the start of the block, and each value takes four bytes. Every id here
// needs a case in SettingSlot, because ReadSettingsBlock writes through the returned pointer
// without testing it. kMuxMce has a slot but no entry, so a block leaves it unchanged.
constexpr BlockField kBlockFields[] = {
    {4, kMuxFamily},         {476, kMuxRate},           {480, kMuxPreset},         {484, kMuxProgramNumber},
    {488, kMuxRateBound},    {492, kMuxPackSize},       {496, kMuxPadPacks},       {500, kMuxPacketsPerPack},
    {504, kMuxCsps},         {508, kMuxVariableRate},   {512, kMuxSparse},         {516, kMuxVideoLock},
    {520, kMuxVideoAlignment}, {524, kMuxMaxVideoPins}, {532, kMuxAudioLock},      {536, kMuxAudioAlignment},
    {540, kMuxMaxAudioPins}, {548, kMuxPmtPid},         {552, kMuxPcrPid},         {556, kMuxSitPid},
    {560, kMuxPatInterval},  {564, kMuxSitInterval},    {568, kMuxPcrInterval},
};
// End of the last field: 568 + 4 = 572. Open refuses a smaller block, which keeps the reads in
// ReadSettingsBlock inside the buffer. A field added beyond this point must raise it.
constexpr size_t kBlockReadEnd = 572;

// Builds the value byte by byte, so neither the alignment of the pointer nor the byte order of the
// machine matters. The bytes 3C 02 00 00 give 0x23C, which is 572.
uint32_t ReadLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

// Counts afresh on each call, because a pin's active state can change without the list being told.
// Like FirstFree and FirstActive, it takes no lock itself.
template <class Pin>
int MuxPinList<Pin>::FreePinCount() const {
    return int(std::count_if(pins.begin(), pins.end(), [](Pin* pin) { return !pin->IsActivePin(); }));
}
template <class Pin>
Pin* MuxPinList<Pin>::FirstFree() const {
    for (Pin* pin : pins)
        if (!pin->IsActivePin())
            return pin;
    return nullptr;
}
template <class Pin>
Pin* MuxPinList<Pin>::FirstActive() const {
    for (Pin* pin : pins)
        if (pin->IsActivePin())
            return pin;
    return nullptr;
}

// Deletes the pins whether or not they are active, and restarts the numbering so that the next pin
// made would be number 1 again.
template <class Pin>
void MuxPinList<Pin>::ClearPins() {
    CAutoLock hold(&lock);
    for (Pin* pin : pins)
        delete pin;
    pins.clear();
    counter = 0;
}

// The template bodies live in this source file, so these instantiations are what other source
// files link against. A further pin type would need its own line here.
template class MuxPinList<CMPEGMuxVideoInputPin>;
template class MuxPinList<CMPEGMuxAudioInputPin>;

// Follows the COM creation rules: the result pointer is cleared first, and an aggregating outer
// object may ask only for IUnknown.
HRESULT CreateMultiplexerFilter(IUnknown* outer, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer && iid != IUnknown::kIid)
        return CLASS_E_NOAGGREGATION;
    HRESULT hr = S_OK;
    auto* mux = new (std::nothrow) CMPEGMux("Talverne MPEG 2 Multiplexer", outer, CLSID_TalverneMpeg2Multiplexer, &hr);
    if (!mux)
        return E_OUTOFMEMORY;
    // This temporary reference keeps the object alive through pin creation and the query. The
    // matching release leaves the caller's reference as the one that counts on success, and
    // destroys the filter on failure. The non-delegating calls are needed so that the counting
    // stays on this object and not on an outer one.
    mux->NonDelegatingAddRef();
    if (SUCCEEDED(hr))
        hr = mux->CreateFirstPins();
    if (SUCCEEDED(hr))
        hr = mux->NonDelegatingQueryInterface(iid, object);
    mux->NonDelegatingRelease();
    return hr;
}

// The filter passes itself as the lock for its base class, so CAutoLock lock(this) and the base
// class share one lock. Only the output pin is made here; the input pins follow in
// CreateFirstPins, once construction has succeeded.
CMPEGMux::CMPEGMux(const char* name, IUnknown* outer, REFCLSID clsid, HRESULT* hr)
    : CBaseFilter(name, outer, this, clsid, hr), CPersistStream(outer, hr) {
    _video_pins.prefix = u"VideoIn";
    _audio_pins.prefix = u"AudioIn";
    HRESULT pin_hr = S_OK;
    _output = std::make_unique<CMPEGMuxOutputPin>(this, &pin_hr, u"MPEG PS", _output_buffers);
    if (FAILED(pin_hr) && hr)
        *hr = pin_hr;
}

// The thread goes first because it was created with this filter as its executor and must not call
// into pins that are already deleted. The output pin goes last, after the inputs and the sink
// reference.
CMPEGMux::~CMPEGMux() {
    _thread.reset();
    _video_pins.ClearPins();
    _audio_pins.ClearPins();
    if (_sink)
        _sink->Release();
    _output.reset();
}

// Returns null when the limit is reached, memory runs out or the pin's constructor reports
// failure; in each case the list and its counter stay as they were. A maximum of -1 means no
// limit.
template <class Pin>
static Pin* CreatePin(CMPEGMux* mux, MuxPinList<Pin>& list) {
    CAutoLock lock(&list.lock);
    if (list.maximum != -1 && list.Count() >= list.maximum)
        return nullptr;
    // The name uses the running counter and not the pin count. RemovePin does not lower the
    // counter, so after VideoIn1 and VideoIn2 the next pin is VideoIn3 even if VideoIn1 has been
    // removed, and no two live pins share a name.
    const std::u16string name = list.prefix + [&] {
        const std::string digits = std::to_string(list.counter + 1);
        return std::u16string(digits.begin(), digits.end());
    }();
    HRESULT hr = S_OK;
    auto* pin = new (std::nothrow) Pin(mux, &hr, name.c_str());
    if (!pin)
        return nullptr;
    if (FAILED(hr)) {
        delete pin;
        return nullptr;
    }
    ++list.counter;
    pin->HoldForList();
    list.pins.push_back(pin);
    // A changed pin version tells anyone enumerating the pins that their enumeration is out of
    // date.
    mux->IncrementPinVersion();
    return pin;
}

HRESULT CMPEGMux::CreateFirstPins() {
    if (!_output)
        return E_FAIL;
    if (!CreatePin(this, _video_pins) || !CreatePin(this, _audio_pins))
        return E_FAIL;
    // The limits are copied from the settings only after the first pin of each kind exists.
    _video_pins.maximum = _settings.max_video;
    _audio_pins.maximum = _settings.max_audio;
    return S_OK;
}

// Keeps one unused video pin on offer so that a further stream can be connected. At the maximum
// CreatePin returns null, and that is accepted silently: there is simply no spare pin.
void CMPEGMux::EnsureFreeVideoPin() {
    CAutoLock lock(this);
    if (_video_pins.FreePinCount() == 0)
        CreatePin(this, _video_pins);
}

void CMPEGMux::EnsureFreeAudioPin() {
    CAutoLock lock(this);
    if (_audio_pins.FreePinCount() == 0)
        CreatePin(this, _audio_pins);
}

// Erases the pin from the list before deleting it, so the list never holds a dangling pointer. A
// pin that is not in the list is left alone, not deleted.
template <class Pin>
static void RemovePin(CMPEGMux* mux, MuxPinList<Pin>& list, Pin* pin) {
    CAutoLock lock(&list.lock);
    auto it = std::find(list.pins.begin(), list.pins.end(), pin);
    if (it == list.pins.end())
        return;
    list.pins.erase(it);
    delete pin;
    mux->IncrementPinVersion();
}

void CMPEGMux::DestroyPin(CMPEGMuxVideoInputPin* pin) { RemovePin(this, _video_pins, pin); }
void CMPEGMux::DestroyPin(CMPEGMuxAudioInputPin* pin) { RemovePin(this, _audio_pins, pin); }

// Sets the limit and trims the list to it, giving up only inactive pins. With three pins, one of
// them active, a maximum of 1 removes the two free ones. If too many are active the count stays
// above the limit. Zero is treated as 1, and -1 removes the limit. It does not store the number in
// _settings; callers do that.
void CMPEGMux::SetMaxPins(bool video, int maximum) {
    auto apply = [&](auto& list) {
        if (maximum == 0)
            maximum = 1;
        list.maximum = maximum;
        if (maximum != -1) {
            while (list.Count() > maximum) {
                auto* spare = list.FirstFree();
                if (!spare)
                    break;
                RemovePin(this, list, spare);
            }
        }
        // If trimming left only active pins, a spare is tried again. CreatePin still checks the
        // limit, so with one active pin and a maximum of 1 nothing is added. An empty list stays
        // empty.
        if (list.Count() >= 1 && list.FreePinCount() == 0)
            CreatePin(this, list);
    };
    if (video)
        apply(_video_pins);
    else
        apply(_audio_pins);
}

HRESULT CMPEGMux::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    if (iid == ISpecifyPropertyPages::kIid)
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), object);
    if (iid == IPersistStream::kIid)
        return GetInterface(static_cast<IPersistStream*>(this), object);
    if (iid == IGetSetParam::kIid)
        return GetInterface(static_cast<IGetSetParam*>(this), object);
    if (iid == IKALThreadExecutor::kIid)
        return GetInterface(static_cast<IKALThreadExecutor*>(this), object);
    // One pointer answers both ids, so a client asking for the push interface of the filter
    // reaches the same object as one asking for the splicer interface.
    if (iid == tlvnMPEG::IPushStream::kIid || iid == tlvnSplicer::ISplicerMult::kIid)
        return GetInterface(static_cast<tlvnSplicer::ISplicerMult*>(this), object);
    return CBaseFilter::NonDelegatingQueryInterface(iid, object);
}

int CMPEGMux::GetPinCount() { return _video_pins.Count() + _audio_pins.Count() + 1; }

// The order is the output pin, then video, then audio. With two video pins and one audio pin,
// index 3 becomes 2 after the output is skipped, then 0 after the video pins, which selects the
// first audio pin. Indexes shift when a video pin is added or removed.
CBasePin* CMPEGMux::GetPin(int index) {
    if (index < 0)
        return nullptr;
    if (index == 0)
        return _output.get();
    --index;
    if (index < _video_pins.Count())
        return _video_pins.pins[size_t(index)];
    index -= _video_pins.Count();
    if (index < _audio_pins.Count())
        return _audio_pins.pins[size_t(index)];
    return nullptr;
}

HRESULT CMPEGMux::GetPages(CAUUID* pages) {
    if (!pages)
        return E_POINTER;
    // The array must come from the COM task allocator, because the caller frees it with
    // CoTaskMemFree.
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(2 * sizeof(GUID)));
    if (!pages->pElems) {
        pages->cElems = 0;
        return E_OUTOFMEMORY;
    }
    pages->cElems = 2;
    pages->pElems[0] = CLSID_MuxProp;
    pages->pElems[1] = CLSID_MuxPropPar;
    return S_OK;
}

// Maps an id to its field, so GetParam, SetParam and ReadSettingsBlock share one table. Null means
// the id is unknown. The pointer goes straight into _settings, so writing through it skips every
// check.
LONG* CMPEGMux::SettingSlot(LONG id) {
    Settings& s = _settings;
    switch (id) {
    case kMuxFamily: return &s.family;
    case kMuxPreset: return &s.preset;
    case kMuxRate: return &s.mux_rate;
    case kMuxRateBound: return &s.rate_bound;
    case kMuxPackSize: return &s.pack_size;
    case kMuxPadPacks: return &s.pad_packs;
    case kMuxPacketsPerPack: return &s.packets_per_pack;
    case kMuxCsps: return &s.csps;
    case kMuxVariableRate: return &s.variable_rate;
    case kMuxVideoLock: return &s.video_lock;
    case kMuxAudioLock: return &s.audio_lock;
    case kMuxVideoAlignment: return &s.video_alignment;
    case kMuxAudioAlignment: return &s.audio_alignment;
    case kMuxMaxVideoPins: return &s.max_video;
    case kMuxMaxAudioPins: return &s.max_audio;
    case kMuxProgramNumber: return &s.program;
    case kMuxPmtPid: return &s.pmt_pid;
    case kMuxPcrPid: return &s.pcr_pid;
    case kMuxSitPid: return &s.sit_pid;
    case kMuxPatInterval: return &s.pat_interval;
    case kMuxSitInterval: return &s.sit_interval;
    case kMuxPcrInterval: return &s.pcr_interval;
    case kMuxSparse: return &s.sparse;
    case kMuxMce: return &s.mce;
    default: return nullptr;
    }
}

LONG CMPEGMux::Setting(LONG id) {
    LONG* slot = SettingSlot(id);
    return slot ? *slot : 0;
}

// An unknown id gives S_FALSE, which counts as success to SUCCEEDED and leaves the value
// untouched. SetParam therefore compares with S_OK and turns this result into E_INVALIDARG.
HRESULT CMPEGMux::GetParam(LONG id, LONG* value) {
    if (!value)
        return E_POINTER;
    CAutoLock lock(this);
    LONG* slot = SettingSlot(id);
    if (!slot)
        return S_FALSE;
    *value = IsBooleanId(id) ? (*slot ? 1 : 0) : *slot;
    return S_OK;
}

// Checks run from general to specific: running state, known id, locked id, unchanged value, then
// the rules of the single id. The nested GetParam call takes the filter lock again, which is
// allowed because the lock is recursive.
HRESULT CMPEGMux::SetParam(LONG id, LONG value) {
    CAutoLock lock(this);
    if (_running)
        return VFW_E_WRONG_STATE;
    LONG current = 0;
    if (GetParam(id, &current) != S_OK)
        return E_INVALIDARG;
    const bool locked = _settings.family == kFamilyPes || IsFixedPreset(uint32_t(_settings.preset));
    if (locked && IsLockedId(id)) {
        if (id == kMuxRateBound)
            return value > current ? E_INVALIDARG : S_OK;
        return value == current ? S_OK : E_INVALIDARG;
    }
    if (IsBooleanId(id))
        value = value ? 1 : 0;
    // An unchanged value succeeds before the range checks below and does not mark the settings as
    // changed. So a PCR PID of 0 set by a preset can be written back, although the range test
    // would refuse 0 as a new value.
    if (value == current)
        return S_OK;
    LONG* slot = SettingSlot(id);
    HRESULT hr = S_OK;
    switch (id) {
    case kMuxFamily:
        if (value != kFamilyProgram && value != kFamilyTransport)
            return E_INVALIDARG;
        // The new family is passed in because _settings.family still holds the old one at this
        // point. The pin limits that follow replace those the preset has just set.
        ApplyPreset(value, 0);
        _settings.family = value;
        _settings.preset = 0;
        _preset_fixed = false;
        _settings.max_video = 1;
        _settings.max_audio = 8;
        SetMaxPins(true, 1);
        SetMaxPins(false, 8);
        // An existing output connection was made for the old family, so it is renegotiated; the
        // result of that becomes the result of the call.
        if (m_pGraph && _output->IsConnected())
            hr = ReconnectPin(_output.get(), nullptr);
        break;
    case kMuxPreset:
        if (_settings.family == kFamilyPes && IsFixedPreset(uint32_t(value)))
            return E_INVALIDARG;
        hr = ApplyPreset(_settings.family, value);
        if (FAILED(hr))
            return hr;
        _preset_fixed = true;
        break;
    case kMuxRate:
        // A bound of 0 or less places no upper limit on the rate.
        if (_settings.rate_bound > 0 && value > _settings.rate_bound)
            return E_INVALIDARG;
        *slot = value;
        break;
    case kMuxRateBound:
        *slot = value;
        // Keeps the rate within the new bound: a rate of 9000000 with a bound lowered to 8000000
        // becomes 8000000.
        _settings.mux_rate = std::min(_settings.mux_rate, value);
        break;
    case kMuxMaxVideoPins:
    case kMuxMaxAudioPins: {
        const bool video = id == kMuxMaxVideoPins;
        // A limit below the present number of pins is refused, not enforced by removal. With three
        // pins, 2 fails and 3 succeeds, so SetMaxPins has nothing to trim on this path.
        if (value < (video ? _video_pins.Count() : _audio_pins.Count()))
            return E_INVALIDARG;
        *slot = value;
        SetMaxPins(video, value);
        break;
    }
    case kMuxProgramNumber:
        if (value == 0)
            return E_INVALIDARG;
        *slot = value;
        break;
    case kMuxPmtPid:
    case kMuxPcrPid:
    case kMuxSitPid:
        // Both ends are allowed: 16 and 8190 pass, 15 and 8191 do not.
        if (value < 16 || value > 8190)
            return E_INVALIDARG;
        *slot = value;
        break;
    case kMuxPatInterval:
    case kMuxSitInterval:
        if (value < 10000 || value > 10000000)
            return E_INVALIDARG;
        *slot = value;
        break;
    case kMuxPcrInterval:
        if (value < 10000 || value > 7000000)
            return E_INVALIDARG;
        *slot = value;
        break;
    default:
        *slot = value;
        break;
    }
    _settings_changed = true;
    return hr;
}

// Writes common defaults first, then the family's values, then the preset's, so later steps win: a
// transport family sets a pack size of 188, but the kSubDvd preset replaces it with 2048. The
// default case sets no pack size, so outside the transport family the earlier one remains. The
// caller must hold the filter lock and pass the family explicitly.
HRESULT CMPEGMux::ApplyPreset(int family, LONG preset) {
    Settings& s = _settings;
    const int video_pins = _video_pins.Count();
    const int audio_pins = _audio_pins.Count();
    // Check before anything changes, so that a refusal leaves the settings as they were.
    if ((preset == LONG(kSubVcd) && (video_pins > 1 || audio_pins > 1)) ||
        (preset == LONG(kSubSvcd) && (video_pins > 1 || audio_pins > 2)) ||
        (preset == LONG(kSubDvd) && (video_pins > 1 || audio_pins > 8)))
        return E_INVALIDARG;
    s.video_alignment = s.audio_alignment = s.mux_rate = 0;
    s.video_lock = s.audio_lock = 1;
    s.csps = 0;
    s.variable_rate = 1;
    s.pad_packs = 0;
    s.sparse = 1;
    s.max_audio = s.max_video = 1;
    if (family == kFamilyTransport) {
        s.pack_size = 188;
        s.packets_per_pack = 0;
        s.pad_packs = 1;
    }
    switch (uint32_t(preset)) {
    case kSubVcd:
        s.pack_size = 2324;
        s.packets_per_pack = 1;
        s.rate_bound = 1411200;
        s.pad_packs = s.csps = 1;
        s.variable_rate = s.sparse = 0;
        break;
    case kSubSvcd:
        s.pack_size = 2324;
        s.packets_per_pack = 1;
        s.video_alignment = 1;
        s.rate_bound = 2788800;
        s.max_audio = 2;
        s.pad_packs = 1;
        break;
    case kSubDvd:
        s.pack_size = 2048;
        s.packets_per_pack = 1;
        s.rate_bound = 10080000;
        s.max_audio = 8;
        s.pad_packs = 1;
        break;
    case kSubMtrm:
    case kSubTshv:
    case kSubTsmv:
        s.sit_interval = s.pat_interval = 900000;
        s.pcr_interval = 300000;
        s.program = 1;
        s.rate_bound = preset == LONG(kSubTshv) ? 33000000 : preset == LONG(kSubTsmv) ? 1820739 : 19800000;
        s.pmt_pid = preset == LONG(kSubMtrm) ? 110 : 129;
        s.pcr_pid = preset == LONG(kSubMtrm) ? 4095 : preset == LONG(kSubTshv) ? 308 : 0;
        s.sit_pid = 31;
        s.sparse = 0;
        break;
    default:
        s.max_audio = 8;
        s.rate_bound = 20080000;
        s.sit_interval = s.pat_interval = 7000000;
        s.pcr_interval = 6000000;
        s.program = 1;
        s.pmt_pid = 16;
        s.pcr_pid = 0;
        s.sit_pid = 31;
        break;
    }
    // Done after the switch, when both limits are final; free pins beyond them are deleted here.
    SetMaxPins(true, s.max_video);
    SetMaxPins(false, s.max_audio);
    s.preset = preset;
    return S_OK;
}

void CMPEGMux::ReadSettingsBlock(const uint8_t* block) {
    for (const BlockField& field : kBlockFields) {
        const LONG value = LONG(ReadLe32(block + field.offset));
        LONG* slot = SettingSlot(field.id);
        *slot = IsBooleanId(field.id) ? (value ? 1 : 0) : value;
    }
    // The loop only stores numbers, so the pin lists are brought into line with the new limits
    // afterwards.
    SetMaxPins(true, _settings.max_video);
    SetMaxPins(false, _settings.max_audio);
}

MuxOutputBuffer& CMPEGMux::Output() { return _output->Buffer(); }

// The small threshold of 0x4000 (16384) applies only when audio is active without video. Active
// video, or no active input at all, gives 0x100000 (1048576).
uint32_t CMPEGMux::DeliveryThreshold() {
    const bool video = _video_pins.FirstActive() != nullptr;
    const bool audio = _audio_pins.FirstActive() != nullptr;
    return !video && audio ? 0x4000 : 0x100000;
}

HRESULT CMPEGMux::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
    return CBaseFilter::JoinFilterGraph(graph, name);
}

template <class Call>
static void ForEachInput(CMPEGMux* mux, Call&& call) {
    for (auto* pin : mux->VideoPins().pins)
        call(static_cast<CBaseInputPin*>(pin), pin->IsActivePin());
    for (auto* pin : mux->AudioPins().pins)
        call(static_cast<CBaseInputPin*>(pin), pin->IsActivePin());
}

// Starts the multiplexer only on the way from stopped to paused, and only if there is somewhere to
// send output.
HRESULT CMPEGMux::Pause() {
    CAutoLock lock(this);
    if (m_State == State_Paused)
        return S_OK;
    const FILTER_STATE before = m_State;
    // With neither a connected output nor push mode, the state is moved ahead by hand. The test
    // below then fails, so StartRun is skipped and only the base class runs.
    if (!_output->IsConnected() && !_push_mode)
        m_State = State_Paused;
    HRESULT hr = S_OK;
    if (before == State_Stopped && m_State == State_Stopped) {
        hr = StartRun();
        if (SUCCEEDED(hr))
            hr = CBaseFilter::Pause();
    } else {
        hr = CBaseFilter::Pause();
    }
    if (FAILED(hr))
        return hr;
    bool any_active = false;
    ForEachInput(this, [&](CBaseInputPin* pin, bool active) {
        any_active |= active;
        // An unconnected pin gets its end of stream here, since no upstream filter will ever send
        // one.
        if (!pin->IsConnected() || before == State_Running)
            pin->EndOfStream();
    });
    // With no active input no data will arrive, so downstream is told at once that the stream has
    // ended.
    if (!any_active && _output->IsConnected())
        _output->DeliverEndOfStream();
    return hr;
}

HRESULT CMPEGMux::Stop() {
    CAutoLock lock(this);
    if (m_State == State_Stopped)
        return S_OK;
    bool any_active = false;
    ForEachInput(this, [&](CBaseInputPin*, bool active) { any_active |= active; });
    // Allows only 10 ms for the multiplex to finish. The result is ignored, so the filter stops
    // even after a timeout.
    if (any_active && (_output->IsConnected() || _push_mode))
        StopRun(10);
    return CBaseFilter::Stop();
}

// Prepares a fresh run and may be called again after StopRun, which suspends the thread but keeps
// it for reuse. Every failure path puts _running back to false; otherwise SetParam would go on
// refusing changes.
HRESULT CMPEGMux::StartRun() {
    _finished = false;
    _engine_error = S_OK;
    _flush_count = 0;
    _running = true;
    if (!_thread) {
        CKALExecutorThread* thread = nullptr;
        if (FAILED(CreateKALExecutorThread(this, &thread))) {
            _running = false;
            return E_FAIL;
        }
        _thread.reset(thread);
        // The event is attached before the thread starts, so that setting it can wake the executor
        // from the beginning.
        _thread->SetExtraHandle(&_event);
        if (FAILED(_thread->Start(64 * 1024))) {
            _thread.reset();
            _running = false;
            return E_FAIL;
        }
    }
    HRESULT hr;
    {
        // State is reset under the engine lock, because RunStep uses the same state under it. The
        // output lock is taken inside the engine lock; code that needs both should keep that
        // order.
        CAutoLock engine(&_engine_lock);
        _state = MuxState{};
        _scan.Reset();
        {
            CAutoLock out(Output().Lock());
            Output().Reserve(_settings.family == kFamilyProgram ? 15000000 : 3000000);
        }
        hr = SetupState();
    }
    if (FAILED(hr)) {
        _running = false;
        return hr;
    }
    // S_FALSE: a pushed stream is set up by the executor once its data shows what it is.
    _thread->Resume(THREAD_PRIORITY_HIGHEST);
    // Wakes the thread for its first RunStep; later steps are triggered by RunStep itself or by
    // new events.
    _event.Set();
    return S_OK;
}

// Ends the active inputs, then waits until the multiplex finishes, fails or runs out of time. A
// timeout of -1 stands for 5000 ms. It returns S_OK if the run finished or never started, the
// engine's error if there was one, and VFW_E_TIMEOUT otherwise.
HRESULT CMPEGMux::StopRun(LONG timeout_ms) {
    if (timeout_ms == -1)
        timeout_ms = 5000;
    ForEachInput(this, [](CBaseInputPin* pin, bool active) {
        if (active)
            pin->EndOfStream();
    });
    // A multiplex that never started has nothing to finish.
    const bool was_running = _running;
    // Reference time counts units of 100 ns, so one millisecond is 10000: a timeout of 10 ms adds
    // 100000.
    const REFERENCE_TIME until = fw::graph::ClockNow() + REFERENCE_TIME(timeout_ms) * 10000;
    while (was_running && !_finished && _engine_error == S_OK && fw::graph::ClockNow() < until) {
        // Both events are set on each turn, since progress may depend on the executor's event or
        // on the output pin's. The engine lock is not held here, so RunStep can go on working.
        _event.Set();
        _output->Event().Set();
        std::this_thread::yield();
    }
    const bool complete = _finished || !was_running;
    if (_thread)
        _thread->Suspend();
    {
        // RunStep tests _running under this lock, so the flag cannot change in the middle of a
        // step.
        CAutoLock engine(&_engine_lock);
        _running = false;
    }
    ForEachInput(this, [](CBaseInputPin* pin, bool) { pin->Inactive(); });
    if (!complete && FAILED(_engine_error))
        return _engine_error;
    if (!complete) {
        TracePrintf("CMPEGMux::StopRun - the multiplex did not finish within %d ms\n", int(timeout_ms));
        return VFW_E_TIMEOUT;
    }
    return S_OK;
}

// Does one unit of work and always returns -1; more work is requested by setting _event. Setup and
// stream start are tried on every step, so a run whose streams are not ready yet picks up later. A
// success code other than S_OK, such as S_FALSE, means wait for the next event.
LONG CMPEGMux::RunStep() {
    CAutoLock engine(&_engine_lock);
    if (!_running || _finished || FAILED(_engine_error))
        return -1;
    HRESULT hr = SetupState();
    if (hr == S_OK)
        hr = StartStreams();
    // A stream with nothing queued yet: the start is tried again when data arrives.
    if (hr == E_FAIL && !_state.started)
        return -1;
    if (hr == S_OK)
        hr = Step();
    if (FAILED(hr)) {
        AbortWith(hr);
        return -1;
    }
    if (hr == S_OK)
        _event.Set();
    return -1;
}

void CMPEGMux::AbortWith(HRESULT hr) {
    // The error is recorded first: it ends the wait in StopRun and makes later RunStep calls
    // return at once. Setting the output pin's event then releases a thread waiting on it.
    _engine_error = hr;
    TracePrintf("CMPEGMux - multiplexing stopped (%08x)\n", unsigned(hr));
    NotifyEvent(EC_ERRORABORT, hr, 0);
    _output->Event().Set();
}

// Several inputs may flush at the same time, but downstream sees one flush. With two inputs the
// count goes 0, 1, 2 and only the first step sends the begin; on the way back only the step from 1
// to 0 sends the end.
void CMPEGMux::BeginFlushOutput() {
    CAutoLock lock(&_flush_lock);
    if (_flush_count++ == 0) {
        _output->DeliverReady();
        _output->DeliverBeginFlush();
    }
}

void CMPEGMux::EndFlushOutput() {
    CAutoLock lock(&_flush_lock);
    // An end without a matching begin is ignored, which also covers a flush that was open when
    // StartRun set the count to zero.
    if (_flush_count > 0 && --_flush_count == 0)
        _output->DeliverEndFlush();
}

HRESULT CMPEGMux::SetOwner(tlvnMPEG::IBufferSink* owner) {
    {
        CAutoLock lock(this);
        // The new owner is referenced before the old one is released, so setting the same owner
        // twice cannot destroy it in between. Null is accepted and just drops the old owner.
        if (owner)
            owner->AddRef();
        if (_sink)
            _sink->Release();
        _sink = owner;
    }
    return StartRun();
}

HRESULT CMPEGMux::Push(const uint8_t* data, const tlvnMPEG::PushDescriptor*) {
    // Pushed data reaches the filter through its pins' push faces.
    if (_sink && data)
        _sink->BufferConsumed(data);
    return E_INVALIDARG;
}

// The sink reference is kept until StopRun returns, so the sink stays available while the run is
// finishing.
HRESULT CMPEGMux::End() {
    const HRESULT hr = StopRun(5000);
    CAutoLock lock(this);
    if (_sink) {
        _sink->Release();
        _sink = nullptr;
    }
    _push_mode = false;
    return hr;
}

HRESULT CMPEGMux::OpenFile(const char* file, const tlvnSplicer::SpliceParamBlock* block) {
    tlvnMPEG::IPushStream* writer = nullptr;
    if (FAILED(CreateInternalFileWriter(file, block, &writer)) || writer == nullptr)
        return E_FAIL;
    const HRESULT hr = Open(writer, block);
    // Drops the reference from creation whether or not Open succeeded, so whatever uses the writer
    // from here on needs a reference of its own.
    writer->Release();
    return hr;
}

HRESULT CMPEGMux::Open(tlvnMPEG::IPushStream* sink, const tlvnSplicer::SpliceParamBlock* block) {
    if (!block)
        return E_POINTER;
    CAutoLock lock(this);
    const auto* bytes = reinterpret_cast<const uint8_t*>(block);
    // The first two bytes hold the block size, low byte first: 3C 02 means 572, the smallest size
    // accepted.
    const size_t size = size_t(bytes[0]) | size_t(bytes[1]) << 8;
    if (size < kBlockReadEnd)
        return E_INVALIDARG;
    try {
        // The size is rounded up to a whole number of units and the buffer filled with zeros, so
        // the part beyond the caller's data reads as zero.
        _block.assign((size + kSpliceBlockUnit - 1) / kSpliceBlockUnit * kSpliceBlockUnit, 0);
    } catch (const std::bad_alloc&) {
        return E_FAIL;
    }
    std::memcpy(_block.data(), bytes, size);
    _push_mode = true;
    ReadSettingsBlock(_block.data());
    HRESULT hr = _output->PrepareStreaming(sink);
    // The output pin pushes from a pool of five buffers: the sink must be able to hand them back.
    if (SUCCEEDED(hr) && sink)
        hr = sink->SetOwner(_output.get());
    // A failed open leaves push mode and returns to a limit of one pin of each kind. The values
    // read from the block stay in _settings.
    if (FAILED(hr)) {
        _push_mode = false;
        SetMaxPins(true, 1);
        SetMaxPins(false, 1);
    }
    return hr;
}

// Video pins are searched before audio pins and the first match wins, so an id used by both leads
// to the video pin. On success the caller owns a reference and must release it; an unknown id
// leaves the pointer null.
HRESULT CMPEGMux::GetStreamPush(LONG id, tlvnMPEG::IPushStream** push) {
    if (!push)
        return E_POINTER;
    *push = nullptr;
    CAutoLock lock(this);
    for (auto* pin : _video_pins.pins)
        if (pin->RequestedId() == id)
            return pin->NonDelegatingQueryInterface(tlvnMPEG::IPushStream::kIid, reinterpret_cast<void**>(push));
    for (auto* pin : _audio_pins.pins)
        if (pin->RequestedId() == id)
            return pin->NonDelegatingQueryInterface(tlvnMPEG::IPushStream::kIid, reinterpret_cast<void**>(push));
    return E_NOINTERFACE;
}

}  // namespace fw::mpeg
