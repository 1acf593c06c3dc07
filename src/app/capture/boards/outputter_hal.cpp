/*
 * Plays DV movies through a hardware board by filling a video and an audio edit list with segments
 * that point into files, then running the board's system object through its states. Open selects
 * the device, attaches to it and fetches the overlay and both lists; the lists are then filled
 * through ListReset, ListBegin, ListAdd and ListEnd before Play. The inherited _list_time is the
 * running end of the list: FillSegment advances it, Play uses it as the end of the range and
 * GetPosition compares against it to report the end. The inherited _position holds the last known
 * place, from which Play starts unless the board is paused. Close undoes Open in a fixed order and
 * also serves as the cleanup for an Open that fails halfway.
 */
#include "app/capture/boards/outputter_hal.h"

#include <algorithm>

#include "app/audio/audio_mixer.h"
#include "app/capture/boards/capturer_hal.h"
#include "app/capture/boards/hal_ids.h"
#include "app/capture/boards/hal_shared.h"
#include "app/capture/boards/player_link.h"
#include "app/foundation/app_services.h"
#include "app/foundation/settings.h"
#include "app/graph/graph_controller.h"
#include "app/media/files/media_file.h"
#include "platform/object/trace.h"
#include "platform/object/utf.h"
#include "platform/ui/wnd.h"

