/*
 * Drives a DV tape deck or camcorder over one of two paths, the capture engine's device control or
 * DirectShow's external transport, and keeps the one source deck of the process. The low-level
 * helpers of DvDeck try the engine's control first and fall back to the transport. GetStatus polls
 * the device and caches mode and time code in _state and _position. Seek and its two helpers send
 * a transport command with Execute, then poll through ReadStatus until the cached position reaches
 * a threshold. DeckHolder owns the deck; interfaces must be attached before Open, which reads the
 * device's abilities through them.
 */
#include "app/capture/deck.h"

#include <algorithm>
#include <cstdlib>

#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/uikit/message_box.h"
#include "platform/graph/interfaces.h"
#include "platform/object/trace.h"
#include "platform/system/clock.h"

namespace fw {

namespace {

// Transport modes and capabilities of the external-device set.
constexpr LONG kModePlay = 4296, kModeStop = 4297, kModeFreeze = 4298, kModeThaw = 4299;
constexpr LONG kModeFastForward = 4300, kModeRewind = 4301, kModeRecord = 4302, kModeStepForward = 4304;
constexpr LONG kModeRecordFreeze = 4904, kModeStepReverse = 4905;
constexpr LONG kModeSearchForward = 5029, kModeSearchReverse = 5031, kModeSlowReverse = 5032;
constexpr LONG kMediaUnload = 4228;
constexpr LONG kCapDeviceType = 4103, kDeviceTypeCamera = 4996;
constexpr LONG kCapCanRecord = 4097, kCapCanEject = 4196;
constexpr LONG kCapTimecodeRead = 4121, kCapRtcRead = 5050;
constexpr LONG kFormatSmpte30 = 4502;
constexpr LONG kBasicInputSignal = 5036, kBasicOutputSignal = 5037;

constexpr int kDvDeckType = 7;
// The base string serves for codes without a name of their own; codes 1 to 24 take the strings
// that follow it.
constexpr UINT kCommandNameBase = 52177;
constexpr UINT kErrorCaption = 52204;
constexpr UINT kErrorTextBase = 52206;  // error codes 2-6
// In frames: at 30 frames a second this is about 2 hours 19 minutes. DecodeTimecodeSample takes
// anything greater for a bad reading.
constexpr int kMaxTimecode = 250000;
// The greatest jump between two readings of a playing tape taken as real.
constexpr int kGlitchFrames = 34;

// The last time code that the DirectShow path accepted, for the whole process.
int32_t g_last_timecode = 0;

// Gives 0 for a code that is not a transport mode, kEject included, and Execute sends nothing for
// it.
LONG ModeOf(int code) {
    switch (code) {
        case Deck::kStop:
            return kModeStop;
        case Deck::kPlay:
            return kModePlay;
        case Deck::kPause:
            return kModeFreeze;
        case Deck::kRewind:
            return kModeRewind;
        case Deck::kFastForward:
            return kModeFastForward;
        case Deck::kSearchForward:
            return kModeSearchForward;
        case Deck::kSearchReverse:
            return kModeSearchReverse;
        case Deck::kStepForward:
            return kModeStepForward;
        case Deck::kSlowReverse:
            return kModeSlowReverse;
        case Deck::kStepBack:
            return kModeStepReverse;
        case Deck::kRecord:
            return kModeRecord;
        case Deck::kRecordPause:
            return kModeRecordFreeze;
        default:
            return 0;
    }
}

// Not the full inverse of ModeOf: stepping, slow reverse and record pause give -1. GetStatus then
// keeps the state it had, so during a slow reverse _state still shows the mode before it until the
// deck reports a known one.
int CodeOfMode(LONG mode) {
    switch (mode) {
        case kModeStop:
            return Deck::kStop;
        case kModePlay:
            return Deck::kPlay;
        case kModeFreeze:
            return Deck::kPause;
        case kModeRewind:
            return Deck::kRewind;
        case kModeFastForward:
            return Deck::kFastForward;
        case kModeSearchForward:
            return Deck::kSearchForward;
        case kModeSearchReverse:
            return Deck::kSearchReverse;
        case kModeRecord:
            return Deck::kRecord;
        default:
            return -1;
    }
}

// Two decimal digits packed in one byte: 0x59 gives 5 * 10 + 9 = 59. Higher bits are masked off,
// so callers may pass a shifted word as it is.
int Bcd(uint32_t byte) {
    return static_cast<int>((byte >> 4) & 0xF) * 10 + static_cast<int>(byte & 0xF);
}

}  // namespace

// ---- Deck -----------------------------------------------------------------------------------------

std::string GetDeckCommandName(int code) {
    const UINT id = code >= 1 && code <= 24 ? kCommandNameBase + static_cast<UINT>(code) : kCommandNameBase;
    return AString::LoadResourceString(id);
}

std::string Deck::GetCommandName(int code) {
    return GetDeckCommandName(code);
}

bool Deck::SeekToText(const std::string& text, int flags, SeekCallback callback, void* user) {
    return Seek(Timecode(text.c_str()), flags, callback, user);
}

// ---- DvDeck ---------------------------------------------------------------------------------------

DvDeck::DvDeck() = default;

DvDeck::~DvDeck() {
    Close();
}

std::string DvDeck::GetErrorText() {
    // Error 2 takes string 52206 and error 6 takes 52210. Any other code gives an empty text,
    // which DeckHolder takes as nothing to show.
    if (_error >= 2 && _error <= 6)
        return AString::LoadResourceString(kErrorTextBase + static_cast<UINT>(_error - 2));
    return {};
}

bool DvDeck::CanDo(int code) {
    if (code == kEject)
        return _can_eject;
    if (code == kRecord)
        return _can_record;
    return true;
}

bool DvDeck::IsEnabled(int code) {
    // Single steps make sense only from a still picture. _state is the last polled mode, so the
    // answer is as fresh as the last GetStatus.
    if (code == kStepForward || code == kStepBack)
        return _state == kPause;
    return CanDo(code);
}

// Like the other three helpers below, this takes no lock itself; the caller must hold _lock. Only
// S_OK counts as accepted, so a success code such as S_FALSE makes Execute try again.
bool DvDeck::PutMode(LONG mode) {
    if (_device_control)
        return _device_control->put_Mode(mode) == S_OK;
    return _transport && _transport->put_Mode(mode) == S_OK;
}

bool DvDeck::ReadMode(LONG& mode) {
    // A value is set even when the read fails, but it is no evidence of a stopped tape: callers
    // must check the result first.
    mode = kModeStop;
    if (_device_control)
        return SUCCEEDED(_device_control->get_Mode(&mode));
    return _transport && SUCCEEDED(_transport->get_Mode(&mode));
}

bool DvDeck::ReadCapability(LONG capability, LONG& value) {
    // A failed read leaves 0, so a caller that ignores the result, as Open does for the device
    // type, sees no camera.
    value = 0;
    if (_device_control)
        return SUCCEEDED(_device_control->GetCapability(capability, &value));
    double unused = 0;
    return _ext_device && SUCCEEDED(_ext_device->GetCapability(capability, &value, &unused));
}

bool DvDeck::ReadBasicParameter(LONG parameter, LONG& value) {
    value = 0;
    if (_device_control)
        return SUCCEEDED(_device_control->GetTransportBasicParameter(parameter, &value));
    return _transport && SUCCEEDED(_transport->GetTransportBasicParameters(parameter, &value, nullptr));
}

// Holds _lock through all the retries, so a GetStatus on another thread can wait for as long as a
// stubborn command takes, roughly four seconds.
bool DvDeck::Execute(int code) {
    std::lock_guard lock(_lock);
    if (!_device_control && !_transport)
        return false;
    // Ejecting is a media state and not a transport mode; it has to be handled before ModeOf,
    // which would return 0 and turn it into a no-op.
    if (code == kEject) {
        if (_device_control)
            _device_control->put_MediaState(kMediaUnload);
        else
            _transport->put_MediaState(kMediaUnload);
        return true;
    }
    const LONG mode = ModeOf(code);
    // A code without a transport mode counts as done.
    if (mode == 0)
        return true;
    if (PutMode(mode))
        return true;
    // The signed difference from the deadline stays right when the tick counter wraps around.
    const uint32_t deadline = GetTickCount() + 4000;
    // Up to 20 retries follow the first try. The first 17 come without a pause; 18 to 20 each wait
    // 300 ms first, to give a busy deck time. Whichever runs out first, the retries or the four
    // seconds, ends the command as failed.
    for (int attempt = 1;; ++attempt) {
        if (attempt > 20 || static_cast<int32_t>(GetTickCount() - deadline) > 0) {
            TracePrintf("DvDeck::Execute: Command failed, timed out!\n");
            return false;
        }
        TracePrintf("DvDeck::Execute: Command failed, retrying\n");
        if (attempt >= 18)
            Sleep(300);
        if (PutMode(mode))
            return true;
    }
}

// Turns packed hours, minutes, seconds and frames, one BCD byte each from the top, into a frame
// count: 0x00012315 is 0 h, 1 min, 23 s, frame 15.
int32_t DvDeck::DecodeTimecodeSample(uint32_t frames, bool mpeg) {
    const int hours = Bcd(frames >> 24), minutes = Bcd(frames >> 16), seconds = Bcd(frames >> 8);
    int32_t value = 0;
    if (mpeg) {
        // In this form the top bit of the frame byte is a sign and the other seven hold the frame,
        // with 0x7F for no frame number. So 0x95 means frame 15 of a negative time.
        const uint32_t low = frames & 0xFF;
        const uint32_t field = low & 0x7F;
        const int frame =
            field == 0x7F ? 0 : static_cast<int>((field >> 4) & 0x7) * 10 + static_cast<int>(field & 0xF);
        value = Timecode(hours, minutes, seconds, frame);
        if (low & 0x80)
            value = -value;
    } else {
        value = Timecode(hours, minutes, seconds, Bcd(frames));
    }
    // An impossible reading is replaced by the last accepted one, so the tape seems to stand still
    // instead of leaping past a seek's threshold. Only the upper end is checked; negative times
    // pass.
    if (value > kMaxTimecode)
        value = g_last_timecode;
    g_last_timecode = value;
    return value;
}

bool DvDeck::ReadTimecode(int32_t& frames, bool& drop_frame) {
    // The engine delivers a finished frame count, so neither the BCD decoding nor the upper limit
    // applies on this path.
    if (_device_control) {
        LONG count = 0, drop = 0, rate = 0;
        if (_device_control->GetTimecode(&count, &drop, &rate) < 0)
            return false;
        frames = count;
        drop_frame = drop != 0;
        return true;
    }
    if (!_transport || !_timecode_reader)
        return false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Built anew for each try, because dwFlags works both ways: it goes in as the kind of time
        // code wanted and is read afterwards for the drop-frame bit.
        TIMECODE_SAMPLE sample{};
        sample.timecode.wFrameRate = static_cast<WORD>(kFormatSmpte30);
        sample.dwFlags = static_cast<DWORD>(_mpeg ? kCapRtcRead : kCapTimecodeRead);
        if (SUCCEEDED(_timecode_reader->GetTimecode(&sample))) {
            drop_frame = (sample.dwFlags & 8) != 0;
            frames = DecodeTimecodeSample(sample.timecode.dwFrames, _mpeg);
            return true;
        }
    }
    return false;
}

