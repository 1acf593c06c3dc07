/*
 * Gives simulated camcorders their shared behaviour: loading a tape file, pacing the samples that
 * come in, and answering transport calls. A sample passes through Receive, which checks that the
 * device is plugged in, holds the sample until its time and then hands it to RecordIn of the
 * derived class. The transport methods log their call on the device state and turn to the
 * Transport() the derived class supplies. Load has to succeed before Run or these methods, because
 * it finds the state they dereference. Run sets the start tick from which the input pin measures
 * due times.
 */
#include "support/simulated_camcorder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "platform/object/variant.h"
#include "platform/system/clock.h"

namespace fw::test {
namespace {

constexpr DWORD kIdleWaitMs = 5;

}  // namespace

TapeFile ReadTapeFile(const std::string& path) {
    TapeFile tape;
    struct stat status {};
    // The file type is tested before opening, because on some systems a folder can be opened for
    // reading and fails only at the first read.
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return tape;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return tape;
    char block[1 << 16];
    size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0)
        tape.bytes.insert(tape.bytes.end(), block, block + got);
    // A short count from fread means either the end or an error, so the error flag tells them
    // apart; it has to be read before fclose ends the stream's life.
    const bool whole = std::ferror(file) == 0;
    std::fclose(file);
    if (!whole) {
        tape.bytes.clear();
        return tape;
    }
    tape.cassette = true;
    // This looks at the owner's write bit, not at whether this process could open the file for
    // writing.
    tape.writable = (status.st_mode & S_IWUSR) != 0;
    return tape;
}

// Signed, so that a position can be advanced by elapsed time times speed: 2 s of rewinding gives
// -20 s of tape, 5 s of the slowest forward shuttle gives 1 s.
double CamcorderTapeSpeed(LONG mode) {
    switch (mode) {
        case ED_MODE_PLAY:
        case ED_MODE_RECORD:
            return 1.0;
        case ED_MODE_FF:
        case ED_MODE_PLAY_FASTEST_FWD:
            return kCamcorderWindSpeed;
        case ED_MODE_REW:
        case ED_MODE_PLAY_FASTEST_REV:
            return -kCamcorderWindSpeed;
        case ED_MODE_PLAY_SLOWEST_FWD:
            return 0.2;
        case ED_MODE_PLAY_SLOWEST_REV:
            return -0.2;
        default:
            return 0.0;
    }
}

// Recording and stopping are not in the list, though recording has a speed above; a transport has
// to decide on those two itself.
bool IsCamcorderMotionMode(LONG mode) {
    for (LONG known : {ED_MODE_PLAY, ED_MODE_FREEZE, ED_MODE_FF, ED_MODE_REW, ED_MODE_PLAY_FASTEST_FWD,
                       ED_MODE_PLAY_SLOWEST_FWD, ED_MODE_PLAY_FASTEST_REV, ED_MODE_PLAY_SLOWEST_REV})
        if (mode == known)
            return true;
    return false;
}

DWORD PackBcdTimecode(int hours, int minutes, int seconds, int frames) {
    // Tens go to the high four bits and units to the low four: 34 gives 3 * 16 + 4 = 0x34, so
    // 12:34:56:07 packs to 0x12345607. Parts must lie within 0 to 99.
    const auto bcd = [](int value) { return static_cast<DWORD>(value / 10 * 16 + value % 10); };
    return bcd(hours) << 24 | bcd(minutes) << 16 | bcd(seconds) << 8 | bcd(frames);
}

// ---- the input pin

CamcorderInput::CamcorderInput(SimulatedCamcorder* camcorder, HRESULT* hr, const char16_t* name)
    : CBaseInputPin("Simulated camcorder input", camcorder, camcorder->pStateLock(), hr, name),
      _camcorder(camcorder) {}

