#pragma once

// The wrappers of the program's mixing filters: the video mixer that joins the A and B rolls of a
// video layer, the keyer that lays an overlay track over the video, the multiplexor that merges the
// streams of one roll, the audio mixer, and the button scaler of a disc-menu button track. Each
// creates its filter, adds it to the graph, takes its custom interface and turns the movie's clip
// list into what the filter consumes: which input is live for which stretch of reference time
// (100 ns), which clips are transitions, which button mask shows when.
//
// Built and loaded on the thread that builds the graph. Failed interface queries and clip-list
// hand-overs throw ComException (a pointer; the catcher deletes it).

#include <cstdint>

#include "common/graph/egraph.h"
#include "platform/object/com_ptr.h"

struct IMixer;

namespace fw {

struct IVideoMixer;
struct IKeyer;
struct IMultiplexor;
struct IAudioMixer;
struct IButtonScaler;

class ClipList;

// The common part: the IMixer interface and the segment lists of the inputs.
class EMixer : public EFilter {
public:
    EMixer();
    ~EMixer() override;
    EMixer(const EMixer&) = delete;
    EMixer& operator=(const EMixer&) = delete;

    void Reset() override;
    // Another input pin; only the multiplexor and the audio mixer have them to give.
    virtual bool AddPin();
    // Whether an input's segment ends where the clip's audio material ends (else its video's).
    virtual bool UseEffectiveEnd() const { return false; }

    // Attaches `filter` (added to the graph under the type name) and takes its IMixer.
    bool AttachFilter(IBaseFilter* filter, EGraphBuilder& graph);
    void SetSuggestedMediaType(const AM_MEDIA_TYPE* mt);
    // The segments of input `pin`: the clips of `list` on `track_filter` (-1 any) of `kind` and, for
    // a roll of 0 or more, of that A/B roll. A clip followed by a transition ends where its source
    // material really ends. False without a filter.
    bool SetInputClips(int pin, ClipList* list, int track_filter, int kind, int roll);

    IMixer* GetMixer() const { return _mixer.Get(); }

protected:
    ComPtr<IMixer> _mixer;
};

class EVideoMixer : public EMixer {
public:
    EVideoMixer();
    ~EVideoMixer() override;

    const char* GetTypeName() const override { return "VideoMixer"; }
    void Reset() override;
    // The transitions of the track go to the filter; the A roll feeds input 0, the B roll input 1.
    int LoadClips(ClipList* clips) override;
    void SetPreviewMode(int mode) override;

    bool Create(EGraphBuilder& graph, int track_id, int width, int height, int depth);
    void SetVideoInterleave(int value);

    int TrackId() const { return _track_id; }

    // Traces of LoadClips, off unless a test or a developer turns them on.
    static bool s_trace;

private:
    ComPtr<IVideoMixer> _video_mixer;
    int _track_id = -1;
    int _width = 160;
    int _height = 120;
    int _depth = 24;
};

class EKeyer : public EMixer {
public:
    EKeyer();
    ~EKeyer() override;

    const char* GetTypeName() const override { return "Keyer"; }
    void Reset() override;
    // The key list (the clips of the key track) and the inputs' segments: fill on 0, key on 1.
    int LoadClips(ClipList* clips) override;

    bool Create(EGraphBuilder& graph);
    // Track ids or track filters (-1 every track).
    void SetTracks(int key_track, int fill_track) {
        _key_track = key_track;
        _fill_track = fill_track;
    }

private:
    ComPtr<IKeyer> _keyer;
    int _key_track = 1;
    int _fill_track = 0;
};

class EMultiplexor : public EMixer {
public:
    EMultiplexor();
    ~EMultiplexor() override;

    const char* GetTypeName() const override { return "Multiplexor"; }
    void Reset() override;
    bool AddPin() override;

    bool Create(EGraphBuilder& graph);

private:
    ComPtr<IMultiplexor> _multiplexor;
};

class EAudioMixer : public EMixer {
public:
    EAudioMixer();
    ~EAudioMixer() override;

    const char* GetTypeName() const override { return "AudioMixer"; }
    void Reset() override;
    // The main track's transitions (the cross-fades) and the end time of the mix.
    int LoadClips(ClipList* clips) override;
    bool AddPin() override;
    bool UseEffectiveEnd() const override { return true; }

    // Kind 1: the float mixer; any other kind: the PCM mixer.
    bool Create(EGraphBuilder& graph, int kind);

private:
    ComPtr<IAudioMixer> _audio_mixer;
};

class EButtonScaler : public EFilter {
public:
    EButtonScaler();
    ~EButtonScaler() override;
    EButtonScaler(const EButtonScaler&) = delete;
    EButtonScaler& operator=(const EButtonScaler&) = delete;

    const char* GetTypeName() const override { return "ButtonScaler"; }
    // The motion buttons of the button track, each with its mask and its place on the menu.
    int LoadClips(ClipList* clips) override;

    bool Create(EGraphBuilder& graph, int button_track, int width, int height);

    static bool s_trace;

private:
    ComPtr<IButtonScaler> _scaler;
    int _button_track = -1;
    int _width = 0;
    int _height = 0;
};

// A rectangle grown, never shrunk, to the aspect `aspect` (width / height): the width when it is
// too narrow, half the growth on each side (the odd pixel right or below), else the height.
void FitRectToAspect(RECT& rect, double aspect);

}  // namespace fw
