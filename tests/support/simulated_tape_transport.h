/*
 * Works out where a simulated tape stands from the clock instead of running a thread. Calls that
 * read or change the tape's position or mode first bring the position up to the present at the
 * speed of the current mode, then do their work, all under one mutex. Commands are logged in
 * order, whether or not they are accepted. The time code is derived from the position on request,
 * so jumps change what is reported and not where the tape is.
 */
#pragma once

// A camcorder's tape transport behind the capture engine's device control: a tape of a given length
// that moves in the program's clock time at the speed of its mode (play 1, search 5, wind 10, slow
// reverse 1/5, step one frame), stops at either end, and reads its time code back. Its time code can
// jump where a recording starts (the tape's counter then runs on from another value), and it can
// refuse commands, as a busy camcorder does.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "common/interfaces/capture.h"
#include "platform/system/clock.h"

namespace fw::test {

// Mode changes arrive through put_Mode as the capture engine would send them; the other public
// methods let a test set up the tape and look at it directly.
class SimulatedTapeTransport final : public ITlvnCaptureDeviceControl {
public:
    static constexpr LONG kPlay = 4296, kStop = 4297, kFreeze = 4298, kFastForward = 4300, kRewind = 4301;
    static constexpr LONG kStepForward = 4304, kStepReverse = 4905, kSearchForward = 5029,
                          kSearchReverse = 5031;
    // kRecord has no case in put_Mode, so it is logged and answered with E_INVALIDARG, in line
    // with the capability that says the device cannot record.
    static constexpr LONG kSlowReverse = 5032, kRecord = 4302;

    // `frames` of tape at `fps` frames a second.
    explicit SimulatedTapeTransport(LONG frames, LONG fps = 25) : _frames(frames), _fps(fps) {}

