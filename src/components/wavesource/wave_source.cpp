/*
 * Records a sound card input and delivers it as a live PCM stream in a filter graph.
 * WaveSourceStream opens the input before its worker starts; the worker then reads block after
 * block, applies the mix level, publishes the peak and delivers the block when capture is on.
 * WaveSource holds the settings both sides share: atomics for capture, mix level and peak, and a
 * mutex for the device names. Loaded from a device record, it also gets a LinePin for each
 * recording input of that card, which works the card's own mixer through a short-lived CardMixer.
 * RegisterInputDevices makes the records that Load later reads.
 */
#include "components/wavesource/wave_source.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/graph/base_filter.h"
#include "platform/graph/buffer_request.h"
#include "platform/graph/capture_devices.h"
#include "platform/graph/media_type.h"
#include "platform/graph/source.h"
#include "platform/multimedia/mixer_api.h"
#include "platform/multimedia/sound_input.h"
#include "platform/object/persist.h"
#include "platform/object/utf.h"
#include "platform/object/variant.h"
#include "platform/object/class_factory.h"
#include "platform/object/trace.h"
#include "platform/system/clock.h"

namespace fw::wavesource {
namespace {

constexpr int kBlocksPerSecond = 10;  // samples of 100 ms
// The worker's sleep while there is nothing to read; it bounds how late a run or a command is
// noticed.
constexpr uint32_t kIdleWaitMs = 5;

// The format offered to a connecting filter, and the one used to find the default input's name
// before any connection.
WAVEFORMATEX DefaultFormat() {
    return PcmWaveFormat(44100, 16, 2);
}

bool IsRecordablePcm(const CMediaType& mt) {
    // The pointer and size are tested before the cast below, which reads a whole WAVEFORMATEX.
    if (mt.majortype != MEDIATYPE_Audio || mt.subtype != MEDIASUBTYPE_PCM || mt.formattype != FORMAT_WaveFormatEx ||
        !mt.pbFormat || mt.cbFormat < sizeof(WAVEFORMATEX))
        return false;
    const auto& w = *reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
    // Later code leans on these limits: the rate and the block alignment are divisors in
    // FillBuffer, and ReadBlock treats anything other than 16 bits as 8. The alignment has to
    // agree with the other fields, 4 for 16-bit stereo.
    return w.wFormatTag == WAVE_FORMAT_PCM && (w.wBitsPerSample == 8 || w.wBitsPerSample == 16) && w.nChannels > 0 &&
           w.nChannels <= 8 && w.nSamplesPerSec >= 1000 && w.nSamplesPerSec <= 192000 &&
           w.nBlockAlign == w.nChannels * w.wBitsPerSample / 8;
}

// The card's recording inputs: the recording destination's sources of the mixer device of that
// name, each with the item of the recording selection that chooses it (-1 when none does) and the
// line's volume control (0 when it has none).
struct RecordingLine {
    std::string name;
    int item = -1;
    DWORD volume = 0;
    // The bounds of the volume control; they mean nothing while volume is 0.
    LONG minimum = 0;
    LONG maximum = 0;
};

class CardMixer {
public:
    // Opens the first mixer device of that name. When none matches or opens, the handle stays null
    // and the methods report failure or an empty list, so callers need no separate check.
    explicit CardMixer(const std::string& device) {
        const UINT count = mixerGetNumDevs();
        for (UINT i = 0; i < count && !_handle; ++i) {
            MIXERCAPSA caps{};
            // A name that fills szPname may lack its terminating zero, hence the bounded length.
            if (mixerGetDevCapsA(i, &caps, sizeof(caps)) == MMSYSERR_NOERROR &&
                device == std::string(caps.szPname, strnlen(caps.szPname, sizeof(caps.szPname))) &&
                mixerOpen(&_handle, i, 0, 0, 0) != MMSYSERR_NOERROR)
                _handle = nullptr;
            // Overwritten for each device tried. The loop ends at the one that opened, so the
            // count left over belongs to the open handle.
            _destinations = caps.cDestinations;
        }
    }
    ~CardMixer() {
        if (_handle)
            mixerClose(_handle);
    }
    // A copy would close the same handle twice.
    CardMixer(const CardMixer&) = delete;
    CardMixer& operator=(const CardMixer&) = delete;

