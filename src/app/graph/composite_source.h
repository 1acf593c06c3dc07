#pragma once

// A whole clip list (every track of a movie) as one sub-graph with one video output pin and one
// audio output pin. It owns a fixed set of chains: two video tracks, each with an A and a B roll
// (for transitions) of a cut manager, a still source, a multiplexor and a video effect process; a
// graphic overlay track with two rolls; video mixers that join the rolls; keyers that lay the second
// video track, the graphic track and disc-menu buttons over the main video; two audio tracks with
// two rolls each, a sound-effect and a music track, joined by one audio mixer and the audio tail;
// and the two disk-I/O source registries the cut managers share.
//
// It decides from the clips and the mode which chains exist, builds them into the caller's graph,
// tells whether a changed list still fits what was built, and loads a list's clips into every
// element. Used on the thread that builds the graph; no lock.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/foundation/ref_object.h"
#include "app/foundation/timecode.h"
#include "app/model/movie_format.h"
#include "common/graph/egraph.h"
#include "platform/object/variant.h"
#include "platform/object/gdi_types.h"

class CWnd;

namespace fw {

class ClipList;
class Clip;
class EffectList;
class EffectType;
class PanList;
class EVideoCutManager;
class EAudioCutManager;
class EDibSource;
class EVideoProcess;
class EAudioTail;
class ETimeResampler;
class EMultiplexor;
class EVideoMixer;
class EKeyer;
class EAudioMixer;
class EButtonScaler;

// Playback modes of the elements.
inline constexpr int kModePreview = 1;
inline constexpr int kModeFullQuality = 2;   // a bit: full-quality rendering
inline constexpr int kModeVoiceArmed = 4;    // no audio is loaded
inline constexpr int kModeVoiceRecording = 8;

// Preview modes handed to every element.
inline constexpr int kPreviewScan = 0;
inline constexpr int kPreviewPlay = 1;
inline constexpr int kPreviewStill = 2;

// Track ids of the graph builders.
inline constexpr int kTrackVideo1 = 0;
inline constexpr int kTrackGraphic = 1;
inline constexpr int kTrackAudio1 = 2;
inline constexpr int kTrackSoundEffect = 3;
inline constexpr int kTrackMusic = 4;
inline constexpr int kTrackMenu = 5;
inline constexpr int kTrackVideo2 = 6;
inline constexpr int kTrackAudio2 = 7;
inline constexpr int kTrackFirstButton = 100;

class CompositeSource {
public:
    CompositeSource();
    virtual ~CompositeSource();
    CompositeSource(const CompositeSource&) = delete;
    CompositeSource& operator=(const CompositeSource&) = delete;

    // Builds the chains into `graph`; false when nothing is to be built or a step failed (what was
    // added stays in the graph until the owner clears it). A ComException of a wrapper is caught
    // here, traced and turned into false.
    bool Build(EGraphBuilder& graph, const MovieFormat& format, ClipList* clips, int mode);
    void SetClipList(ClipList* clips);
    void SetFormat(const MovieFormat* format);
    void SetMode(int mode);
    void SetBuildAll(bool build_all) { _build_all = build_all; }
    // Whether the built chains can play the current clip list.
    bool FitsClipList();
    // Every element loads the clips of the current list; false at the first that fails.
    bool LoadClips();
    // Resets every member and forgets the graph.
    void Clear();
    void KeepSources();

    void SetPreviewMode(int mode);
    void InitialSeek();
    void LoadVolume(PanList* volume, PanList* left_right, PanList* front_rear, int track, int gain, bool mute);
    // The summed peak level of the track's volume controls near `at`.
    float GetVolumeLevel(int track, Timecode at);
    void SetPanningMode(int mode);
    void SetEffectParameter(Clip* clip, EffectType* effect, int parameter, const VARIANT& value);
    void UpdateClipEffects(Clip* clip, EffectList* edited);
    void SetEffectOption(int value);

    // The output pins; empty when not built.
    EPin GetVideoPin() const { return _video_pin; }
    EPin GetAudioPin() const { return _audio_pin; }
    IMediaSeeking* GetMediaSeeking();
    void SetWindow(CWnd* owner, const RECT& rect) {
        _owner = owner;
        _window_rect = rect;
    }

    int GetMode() const { return _mode; }
    int GetPreviewMode() const { return _preview_mode; }
    const MovieFormat& GetFormat() const { return _format; }
    ClipList* GetClipList() const { return _clips.Get(); }
    const std::vector<EFilter*>& Elements() const { return _elements; }
    // The clip files that the last Build could not give a stream, and the sound files whose clips
    // the last LoadClips could not load, each once: video files first, then sound files, each with
    // its stream kind (0 video, 1 audio).
    std::vector<std::pair<std::string, int>> UnconnectedSources() const;
    int ButtonCount() const { return int(_buttons.size()); }

    // The chains that exist after PrepareSources.
    struct Chains {
        bool video1_a = false, video1_b = false, video1_stills_a = false, video1_stills_b = false;
        bool video2_a = false, video2_b = false, video2_stills_a = false, video2_stills_b = false;
        bool graphic_a = false, graphic_b = false;
        bool audio1_a = false, audio1_b = false, audio2_a = false, audio2_b = false;
        bool sound_effects = false, music = false;
    };
    const Chains& GetChains() const { return _chains; }

    // The groups of chains that may be built; all on after construction.
    struct Switches {
        bool video_scenes = true, video_stills = true, graphic_track = true, scene_audio = true;
        bool effects_and_music = true, end_time_resampler = true;
    };

private:
    struct VideoRoll;
    struct Button;
    bool PrepareSources();
    bool CreateFilters();
    bool CreateVideoRoll(VideoRoll& roll, bool scenes, bool stills, int roll_selector, int track,
                         const AM_MEDIA_TYPE& type, int default_dv_size, bool check_process);
    void GrowButtons(int count);
    void AddElement(EFilter* element) { _elements.push_back(element); }
    std::vector<EFilter*> VideoProcesses() const;

    RefPtr<ClipList> _clips;
    MovieFormat _format;
    int _mode = kModePreview;
    bool _build_all = true;
    int _preview_mode = kPreviewStill;
    Switches _switches;
    Chains _chains;
    std::vector<EFilter*> _elements;
    EGraphBuilder _graph;
    ComPtr<IMediaSeeking> _seeking;

    std::unique_ptr<VideoRoll> _video1_a, _video1_b, _video2_a, _video2_b;
    std::unique_ptr<EDibSource> _graphic_a_still, _graphic_b_still;
    std::unique_ptr<EVideoProcess> _graphic_a_process, _graphic_b_process;
    std::unique_ptr<EVideoMixer> _video1_mixer, _video2_mixer, _graphic_mixer;
    std::unique_ptr<EKeyer> _video2_keyer, _graphic_keyer;
    std::unique_ptr<ETimeResampler> _time_resampler;
    EPin _video_pin;
    std::unique_ptr<EAudioCutManager> _audio1_a, _audio1_b, _audio2_a, _audio2_b, _sound_effects, _music;
    std::unique_ptr<EAudioMixer> _audio_mixer;
    std::unique_ptr<EAudioTail> _audio_tail;
    EPin _audio_pin;
    std::unique_ptr<EFilter> _video_registry, _audio_registry;
    std::vector<std::unique_ptr<Button>> _buttons;
    CWnd* _owner = nullptr;
    RECT _window_rect{0, 0, 0, 0};
};

}  // namespace fw