// Outputs and cached values change only when a reading succeeds, so callers must preset what they
// pass in. A null pointer skips that reading altogether, and its cached value then stays old.
void DvDeck::GetStatus(Timecode* position, int* state, int) {
    std::lock_guard lock(_lock);
    _drop_frame = true;
    if (state) {
        LONG mode = kModeStop;
        if (ReadMode(mode)) {
            // A camera reports state 0 to the caller, and _state is left untouched.
            if (_camera) {
                *state = 0;
            } else if (mode != kModeThaw) {
                const int code = CodeOfMode(mode);
                if (code >= 0) {
                    *state = code;
                    _state = code;
                }
            }
        }
    }
    if (position) {
        int32_t frames = 0;
        bool drop = false;
        if (ReadTimecode(frames, drop)) {
            *position = frames;
            _position = frames;
            _drop_frame = drop;
        }
    }
}

// Resets the abilities and reads them from the attached interface; with none attached it fails.
// Call it again after attaching a different device, since the setters do not refresh these flags.
bool DvDeck::Open(int) {
    std::lock_guard lock(_lock);
    _can_eject = false;
    _can_record = true;
    _mpeg = false;
    LONG type = 0;
    ReadCapability(kCapDeviceType, type);
    _camera = type == kDeviceTypeCamera;
    if (!_device_control && !_transport) {
        _error = 0;
        return false;
    }
    // The defaults lean in opposite directions. Ejecting is allowed only on an explicit -1, while
    // recording stays allowed unless the device explicitly answers 0; an unreadable ability
    // therefore means no eject but recording.
    LONG value = 0;
    if (ReadCapability(kCapCanEject, value))
        _can_eject = value == -1;
    if (ReadCapability(kCapCanRecord, value) && value == 0)
        _can_record = false;
    LONG signal = 0;
    // The output signal is asked first, and the input signal only when that fails or gives 0. If
    // both do, signal is 0 and the deck is treated as not MPEG.
    if (!ReadBasicParameter(kBasicOutputSignal, signal) || signal == 0)
        if (!ReadBasicParameter(kBasicInputSignal, signal) || signal == 0)
            TracePrintf("DvDeck::Open: GetTransportBasicParameters() failed, assuming NTSC video\n");
    // _mpeg decides which time code ReadTimecode requests on the DirectShow path and how its frame
    // byte is decoded.
    if (signal == 5042 || (signal >= 5076 && signal <= 5078) || (signal >= 5081 && signal <= 5083))
        _mpeg = true;
    _error = 0;
    return true;
}