    // The recording destination's line; false when the device has none.
    bool Recording(MIXERLINEA* line) {
        for (DWORD d = 0; _handle && d < _destinations; ++d) {
            *line = MIXERLINEA{};
            line->cbStruct = sizeof(*line);
            line->dwDestination = d;
            // Destinations are searched by component type because their order differs between
            // cards.
            if (mixerGetLineInfoA(_handle, line, MIXER_GETLINEINFOF_DESTINATION) == MMSYSERR_NOERROR &&
                line->dwComponentType == MIXERLINE_COMPONENTTYPE_DST_WAVEIN)
                return true;
        }
        return false;
    }
    // The recording selection (a single or a multiple select), with its item texts.
    bool Selection(const MIXERLINEA& recording, MIXERCONTROLA* control, std::vector<std::string>* items) {
        // A card has one kind or the other. The single select is tried first, and a control
        // without items counts as absent.
        for (const DWORD type : {MIXERCONTROL_CONTROLTYPE_MUX, MIXERCONTROL_CONTROLTYPE_MIXER}) {
            if (!Control(recording.dwLineID, type, control) || control->cMultipleItems == 0)
                continue;
            std::vector<MIXERCONTROLDETAILS_LISTTEXTA> texts(control->cMultipleItems);
            // One channel times cMultipleItems is the number of texts the mixer writes, which is
            // exactly the size of the vector.
            MIXERCONTROLDETAILS details{sizeof(details), control->dwControlID, 1, control->cMultipleItems,
                                        sizeof(MIXERCONTROLDETAILS_LISTTEXTA), texts.data()};
            if (mixerGetControlDetailsA(_handle, &details, MIXER_GETCONTROLDETAILSF_LISTTEXT) != MMSYSERR_NOERROR)
                return false;
            // The texts stay in the control's order, since their positions are the item numbers
            // that Select and Selected take.
            items->clear();
            for (const auto& text : texts)
                items->emplace_back(text.szName, strnlen(text.szName, sizeof(text.szName)));
            return true;
        }
        return false;
    }
    // Pairs each source line with its selection item by comparing names. With the items
    // "Microphone" and "Line In", the line "Line In" gets item 1. A name not found in the list
    // keeps -1, and the line is then treated as always on.
    std::vector<RecordingLine> Lines() {
        std::vector<RecordingLine> lines;
        MIXERLINEA recording{};
        if (!Recording(&recording))
            return lines;
        MIXERCONTROLA selection{};
        std::vector<std::string> items;
        const bool selectable = Selection(recording, &selection, &items);
        for (DWORD s = 0; s < recording.cConnections; ++s) {
            MIXERLINEA source{};
            source.cbStruct = sizeof(source);
            source.dwDestination = recording.dwDestination;
            source.dwSource = s;
            // A source that cannot be read is left out, while the others are still listed.
            if (mixerGetLineInfoA(_handle, &source, MIXER_GETLINEINFOF_SOURCE) != MMSYSERR_NOERROR)
                continue;
            RecordingLine line;
            line.name.assign(source.szName, strnlen(source.szName, sizeof(source.szName)));
            if (selectable) {
                const auto at = std::find(items.begin(), items.end(), line.name);
                if (at != items.end())
                    line.item = int(at - items.begin());
            }
            MIXERCONTROLA volume{};
            // The volume control is optional. Its bounds are kept with its id so that a level can
            // be scaled later without asking the card again.
            if (Control(source.dwLineID, MIXERCONTROL_CONTROLTYPE_VOLUME, &volume)) {
                line.volume = volume.dwControlID;
                line.minimum = volume.Bounds.lMinimum;
                line.maximum = volume.Bounds.lMaximum;
            }
            lines.push_back(std::move(line));
        }
        return lines;
    }
    // Turns one item of the recording selection on or off; a single select turns the others off.
    bool Select(int item, bool on) {
        MIXERCONTROLA selection{};
        std::vector<LONG> values;
        // The mixer takes the values of all items in one call, so the present ones are read first;
        // otherwise changing one item would reset the others of a multiple select.
        if (!ReadSelection(item, &selection, &values))
            return false;
        // A single select allows one item on, so the old choice is cleared first. Turning an item
        // off clears just that item and chooses no other.
        if (selection.dwControlType == MIXERCONTROL_CONTROLTYPE_MUX && on)
            std::fill(values.begin(), values.end(), 0);
        values[size_t(item)] = on ? 1 : 0;
        MIXERCONTROLDETAILS details = SelectionDetails(selection, &values);
        return mixerSetControlDetails(_handle, &details, MIXER_SETCONTROLDETAILSF_VALUE) == MMSYSERR_NOERROR;
    }
    // False means the state could not be read, and `on` then keeps its old value.
    bool Selected(int item, bool* on) {
        MIXERCONTROLA selection{};
        std::vector<LONG> values;
        if (!ReadSelection(item, &selection, &values))
            return false;
        *on = values[size_t(item)] != 0;
        return true;
    }
    bool ReadValue(DWORD control, LONG* value) {
        // One channel makes the mixer treat the control as uniform, so a single LONG stands for
        // left and right together. The item count is 0 because a volume is not a list.
        MIXERCONTROLDETAILS details{sizeof(details), control, 1, 0, sizeof(LONG), value};
        return _handle && mixerGetControlDetailsA(_handle, &details, MIXER_GETCONTROLDETAILSF_VALUE) == MMSYSERR_NOERROR;
    }
    bool WriteValue(DWORD control, LONG value) {
        MIXERCONTROLDETAILS details{sizeof(details), control, 1, 0, sizeof(LONG), &value};
        return _handle && mixerSetControlDetails(_handle, &details, MIXER_SETCONTROLDETAILSF_VALUE) == MMSYSERR_NOERROR;
    }

private:
    // The recording selection's control and the on or off value of each of its items, when `item`
    // is one of them.
    bool ReadSelection(int item, MIXERCONTROLA* selection, std::vector<LONG>* values) {
        MIXERLINEA recording{};
        std::vector<std::string> items;
        // The order matters: each test fills what the next one needs, and the range test comes
        // last because the number of items is known only then. Select and Selected index the
        // values without a check of their own after this succeeds.
        if (item < 0 || !Recording(&recording) || !Selection(recording, selection, &items) ||
            size_t(item) >= items.size())
            return false;
        // One value for each item. SelectionDetails tells the mixer to use cMultipleItems entries,
        // so a shorter vector would be overrun.
        values->assign(items.size(), 0);
        MIXERCONTROLDETAILS details = SelectionDetails(*selection, values);
        return mixerGetControlDetailsA(_handle, &details, MIXER_GETCONTROLDETAILSF_VALUE) == MMSYSERR_NOERROR;
    }
    // The result points into `values`, so the vector must neither be resized nor destroyed before
    // the mixer call is done.
    static MIXERCONTROLDETAILS SelectionDetails(const MIXERCONTROLA& selection, std::vector<LONG>* values) {
        return {sizeof(MIXERCONTROLDETAILS), selection.dwControlID, 1, selection.cMultipleItems, sizeof(LONG),
                values->data()};
    }
    bool Control(DWORD line, DWORD type, MIXERCONTROLA* control) {
        *control = MIXERCONTROLA{};
        control->cbStruct = sizeof(*control);
        MIXERLINECONTROLSA query{};
        query.cbStruct = sizeof(query);
        query.dwLineID = line;
        query.dwControlType = type;
        // Room for a single control, as the by-type query returns the first one of that type on
        // the line. `control` is cleared first, so it is changed even when the line has no such
        // control.
        query.cControls = 1;
        query.cbmxctrl = sizeof(*control);
        query.pamxctrl = control;
        return _handle && mixerGetLineControlsA(_handle, &query, MIXER_GETLINECONTROLSF_ONEBYTYPE) == MMSYSERR_NOERROR;
    }