namespace fw {
namespace {

// Times are in units of 100 ns, so 10,000,000 of them make one second. Used as the limit when
// waiting for the board to change state.
constexpr int64_t kOneSecond = 10000000;
// Each segment ends this much before the next begins.
constexpr int64_t kSegmentGap = 20;

// Fetches a sub-object and asks it for the wanted interface. A null parent or a failure at either
// step gives a null pointer, so callers have one thing to test.
template <class T>
ComPtr<T> SubObjectAs(IKALObject* parent, const GUID& object_class, int index, REFIID iid = T::kIid) {
    ComPtr<IUnknown> created;
    ComPtr<T> object;
    if (parent && SUCCEEDED(parent->GetSubObject(object_class, &created, index)) && created)
        created->QueryInterface(iid, reinterpret_cast<void**>(object.ReleaseAndGetAddressOf()));
    return object;
}

}  // namespace

IMPLEMENT_SERIAL(OutputterHAL, Outputter, VERSIONABLE_SCHEMA | 1)

OutputterHAL::OutputterHAL() {
    // Only the name is wanted here; the answer whether the board is present is not used.
    std::string name;
    CapturerHAL::IsHardwarePresent(&name);
    _name = name;
    _type = kHal;
    _list_time = 0;
}

// Virtual calls made from here stay within this class, so Close runs its own version while the
// members are still alive.
OutputterHAL::~OutputterHAL() {
    Close();
}

// Only the name and the video window carry over. The copy starts closed, with no device, overlay
// or edit lists, and needs an Open of its own.
OutputterHAL* OutputterHAL::Clone() const {
    auto* copy = new OutputterHAL;
    copy->_name = _name;
    copy->_video_window = _video_window;
    return copy;
}

// Can be called at any time: without a system it returns a code instead of touching a null
// pointer.
HRESULT OutputterHAL::SetState(int state) {
    return _system ? _system->SetState(state) : hal::kNoObject;
}

ComPtr<IKALClock> OutputterHAL::SystemClock() const {
    ComPtr<IKALClock> clock;
    if (_system)
        _system.As(&clock);
    return clock;
}

// The file is really opened to find out, so this costs more than a look at the extension.
bool OutputterHAL::CanPlayFile(const std::string& path) {
    RefPtr<MediaFile> file = MediaFile::Create(path, 0, 0);
    return file && file->IsOpen() && file->IsDv();
}

// An outputter that still holds a root is closed first. Every failure below goes through the
// lambda, which traces the reason and calls Close, so a failed Open keeps no half-built objects
// and resumes the shared mode suspended here.
bool OutputterHAL::Open() {
    if (_list_root)
        Close();
    SetSharedHalMode(kHalSuspended);
    auto fail = [this](const char* text) {
        TracePrintf("ERR-OutputterHAL::Open - %s\n", text);
        Close();
        return false;
    };
    {
        // Device selection works on a root of its own. The inner scope ends the selector and that
        // root, and _list_root is emptied, before the playback root is created in the same member.
        ComPtr<IKALRoot> root = CreateKalRoot();
        if (!root)
            return fail("KAL Open failed!");
        _list_root = root;
        CHALSetupDeviceSelector selector(root.Get(), hal_id::kPlaybackDeviceClass);
        _list_root.Reset();
        if (selector.GetCount() == 0)
            return fail("No KAL Devices!");
        // The instance id and index found here are needed again: both for attaching, and the index
        // also to pick the video output unit in Open and Close.
        selector.GetDeviceIds(_device_class_id, _device_instance_id, _device_index, 0);
    }
    if (FAILED(CoCreateInstance(hal::kClsidPlaybackRoot, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                &_list_root)) ||
        !_list_root)
        return fail("KAL Open failed!");
    ComPtr<IKALRoot> root;
    _list_root.As(&root);
    ComPtr<IUnknown> created;
    if (!root || FAILED(root->CreateObject(hal_id::kPlaybackSystemClass, &created, 0)) || !created)
        return fail("Cannot create System!");
    if (FAILED(created->QueryInterface(hal_id::kIidHalSystem, &_system)) || !_system)
        return fail("Cannot get HAL System!");
    if (FAILED(_system->Attach(hal::kPlayback, _device_instance_id, _device_index, &_attach_cookie))) {
        // A zero cookie tells Close that there is nothing to detach.
        _attach_cookie = 0;
        return fail("Cannot advise HAL!");
    }
    if (FAILED(SetState(hal::kStateInitialised)))
        return fail("Cannot go to state_initialized!");
    _overlay = SubObjectAs<IKALObject>(_system.Get(), hal_id::kOverlayUnit, 0);
    if (!_overlay)
        return fail("Cannot create overlay!");
    // The value 1 is the one HideOverlay sets, so the overlay exists but stays hidden until
    // ShowOverlay sets 2.
    _overlay->SetParameter(hal_id::kEnable, 1);
    _video_edl = SubObjectAs<IKALEditList>(_system.Get(), hal_id::kVideoEditListClass, 0);
    if (!_video_edl)
        return fail("Cannot create Video EDL!");
    _audio_edl = SubObjectAs<IKALEditList>(_system.Get(), hal_id::kAudioEditListClass, 0);
    if (!_audio_edl)
        return fail("Cannot create Audio EDL!");
    // Connector 1 is traced as SVHS and 3 as Composite; without settings it is 3. A failure here
    // is only traced, since the board can be opened without it.
    Settings* settings = GetSettings();
    const int connector = settings && settings->GetHardwareVideoOut() ? 1 : 3;
    ComPtr<IKALObject> out =
        SubObjectAs<IKALObject>(_system.Get(), hal_id::kVideoOutUnit, static_cast<int>(_device_index));
    const bool set = out && SUCCEEDED(out->SetParameter(hal_id::kOutputConnector, connector));
    TracePrintf("--- Current standard is: %s (%s)\n", connector == 3 ? "Composite" : "SVHS",
                set ? "set successfully" : "failed");
    _system->SetParameter(hal_id::kPlaybackOpenA, 1);
    _system->SetParameter(hal_id::kPlaybackOpenB, 0);
    // Set last, because the other methods take it as proof that the system, the overlay and both
    // lists exist. A Close during a failed Open therefore skips hiding the overlay and emptying
    // the lists.
    _open = true;
    return true;
}

// The order matters: the overlay is hidden while _open is still set, the board leaves playback
// before its lists are emptied, and the system is closed and detached before it is released. The
// steps test for missing objects, so a second call does no harm.
bool OutputterHAL::Close() {
    TracePrintf("OutputterHAL::Close - BEGIN...\n");
    if (_system) {
        HideOverlay();
        int state = 0;
        _system->GetState(&state, 0);
        TracePrintf("Close - wait for State ...");
        // A board already closed or initialised needs no change. Otherwise the wait lasts at most
        // one second, and Close goes on whether or not the state was reached.
        if (state != hal::kStateClosed && state != hal::kStateInitialised)
            if (SUCCEEDED(SetState(hal::kStateInitialised)))
                WaitForKalState(_system.Get(), SystemClock().Get(), hal::kStateInitialised, kOneSecond);
        TracePrintf(" Done!\n");
    }
    // Must go before ListReset, which moves the board on to the stopped state when it still finds
    // an overlay.
    _overlay.Reset();
    ListReset();
    // Cleared only after ListReset, which does nothing once the flag is off.
    _open = false;
    _video_edl.Reset();
    _audio_edl.Reset();
    if (_system) {
        if (ComPtr<IKALObject> out = SubObjectAs<IKALObject>(_system.Get(), hal_id::kVideoOutUnit,
                                                             static_cast<int>(_device_index)))
            out->SetParameter(hal_id::kRelease, 3);
        SetState(hal::kStateClosed);
        if (_attach_cookie)
            _system->Detach(_attach_cookie);
        _attach_cookie = 0;
        _system.Reset();
    }
    _list_root.Reset();
    SetSharedHalMode(kHalResumed);
    TracePrintf("OutputterHAL::Close - END...\n");
    return true;
}

// Empties both edit lists and sets the list time back to 0, ready for ListBegin. When closed there
// is nothing to empty, which counts as success.
bool OutputterHAL::ListReset() {
    TracePrintf("INF-OutputterHAL::ListReset\n");
    if (!_open)
        return true;
    SetState(hal::kStateInitialised);
    _list_time = 0;
    for (IKALEditList* list : {_video_edl.Get(), _audio_edl.Get()}) {
        if (!list)
            continue;
        // Each round asks from position 0 again, because the segment found before has been
        // removed. If a removal fails the loop ends; otherwise it would find the same segment
        // forever.
        for (;;) {
            int64_t position = 0;
            ComPtr<IKALSegment> segment;
            if (list->GetNext(&position, &segment) != S_OK || !segment)
                break;
            if (FAILED(list->RemoveSegment(segment.Get())))
                break;
        }
    }
    // During Close the overlay is already gone, and the board then stays initialised.
    if (_overlay)
        SetState(hal::kStateStopped);
    return true;
}

// Starts the list time at 0 and brings the board to the state in which segments are added. It
// removes no segments: that is the work of ListReset, and a list time other than 0 is traced as a
// sign that it was left out.
bool OutputterHAL::ListBegin() {
    if (!_open)
        return false;
    TracePrintf("INF-OutputterHAL::ListBegin\n");
    if (_list_time != 0)
        TracePrintf("ERROR!!! OutputterHAL::ListBegin() - No listReset happened before this call!\r\n");
    _list_time = 0;
    if (FAILED(SetState(hal::kStateInitialised))) {
        TracePrintf("ERR-OutputterHAL::ListBegin - Cannot go to state_Initialized!\n");
        return false;
    }
    return true;
}

// The same call serves three kinds of object: on a segment it gives the place in the list, on a
// file source the part of the file, and on the system the range to play.
HRESULT OutputterHAL::SetTimeStamp(IUnknown* object, int64_t start, int64_t end) {
    ComPtr<IKALTimeStamp> stamp;
    if (!object || FAILED(object->QueryInterface(IKALTimeStamp::kIid, &stamp)) || !stamp) {
        TracePrintf("ERR-OutputterHAL::_SetTimeStamp - failed!\n");
        return hal::kTimeout;
    }
    return stamp->SetTimeStamp(start, end);
}

// Width and height are required, while the third value is optional: if it can't be read it becomes
// 0 and the result is still a success.
HRESULT OutputterHAL::GetFileVideoSize(IKALObject* source, double& width, double& height, double& third) {
    if (!source)
        return hal::kTimeout;
    HRESULT hr = source->GetParameter(hal_id::kWidth, &width);
    if (SUCCEEDED(hr))
        hr = source->GetParameter(hal_id::kHeight, &height);
    if (SUCCEEDED(hr) && FAILED(source->GetParameter(hal_id::kBitsPerSample, &third)))
        third = 0;
    return hr;
}

// The entries are collected in one state block and applied with a single call, so the stream, the
// size unit and its stream get the same dimensions together.
HRESULT OutputterHAL::SetVideoSize(int width, int height) {
    if (!_system)
        return hal::kTimeout;
    ComPtr<IKALStateBlock> block;
    HRESULT hr = _system->CreateStateBlock(&block);
    if (FAILED(hr) || !block)
        return hal::kTimeout;
    // The height decides the standard: 576 lines give 1 and 480 lines give 0. UpdateWindowPosition
    // uses the same limit, written as > 499, so change both together.
    block->SetEntry(hal_id::kVideoStream, -1, hal_id::kVideoStandard, height >= 500 ? 1 : 0);
    block->SetEntry(hal_id::kVideoStream, -1, hal_id::kWidth, width);
    block->SetEntry(hal_id::kVideoStream, -1, hal_id::kHeight, height);
    block->SetEntry(hal_id::kSizeUnit, -1, hal_id::kWidth, width);
    block->SetEntry(hal_id::kSizeUnit, -1, hal_id::kHeight, height);
    block->SetEntry(hal_id::kSizeStream, -1, hal_id::kWidth, width);
    block->SetEntry(hal_id::kSizeStream, -1, hal_id::kHeight, height);
    return _system->ApplyStateBlock(block.Get());
}

// Prepares a segment but does not put it into the list; ListAdd does that after a success. The
// source first gets its media type and file name, then the board is set to the file's format, both
// time ranges are stamped, and the list checks the result. Offset and duration are in 100 ns
// units.
HRESULT OutputterHAL::FillSegment(IKALSegment* segment, const std::string& file, int64_t offset,
                                  int64_t duration, IKALEditList* list, bool video) {
    if (!_open)
        return E_FAIL;
    ComPtr<IKALRoot> root;
    ComPtr<IKALObject> source;
    HRESULT hr = _list_root ? _list_root.As(&root) : E_FAIL;
    if (SUCCEEDED(hr))
        hr = root->CreateFileSource(hal_id::kFileSourceClass, &source);
    if (FAILED(hr) || !source) {
        TracePrintf("ERR-OutputterHAL::_FillSegment - get special control (%08X)!\n",
                    static_cast<unsigned>(hr));
        return hal::kSegmentRefused;
    }
    // Traces the real error code but hands back one common refusal code, so the details are found
    // in the trace only.
    auto fail = [&](const char* format, HRESULT result) {
        TracePrintf(format, static_cast<unsigned>(result));
        return hal::kSegmentRefused;
    };
    if (FAILED(
            hr = source->SetParameter(hal_id::kMediaType, video ? hal_id::kMediaVideo : hal_id::kMediaAudio)))
        return fail("ERR-OutputterHAL::_FillSegment - Cannot set media type (%08X)!\n", hr);
    if (FAILED(hr = source->SetStringParameter(hal_id::kCaptureFileName, Utf8ToUtf16(file).c_str())))
        return fail("ERR-OutputterHAL::_FillSegment - Cannot set filename (%08X)!\n", hr);
    if (video) {
        double width = 0, height = 0, third = 0;
        if (SUCCEEDED(GetFileVideoSize(source.Get(), width, height, third))) {
            SetVideoSize(static_cast<int>(width), static_cast<int>(height));
            const int w = static_cast<int>(width), h = static_cast<int>(height);
            // A size of 0 is not taken over, because UpdateWindowPosition divides by _frame_width.
            // An unchanged size skips the update of the overlay.
            if ((w != _frame_width || h != _frame_height) && w != 0 && h != 0) {
                _frame_width = w;
                _frame_height = h;
                TracePrintf("INF-OutputterHAL::_FillSegment - New resolution is %d x %d .\n", w, h);
                UpdateWindowPosition();
            }
        }
    } else {
        // These values, 48 kHz with 16 bits in stereo, apply where the file source doesn't supply
        // its own.
        double rate = 48000, bits = 16, channels = 2;
        source->GetParameter(hal_id::kSampleRate, &rate);
        source->GetParameter(hal_id::kBitsPerSample, &bits);
        source->GetParameter(hal_id::kChannels, &channels);
        ComPtr<IKALStateBlock> block;
        if (SUCCEEDED(_system->CreateStateBlock(&block)) && block) {
            block->SetEntry(hal_id::kAudioStream, -1, hal_id::kSampleRate, rate);
            block->SetEntry(hal_id::kAudioStream, -1, hal_id::kBitsPerSample, bits);
            block->SetEntry(hal_id::kAudioStream, -1, hal_id::kChannels, channels);
            // Any code other than S_OK is traced, but the segment is still built.
            if (HRESULT applied = _system->ApplyStateBlock(block.Get()))
                TracePrintf("ERR-OutputterHAL::_FillSegment - Audio properties could not be set (%08X)!\n",
                            static_cast<unsigned>(applied));
        }
    }
    // The segment's place in the list and the part of the file must be equally long, so both are
    // shortened by kSegmentGap. A clip of 10,000,000 units added at 0 takes 0 to 9,999,980, and
    // the list time moves on to 9,999,980. With an offset of 5,000,000 its file range is 5,000,000
    // to 14,999,980.
    if (FAILED(hr = SetTimeStamp(segment, _list_time, _list_time + duration - kSegmentGap)))
        TracePrintf("ERR-OutputterHAL::_FillSegment - Timestamp cannot set to SEGMENT (%08X)!\n",
                    static_cast<unsigned>(hr));
    _list_time += duration - kSegmentGap;
    if (FAILED(hr = SetTimeStamp(source.Get(), offset, offset + duration - kSegmentGap)))
        TracePrintf("ERR-OutputterHAL::_FillSegment - Timestamp cannot set to FILE (%08X)!\n",
                    static_cast<unsigned>(hr));
    if (FAILED(hr = segment->AddHead(source.Get())))
        return fail("ERR-OutputterHAL::_FillSegment - Cannot add head (%08X)!\n", hr);
    // The check can refuse in two ways: by a failing result, or by a successful one that comes
    // with an error object. Both must be tested.
    ComPtr<IUnknown> error;
    hr = list->PreCheck(segment, &error);
    if (FAILED(hr)) {
        TracePrintf("ERR-OutputterHAL::_FillSegment - Pre-Check of file failed (%08X,%s)!\n",
                    static_cast<unsigned>(hr), file.c_str());
        return hal::kSegmentRefused;
    }
    if (error) {
        TracePrintf("ERR-OutputterHAL::_FillSegment - Pre-Check of file failed SegErr (%s)!\n", file.c_str());
        return hal::kSegmentRefused;
    }
    return hr;
}

// Any kind other than kAudioList goes to the video list. Returns true only when the segment is in
// the list and the list passed its realtime check.
bool OutputterHAL::ListAdd(const std::string& file, int64_t offset, int64_t duration, int kind) {
    if (!_open)
        return false;
    const bool audio = kind == kAudioList;
    TracePrintf("INF-OutputterHAL::ListAdd - %s: off: %lld, dur: %lld, '%s'\n", audio ? "Audio" : "Video",
                static_cast<long long>(offset), static_cast<long long>(duration), file.c_str());
    IKALEditList* list = audio ? _audio_edl.Get() : _video_edl.Get();
    ComPtr<IKALSegment> segment;
    if (!list || FAILED(list->CreateSegment(&segment)) || !segment)
        return false;
    HRESULT hr = FillSegment(segment.Get(), file, offset, duration, list, !audio);
    if (FAILED(hr)) {
        TracePrintf("ERR-OutputterHAL::ListAdd - _FillSegment failed (%08X)!\n", static_cast<unsigned>(hr));
        return false;
    }
    // The list is changed in the initialised state, as ListReset and ListBegin do too.
    SetState(hal::kStateInitialised);
    if (FAILED(hr = list->AddSegment(segment.Get()))) {
        TracePrintf("ERR-OutputterHAL::ListAdd - AddSegment failed (%08X)!\n", static_cast<unsigned>(hr));
        return false;
    }
    // This check is made on the list, so it can only follow the adding. A success that carries an
    // error object counts as a refusal.
    ComPtr<IUnknown> error;
    hr = list->CheckRealtime(&error);
    if (SUCCEEDED(hr) && error)
        hr = hal::kSegmentRefused;
    if (FAILED(hr)) {
        TracePrintf("ERR-OutputterHAL::ListAdd - Cannot be played in realtime (%08X)!\n",
                    static_cast<unsigned>(hr));
        // Takes the refused segment out again, so that it does not stay behind in the list.
        list->RemoveSegment(segment.Get());
        return false;
    }
    TracePrintf("INF-OutputterHAL::ListAdd - %s: Success!!\n", audio ? "Aud" : "Vid");
    return true;
}

// Finishes the list by cueing the board at the current position. Seek skips a position it already
// holds, so _reposition is forced to 1 for this call. Seek also clears the flag, so the earlier
// value is put back afterwards and a pending request is not lost.
bool OutputterHAL::ListEnd() {
    if (!_open)
        return false;
    TracePrintf("INF-OutputterHAL::ListEnd\n");
    SetState(hal::kStateStopped);
    const int reposition = _reposition;
    _reposition = 1;
    Seek(_position, 2);
    _reposition = reposition;
    return true;
}

// Mode 0 turns fast seek on and any other mode turns it off. The system is started before the
// parameter is set, and the parameter is cleared before the system is stopped. Without a system
// only the mode is noted.
void OutputterHAL::SetSeekMode(int mode) {
    if (mode == _seek_mode)
        return;
    _seek_mode = mode;
    if (!_system)
        return;
    if (mode == 0) {
        TracePrintf("Switch Fast Seek on!\n");
        _system->Start();
        _system->SetParameter(hal_id::kFastSeek, 1);
    } else {
        TracePrintf("Switch Fast Seek off!\n");
        _system->SetParameter(hal_id::kFastSeek, 0);
        _system->Stop();
    }
}

// The precision doubles as the seek mode, and is applied even when the position itself needs no
// change. A repeated position is skipped unless _reposition is set. Without a system the call
// succeeds and _position stays as it was.
bool OutputterHAL::Seek(Timecode position, int precision) {
    SetSeekMode(precision);
    if (!_system || (!_reposition && position == _position))
        return true;
    const int64_t time = position.ToReferenceTime();
    TracePrintf("OutputterHAL::Seek(%lld) - Entry\n", static_cast<long long>(time));
    SetState(hal::kStateStopped);
    // Start and end are the same, so this only marks a place. Play sets the real range before it
    // runs, unless the board is paused.
    SetTimeStamp(_system.Get(), time, time);
    SetState(hal::kStatePaused);
    SetState(hal::kStateStopped);
    _position = position;
    _reposition = 0;
    return true;
}

// Starts from _position and runs to the end of the list. A paused board keeps the range it has and
// just goes on running.
bool OutputterHAL::Play() {
    if (!_open)
        return false;
    TracePrintf("OutputterHAL::Play() - Entry\n");
    // Leaves fast seek, which may still be on from scrubbing with precision 0.
    SetSeekMode(2);
    int state = 0;
    if (FAILED(_system->GetState(&state, kOneSecond)))
        return false;
    if (state != hal::kStatePaused) {
        // The range is stamped while the board is stopped, and the board is then paused before it
        // is set running. The first step that fails ends the attempt.
        if (FAILED(SetState(hal::kStateStopped)) ||
            FAILED(SetTimeStamp(_system.Get(), _position.ToReferenceTime(), _list_time)) ||
            FAILED(SetState(hal::kStateStopped)) || FAILED(SetState(hal::kStatePaused)))
            return false;
    }
    // Full volume applies when there is no mixer. It is set again after a failed query, since the
    // call may have changed the variable.
    DWORD volume = 100;
    if (AudioMixer* mixer = GetPlaybackAudioMixer())
        if (!mixer->GetOutputVolume(&volume))
            volume = 100;
    SetPlaybackVolume(volume, volume);
    const HRESULT hr = SetState(hal::kStateRunning);
    if (FAILED(hr)) {
        TracePrintf("ERR-OutputterHAL::Play - cannot start to play (%08X)!\n", static_cast<unsigned>(hr));
        // The board was paused on the way here, so a failed start takes it back to stopped.
        SetState(hal::kStateStopped);
    }
    TracePrintf("OutputterHAL::Play() - Exit\n");
    return SUCCEEDED(hr);
}

// A closed board counts as stopped. The wait is limited to one second and its outcome is not
// reported. _position is left alone, so a later Play goes on from the last position noted.
bool OutputterHAL::Stop() {
    if (!_open)
        return true;
    int state = 0;
    _system->GetState(&state, 0);
    if (state == hal::kStateRunning || state == hal::kStatePaused) {
        TracePrintf("Stopping Playback...");
        if (SUCCEEDED(SetState(hal::kStateStopped)))
            WaitForKalState(_system.Get(), SystemClock().Get(), hal::kStateStopped, kOneSecond);
        TracePrintf(" Done!\n");
    }
    return true;
}

// A paused board counts as not playing.
bool OutputterHAL::IsPlaying() {
    int state = 0;
    return _open && SUCCEEDED(_system->GetState(&state, 0)) && state == hal::kStateRunning;
}

// More than a query: it stores the board's time in _position, which Play and ListEnd use later,
// and it is where the end of playback is noticed. It therefore has to be called regularly while
// the movie runs. When closed, or when the time can't be read, the last known position is
// returned.
Timecode* OutputterHAL::GetPosition(Timecode* out) {
    if (!_open) {
        if (out)
            *out = _position;
        return out;
    }
    double time = 0;
    if (FAILED(_system->GetParameter(hal_id::kPlaybackTime, &time))) {
        TracePrintf("ERR-OutputterHAL::GetPosition - fail to return current position\n");
        if (out)
            *out = _position;
        return out;
    }
    // The message is posted, so the player handles it after this call has returned. It goes out on
    // each call made once the time has reached the end of the list, so the receiver can see it
    // more than once.
    if (_list_time <= static_cast<int64_t>(time))
        if (CWnd* player = PlayerWindowOf(_video_window))
            player->PostMessage(kMsgPlaybackDone, 0, 0);
    _position = Timecode::FromReferenceTime(static_cast<int64_t>(time));
    if (out)
        *out = _position;
    return out;
}

// Fits the overlay to the client area of the video window, in coordinates relative to that window.
// Returns false only when closed; a missing overlay or state block still gives true. Without a
// window the rectangle is empty and the handle null.
bool OutputterHAL::UpdateWindowPosition() {
    if (!_open)
        return false;
    TracePrintf("OutputterHAL::UpdateWindowPosition() - Entry\n");
    RECT client{0, 0, 0, 0};
    if (_video_window)
        _video_window->GetClientRect(&client);
    const int width = client.right - client.left, height = client.bottom - client.top;
    ComPtr<IKALStateBlock> block;
    if (!_overlay || FAILED(_overlay->CreateStateBlock(&block)) || !block)
        return true;
    block->SetEntry(hal_id::kOverlayUnit, -1, hal_id::kVideoStandard, _frame_height > 499 ? 1 : 0);
    // The handle travels as a number. A double holds whole numbers exactly up to 2^53.
    block->SetEntry(hal_id::kOverlayUnit, -1, hal_id::kWindowHandle,
                    static_cast<double>(
                        reinterpret_cast<uintptr_t>(_video_window ? _video_window->GetSafeHwnd() : nullptr)));
    block->SetEntry(hal_id::kOverlayUnit, -1, hal_id::kLeft, client.left);
    block->SetEntry(hal_id::kOverlayUnit, -1, hal_id::kTop, client.top);
    block->SetEntry(hal_id::kOverlayUnit, -1, hal_id::kWidth, width);
    block->SetEntry(hal_id::kOverlayUnit, -1, hal_id::kHeight, height);
    // This is the window's aspect divided by the frame's, so 1.0 means the same shape. A 640 x 480
    // window with a 720 x 480 frame gives 640 / 480 * 480 / 720, about 0.89. A window without
    // height gets 1.0 instead of a division by zero.
    block->SetEntry(hal_id::kOverlayUnit, -1, hal_id::kAspect,
                    height > 0 ? double(width) / height * _frame_height / _frame_width : 1.0);
    block->SetEntry(hal_id::kOverlayUnit, -1, hal_id::kPreviewMode, HalPreviewMode());
    _overlay->ApplyStateBlock(block.Get());
    return true;
}

void OutputterHAL::ShowOverlay() {
    if (!_open)
        return;
    TracePrintf("OutputterHAL::ShowOverlay() - Entry\n");
    // The overlay is placed before it is switched on, so it does not first appear at an old
    // position.
    UpdateWindowPosition();
    _overlay->SetParameter(hal_id::kPreviewMode, HalPreviewMode());
    if (HRESULT hr = _overlay->SetParameter(hal_id::kEnable, 2))
        TracePrintf("ERR-OutputterHAL::ShowOverlay - Cannot show overlay (%08x)!\n",
                    static_cast<unsigned>(hr));
}

// The overlay object stays alive, and ShowOverlay can bring it back. The test for a null overlay
// is needed because Close calls this at any stage.
void OutputterHAL::HideOverlay() {
    if (!_open || !_overlay)
        return;
    TracePrintf("OutputterHAL::HideOverlay() - Entry\n");
    if (HRESULT hr = _overlay->SetParameter(hal_id::kEnable, 1))
        TracePrintf("ERR-OutputterHAL::HideOverlay - Cannot hide overlay (%08X)!\n",
                    static_cast<unsigned>(hr));
}

void OutputterHAL::UpdateOverlay() {
    TracePrintf("OutputterHAL::UpdateOverlay() - Entry\n");
    UpdateWindowPosition();
}

// Takes both channels in percent. The unit has one volume and one balance, so the louder channel
// sets the volume and the relation of the two sets the balance. Returns false only when the audio
// unit or its parameter information is missing; when closed there is nothing to set and the answer
// is true.
bool OutputterHAL::SetPlaybackVolume(unsigned left, unsigned right) {
    if (!_open)
        return true;
    ComPtr<IKALObject> unit = SubObjectAs<IKALObject>(_system.Get(), hal_id::kAudioOutUnit, 0);
    ComPtr<IKALParameterInfo> info;
    if (!unit || FAILED(unit->GetParameterInfo(&info)) || !info)
        return false;
    double minimum = 0, maximum = 0;
    if (SUCCEEDED(info->GetRange(hal_id::kVolume, 0, 0, &minimum, &maximum, 0))) {
        const unsigned v = std::max(left, right);
        // Maps the percentage onto the unit's own range: with a range of -100 to 0, 50 % gives
        // -100 + 0.5 * 100 = -50. Values over 100 are held at the maximum.
        const double value = std::clamp(minimum + v * 0.01 * (maximum - minimum), minimum, maximum);
        if (HRESULT hr = unit->SetParameter(hal_id::kVolume, value))
            TracePrintf("ERR-OutputterHAL::SetPlaybackVolume - Cannot set playback volume (%08X)!\n",
                        static_cast<unsigned>(hr));
    }
    // A balance of -100 falls on the minimum, 0 on the middle, as (0 + 100) * 0.005 = 0.5, and 100
    // on the maximum.
    if (SUCCEEDED(info->GetRange(hal_id::kBalance, 0, 0, &minimum, &maximum, 0)))
        unit->SetParameter(hal_id::kBalance,
                           std::clamp(minimum + (HalBalance(left, right) + 100) * 0.005 * (maximum - minimum),
                                      minimum, maximum));
    return true;
}

// Reports the mean of the two values from ReadHalPeaks, not the volume set by SetPlaybackVolume:
// 40 and 51 give 45. When closed the result is true but *percent is not written, so callers should
// give it a start value.
bool OutputterHAL::GetPlaybackVolume(int* percent) {
    if (_open && percent) {
        int left = 0, right = 0;
        ReadHalPeaks(_system.Get(), left, right);
        *percent = (left + right) / 2;
    }
    return true;
}

}  // namespace fw
