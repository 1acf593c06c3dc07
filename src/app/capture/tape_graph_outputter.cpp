#include "app/capture/tape_graph_outputter.h"

#include "app/capture/deck.h"
#include "app/foundation/app_services.h"
#include "app/foundation/settings.h"
#include "app/model/clip_list.h"
#include "app/model/track_info.h"
#include "common/graph/check_hresult.h"
#include "platform/graph/sync.h"
#include "platform/object/trace.h"
#include "platform/system/clock.h"
#include "platform/ui/wnd.h"

namespace fw {
namespace {

constexpr DWORD kStateTimeoutMs = 2000;
constexpr const char kMakeVideo[] = "Make Video";
// What a device's stream ends with when the device left (ERROR_DEVICE_NOT_CONNECTED).
constexpr HRESULT kDeviceNotConnected = HRESULT_FROM_WIN32(1167);
// What it ends with when the stream is one the device cannot be sent (ERROR_INVALID_DATA).
constexpr HRESULT kStreamNotSendable = HRESULT_FROM_WIN32(13);

}  // namespace

IMPLEMENT_DYNAMIC(TapeGraphOutputter, Outputter)

TapeGraphOutputter::TapeGraphOutputter(const char* class_name, bool report_deck)
    : _class_name(class_name),
      _report_deck(report_deck),
      _events(class_name),
      _video_clips(new ClipList),
      _audio_clips(new ClipList) {}

bool TapeGraphOutputter::Open() {
    _events.WaitWhileHandling();
    Settings* settings = GetSettings();
    _preview = settings && settings->GetMakeVideoPreviewEnable() == 2 ? 1 : 0;
    _analog_quality = settings ? settings->GetAnalogOutputQuality() : 2;
    return true;
}

bool TapeGraphOutputter::ListReset() {
    _events.WaitWhileHandling();
    _video_clips->RemoveAll();
    _audio_clips->RemoveAll();
    return true;
}

bool TapeGraphOutputter::SetClipList(ClipList* clips, int kind) {
    if (!clips)
        return true;
    _events.WaitWhileHandling();
    if (kind == kVideoList)
        _video_clips->CopyFrom(*clips, track::kAll, asset_kind::kAnyKind, selection::kAny);
    else if (kind == kAudioList)
        _audio_clips->CopyFrom(*clips, track::kAll, asset_kind::kAnyKind, selection::kAny);
    return true;
}

bool TapeGraphOutputter::LoadClips() {
    _events.WaitWhileHandling();
    if (!_graph_ready && !BuildGraph())
        return false;
    _duration = _video_clips->GetDuration();
    const Timecode audio = _audio_clips->GetDuration();
    if (audio != _duration)
        TracePrintf("%s duration mismatch, audio: %d, video: %d\n", _class_name, audio.GetValue(),
                    _duration.GetValue());
    TracePrintf("%s: load video clips\n", _class_name);
    _video_clips->PrepareTimes();
    _video_clips->Dump(false);
    LoadStream(kVideoList);
    TracePrintf("%s: load audio clips\n", _class_name);
    _audio_clips->PrepareTimes();
    _audio_clips->Dump(false);
    LoadStream(kAudioList);
    return true;
}

Timecode* TapeGraphOutputter::GetPosition(Timecode* out) {
    std::unique_lock hold(_lock, std::try_to_lock);
    if (!hold.owns_lock()) {
        if (out)
            *out = Timecode(_known_position.load());
        return out;
    }
    Timecode base = 0;
    const char* trace = nullptr;
    if (IMediaSeeking* seeking = PositionSeeking(&base, &trace)) {
        LONGLONG now = 0;
        const HRESULT hr = seeking->GetCurrentPosition(&now);
        if (hr == S_OK) {
            _position = Timecode::FromReferenceTime(now) + base;
            if (_position > _duration)
                TracePrintf("%s::GetMediaPosition position(%d) > duration(%d)\n", _class_name,
                            _position.GetValue(), _duration.GetValue());
        } else {
            CheckHResult(hr, trace);
        }
    }
    _known_position = _position.GetValue();
    if (out)
        *out = _position;
    return out;
}

bool TapeGraphOutputter::StartGraph() {
    if (!_graph.CoCreateInstance(0))
        return false;
    const std::string prefix = std::string(_class_name) + "::InitializeGraph(): ";
    if (CheckHResult(_capture_graph_builder->SetFiltergraph(_graph.Get()),
                     (prefix + "_capture_graph_builder->SetFiltergraph").c_str()))
        return false;
    _graph.QueryInterface(IMediaEvent::kIid, _media_event.ReleaseAndGetVoidAddress(), "IMediaEvent", 0);
    _graph.QueryInterface(IMediaControl::kIid, _media_control.ReleaseAndGetVoidAddress(), "IMediaControl", 0);
    _graph.QueryInterface(IVideoWindow::kIid, _ivideo_window.ReleaseAndGetVoidAddress(), "IVideoWindow", 0);
    if (!_media_event || !_media_control)
        return false;
    _media_event->CancelDefaultHandling(EC_REPAINT);
    if (CheckHResult(_media_event->GetEventHandle(&_event_handle), "_media_event->GetEventHandle"))
        return false;
    CAMEvent::FromHandle(reinterpret_cast<HEVENT>(_event_handle))->Reset();
    _events.Start(this, _media_event.Get(), _event_handle, &NotifyPlaybackDone);
    return true;
}

bool TapeGraphOutputter::AttachVideoWindow() {
    if (_preview_owner && _preview) {
        if (!_ivideo_window)
            return false;
        RECT rect{};
        _preview_owner->GetClientRect(&rect);
        CheckHResult(_ivideo_window->put_Owner(reinterpret_cast<OAHWND>(_preview_owner->GetSafeHwnd())),
                     "_video_window->put_Owner");
        CheckHResult(_ivideo_window->put_WindowStyle(WS_CHILD), "_video_window->put_WindowStyle");
        CheckHResult(_ivideo_window->SetWindowPosition(0, 0, rect.right - rect.left, rect.bottom - rect.top),
                     "_video_window->SetWindowPosition");
    }
    if (_media_event)
        _media_event->RestoreDefaultHandling(EC_REPAINT);
    if (const EFilter& chain = TracedChain(); chain.IsValid())
        EFilter(chain).DumpChain(0);
    _graph_ready = 1;
    return true;
}

int TapeGraphOutputter::GetGraphState() {
    if (!_graph_ready || !_media_control)
        return State_Paused;
    OAFilterState state = State_Paused;
    CheckHResult(_media_control->GetState(kStateTimeoutMs, &state), "_media_control->GetState");
    return static_cast<int>(state);
}

void TapeGraphOutputter::ShowOverlay() {
    HidePlayerVideo(false);
}

void TapeGraphOutputter::RecordPause() {
    if (!_deck)
        _deck = GetDeck(true, _report_deck);
    if (_deck && _deck->Execute(Deck::kRecordPause))
        _recording = true;
}

void TapeGraphOutputter::StartTapeRecording() {
    Settings* settings = GetSettings();
    if (!CanRecordToTape() || !settings || settings->GetAutoRecord() == 0)
        return;
    const int cue = settings->GetCueUpPreroll();
    const int into_pause = settings->GetIntoPausePreroll();
    const int pause_play =
        settings->GetInt(HKEY_CURRENT_USER, kMakeVideo, "PausePlay Preroll", GetDefaultPausePlayPreroll(), false);
    CWaitCursor wait;
    if (cue > 0) {
        CheckHResult(_media_control->Pause(), "_media_control->Pause");
        GetGraphState();
        Clock::SleepMs(static_cast<uint32_t>(cue));
    }
    if (into_pause > 0) {
        RecordPause();
        Clock::SleepMs(static_cast<uint32_t>(into_pause));
    }
    if (!_deck)
        _deck = GetDeck(true, _report_deck);
    if (_deck && _deck->Execute(Deck::kRecord))
        _recording = true;
    if (pause_play > 0)
        Clock::SleepMs(static_cast<uint32_t>(pause_play));
}

void TapeGraphOutputter::StopDeck() {
    Settings* settings = GetSettings();
    // While the deck records, the tape goes on being overwritten until it is told to stop.
    const bool auto_record = CanRecordToTape() && settings && settings->GetAutoRecord() != 0;
    if (_deck && (auto_record || _recording.load())) {
        _deck->Execute(Deck::kStop);
        _recording = false;
    }
}

bool TapeGraphOutputter::Play() {
    if (!_media_control)
        return false;
    std::lock_guard hold(_lock);
    if (!_preview)
        HidePlayerVideo(true);
    _playing = 1;
    _tape_ended = false;
    _device_left = false;
    _stream_not_sendable = false;
    _deck_has_recorded = false;
    _played_from = _position;
    StartTapeRecording();
    BeforeRun();
    if (CheckHResult(_media_control->Run(), "_media_control->Run")) {
        // The movie does not go out: the deck must not go on recording what it is not sent.
        Stop();
        return false;
    }
    return true;
}

bool TapeGraphOutputter::Stop() {
    if (!_media_control)
        return false;
    std::lock_guard hold(_lock);
    // A deck put into record stops with the movie, so that the tape is not overwritten further.
    if (_recording.load())
        StopDeck();
    _playing = 0;
    CheckHResult(_media_control->Stop(), "_media_control->Stop");
    GetGraphState();
    return true;
}

bool TapeGraphOutputter::Close() {
    // Whatever the graph does, a deck put into record stops now, so that the tape is not
    // overwritten further.
    if (_recording.exchange(false) && _deck)
        _deck->Execute(Deck::kStop);
    {
        std::unique_lock hold(_lock, std::try_to_lock);
        if (!hold.owns_lock()) {
            // The event thread pausing at the end of the movie holds the lock, perhaps held up in
            // the graph: it closes the outputter once the graph lets it go.
            if (_events.LeaveCloseToThread()) {
                _playing = 0;
                return true;
            }
            hold.lock();
        }
        if (_media_control)
            Stop();
        if (_preview_owner && _ivideo_window) {
            _ivideo_window->put_Visible(OAFALSE);
            _ivideo_window->put_WindowStyle(WS_CLIPCHILDREN);
        }
    }
    Cleanup();
    if (_initialized)
        DetachDeck();
    std::lock_guard hold(_lock);
    ReleaseFilters();
    _media_event.Reset();
    _media_control.Reset();
    _ivideo_window.Reset();
    _event_handle = 0;
    _graph.Clear();
    _capture_graph_builder.Reset();
    _video_clips->RemoveAll();
    _audio_clips->RemoveAll();
    _graph_ready = 0;
    _position = 0;
    _known_position = 0;
    _playing = 0;
    _duration = 0;
    _deck = nullptr;
    _recording = false;
    _initialized = 0;
    return true;
}

bool TapeGraphOutputter::Seek(Timecode position, int precision) {
    if (!_graph_ready || precision == 0)
        return false;
    if (position > 0 && position >= _duration)
        position = _duration - 1;
    if (position == _position && GetGraphState() == State_Paused)
        return true;
    Stop();
    std::lock_guard hold(_lock);
    _position = position;
    _known_position = position.GetValue();
    SeekStreams(position);
    Pause();
    return true;
}

bool TapeGraphOutputter::IsPlaying() {
    if (_playing) {
        GetPosition(nullptr);
        const HRESULT aborted = _events.Aborted();
        if (aborted == kDeviceNotConnected) {
            // The device left the bus: what it did not take is not on the tape.
            TracePrintf("%s: the device left at movie position %d\n", _class_name, _position.GetValue());
            _device_left = true;
            Stop();
        } else if (aborted == kStreamNotSendable) {
            // The device cannot be sent the movie's stream: it took it up to where it stopped.
            TracePrintf("%s: the stream could not be sent on from movie position %d\n", _class_name,
                        _position.GetValue());
            _stream_not_sendable = true;
            Stop();
        } else if (_position >= _duration - 1) {
            Pause();
        } else if (_recording.load() && _deck) {
            // A deck that records stops on its own only at the tape's end: what follows would not
            // be recorded, so the movie stops there.
            Timecode at = 0;
            int state = Deck::kNone;
            _deck->GetStatus(&at, &state, 0);
            // Until the deck has been seen recording, a stop is its way into recording, not the end;
            // a deck still stopped once the movie has run a while never recorded: its tape stood
            // at its end.
            if (state == Deck::kRecord)
                _deck_has_recorded = true;
            const bool never_recorded =
                _position - _played_from >= kRecordStartSeconds * Timecode::GetFramesPerSecond();
            if (state == Deck::kStop && (_deck_has_recorded || never_recorded)) {
                TracePrintf("%s: the tape ended at %s, movie position %d\n", _class_name, at.Format().c_str(),
                            _position.GetValue());
                _tape_ended = true;
                Stop();
            }
        }
    }
    return _playing != 0;
}

bool TapeGraphOutputter::IsReady() {
    return !_events.IsClosePending() && _graph_ready != 0;
}

}  // namespace fw