    // Null when no device matched; each mixer call is guarded by it, directly or through
    // Recording.
    HMIXER _handle = nullptr;
    DWORD _destinations = 0;
};

// The mixer face of a card's input: a level and an on switch, never mono, pan or tone settings.
class LevelOnlyMixer : public IAMAudioInputMixer {
public:
    // The switch and level methods are left to the two deriving classes: LinePin works the card's
    // mixer with them, WaveSource scales the samples itself.
    HRESULT put_Mono(BOOL) override { return E_NOTIMPL; }
    HRESULT get_Mono(BOOL*) override { return E_NOTIMPL; }
    HRESULT put_Pan(double) override { return E_NOTIMPL; }
    HRESULT get_Pan(double*) override { return E_NOTIMPL; }
    HRESULT put_Treble(double) override { return E_NOTIMPL; }
    HRESULT get_Treble(double*) override { return E_NOTIMPL; }
    HRESULT get_TrebleRange(double*) override { return E_NOTIMPL; }
    HRESULT put_Bass(double) override { return E_NOTIMPL; }
    HRESULT get_Bass(double*) override { return E_NOTIMPL; }
    HRESULT get_BassRange(double*) override { return E_NOTIMPL; }
};

// One recording input of the card as an input pin named for it. Nothing connects to it: it stands
// for the socket, and its mixer face chooses the input on the card and sets its recording level.
class LinePin final : public CBasePin, public LevelOnlyMixer {
public:
    // The base is initialised before the members, so it reads line.name before _line takes the
    // line over. The pin keeps the device's name and not a mixer handle; each call below opens the
    // mixer and closes it again.
    LinePin(CBaseFilter* filter, CCritSec* lock, HRESULT* hr, std::string device, RecordingLine line)
        : CBasePin("wave source line", filter, lock, hr, Utf8ToUtf16(line.name).c_str(), PINDIR_INPUT),
          _device(std::move(device)),
          _line(std::move(line)) {}

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IAMAudioInputMixer::kIid)
            return GetInterface(static_cast<IAMAudioInputMixer*>(this), object);
        return CBasePin::NonDelegatingQueryInterface(iid, object);
    }
    // Refusing every type is what keeps the pin from being connected.
    HRESULT CheckMediaType(const CMediaType*) override { return VFW_E_TYPE_NOT_ACCEPTED; }
    HRESULT BeginFlush() override { return S_OK; }
    HRESULT EndFlush() override { return S_OK; }