void DvDeck::Close() {
    {
        std::lock_guard lock(_lock);
        _device_control = nullptr;
        _capture_control = nullptr;
    }
    AvcController::ReleaseInterfaces();
}

// Switches to the engine path. Only the interfaces are exchanged: _mpeg, _camera and the abilities
// keep the values of the last Open.
bool DvDeck::SetDeviceControl(ITlvnCaptureDeviceControl* device_control,
                              ITlvnCaptureControl3* capture_control) {
    AvcController::ReleaseInterfaces();
    std::lock_guard lock(_lock);
    _device_control = device_control;
    _capture_control = capture_control;
    return true;
}

// Clearing the engine's control is what moves the deck to the DirectShow path, because every
// helper tests _device_control first.
bool DvDeck::SetCaptureGraphBuilder(ICaptureGraphBuilder2* builder, IBaseFilter* capture_filter) {
    {
        std::lock_guard lock(_lock);
        _device_control = nullptr;
        _capture_control = nullptr;
    }
    return AvcController::SetCaptureGraphBuilder(builder, capture_filter);
}

bool DvDeck::SetExtTransport(IAMExtTransport* transport) {
    {
        std::lock_guard lock(_lock);
        _device_control = nullptr;
        _capture_control = nullptr;
    }
    return AvcController::SetExtTransport(transport);
}