    // From `at` on, the time code reads `offset` frames more than the tape position.
    void AddTimecodeJump(LONG at, LONG offset) {
        std::lock_guard lock(_mutex);
        _jumps.push_back({at, offset});
    }
    // The next `count` mode commands are refused.
    void RefuseCommands(int count) { _refusals = count; }
    void SetPosition(double frames) {
        std::lock_guard lock(_mutex);
        // Settles the time already passed before the position is replaced; otherwise the next
        // Advance would add that time's movement to the new position.
        Advance();
        _position = frames;
    }
    double Position() {
        std::lock_guard lock(_mutex);
        Advance();
        return _position;
    }
    LONG CurrentMode() {
        std::lock_guard lock(_mutex);
        // The tape may have reached an end since the last call, which turns the mode into kStop,
        // so the mode is read after Advance.
        Advance();
        return _mode;
    }
    std::vector<LONG> Commands() {
        std::lock_guard lock(_mutex);
        return _commands;
    }
    // Changed through CountRestart alone; the transport does not count restarts by itself.
    int Restarts() const { return _restarts; }
    void CountRestart() { ++_restarts; }
    LONG MediaState() const { return _media_state; }

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, ITlvnCaptureDeviceControl::kIid)) {
            *object = static_cast<ITlvnCaptureDeviceControl*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++_refs); }
    // Reaching zero does not delete the object: its creator owns it and must keep it alive while
    // interface pointers are in use.
    ULONG Release() override { return static_cast<ULONG>(--_refs); }

    HRESULT get_Mode(LONG* mode) override {
        if (!mode)
            return E_POINTER;
        *mode = CurrentMode();
        return S_OK;
    }
    HRESULT put_Mode(LONG mode) override {
        std::lock_guard lock(_mutex);
        // Must run before the mode changes, so that the time up to now is charged at the old
        // mode's speed.
        Advance();
        _commands.push_back(mode);
        // A refused command is already in the log, uses up one refusal and leaves the mode as it
        // was.
        if (_refusals > 0) {
            --_refusals;
            return E_FAIL;
        }
        switch (mode) {
            case kStepForward:
            case kStepReverse:
                // Steps work from a freeze alone and leave the mode at kFreeze, so several can
                // follow one another.
                if (_mode != kFreeze)
                    return E_FAIL;
                // Steps from the start of the current frame: from 12.6, forward gives 13 and
                // reverse gives 11. The clamp keeps the result between frame 0 and the last frame.
                _position = std::clamp(std::floor(_position) + (mode == kStepForward ? 1 : -1), 0.0,
                                       double(_frames - 1));
                return S_OK;
            case kPlay:
            case kStop:
            case kFreeze:
            case kFastForward:
            case kRewind:
            case kSearchForward:
            case kSearchReverse:
            case kSlowReverse:
                _mode = mode;
                return S_OK;
            default:
                return E_INVALIDARG;
        }
    }
    HRESULT get_MediaState(LONG* state) override {
        if (!state)
            return E_POINTER;
        *state = _media_state;
        return S_OK;
    }
    // The state is kept and read back; it does not affect the tape's movement.
    HRESULT put_MediaState(LONG state) override {
        _media_state = state;
        return S_OK;
    }
    HRESULT GetCapability(LONG item, LONG* value) override {
        if (!value)
            return E_POINTER;
        switch (item) {
            case 4103:
                *value = 4997;
                return S_OK;  // a player, not a camera
            case 4196:
                *value = -1;
                return S_OK;  // can eject
            case 4097:
                *value = 0;
                return S_OK;  // cannot record
            default:
                return E_NOTIMPL;
        }
    }
    HRESULT GetStatus(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT GetTimecode(LONG* frame_count, LONG* drop_frame, LONG* frame_rate) override {
        if (!frame_count || !drop_frame || !frame_rate)
            return E_POINTER;
        std::lock_guard lock(_mutex);
        Advance();
        LONG value = static_cast<LONG>(std::floor(_position));
        LONG offset = 0;
        // Jumps are tested against the tape position, and the last match in the order they were
        // added wins; offsets replace each other and are not summed. With jumps (100, 1000) and
        // (200, 50), frame 150 reads 1150 and frame 250 reads 300. Add jumps in rising order of
        // `at`.
        for (const auto& jump : _jumps)
            if (value >= jump.at)
                offset = jump.offset;
        *frame_count = value + offset;
        *drop_frame = 0;
        *frame_rate = _fps;
        return S_OK;
    }
    HRESULT GetTransportAudioParameter(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT GetTransportVideoParameter(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT GetTransportBasicParameter(LONG param, LONG* value) override {
        if (!value)
            return E_POINTER;
        if (param == 5037) {  // the output signal: DV of 625 lines
            *value = 5002;
            return S_OK;
        }
        return E_NOTIMPL;
    }
    HRESULT SetTransportAudioParameter(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT SetTransportVideoParameter(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT SetTransportBasicParameter(LONG, LONG) override { return E_NOTIMPL; }

private:
    struct Jump {
        LONG at, offset;
    };
    // Tape speed as a multiple of normal play, negative for backwards; stop and freeze give 0.
    double Speed() const {
        switch (_mode) {
            case kPlay:
                return 1.0;
            case kFastForward:
                return 10.0;
            case kRewind:
                return -10.0;
            case kSearchForward:
                return 5.0;
            case kSearchReverse:
                return -5.0;
            case kSlowReverse:
                return -0.2;
            default:
                return 0.0;
        }
    }
    // Moves the tape by the time since the last call; the caller holds `_mutex`. Two seconds of
    // fast forward at 25 frames a second add 10 * 2 * 25 = 500 frames, and one second of slow
    // reverse takes off 5.
    void Advance() {
        const uint64_t now = Clock::TickMs64();
        // The first call only sets the reference time, so the clock's reading before that does not
        // count as movement.
        if (!_started) {
            _started = true;
            _last = now;
        }
        const double elapsed = double(now - _last) / 1000.0;
        // Updated before the return for zero speed, so time spent stopped is not added once the
        // tape moves again.
        _last = now;
        const double speed = Speed();
        if (speed == 0.0)
            return;
        _position += speed * elapsed * _fps;
        // The direction is checked along with the limit, so a tape at its start can still play
        // forwards and one at its end can still rewind. At an end the position is held at frame 0
        // or at `_frames` - 1 and the mode becomes kStop.
        if (speed < 0.0 && _position <= 0.0) {
            _position = 0.0;
            _mode = kStop;
        } else if (speed > 0.0 && _position >= _frames - 1) {
            _position = _frames - 1;
            _mode = kStop;
        }
    }

    // Not recursive: get_Mode calls CurrentMode without locking, and Advance leaves the locking to
    // its callers.
    std::mutex _mutex;
    const LONG _frames;
    const LONG _fps;
    double _position = 0.0;
    LONG _mode = kStop;
    uint64_t _last = 0;
    bool _started = false;
    std::vector<Jump> _jumps;
    std::vector<LONG> _commands;
    // Atomic because RefuseCommands sets it without taking `_mutex`.
    std::atomic<int> _refusals{0};
    std::atomic<int> _restarts{0};
    LONG _media_state = 0;
    std::atomic<LONG> _refs{1};
};

}  // namespace fw::test