    HRESULT put_Enable(BOOL enable) override {
        // A line without a selection item is always recorded, so switching it on succeeds without
        // doing anything and switching it off is impossible.
        if (_line.item < 0)
            return enable ? S_OK : E_NOTIMPL;  // the card records it without a choice
        return CardMixer(_device).Select(_line.item, enable != FALSE) ? S_OK : E_FAIL;
    }
    HRESULT get_Enable(BOOL* enable) override {
        if (!enable)
            return E_POINTER;
        // Stays true for a line without a selection item.
        bool on = true;
        if (_line.item >= 0 && !CardMixer(_device).Selected(_line.item, &on))
            return E_FAIL;
        *enable = on ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT put_MixLevel(double level) override {
        // Written as a negated range so that NaN, which fails every comparison, is refused as
        // well.
        if (!(level >= 0.0 && level <= 1.0))
            return E_INVALIDARG;
        if (!_line.volume)
            return E_NOTIMPL;
        // Maps 0 to 1 onto the control's own range. With bounds 0 and 65535, a level of 0.5 gives
        // 32767.5, rounded to 32768.
        const LONG value = _line.minimum + LONG(std::lround(level * double(_line.maximum - _line.minimum)));
        return CardMixer(_device).WriteValue(_line.volume, value) ? S_OK : E_FAIL;
    }
    HRESULT get_MixLevel(double* level) override {
        if (!level)
            return E_POINTER;
        LONG value = 0;
        if (!_line.volume)
            return E_NOTIMPL;
        if (!CardMixer(_device).ReadValue(_line.volume, &value))
            return E_FAIL;
        // A control whose bounds are equal has no range to divide by and reads as 0.
        const LONG span = _line.maximum - _line.minimum;
        *level = span > 0 ? double(value - _line.minimum) / double(span) : 0.0;
        return S_OK;
    }

private:
    std::string _device;
    RecordingLine _line;
};

class WaveSource;

// The output pin and its worker. The input is opened on the thread that calls Active, used by the
// worker, and closed again when the worker ends.
class WaveSourceStream final : public CSourceStream, public IAMStreamControl {
public:
    WaveSourceStream(WaveSource* filter, HRESULT* hr);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IAMStreamControl::kIid)
            return GetInterface(static_cast<IAMStreamControl*>(this), object);
        return CSourceStream::NonDelegatingQueryInterface(iid, object);
    }

    // IAMStreamControl: at once only. A stop ends the stream after the block being delivered, so
    // that the filters below finish what they hold; the graph's next run streams again.
    HRESULT StartAt(const REFERENCE_TIME* start, DWORD) override {
        if (start)
            return E_NOTIMPL;
        // Withdraws a stop the worker has not acted on yet. Once the end of the stream has been
        // sent, the loop stays ended until it is entered anew.
        _stop_asked = false;
        return S_OK;
    }
    HRESULT StopAt(const REFERENCE_TIME* stop, BOOL, DWORD) override {
        if (stop)
            return E_NOTIMPL;
        // The worker looks at this flag between two blocks, so the call returns before the stream
        // has ended.
        _stop_asked = true;
        return S_OK;
    }

    HRESULT CheckMediaType(const CMediaType* mt) override {
        return mt && IsRecordablePcm(*mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    // Offers one type, the default format. A connecting filter may propose other PCM formats,
    // which CheckMediaType judges.
    HRESULT GetMediaType(CMediaType* mt) override {
        const WAVEFORMATEX format = DefaultFormat();
        mt->InitMediaType();
        mt->SetType(&MEDIATYPE_Audio);
        mt->SetSubtype(&MEDIASUBTYPE_PCM);
        mt->SetFormatType(&FORMAT_WaveFormatEx);
        mt->SetFormat(reinterpret_cast<const BYTE*>(&format), sizeof(format));
        mt->SetSampleSize(format.nBlockAlign);
        return S_OK;
    }
    HRESULT SetMediaType(const CMediaType* mt) override {
        const HRESULT hr = CSourceStream::SetMediaType(mt);
        // Copied only after the base has accepted the type. The cast relies on the type having
        // passed CheckMediaType, which makes sure that a whole WAVEFORMATEX is there.
        if (SUCCEEDED(hr))
            _format = *reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat);
        return hr;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        // A buffer has to hold a whole block, because FillBuffer fails on a smaller sample.
        return SetBuffersAtLeast(allocator, request, 8, LONG(BlockBytes()));
    }

    HRESULT Active() override;
    HRESULT OnThreadCreate() override;
    // Closing the input here frees the device when streaming stops and lets the next Active open
    // it in the format agreed by then.
    HRESULT OnThreadDestroy() override {
        _input.reset();
        return S_OK;
    }
    HRESULT DoBufferProcessingLoop() override;
    HRESULT FillBuffer(IMediaSample* sample) override;

private:
    size_t BlockBytes() const {
        // Counted in whole frames, so a block never splits one. At 44100 Hz in 16-bit stereo this
        // is 4410 * 4 = 17640 bytes; at 11025 Hz the division drops half a frame and gives 1102
        // frames.
        return size_t(std::max<DWORD>(1, _format.nSamplesPerSec / kBlocksPerSecond)) * _format.nBlockAlign;
    }
    // Reads one block, applies the mix level and measures it.
    bool ReadBlock(BYTE* data, size_t bytes);

    WaveSource* _source;
    // The connected format; the block size, the time stamps and the sample width all come from it.
    WAVEFORMATEX _format = DefaultFormat();
    std::unique_ptr<SoundInput> _input;
    // Takes the blocks that are measured but not delivered while capture is off.
    std::vector<BYTE> _scratch;
    // Frames put into samples since the worker started. Blocks that are merely monitored do not
    // count, so time stamps carry on without a gap when capture is switched on again.
    uint64_t _frames_sent = 0;
    // Set by the thread that calls StopAt, read by the worker.
    std::atomic<bool> _stop_asked{false};
};