HRESULT CamcorderInput::CheckMediaType(const CMediaType* mt) {
    return mt && _camcorder->TakesIn(*mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

bool CamcorderInput::WaitFor(REFERENCE_TIME start) {
    for (;;) {
        // Tested on each pass ahead of the clock, so a flush, a stop or an unplug ends the wait
        // within about one nap, even while the graph is paused.
        if (IsFlushing() || _camcorder->IsStoppedNow() || !_camcorder->Plugged())
            return false;
        if (_camcorder->IsRunningNow()) {
            // A start of 400000 is due 40 ms after the run began. Negative starts are raised to 0
            // first, since the cast to unsigned would make them due almost never.
            const uint64_t due =
                _camcorder->RunStartMs() + static_cast<uint64_t>(std::max<REFERENCE_TIME>(start, 0) / 10000);
            const uint64_t now = Clock::TickMs64();
            if (now >= due)
                return true;
            Clock::SleepMs(static_cast<uint32_t>(std::min<uint64_t>(due - now, kIdleWaitMs)));
            continue;
        }
        Clock::SleepMs(kIdleWaitMs);
    }
}

HRESULT CamcorderInput::OnTheBus() {
    if (_camcorder->Plugged())
        return S_OK;
    // The exchange lets one caller through per run, so the graph gets a single abort event however
    // many samples are refused.
    if (!_camcorder->_gone_told.exchange(true))
        _camcorder->NotifyEvent(EC_ERRORABORT, SimulatedCamcorder::kUnpluggedResult, 0);
    return SimulatedCamcorder::kUnpluggedResult;
}

HRESULT CamcorderInput::Receive(IMediaSample* sample) {
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    if (FAILED(hr = OnTheBus()))
        return hr;
    REFERENCE_TIME start = 0, stop = 0;
    if (FAILED(sample->GetTime(&start, &stop)))
        start = 0;
    // A false result has two causes, so the bus is asked again: an unplug returns the device's
    // error, a flush or stop the milder S_FALSE.
    if (!WaitFor(start)) {
        hr = OnTheBus();
        return FAILED(hr) ? hr : S_FALSE;
    }
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || !data)
        return E_POINTER;
    _camcorder->RecordIn(sample, data, static_cast<size_t>(std::max<LONG>(sample->GetActualDataLength(), 0)));
    return S_OK;
}

HRESULT CamcorderInput::BeginFlush() {
    // The base call is what makes IsFlushing true and so frees a Receive held in WaitFor; the
    // camcorder has been told by then.
    _camcorder->FlushedIn();
    return CBaseInputPin::BeginFlush();
}

HRESULT CamcorderInput::EndOfStream() {
    HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    if (FAILED(hr = OnTheBus()))
        return hr;
    // The camcorder closes its recording before the graph hears of completion, as the graph's
    // owner may act on the event at once.
    _camcorder->EndedIn();
    _camcorder->NotifyEvent(EC_COMPLETE, S_OK, 0);
    return S_OK;
}

// ---- the filter

HRESULT SimulatedCamcorder::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IPersistPropertyBag::kIid)
        return GetInterface(static_cast<IPersistPropertyBag*>(this), object);
    if (iid == IAMExtDevice::kIid)
        return GetInterface(static_cast<IAMExtDevice*>(this), object);
    if (iid == IAMExtTransport::kIid)
        return GetInterface(static_cast<IAMExtTransport*>(this), object);
    if (iid == IAMTimecodeReader::kIid)
        return GetInterface(static_cast<IAMTimecodeReader*>(this), object);
    return CSource::NonDelegatingQueryInterface(iid, object);
}

HRESULT SimulatedCamcorder::Load(IPropertyBag* bag, IErrorLog*) {
    if (!bag)
        return E_POINTER;
    if (_state)
        return E_UNEXPECTED;
    COleVariant number;
    number.vt = VT_I4;
    if (FAILED(bag->Read(u"SimulatedDevice", &number, nullptr)) || number.vt != VT_I4)
        return E_FAIL;
    _state = SimulatedDevice::Find(number.lVal);
    if (!_state)
        return E_FAIL;
    _number = number.lVal;
    const HRESULT failure = _state->Call("IBaseFilter::Bind");
    if (FAILED(failure)) {
        // Dropping the state lets Load be called again after a refused bind; with it kept, the
        // next call would return E_UNEXPECTED.
        _state.reset();
        return failure;
    }
    HRESULT hr = S_OK;
    _input = std::make_unique<CamcorderInput>(this, &hr, _input_name.c_str());
    return SUCCEEDED(hr) ? LoadTape(number.lVal) : hr;
}