// Without refresh this returns what the last Open or refresh found and does not touch the device.
bool DvDeck::IsCamera(bool refresh) {
    if (refresh) {
        std::lock_guard lock(_lock);
        LONG type = 0;
        ReadCapability(kCapDeviceType, type);
        _camera = type == kDeviceTypeCamera;
    }
    return _camera;
}

void DvDeck::RestartCapture() {
    // A reference of its own lets the call run outside _lock without the control going away
    // meanwhile. On the DirectShow path the pointer is null and nothing happens.
    ComPtr<ITlvnCaptureControl3> control;
    {
        std::lock_guard lock(_lock);
        control = _capture_control;
    }
    if (control)
        control->Restart();
}

// One polling step of a seek: refreshes _position and _state, waits 100 ms and reports to the
// callback. A callback result of 0 cancels the seek, except with use_result false, where the
// callback is still told but its answer is ignored.
bool DvDeck::ReadStatus(SeekCallback callback, void* user, bool use_result) {
    // Preset from the cache, so the callback gets the last known values when a reading fails.
    Timecode position = _position;
    int state = _state;
    GetStatus(&position, &state, 0);
    Sleep(100);
    const bool go_on = !callback || callback(position, state, user) != 0;
    return go_on || !use_result;
}

// Seeks as a tape deck can: wind fast towards an approach point ten seconds before the target,
// search-play the rest of the way, then play up to the target (and step in for a frame-exact seek).
// A target within the first eight seconds is reached from the tape's start instead. A tape that stops
// while the seek goes forward has reached its end: the seek fails.
bool DvDeck::Seek(Timecode target, int flags, SeekCallback callback, void* user) {
    const int32_t F = Timecode::GetFramesPerSecond();
    const int32_t T = target;
    if (T <= 8 * F)
        return NearStartSeek(target, flags, callback, user);
    // E is where playing ends and A where it begins. For a frame-exact target of 30000 at 30
    // frames a second, E is 29960, leaving 40 frames to step, and A is 29660.
    const int32_t E = (flags & kSeekFrameExact) ? T - 40 : T;
    const int32_t A = E - 10 * F;
    if (!ReadStatus(callback, user))
        return false;
    int32_t P = _position;
    // With those numbers, a tape between 29360 and 29660 goes straight to FineSeek, which plays at
    // most 20 seconds. Below 29360 it is wound to 26960 if it is further back than that, then
    // searched to 29660.
    if (P < E - 20 * F) {
        if (P < A - 90 * F && !(flags & kSeekNoWind)) {
            if (!Execute(kFastForward))
                return false;
            // Gives the deck time to leave its former mode; a stop still reported from before the
            // command would be taken for the end of the tape.
            Sleep(200);
            while (_position < A - 90 * F) {
                if (!ReadStatus(callback, user) || StoppedWhileForward())
                    return false;
            }
        }
        if (!Execute(kSearchForward))
            return false;
        Sleep(200);
        RestartCapture();
        while (_position < A) {
            if (!ReadStatus(callback, user) || StoppedWhileForward())
                return false;
        }
    } else if (P > A) {
        // Going backward, a stop is no failure in itself: the tape has probably reached its start,
        // and playing forward from there can still find the target.
        bool stopped = false;
        if (P > E + 90 * F && !(flags & kSeekNoWind)) {
            if (!Execute(kRewind))
                return false;
            Sleep(200);
            while (_position > E + 90 * F && !stopped) {
                if (!ReadStatus(callback, user))
                    return false;
                stopped = _state == kStop;
            }
        }
        if (!stopped) {
            if (!Execute(kSearchReverse))
                return false;
            Sleep(200);
            RestartCapture();
            while (_position > A && !stopped) {
                if (!ReadStatus(callback, user))
                    return false;
                stopped = _state == kStop;
            }
        }
        if (stopped) {
            // Stopped more than 100 frames past the target, the tape cannot get back to it.
            // Stopped only past E, there is no longer room for the 40-frame approach, so the exact
            // flag is dropped: at 29980 FineSeek plays on to 30000, and at 30050 it pauses where
            // it is.
            if (_position > T + 100)
                return false;
            if (_position > E)
                flags &= ~kSeekFrameExact;
            Sleep(500);
        }
    }
    return FineSeek(target, flags, callback, user);
}