// The filter with its control interfaces. Its mixer face scales the samples after recording, while
// the faces of the LinePins change the card itself. The worker reads the public atomics directly.
class WaveSource final : public CSource,
                         public IWaveSourceControl,
                         public LevelOnlyMixer,
                         public IPersistPropertyBag {
public:
    WaveSource(IUnknown* outer, HRESULT* hr) : CSource(kFilterName, outer, CLSID_WaveSource, hr) {
        _stream = new WaveSourceStream(this, hr);
    }

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IWaveSourceControl::kIid)
            return GetInterface(static_cast<IWaveSourceControl*>(this), object);
        if (iid == IAMAudioInputMixer::kIid)
            return GetInterface(static_cast<IAMAudioInputMixer*>(this), object);
        if (iid == IPersistPropertyBag::kIid)
            return GetInterface(static_cast<IPersistPropertyBag*>(this), object);
        return CSource::NonDelegatingQueryInterface(iid, object);
    }

    // Made through a device of the audio input category, the source records that mixer device's
    // input, named by the device's friendly name, and like any capture device delivers what it
    // records until told to only monitor.
    HRESULT GetClassID(CLSID* clsid) override { return CSource::GetClassID(clsid); }
    HRESULT InitNew() override { return S_OK; }
    HRESULT Load(IPropertyBag* bag, IErrorLog*) override {
        if (!bag)
            return E_POINTER;
        COleVariant value;
        // Setting the type beforehand asks the bag for a string; any other type in return is
        // refused.
        value.vt = VT_BSTR;
        if (FAILED(bag->Read(u"FriendlyName", &value, nullptr)) || value.vt != VT_BSTR)
            return E_FAIL;
        std::lock_guard lock(_name_lock);
        // A null BSTR is a valid empty string, and an empty name selects the default input.
        _input_device = Utf16ToUtf8(value.bstrVal ? value.bstrVal : u"");
        // With the name known here, DeviceName need not open an input to find it.
        _device_name = _input_device;
        _capture = true;
        // Loading again replaces the line pins of the earlier device.
        _lines.clear();
        HRESULT hr = S_OK;
        for (RecordingLine& line : CardMixer(_input_device).Lines())
            _lines.push_back(std::make_unique<LinePin>(this, pStateLock(), &hr, _input_device, std::move(line)));
        // Tells pin enumerators that the list has changed, so they start over instead of walking
        // an outdated one.
        IncrementPinVersion();
        return S_OK;
    }

    // The output first, then the card's recording inputs.
    int GetPinCount() override { return CSource::GetPinCount() + int(_lines.size()); }
    CBasePin* GetPin(int index) override {
        const int outputs = CSource::GetPinCount();
        if (index < outputs)
            return CSource::GetPin(index);
        // With one output, index 1 is the first recording line. An index past the last line gives
        // null.
        return size_t(index - outputs) < _lines.size() ? _lines[size_t(index - outputs)].get() : nullptr;
    }
    HRESULT Save(IPropertyBag*, BOOL, BOOL) override { return E_NOTIMPL; }

    // The mixer device whose input is recorded; empty for the card's default input.
    std::string InputDevice() {
        std::lock_guard lock(_name_lock);
        return _input_device;
    }

    // The peak of the block read last, as a percentage of full scale; 0 until the first block.
    HRESULT GetLevel(LONG* level) override {
        if (!level)
            return E_POINTER;
        *level = _level.load();
        return S_OK;
    }
    HRESULT GetDeviceName(char name[32]) override {
        if (!name)
            return E_POINTER;
        // Called without holding the name lock, because DeviceName takes it and std::mutex cannot
        // be locked twice by one thread.
        std::string device = DeviceName();
        std::memset(name, 0, 32);
        // At most 31 bytes are copied into the cleared buffer, so the name always ends in a zero.
        std::memcpy(name, device.data(), std::min<size_t>(device.size(), 31));
        return S_OK;
    }
    HRESULT SetCapture(LONG capture) override {
        // The worker checks this before each block, so a change takes effect while the graph runs.
        _capture = capture != 0;
        return S_OK;
    }
    HRESULT put_MixLevel(double level) override {
        // NaN is refused here too. Levels stop at 1, so the mix can lower a sample but never push
        // it out of range.
        if (!(level >= 0.0 && level <= 1.0))
            return E_INVALIDARG;
        _mix_level = level;
        return S_OK;
    }
    HRESULT get_MixLevel(double* level) override {
        if (!level)
            return E_POINTER;
        *level = _mix_level.load();
        return S_OK;
    }
    // One line, always recording.
    HRESULT put_Enable(BOOL enable) override { return enable ? S_OK : E_NOTIMPL; }
    HRESULT get_Enable(BOOL* enable) override {
        if (!enable)
            return E_POINTER;
        *enable = TRUE;
        return S_OK;
    }

    // The worker polls this on each pass to tell running from paused.
    bool IsRunningNow() const { return m_State == State_Running; }

    std::string DeviceName() {
        std::lock_guard lock(_name_lock);
        // The input is opened just for its name and closed at the end of this block. If that fails
        // the name stays empty, and the next call tries again.
        if (_device_name.empty()) {
            // Known before the graph runs: the name of the input as it opens now.
            std::unique_ptr<SoundInput> probe = SoundInput::Open(DefaultFormat());
            _device_name = probe ? probe->Name() : "";
        }
        return _device_name;
    }
    void SetDeviceName(std::string name) {
        std::lock_guard lock(_name_lock);
        _device_name = std::move(name);
    }

    // Off by default, so a source made directly just monitors; Load switches it on.
    std::atomic<bool> _capture{false};
    std::atomic<double> _mix_level{1.0};
    std::atomic<LONG> _level{0};

