#pragma once

// Joins the A and B rolls of a video track into one picture stream and renders the transitions
// between them: for each frame it finds the transition clip that covers it and, while one runs, hands
// both frames and the transition's progress to the transition, which draws into the chosen input's own
// buffer. Outside transitions frames pass unchanged. While the renderer reports lateness, only every
// second to sixth transition frame is rendered and the others are dropped.

#include "app/filters/mixer/mixer_filter.h"
#include "common/bitmap/dib.h"

namespace fw {

inline constexpr CLSID CLSID_VideoMixerFilter = MakeGuid("{3A047361-D40C-11CF-BA1C-0020AFEDAB52}");

struct IVideoMixer : IUnknown {
    static constexpr IID kIid = MakeGuid("{3A047363-D40C-11CF-BA1C-0020AFEDAB52}");
    // 0 progressive, 1 and 2 the two field orders.
    virtual HRESULT SetVideoInterleave(int interleave) = 0;
    // The input sleeps from `start` to `stop`; E_FAIL for a bad index.
    virtual HRESULT SetHoldWindow(int index, REFERENCE_TIME start, REFERENCE_TIME stop) = 0;
    // Passed to each transition rendered, option 1 before option 2.
    virtual HRESULT SetTransitionOption2(int value) = 0;
    virtual HRESULT SetTransitionOption1(int value) = 0;
};
inline constexpr const IID& IID_IVideoMixer = IVideoMixer::kIid;

// What the mixer asks of a transition: whether it fades through black, and one rendered frame.
class TransitionRenderer {
public:
    virtual ~TransitionRenderer() = default;
    virtual bool IsTypeTwo() const = 0;
    virtual int Render(Clip& clip, Dib& destination, const Dib* a, const Dib* b, int interleave,
                       double progress1, double progress2, int option1, int option2) = 0;
};

// Progress of a transition clip over a frame from `start` to `stop` (timeline times), the picture a
// quarter and three quarters into the frame; `frame` is one frame's duration.
struct TransitionProgress {
    double first = 0.0;
    double second = 0.0;
};
TransitionProgress ComputeTransitionProgress(Clip& clip, REFERENCE_TIME start, REFERENCE_TIME stop,
                                             REFERENCE_TIME frame);

class Transition;

// The mixer's renderer for a transition asset of the movie.
class AssetTransitionRenderer : public TransitionRenderer {
public:
    void SetTransition(Transition* transition) { _transition = transition; }
    bool IsTypeTwo() const override;
    int Render(Clip& clip, Dib& destination, const Dib* a, const Dib* b, int interleave, double progress1,
               double progress2, int option1, int option2) override;

private:
    Transition* _transition = nullptr;
};

class VideoMixerFilter;

class VideoMixerInputPin : public MixerInputPin {
public:
    VideoMixerInputPin(VideoMixerFilter* filter, HRESULT* hr, LPCWSTR name, int index);

    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndFlush() override;

    Dib& Picture() { return _picture; }

private:
    VideoMixerFilter* _video;
    Dib _picture;
    REFERENCE_TIME _last_start = 0;
    REFERENCE_TIME _last_stop = 0;
};

class VideoMixerFilter : public MixerFilter, public IVideoMixer {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    VideoMixerFilter(IUnknown* outer, HRESULT* hr);
    ~VideoMixerFilter() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT SetVideoInterleave(int interleave) override;
    HRESULT SetHoldWindow(int index, REFERENCE_TIME start, REFERENCE_TIME stop) override;
    HRESULT SetTransitionOption2(int value) override;
    HRESULT SetTransitionOption1(int value) override;

    void SetFlushing(bool flushing) override;
    MixerInputPin* CreateInputPin(HRESULT* hr, LPCWSTR name, int index) override;
    void Step() override;

    // The transition clip covering a sample (stream times), or null. Takes the clip lock.
    Clip* FindTransitionClip(REFERENCE_TIME start, REFERENCE_TIME stop);
    int Interleave() const { return _interleave; }

protected:
    // The transition of a clip's asset, or null when there is none to render.
    virtual TransitionRenderer* TransitionOf(Clip& clip);

private:
    AssetTransitionRenderer _asset_renderer;
    RefPtr<Clip> _last_transition_clip;
    int _interleave = 0;
    int _option2 = 2;
    int _option1 = 2;
    int _skip_counter = 0;
    int _skip_divisor = 0;
};

}  // namespace fw