// Brings the tape to about the eight-second mark, by playing up to it or by winding and searching
// back, then runs in slow reverse down to the target. A stop on the way back hands over to
// FineSeek, which plays forward instead.
bool DvDeck::NearStartSeek(Timecode target, int flags, SeekCallback callback, void* user) {
    const int32_t F = Timecode::GetFramesPerSecond();
    const int32_t T = target;
    if (!ReadStatus(callback, user))
        return false;
    if (_position < 8 * F) {
        if (!Execute(kPlay))
            return false;
        Sleep(200);
        while (_position < 8 * F) {
            if (!ReadStatus(callback, user) || StoppedWhileForward())
                return false;
        }
    } else {
        bool stopped = false;
        if (_position > 90 * F && !(flags & kSeekNoWind)) {
            if (!Execute(kRewind))
                return false;
            Sleep(200);
            while (_position > 90 * F && !stopped) {
                if (!ReadStatus(callback, user))
                    return false;
                stopped = _state == kStop;
            }
        }
        if (!stopped) {
            if (!Execute(kSearchReverse))
                return false;
            Sleep(200);
            while (_position > 8 * F && !stopped) {
                if (!ReadStatus(callback, user))
                    return false;
                stopped = _state == kStop;
            }
        }
        if (stopped) {
            if (_position > T + 100)
                return false;
            if (_position > T)
                flags &= kSeekFrameExact;
            Sleep(500);
            return FineSeek(target, flags, callback, user);
        }
    }
    if (!Execute(kSlowReverse))
        return false;
    // The counter is followed down to one second at most; the rest is measured by the clock. For
    // target 10 at 30 frames a second the loop ends at frame 30, and the reverse then runs on for
    // the time of 20 frames, about 667 ms. For target 100 the counter alone decides.
    const int32_t M = std::max(T, F);
    while (_position > M) {
        if (!ReadStatus(callback, user))
            return false;
        if (_state == kStop) {
            Sleep(500);
            return FineSeek(target, flags, callback, user);
        }
    }
    if (M == F) {
        const uint32_t until = GetTickCount() + static_cast<uint32_t>(Timecode::FramesToMilliseconds(F - T));
        while (static_cast<int32_t>(GetTickCount() - until) < 0) {
            if (!ReadStatus(callback, user))
                return false;
            if (_state == kStop) {
                Sleep(500);
                return FineSeek(target, flags, callback, user);
            }
        }
    }
    // This way of finishing does no single steps, even for a frame-exact seek.
    return Execute((flags & kSeekStayInPlay) ? kPlay : kPause);
}