private:
    WaveSourceStream* _stream;
    // Guards the two names below, which control calls and the start of streaming may use at the
    // same time.
    std::mutex _name_lock;
    std::string _device_name;
    std::string _input_device;
    // One pin for each recording input of the loaded device; empty for a source not loaded from a
    // device.
    std::vector<std::unique_ptr<LinePin>> _lines;
};

WaveSourceStream::WaveSourceStream(WaveSource* filter, HRESULT* hr)
    : CSourceStream("wave source output", hr, filter, u"Capture"), _source(filter) {}

// The input opens before the worker starts, so that a missing or busy input fails the pause
// cleanly and leaves no worker behind.
HRESULT WaveSourceStream::Active() {
    // An unconnected pin opens nothing, and an input that is already open is kept.
    if (IsConnected() && !_input) {
        std::string error;
        const std::string device = _source->InputDevice();
        _input = device.empty() ? SoundInput::Open(_format, &error) : SoundInput::OpenDevice(device, _format, &error);
        if (!_input) {
            TracePrintf("WaveSource - %s\n", error.c_str());
            return E_FAIL;
        }
        // The name of the input that was really opened replaces a guessed or earlier one.
        _source->SetDeviceName(_input->Name());
    }
    // The base starts the worker, so this comes last: OnThreadCreate fails without an input.
    return CSourceStream::Active();
}

