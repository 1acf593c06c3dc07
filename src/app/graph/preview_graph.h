#pragma once

// Plays a clip list in the player window. The player owns exactly one and lends it to the active
// playable source. It holds the graph controller that owns and runs the filter graph, the composite
// source that builds the sub-graph of the clip list, and the on-screen target that shows the video
// in the player window and sends the sound to the audio renderer. It subscribes to the list it
// plays, marks itself stale when the list changes, and at the next play or seek either loads the
// changed clips into the existing graph or builds the graph again.
//
// How a window uses it:
//     PreviewGraph preview(video_rect, &player_window);
//     preview.SetClipList(movie_clips);      // again whenever the list changes
//     preview.Seek(frame, duration);         // builds or refreshes when stale; shows that frame
//     preview.Play();                        // 3028 is posted to the window at the end
//     preview.Stop(); / preview.Teardown();
//
// Positions are timeline frames. Every operation runs on the UI thread; the controller's worker only
// posts messages to the player window.

#include <cstdint>
#include <memory>

#include "app/foundation/notifier.h"
#include "app/foundation/ref_object.h"
#include "app/foundation/timecode.h"
#include "app/graph/graph_controller.h"
#include "app/model/movie_format.h"
#include "platform/object/variant.h"
#include "platform/object/gdi_types.h"

class CWnd;

namespace fw {

class Clip;
class ClipList;
class CompositeSource;
class Dib;
class EMenuHighlighter;
class EffectType;
class EffectList;
class OnscreenTarget;
class PanList;
class PreviewTarget;

// Stale levels.
inline constexpr int kFresh = 0;
inline constexpr int kReloadClips = 1;
inline constexpr int kRebuildGraph = 2;

class PreviewGraph : public Subscriber {
public:
    PreviewGraph(const RECT& video_rect, CWnd* player_window);
    ~PreviewGraph() override;
    PreviewGraph(const PreviewGraph&) = delete;
    PreviewGraph& operator=(const PreviewGraph&) = delete;

    void OnNotify(Notifier* notifier) override;
    void OnNotifierGone(Notifier* notifier) override;

    // Takes the list to play (none lets the current one go) and derives the preview format.
    void SetClipList(ClipList* clips);
    // Tears down and builds the whole graph for the current list.
    bool Build();
    // When stale: reloads the clips, or builds again when the list no longer fits, then shows the
    // frame at `position` paused. False without a list, for a list with a folder item, and when the
    // build or the loading of the clips failed.
    bool Refresh(Timecode position);
    // A position at or past the duration shows the last frame.
    void Seek(Timecode position, Timecode stop);
    bool Play();
    void SetMode(int mode);
    // Stops and empties the graph.
    void Teardown();
    void SetVideoRect(int left, int top, int right, int bottom);
    // Whether the clip of this list that covers `clip` on its track lacks the effect.
    bool LacksEffect(Clip* clip, EffectType* effect);

    HRESULT GetState(LONG timeout_ms, OAFilterState* state);
    void SetRate(double rate);
    bool IsRunning() const;
    bool Stop();
    bool Pause();
    Timecode GetDuration() const;
    Timecode GetStopPosition() const;
    Timecode GetPosition();
    Timecode GetCachedPosition() const;
    // The position at which a stale graph is refreshed by its next play.
    void CuePosition(Timecode position);

    void LoadVolume(PanList* volume, PanList* left_right, PanList* front_rear, int track, int gain, bool mute);
    // The summed peak level of the track's volume controls near `at`.
    float GetVolumeLevel(int track, Timecode at);
    void SetPanningMode(int mode);
    void SetEffectParameter(Clip* clip, EffectType* effect, int parameter, const VARIANT& value);
    void UpdateClipEffects(Clip* clip, EffectList* edited);
    void SetPreviewMode(int mode);
    void ShowVideo();
    void HideVideo();
    // The disc menu's button highlight: `picture` (32 bits with alpha, the preview's frame size) over
    // the video from `start` up to `stop` (timeline, 100 ns); it stays when the graph is built again.
    bool SetMenuHighlight(const Dib& picture, int64_t start, int64_t stop);
    void ClearMenuHighlight();

    int GetMode() const { return _mode; }
    const MovieFormat& GetFormat() const { return _format; }
    const Gate& GetLock() const { return _lock; }
    bool IsStale() const { return _stale != kFresh; }
    ClipList* GetClipList() const { return _clips.Get(); }

    // Background rendering of effect segments in edit mode.
    void SetBackgroundRendering(bool allowed) { _render_allowed = allowed; }
    void PauseBackgroundRendering();
    void ResumeBackgroundRendering();
    // The user is editing: the activity time becomes now, which puts a restart of rendering off.
    // Answers that time; 0 when rendering is off or paused; non-zero outside edit mode.
    uint32_t NoteActivity();
    void PollBackgroundRendering();
    bool IsBackgroundRenderingActive() const;

    GraphController& GetController() { return *_controller; }
    // The window kit's onscreen target, which there is whenever the window kit is in the program.
    OnscreenTarget& GetTarget();

    static constexpr uint32_t kRestartDelayMs = 2000;

private:
    void RaiseStale(int level) {
        if (_stale < level)
            _stale = level;
    }
    void Unsubscribe();
    void RestartRendering();

    CWnd* _player_window = nullptr;
    RECT _video_rect{0, 0, 0, 0};
    Notifier* _subscription = nullptr;
    RefPtr<ClipList> _clips;
    int _stale = kFresh;
    Gate _lock;
    int _mode = 1;
    MovieFormat _format;
    std::unique_ptr<GraphController> _controller;
    std::unique_ptr<CompositeSource> _composite;
    std::unique_ptr<PreviewTarget> _target;
    std::unique_ptr<EMenuHighlighter> _highlighter;
    bool _render_allowed = false;
    bool _render_paused = false;
    uint32_t _last_activity = 0;
    uint32_t _restart_delay = kRestartDelayMs;
    bool _restart_pending = false;
    bool _built_surround = false;
};

}  // namespace fw