// Plays up to G and pauses. A frame-exact seek sets G 40 frames early and steps the rest. Expects
// the tape to stand before G; if it is already past, the loops end at once and it stops there.
bool DvDeck::FineSeek(Timecode target, int flags, SeekCallback callback, void* user) {
    const int32_t T = target;
    const int32_t R = (flags & kSeekFrameExact) ? 40 : 0;
    const int32_t G = T - R;
    if (!Execute(kPlay))
        return false;
    Sleep(500);
    ReadStatus(callback, user, false);
    TracePrintf("Seek: 1 Playing to position %s, current pos=%s\n", Timecode(G).Format().c_str(),
                _position.Format().c_str());
    RestartCapture();
    ReadStatus(callback, user, false);
    const uint32_t since = GetTickCount();
    const int32_t first = _position;
    // Until the counter moves, _position may be a leftover from before the play command, and
    // comparing it with G would mean nothing. After six seconds without a change the seek fails.
    // The callback cannot cancel during this wait.
    while (_position == first) {
        if (GetTickCount() - since > 6000) {
            TracePrintf("Seek Error: timeout while checking counter!\n");
            return false;
        }
        Sleep(20);
        ReadStatus(callback, user, false);
    }
    TracePrintf("Seek: 2 current pos=%s\n", _position.Format().c_str());
    // A reading that jumps by more than a glitch is held back once; when the next reading agrees with
    // it, the tape really is there and the reading is taken.
    int32_t previous = _position;
    int32_t held = -1;
    while (_position < G) {
        Sleep(10);
        if (!ReadStatus(callback, user))
            return false;
        if (_state == kStop)
            return false;
        const int32_t reading = _position;
        // From 1000, a reading of 5000 is held; 5003 next lies within 34 frames of it and is
        // taken, while 1004 is taken as normal progress and the 5000 is forgotten. With a previous
        // reading of 0 or less there is nothing to compare with, and any value passes.
        if (previous > 0 && std::abs(reading - previous) > kGlitchFrames &&
            !(held >= 0 && std::abs(reading - held) <= kGlitchFrames)) {
            held = reading;
            // ReadStatus has already stored the doubtful value; left in place, a glitch beyond G
            // would end the loop too early.
            _position = previous;
            continue;
        }
        held = -1;
        previous = reading;
    }
    TracePrintf("Seek: 3 current pos=%s\n", _position.Format().c_str());
    // A frame-exact seek ends paused even when staying in play was asked for, since stepping needs
    // a still picture.
    if ((flags & kSeekStayInPlay) && !(flags & kSeekFrameExact))
        return true;
    if (!Execute(kPause))
        return false;
    if (!(flags & kSeekFrameExact))
        return true;
    int steps = 0;
    while (_position < T) {
        // Allows 81 steps for the 40 frames, because a step need not advance the counter each
        // time. At 300 ms or more a step, giving up takes at least 24 seconds.
        if (++steps > 2 * R + 1)
            return false;
        if (!Execute(kStepForward))
            return false;
        Sleep(200);
        if (!ReadStatus(callback, user))
            return false;
    }
    return true;
}

// ---- DeckHolder -----------------------------------------------------------------------------------

namespace {
DeckHolder* g_holder = nullptr;
}  // namespace

// The caller owns the new deck; an unknown type gives null.
Deck* CreateDeck(int type) {
    return type == kDvDeckType ? new DvDeck : nullptr;
}

int GetSourceDeckType() {
    Settings* settings = GetSettings();
    return settings ? settings->GetInt(HKEY_CURRENT_USER, Settings::GetPreferencesSection(), "Source Deck",
                                       kDvDeckType, false)
                    : kDvDeckType;
}

DeckHolder* GetDeckHolder() {
    if (!g_holder)
        g_holder = new DeckHolder;
    return g_holder;
}

void DestroyDeckHolder() {
    delete g_holder;
    // Cleared so that a later GetDeckHolder makes a new holder.
    g_holder = nullptr;
}