HRESULT WaveSourceStream::OnThreadCreate() {
    // Each new worker starts its time stamps at zero and forgets a stop asked of the previous one.
    _frames_sent = 0;
    _stop_asked = false;
    return _input ? S_OK : E_FAIL;
}

bool WaveSourceStream::ReadBlock(BYTE* data, size_t bytes) {
    if (!_input || !_input->Read(data, bytes))
        return false;
    // Read once, so a level changed meanwhile does not alter the gain in the middle of a block.
    const double mix = _source->_mix_level.load();
    int peak = 0;
    if (_format.wBitsPerSample == 16) {
        auto* samples = reinterpret_cast<int16_t*>(data);
        for (size_t i = 0; i < bytes / 2; ++i) {
            int v = samples[i];
            // At full level the samples stay untouched. The peak is taken from the scaled value,
            // so the meter follows the mix level.
            if (mix < 1.0)
                samples[i] = int16_t(v = int(std::lround(v * mix)));
            peak = std::max(peak, std::abs(v));
        }
        // Working in int lets abs(-32768) fit; that peak gives exactly 100, and one of 16384 gives
        // 50.
        _source->_level = LONG(peak * 100 / 32768);
    } else {
        for (size_t i = 0; i < bytes; ++i) {
            // 8-bit PCM is unsigned with silence at 128. A byte of 28 is -100; at mix 0.5 it
            // becomes -50, is stored as 78 and counts as a level of 39.
            int v = int(data[i]) - 128;
            if (mix < 1.0)
                data[i] = BYTE(128 + (v = int(std::lround(v * mix))));
            peak = std::max(peak, std::abs(v));
        }
        _source->_level = LONG(peak * 100 / 128);
    }
    return true;
}

HRESULT WaveSourceStream::FillBuffer(IMediaSample* sample) {
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)))
        return E_FAIL;
    const size_t bytes = BlockBytes();
    // The size is tested first, so that a buffer too small for the block is never written to.
    if (size_t(sample->GetSize()) < bytes || !ReadBlock(data, bytes))
        return E_FAIL;
    const DWORD frames = DWORD(bytes / _format.nBlockAlign);
    // Both times come from the running frame count rather than from adding up durations, so
    // rounding never accumulates and each stop equals the next start. The first 4410 frames at
    // 44100 Hz end at 1000000 units, which is 100 ms.
    REFERENCE_TIME start = REFERENCE_TIME(_frames_sent) * UNITS / _format.nSamplesPerSec;
    _frames_sent += frames;
    REFERENCE_TIME stop = REFERENCE_TIME(_frames_sent) * UNITS / _format.nSamplesPerSec;
    sample->SetTime(&start, &stop);
    sample->SetActualDataLength(LONG(bytes));
    // Each block of PCM can be played without the ones before it.
    sample->SetSyncPoint(TRUE);
    return S_OK;
}