int SimulatedCamcorder::GetPinCount() {
    return CSource::GetPinCount() + (_input ? 1 : 0);
}

CBasePin* SimulatedCamcorder::GetPin(int index) {
    const int outputs = CSource::GetPinCount();
    if (index < outputs)
        return CSource::GetPin(index);
    return index == outputs && _input ? _input.get() : nullptr;
}

HRESULT SimulatedCamcorder::FindPin(LPCWSTR id, IPin** pin) {
    if (_input && id && std::u16string_view(id) == _input_name) {
        if (!pin)
            return E_POINTER;
        *pin = _input.get();
        _input->AddRef();
        return S_OK;
    }
    return CSource::FindPin(id, pin);
}

HRESULT SimulatedCamcorder::Run(REFERENCE_TIME start) {
    // The start tick is set before the base class marks the filter as running, because WaitFor
    // reads it as soon as it sees that state and would otherwise measure from the previous run.
    _run_start_ms = Clock::TickMs64();
    _gone_told = false;
    RestartOutput();
    const HRESULT failure = _state->Call("IMediaFilter::Run");
    if (FAILED(failure))
        return failure;
    return CSource::Run(start);
}

HRESULT SimulatedCamcorder::GetCapability(LONG capability, LONG* value, double*) {
    if (!value)
        return E_POINTER;
    if (capability != ED_DEVCAP_DEVICE_TYPE)
        return E_NOTIMPL;
    *value = ED_DEVTYPE_CAMERA;
    return S_OK;
}

HRESULT SimulatedCamcorder::get_ExternalDeviceVersion(LPOLESTR* version) {
    if (!version)
        return E_POINTER;
    *version = nullptr;
    return E_NOTIMPL;
}

HRESULT SimulatedCamcorder::put_MediaState(LONG state) {
    const HRESULT failure = _state->Call("IAMExtTransport::put_MediaState(" + std::to_string(state) + ")");
    if (FAILED(failure))
        return failure;
    if (state != ED_MEDIA_UNLOAD)
        return E_NOTIMPL;
    Transport().Eject();
    return S_OK;
}

HRESULT SimulatedCamcorder::get_MediaState(LONG* state) {
    if (!state)
        return E_POINTER;
    *state = Transport().CassetteIn() ? ED_MEDIA_SPIN_UP : ED_MEDIA_UNLOAD;
    return S_OK;
}

HRESULT SimulatedCamcorder::GetStatus(LONG item, LONG* value) {
    if (!value)
        return E_POINTER;
    if (item != ED_MODE)
        return E_NOTIMPL;
    *value = Transport().Mode();
    return _state->Call("IAMExtTransport::GetStatus(" + std::to_string(item) + ")");
}

HRESULT SimulatedCamcorder::put_Mode(LONG mode) {
    const HRESULT failure = _state->Call("IAMExtTransport::put_Mode(" + std::to_string(mode) + ")");
    if (FAILED(failure))
        return failure;
    return Transport().SetMode(mode) ? S_OK : E_FAIL;
}

HRESULT SimulatedCamcorder::get_Mode(LONG* mode) {
    if (!mode)
        return E_POINTER;
    *mode = Transport().Mode();
    return S_OK;
}

HRESULT SimulatedCamcorder::get_Rate(double* rate) {
    if (!rate)
        return E_POINTER;
    const LONG mode = Transport().Mode();
    *rate = mode == ED_MODE_PLAY  ? 1.0
            : mode == ED_MODE_FF  ? kCamcorderWindSpeed
            : mode == ED_MODE_REW ? -kCamcorderWindSpeed
                                  : 0;
    return S_OK;
}

}  // namespace fw::test