// The holder keeps ownership. The result is null when no deck exists and create is false, or when
// the new deck could not be made or opened.
Deck* GetDeck(bool create, bool report) {
    DeckHolder* holder = GetDeckHolder();
    if (!holder->GetSourceDeck() && create)
        holder->CreateSourceDeck(GetSourceDeckType(), report);
    return holder->GetSourceDeck();
}

// Pointers obtained earlier from GetDeck are dead after this.
void DeckHolder::Drop() {
    if (_source) {
        _source->Close();
        delete _source;
        _source = nullptr;
    }
}

bool DeckHolder::OpenNew(bool report) {
    const bool opened = _source->Open(0);
    if (!opened) {
        // The text has to be fetched before Drop deletes the deck. The box comes last, so no
        // half-open deck is reachable while it is on screen.
        const std::string text = _source->GetErrorText();
        Drop();
        if (!text.empty() && report)
            ShowTroubleBox(text, AString::LoadResourceString(kErrorCaption), 1);
    }
    return opened;
}

bool DeckHolder::CreateSourceDeck(int type, bool report) {
    Drop();
    _source = CreateDeck(type);
    if (!_source)
        return false;
    return OpenNew(report);
}

void DeckHolder::ShowSourceDeckError() {
    if (!_source)
        return;
    const std::string text = _source->GetErrorText();
    if (!text.empty())
        ShowTroubleBox(text, AString::LoadResourceString(kErrorCaption), 1);
}

bool DeckHolder::ExecuteSource(int code) {
    if (!_source)
        return false;
    const bool done = _source->Execute(code);
    if (!done)
        ShowSourceDeckError();
    return done;
}

// Outputs are zeroed first, so they stay 0 without a deck or when a reading fails.
bool DeckHolder::GetSourceStatus(Timecode* position, int* state) {
    // A null state is replaced so that the deck still reads its mode and refreshes its cached
    // state.
    int scratch = 0;
    if (!state)
        state = &scratch;
    if (position)
        *position = 0;
    *state = 0;
    if (!_source)
        return false;
    _source->GetStatus(position, state, 0);
    return true;
}

// A DvDeck of the same stream kind is kept and merely given the new interfaces, without a new
// Open. Otherwise a new deck replaces it, and the interfaces go in before OpenNew because Open
// queries the device through them. The mpeg argument is only compared; the new deck finds its own
// kind from the signal.
bool DeckHolder::AttachSourceDeviceControl(ITlvnCaptureDeviceControl* device_control,
                                           ITlvnCaptureControl3* capture_control, bool mpeg, bool report) {
    if (auto* dv = dynamic_cast<DvDeck*>(_source); dv && dv->IsMpegStream() == mpeg)
        return dv->SetDeviceControl(device_control, capture_control);
    Drop();
    auto* dv = new DvDeck;
    _source = dv;
    if (!dv->SetDeviceControl(device_control, capture_control)) {
        Drop();
        return false;
    }
    return OpenNew(report);
}

// The DirectShow counterpart, with the same rule for keeping or replacing the deck.
bool DeckHolder::AttachSourceCaptureGraph(ICaptureGraphBuilder2* builder, IBaseFilter* filter, bool mpeg,
                                          bool report) {
    if (auto* dv = dynamic_cast<DvDeck*>(_source); dv && dv->IsMpegStream() == mpeg)
        return dv->SetCaptureGraphBuilder(builder, filter);
    Drop();
    auto* dv = new DvDeck;
    _source = dv;
    if (!dv->SetCaptureGraphBuilder(builder, filter)) {
        Drop();
        return false;
    }
    return OpenNew(report);
}

// Unlike AttachSourceDeviceControl, this never makes or opens a deck: without a DvDeck there is
// nothing to update, and that counts as success.
bool DeckHolder::SetSourceDeviceControl(ITlvnCaptureDeviceControl* device_control,
                                        ITlvnCaptureControl3* capture_control) {
    if (auto* dv = dynamic_cast<DvDeck*>(_source))
        return dv->SetDeviceControl(device_control, capture_control);
    return true;
}

bool DeckHolder::SetSourceCaptureGraph(ICaptureGraphBuilder2* builder, IBaseFilter* filter) {
    if (auto* dv = dynamic_cast<DvDeck*>(_source))
        return dv->SetCaptureGraphBuilder(builder, filter);
    return true;
}

void DeckHolder::DestroyAll() {
    Drop();
}

}  // namespace fw