// A live source: nothing is read while paused; while running the input is read without pause, and
// delivered only in capture mode.
HRESULT WaveSourceStream::DoBufferProcessingLoop() {
    Command command;
    bool was_running = false;
    bool ended = false;  // by a stop of the stream
    do {
        // Runs until a command is waiting; the commands are dealt with below the inner loop.
        while (!CheckRequest(&command)) {
            // The end is announced once. `ended` then keeps the worker idle but still answering
            // commands.
            if (_stop_asked && !ended) {
                DeliverEndOfStream();
                ended = true;
            }
            if (!_source->IsRunningNow() || ended) {
                // Makes the next run restart the input before its first read.
                was_running = false;
                Clock::SleepMs(kIdleWaitMs);
                continue;
            }
            if (!was_running) {
                _input->Restart();
                was_running = true;
            }
            // While monitoring, blocks are still read so that the level stays current, but nothing
            // goes downstream.
            if (!_source->_capture) {
                _scratch.resize(BlockBytes());
                if (!ReadBlock(_scratch.data(), _scratch.size())) {
                    m_pFilter->NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
                    return E_FAIL;
                }
                continue;
            }
            IMediaSample* sample = nullptr;
            // No buffer may be had while the stream is stopping. The short sleep avoids a busy
            // loop, and going round again lets the pending command be seen.
            if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0))) {
                Clock::SleepMs(1);
                continue;
            }
            const HRESULT hr = FillBuffer(sample);
            if (hr == S_OK) {
                // The sample is released on both paths, whatever the outcome. Any result but S_OK
                // means the filter below takes no more data, so the loop ends without reporting an
                // error.
                const HRESULT delivered = Deliver(sample);
                sample->Release();
                if (delivered != S_OK)
                    return S_OK;
            } else {
                sample->Release();
                // A failed read ends the stream first, so the filters below do not wait for more,
                // and then reports the error to the graph.
                DeliverEndOfStream();
                m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
                return hr;
            }
        }
        // CheckRequest only peeks at a command. Run and pause are answered here; a stop is left
        // unanswered for the thread procedure, which takes it once the loop has returned.
        if (command == CMD_RUN || command == CMD_PAUSE)
            Reply(S_OK);
        else if (command != CMD_STOP)
            Reply(DWORD(E_UNEXPECTED));
    } while (command != CMD_STOP);
    return S_FALSE;
}

constexpr const char* kModuleFile = "WaveSource.ax";
// The class is created by its id through CreateWaveSource; the module has no named entries.
const ClassEntry kClasses[] = {{CLSID_WaveSource, kFilterName, CreateWaveSource}};
const ModuleRecord kModule{kModuleFile, kClasses, {}};
// Registers the module during static initialisation. It has to follow kModule, as objects in one
// source file are initialised in order.
const ModuleRegistration kRegistration{kModule};
// The sound cards are listed afresh each time the audio inputs are.
[[maybe_unused]] const bool kScanned = (graph::SetDeviceScanner(CLSID_AudioInputDeviceCategory, &RegisterInputDevices), true);

}  // namespace

HRESULT CreateWaveSource(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<WaveSource>(outer, iid, object);
}

const ModuleRecord& WaveSourceModule() {
    return kModule;
}

void RegisterInputDevices() {
    static std::mutex lock;
    // Remembers the names across calls, so a repeated scan adds just the new cards. Cards that
    // share a name get one record, matching CardMixer, which opens the first device of a name.
    static std::set<std::string> registered;
    // Held for the whole scan, so two scans at once cannot register a card twice.
    std::lock_guard guard(lock);
    const UINT count = mixerGetNumDevs();
    for (UINT i = 0; i < count; ++i) {
        MIXERCAPSA caps{};
        if (mixerGetDevCapsA(i, &caps, sizeof(caps)) != MMSYSERR_NOERROR)
            continue;
        const std::string name(caps.szPname, strnlen(caps.szPname, sizeof(caps.szPname)));
        if (name.empty() || !registered.insert(name).second)
            continue;
        graph::DeviceRecord record;
        record.category = CLSID_AudioInputDeviceCategory;
        // Load reads this name back and hands it to CardMixer, which compares it with the mixer's
        // own, so it has to be passed on unchanged.
        record.friendly_name = Utf8ToUtf16(name);
        record.clsid = CLSID_WaveSource;
        graph::RegisterDevice(record);
    }
}

}  // namespace fw::wavesource
