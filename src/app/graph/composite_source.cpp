/*
 * Builds the filter graph that plays a clip list as one movie: video rolls, stills, a graphic
 * track, menu buttons and sound, mixed and keyed down to one video pin and one audio pin. Build
 * first has PrepareSources turn the clip list into chain flags and source lists, then has
 * CreateFilters make and connect the filters they call for. Filters that must follow the clips are
 * entered in one element list, and LoadClips, InitialSeek, SetPreviewMode and the volume calls
 * walk that list, so they have nothing to act on before a build. FitsClipList measures a later
 * list against the flags and sources of the built graph. Clear drops filters, pins, flags and
 * elements.
 */
#include "app/graph/composite_source.h"

#include <algorithm>

#include "app/filters/audio/effect_process.h"
#include "app/filters/audio/wave_volume_filter.h"
#include "app/graph/cuts/audio_cut_manager.h"
#include "app/graph/cuts/audio_tail.h"
#include "app/graph/cuts/video_cut_manager.h"
#include "app/graph/mixer_wrappers.h"
#include "app/graph/wrappers/dib_source.h"
#include "app/graph/wrappers/effect_process.h"
#include "app/graph/wrappers/transform_wrappers.h"
#include "app/model/assets/asset.h"
#include "app/media/files/media_manager_client.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/effect_registry.h"
#include "app/model/track_info.h"
#include "app/foundation/trace_log.h"
#include "common/graph/media_type_util.h"
#include "common/interfaces/disk_io_source.h"
#include "platform/object/trace.h"

namespace fw {

// One branch of a video track. The cut manager (scenes) and the still source both feed the
// multiplexor, which feeds the effect process, and that process is the output of the roll. A track
// with transitions gets two rolls, so that its mixer can receive two pictures at the same time.
struct CompositeSource::VideoRoll {
    EVideoCutManager cut;
    EDibSource still;
    EMultiplexor mux;
    EVideoProcess process;

    void Reset() {
        cut.Reset();
        still.Reset();
        mux.Reset();
        process.Reset();
    }
};

// Lists files that gave no stream, paired with 0 for picture or 1 for sound. A file that failed on
// both rolls of a track is listed once, but one that failed as picture and as sound is listed
// twice, as {file, 0} and {file, 1}. The linear search keeps the order in which the failures were
// found.
std::vector<std::pair<std::string, int>> CompositeSource::UnconnectedSources() const {
    std::vector<std::pair<std::string, int>> found;
    auto add = [&found](const ECutManager* manager, int kind) {
        if (!manager) return;
        for (const std::string& file : manager->UnconnectedFiles()) {
            const std::pair<std::string, int> source{file, kind};
            if (std::find(found.begin(), found.end(), source) == found.end()) found.push_back(source);
        }
    };
    for (const auto* roll : {_video1_a.get(), _video1_b.get(), _video2_a.get(), _video2_b.get()})
        add(roll ? &roll->cut : nullptr, 0);
    for (const auto* audio : {_audio1_a.get(), _audio1_b.get(), _audio2_a.get(), _audio2_b.get(), _sound_effects.get(), _music.get()}) {
        add(audio, 1);
        if (!audio) continue;
        // A file that shares the stream of one that connected, and that fails to open only when
        // its clips are loaded.
        for (const EAudioSource& source : audio->Sources())
            for (const std::string& file : source.RefusedFiles()) {
                const std::pair<std::string, int> refused{file, 1};
                if (std::find(found.begin(), found.end(), refused) == found.end()) found.push_back(refused);
            }
    }
    return found;
}

// The chain of one menu button: cut manager, multiplexor and scaler in a row, ending in the second
// input of the keyer. The keyer's first input takes the picture composed so far. A button's index
// in `_buttons` plus kTrackFirstButton is its track.
struct CompositeSource::Button {
    EVideoCutManager cut;
    EMultiplexor mux;
    EButtonScaler scaler;
    EKeyer keyer;
};

namespace {

constexpr int kDefaultDvSize = 0;
constexpr int kSecondTrackDvSize = 1000;
constexpr int kButtonKeyFilter = -5;
constexpr double kAudioBuffering = 3000000.0;
// Buttons are made in blocks of this many. The spare ones let a list that gains a button track
// still pass FitsClipList, which checks buttons by index alone.
constexpr int kButtonBlock = 6;

// In these two modes clips with sound are passed over, both when sources are gathered and when a
// list is checked, so they neither switch on a chain nor make the graph unfit.
bool IsVoiceMode(int mode) {
    return mode == kModeVoiceArmed || mode == kModeVoiceRecording;
}

// Assets that are sound whatever track they lie on. Scenes are not among them;
// HasAudioOnAudioTrack decides for each scene clip.
bool IsAudioType(int type) {
    return type == asset_type::kWave || type == asset_type::kCd || type == asset_type::kSonic ||
           type == asset_type::kMp3 || type == asset_type::kMidi;
}

bool IsStillType(int type) {
    return type == asset_type::kGraphic || type == asset_type::kDiscMenu;
}

// A hundred tracks count as buttons, so a button index runs from 0 to 99. With growth in blocks of
// six, index 99 gives 105 / 6 * 6 = 102 buttons at most.
bool IsButtonTrack(int track) {
    return track >= kTrackFirstButton && track < kTrackFirstButton + 100;
}

// A scene gives sound only where its clip lies on one of the four audio tracks; the same asset on
// a video track gives its picture alone. A clip without an asset has no sound.
bool HasAudioOnAudioTrack(const Clip& clip) {
    const int track = clip.GetTrack();
    const bool audio_track = track == kTrackAudio1 || track == kTrackAudio2 || track == kTrackSoundEffect ||
                             track == kTrackMusic;
    return audio_track && clip.GetAsset() && clip.GetAsset()->HasAudio();
}

// Which tracks of a list carry transitions.
struct TransitionTracks {
    bool video1 = false, video2 = false, graphic = false, audio1 = false, audio2 = false;
    // Only the five tracks that can have a second roll are noted. Sound effects and music have a
    // single chain each, so a transition there changes nothing in the graph.
    void Note(int track) {
        switch (track) {
            case kTrackVideo1: video1 = true; break;
            case kTrackVideo2: video2 = true; break;
            case kTrackGraphic: graphic = true; break;
            case kTrackAudio1: audio1 = true; break;
            case kTrackAudio2: audio2 = true; break;
            default: break;
        }
    }
};

}  // namespace

// The wrappers made here live as long as the object, so the other methods use them without null
// checks. Whether a wrapper has a filter behind it is told by the chain flags or by IsValid.
// Buttons are the exception: GrowButtons makes them when a list needs them.
CompositeSource::CompositeSource()
    : _video1_a(std::make_unique<VideoRoll>()),
      _video1_b(std::make_unique<VideoRoll>()),
      _video2_a(std::make_unique<VideoRoll>()),
      _video2_b(std::make_unique<VideoRoll>()),
      _graphic_a_still(std::make_unique<EDibSource>()),
      _graphic_b_still(std::make_unique<EDibSource>()),
      _graphic_a_process(std::make_unique<EVideoProcess>()),
      _graphic_b_process(std::make_unique<EVideoProcess>()),
      _video1_mixer(std::make_unique<EVideoMixer>()),
      _video2_mixer(std::make_unique<EVideoMixer>()),
      _graphic_mixer(std::make_unique<EVideoMixer>()),
      _video2_keyer(std::make_unique<EKeyer>()),
      _graphic_keyer(std::make_unique<EKeyer>()),
      _time_resampler(std::make_unique<ETimeResampler>()),
      _audio1_a(std::make_unique<EAudioCutManager>()),
      _audio1_b(std::make_unique<EAudioCutManager>()),
      _audio2_a(std::make_unique<EAudioCutManager>()),
      _audio2_b(std::make_unique<EAudioCutManager>()),
      _sound_effects(std::make_unique<EAudioCutManager>()),
      _music(std::make_unique<EAudioCutManager>()),
      _audio_mixer(std::make_unique<EAudioMixer>()),
      _audio_tail(std::make_unique<EAudioTail>()),
      _video_registry(std::make_unique<EFilter>()),
      _audio_registry(std::make_unique<EFilter>()) {}

CompositeSource::~CompositeSource() {
    Clear();
}

// Only the exact preview mode asks for all chains, while elsewhere the mode is tested for its
// kModeFullQuality bit. The mode is just stored here; elements hear of it at the next LoadClips or
// InitialSeek.
void CompositeSource::SetMode(int mode) {
    _mode = mode;
    _build_all = mode == kModePreview;
}

// Null leaves the present list in place. The new list does not reach the filters until LoadClips
// runs, which leaves room to ask FitsClipList first.
void CompositeSource::SetClipList(ClipList* clips) {
    if (!clips)
        return;
    _clips = clips;
    _clips->PrepareTimes();
}

// Changes the stored format alone; no existing filter is touched. Null keeps the present format.
void CompositeSource::SetFormat(const MovieFormat* format) {
    if (format)
        _format = *format;
}

// Fails on a null list, when no chain is called for, or when a filter cannot be made or connected.
// A failure undoes nothing: filters made up to then stay in the graph and the element list until
// Clear. PrepareSources starts from the flags as they stand, so a second build needs Clear before
// it.
bool CompositeSource::Build(EGraphBuilder& graph, const MovieFormat& format, ClipList* clips, int mode) {
    SetMode(mode);
    _graph = graph;
    _format = format;
    if (!clips)
        return false;
    _clips = clips;
    _clips->PrepareTimes();
    try {
        return PrepareSources() && CreateFilters();
    } catch (ComException* error) {
        // The exception is thrown as a pointer, so this handler owns it and must delete it, but
        // only after its texts have been read.
        TracePrintf("ERR-CompositeSource::Build: %s %s\n", error->Operation().c_str(), error->ErrorText().c_str());
        delete error;
        return false;
    }
}

// `count` is the index that must become valid, not a number of buttons. Index 5 gives (5 + 6) / 6
// * 6 = 6 buttons, index 6 gives 12. Buttons already there are kept.
void CompositeSource::GrowButtons(int count) {
    const int grown = ((count + kButtonBlock) / kButtonBlock) * kButtonBlock;
    while (int(_buttons.size()) < grown)
        _buttons.push_back(std::make_unique<Button>());
}

// Sorts each clip by type and track into a chain flag and, for media files, into the source list
// of the track's first roll. The flags are then adjusted in a fixed order: second rolls for
// transitions, all chains for the preview, and last what the format rules out, so that the format
// has the final word. Returns false when no chain is left.
bool CompositeSource::PrepareSources() {
    Chains& c = _chains;
    const Switches& s = _switches;
    TransitionTracks transitions;
    const bool video = _format.IsVideoEnabled();

    for (const RefPtr<Clip>& held : _clips->Clips()) {
        Clip& clip = *held;
        const int type = clip.GetAssetType();
        const int track = clip.GetTrack();
        const std::string caption = clip.GetMediaFileName();
        bool audio = IsAudioType(type);
        // A transition brings no media of its own here. It only tells that its track needs a
        // second roll.
        if (type == asset_type::kTransition) {
            transitions.Note(track);
            continue;
        }
        if (type == asset_type::kScene && video) {
            if (IsButtonTrack(track)) {
                const int n = track - kTrackFirstButton;
                if (n >= int(_buttons.size())) {
                    // Each button added by this growth gets the file as a source, also those no
                    // clip uses yet, so none goes into CreateFilters with an empty source list. A
                    // first button clip at index 2 makes six buttons, and all six list its file.
                    const size_t first_new = _buttons.size();
                    GrowButtons(n);
                    for (size_t i = first_new; i < _buttons.size(); ++i)
                        _buttons[i]->cut.AddSource(caption);
                }
                _buttons[n]->cut.AddSource(caption);
                // A button is keyed over a picture, and CreateFilters fails if there is none.
                // Switching on the first video track gives the button that picture even when the
                // track itself is empty.
                c.video1_a = true;
                continue;
            }
            // Picture chains are switched on only if AddSource answers true. The sound chains
            // below are switched on for any file handed to them.
            if (track == kTrackVideo1 && s.video_scenes && _video1_a->cut.AddSource(caption))
                c.video1_a = true;
            if (track == kTrackVideo2 && s.video_scenes && _video2_a->cut.AddSource(caption))
                c.video2_a = true;
        }
        // From here on a scene on an audio track is treated like a sound file, and the `continue`
        // at the end of the sound branch keeps it away from the test for stills.
        if (type == asset_type::kScene && s.scene_audio && HasAudioOnAudioTrack(clip))
            audio = true;
        if (audio) {
            if (IsVoiceMode(_mode))
                continue;
            if (track == kTrackAudio1 && s.scene_audio) {
                _audio1_a->AddSource(caption);
                c.audio1_a = true;
            } else if (track == kTrackAudio2 && s.scene_audio) {
                _audio2_a->AddSource(caption);
                c.audio2_a = true;
            } else if (s.effects_and_music && track == kTrackSoundEffect) {
                _sound_effects->AddSource(caption);
                c.sound_effects = true;
            } else if (s.effects_and_music && track == kTrackMusic) {
                _music->AddSource(caption);
                c.music = true;
            }
            continue;
        }
        // Stills leave a flag and no file name, so a still added later fits a chain that is
        // already there. Menu stills share the chain of the graphic track.
        if (IsStillType(type)) {
            if (track == kTrackVideo1 && s.video_stills)
                c.video1_stills_a = true;
            else if ((track == kTrackGraphic || track == kTrackMenu) && s.graphic_track)
                c.graphic_a = true;
            else if (track == kTrackVideo2 && s.video_stills)
                c.video2_stills_a = true;
        }
    }

    // A second roll mirrors the first, so a transition on a track without clips makes no roll. A
    // track that has only stills gets a second roll for stills only.
    if (transitions.video1) {
        c.video1_b = c.video1_a;
        c.video1_stills_b = c.video1_stills_a;
    }
    if (transitions.video2) {
        c.video2_b = c.video2_a;
        c.video2_stills_b = c.video2_stills_a;
    }
    if (transitions.graphic)
        c.graphic_b = c.graphic_a;
    if (transitions.audio1)
        c.audio1_b = c.audio1_a;
    if (transitions.audio2)
        c.audio2_b = c.audio2_a;

    // The preview gets its chains whether or not clips use them yet, so that clips and transitions
    // can be added without a new build. The switches still hold: a kind that is switched off stays
    // out.
    if (_build_all) {
        if (s.video_scenes)
            c.video1_a = c.video1_b = c.video2_a = c.video2_b = true;
        if (s.video_stills)
            c.video1_stills_a = c.video1_stills_b = c.video2_stills_a = c.video2_stills_b = true;
        if (s.graphic_track)
            c.graphic_a = c.graphic_b = true;
        if (s.scene_audio)
            c.audio1_a = c.audio1_b = c.audio2_a = c.audio2_b = true;
        if (s.effects_and_music)
            c.sound_effects = c.music = true;
    }

    // Must follow the preview step, which would otherwise switch the pictures on again for a
    // format without video. The buttons are removed outright because CreateFilters loops over the
    // array and has no flag for them.
    if (!video) {
        c.video1_a = c.video1_b = c.video1_stills_a = c.video1_stills_b = false;
        c.video2_a = c.video2_b = c.video2_stills_a = c.video2_stills_b = false;
        c.graphic_a = c.graphic_b = false;
        _buttons.clear();
    }
    // Full quality with sound enabled has the sound effects chain even when no clip needs it. A
    // list of pictures alone therefore still gets an audio mixer and an audio pin, and this method
    // returns true.
    if (!_format.IsAudioEnabled())
        c.audio1_a = c.audio1_b = c.audio2_a = c.audio2_b = c.sound_effects = c.music = false;
    else if (_mode & kModeFullQuality)
        c.sound_effects = true;

    // Either roll may have to play any clip of the track, so the second needs the same files as
    // the first. The copies are made after the loop, when the first rolls' lists are complete.
    if (c.video1_b)
        _video1_b->cut.CopySources(_video1_a->cut);
    if (c.audio1_b)
        _audio1_b->CopySources(*_audio1_a);
    if (c.video2_b)
        _video2_b->cut.CopySources(_video2_a->cut);
    if (c.audio2_b)
        _audio2_b->CopySources(*_audio2_a);

    // A second roll is never on without its first, so testing the first rolls and the two single
    // sound chains covers everything.
    return c.video1_a || c.video1_stills_a || c.graphic_a || c.audio1_a || c.video2_a || c.video2_stills_a ||
           c.sound_effects || c.music;
}

// Makes the multiplexor first, because the cut manager and the still source connect into it, and
// the effect process last. `roll_selector` is -1 for the only roll of a track, 0 for the first of
// two and 1 for the second. The still source is entered as an element before the process it feeds.
bool CompositeSource::CreateVideoRoll(VideoRoll& roll, bool scenes, bool stills, int roll_selector, int track,
                                      const AM_MEDIA_TYPE& type, int default_dv_size, bool) {
    const bool draft = !(_mode & kModeFullQuality);
    if (!roll.mux.Create(_graph))
        return false;
    roll.mux.SetSuggestedMediaType(&type);
    if (scenes && !roll.cut.CreateWithFormat(&_graph, &roll.mux, true, &type, roll_selector, track, &_elements,
                                             _clips.Get(), _video_registry.get(), _format, draft, default_dv_size))
        return false;
    if (stills) {
        if (!roll.still.SetMediaType(_graph, track, roll_selector, &type))
            return false;
        roll.still.SetVideoInterleave(_format.GetInterleave());
        if (!roll.still.SetSampleDuration(_format.GetSampleRefTime()))
            return false;
        AddElement(&roll.still);
        // The still source takes a fresh pin, always the last one, so it cannot collide with pins
        // the cut manager uses. If the count is 4 after AddPin, it connects to pin 3.
        if (!roll.mux.AddPin())
            return false;
        if (!roll.still.ConnectToIntelligent(roll.mux, 0, roll.mux.InputPinCount() - 1, nullptr, 0))
            return false;
    }
    // A roll whose effect process cannot be made or connected has no output: the build fails.
    if (!roll.process.Create(_graph, roll_selector, track, _mode))
        return false;
    roll.process.SetVideoInterleave(_format.GetInterleave());
    if (!roll.mux.ConnectToIntelligent(roll.process, 0, 0, nullptr, 0))
        return false;
    AddElement(&roll.process);
    return true;
}

// Builds from the bottom picture layer to the top: first video track, second video track, buttons,
// graphics. `video_output` is the topmost filter so far; each keyer takes it on input 0 and the
// new layer on input 1, then becomes `video_output` itself. Moving a block therefore changes what
// covers what. Sound follows, and the streams are started last.
bool CompositeSource::CreateFilters() {
    Chains& c = _chains;
    // The first roll is numbered 0 if the track has a second one, which is then passed as 1 below.
    // A lone roll is -1.
    const int video1_roll = (c.video1_b || c.video1_stills_b) ? 0 : -1;
    const int video2_roll = (c.video2_b || c.video2_stills_b) ? 0 : -1;
    const int graphic_roll = c.graphic_b ? 0 : -1;
    const int audio1_roll = c.audio1_b ? 0 : -1;
    const int audio2_roll = c.audio2_b ? 0 : -1;

    const REFERENCE_TIME frame = _format.GetSampleRefTime();
    const int width = _format.GetWidth(), height = _format.GetHeight();
    CMediaType rgb24, rgb32, pcm;
    // The first video track, the buttons and the keyed results use 24-bit pictures, while the
    // second video track and the graphic track use 32-bit ones. The depth given to each track's
    // mixer has to match its rolls. All sound chains share the one PCM type.
    MediaTypeUtil::SetVideoTypeFromDib(rgb24, width, height, 24, BI_RGB, frame);
    MediaTypeUtil::SetVideoTypeFromDib(rgb32, width, height, 32, BI_RGB, frame);
    MediaTypeUtil::SetPcmAudio(pcm, _format.GetSampleRate(), WORD(_format.GetBitsPerSample()),
                               WORD(_format.GetChannels()));
    const bool draft = !(_mode & kModeFullQuality);

    // Puts the shared disk source into the graph and returns its interface. A null result means
    // that the filter or the interface is not there, and the build fails. The filter itself stays
    // in the member, from where each cut manager of that kind is given it.
    const auto make_registry = [&](std::unique_ptr<EFilter>& registry, const char* name) {
        *registry = EFilter(_graph, kDiskIOSourceClsid, name, 0);
        ComPtr<IDiskIOSource2> dio;
        if (!registry->IsValid() ||
            !registry->QueryInterface(IDiskIOSource2::kIid, dio.ReleaseAndGetVoidAddress(), "IDiskIOSource2", 0))
            return ComPtr<IDiskIOSource2>();
        return dio;
    };
    // Only scenes need the video source, so a movie of stills does without it. Buttons are covered
    // as well, since they switch on the first video track.
    if (c.video1_a || c.video2_a) {
        if (!make_registry(_video_registry, "VXSource - Video"))
            return false;
    }
    if (c.audio1_a || c.audio2_a || c.sound_effects || c.music) {
        ComPtr<IDiskIOSource2> dio = make_registry(_audio_registry, "VXSource - Audio");
        if (!dio)
            return false;
        dio->SetFileParameter(draft ? 1 : 0, kAudioBuffering);
    }

    // The first video track, its rolls and their mixer.
    EFilter* video_output = nullptr;
    // A roll is needed for scenes, for stills or for both; the two flags only decide what is
    // connected to its multiplexor.
    const bool video1_a = c.video1_a || c.video1_stills_a;
    const bool video1_b = c.video1_b || c.video1_stills_b;
    if (video1_a && !CreateVideoRoll(*_video1_a, c.video1_a, c.video1_stills_a, video1_roll, kTrackVideo1, rgb24,
                                     kDefaultDvSize, true))
        return false;
    if (video1_b &&
        !CreateVideoRoll(*_video1_b, c.video1_b, c.video1_stills_b, 1, kTrackVideo1, rgb24, kDefaultDvSize, true))
        return false;
    // Two rolls meet in a mixer, first roll on input 0 and second on input 1. With a single roll
    // there is nothing to mix, and its effect process is the output of the track.
    if (video1_a && video1_b) {
        _video1_mixer->Create(_graph, kTrackVideo1, width, height, 24);
        _video1_mixer->SetSuggestedMediaType(&rgb24);
        _video1_mixer->SetVideoInterleave(_format.GetInterleave());
        AddElement(_video1_mixer.get());
        if (!_video1_a->process.ConnectTo(*_video1_mixer, 0, 0, nullptr, 0) ||
            !_video1_b->process.ConnectTo(*_video1_mixer, 0, 1, nullptr, 0))
            return false;
        video_output = _video1_mixer.get();
    } else if (video1_a) {
        video_output = &_video1_a->process;
    }

    // The second video track, keyed over the first.
    EFilter* video2_output = nullptr;
    const bool video2_a = c.video2_a || c.video2_stills_a;
    const bool video2_b = c.video2_b || c.video2_stills_b;
    if (video2_a && !CreateVideoRoll(*_video2_a, c.video2_a, c.video2_stills_a, video2_roll, kTrackVideo2, rgb32,
                                     kSecondTrackDvSize, true))
        return false;
    if (video2_b && !CreateVideoRoll(*_video2_b, c.video2_b, c.video2_stills_b, 1, kTrackVideo2, rgb32,
                                     kSecondTrackDvSize, true))
        return false;
    if (video2_a && video2_b) {
        _video2_mixer->Create(_graph, kTrackVideo2, width, height, 32);
        _video2_mixer->SetSuggestedMediaType(&rgb32);
        _video2_mixer->SetVideoInterleave(_format.GetInterleave());
        AddElement(_video2_mixer.get());
        if (!_video2_a->process.ConnectTo(*_video2_mixer, 0, 0, nullptr, 0) ||
            !_video2_b->process.ConnectTo(*_video2_mixer, 0, 1, nullptr, 0))
            return false;
        video2_output = _video2_mixer.get();
    } else if (video2_a) {
        video2_output = &_video2_a->process;
    }
    // Without a first video track there is nothing to key over, so the second track becomes the
    // base picture and no keyer is made.
    if (video2_output) {
        if (video_output) {
            _video2_keyer->Create(_graph);
            _video2_keyer->SetTracks(kTrackVideo2, 0);
            _video2_keyer->SetSuggestedMediaType(&rgb24);
            AddElement(_video2_keyer.get());
            if (!video_output->ConnectToIntelligent(*_video2_keyer, 0, 0, nullptr, 0) ||
                !video2_output->ConnectToIntelligent(*_video2_keyer, 0, 1, nullptr, 0))
                return false;
            video_output = _video2_keyer.get();
        } else {
            video_output = video2_output;
        }
    }

    // Disc-menu buttons, each keyed over the video.
    for (size_t n = 0; n < _buttons.size(); ++n) {
        Button& button = *_buttons[n];
        const int track = kTrackFirstButton + int(n);
        button.mux.Create(_graph);
        button.mux.SetSuggestedMediaType(&rgb24);
        // Buttons pass -1 as their roll, since they have one chain and no transitions.
        if (!button.cut.CreateWithFormat(&_graph, &button.mux, true, &rgb24, -1, track, &_elements, _clips.Get(),
                                         _video_registry.get(), _format, draft, 0))
            return false;
        button.scaler.Create(_graph, track, width, height);
        AddElement(&button.scaler);
        button.mux.ConnectToIntelligent(button.scaler, 0, 0, nullptr, 0);
        button.keyer.Create(_graph);
        button.keyer.SetSuggestedMediaType(&rgb24);
        button.keyer.SetTracks(track, kButtonKeyFilter);
        AddElement(&button.keyer);
        if (!video_output || !video_output->ConnectToIntelligent(button.keyer, 0, 0, nullptr, 0))
            return false;
        if (!button.scaler.ConnectToIntelligent(button.keyer, 0, 1, nullptr, 0)) {
            TracePrintf("CompositeSource::CreateFilters can't connect button keyer\n");
            button.scaler.DumpChain(0);
            button.keyer.DumpChain(0);
            return false;
        }
        // The next button is keyed over this one, so a button on a higher track covers those on
        // lower tracks.
        video_output = &button.keyer;
    }

    // The graphic track.
    EFilter* graphic_output = nullptr;
    // The graphic track carries stills only, so the still source goes straight into the effect
    // process without a multiplexor.
    const auto make_graphic = [&](EDibSource& still, EVideoProcess& process, int roll) {
        if (!still.SetMediaType(_graph, kTrackGraphic, roll, &rgb32))
            return false;
        still.SetVideoInterleave(_format.GetInterleave());
        if (!still.SetSampleDuration(frame))
            return false;
        AddElement(&still);
        // An effect process that cannot be made or connected leaves the track without output.
        if (!process.Create(_graph, roll, kTrackGraphic, _mode))
            return false;
        process.SetVideoInterleave(_format.GetInterleave());
        if (!still.ConnectToIntelligent(process, 0, 0, nullptr, 0))
            return false;
        AddElement(&process);
        return true;
    };
    if (c.graphic_a) {
        if (!make_graphic(*_graphic_a_still, *_graphic_a_process, graphic_roll))
            return false;
        graphic_output = _graphic_a_process.get();
    }
    // The second graphic roll is on only together with the first, so both processes exist when
    // they are connected to the mixer.
    if (c.graphic_b) {
        if (!make_graphic(*_graphic_b_still, *_graphic_b_process, 1))
            return false;
        _graphic_mixer->Create(_graph, kTrackGraphic, width, height, 32);
        _graphic_mixer->SetVideoInterleave(_format.GetInterleave());
        _graphic_mixer->SetSuggestedMediaType(&rgb32);
        AddElement(_graphic_mixer.get());
        if (!_graphic_a_process->ConnectToIntelligent(*_graphic_mixer, 0, 0, nullptr, 0) ||
            !_graphic_b_process->ConnectToIntelligent(*_graphic_mixer, 0, 1, nullptr, 0))
            return false;
        graphic_output = _graphic_mixer.get();
    }
    if (graphic_output) {
        if (video_output) {
            _graphic_keyer->Create(_graph);
            _graphic_keyer->SetSuggestedMediaType(&rgb24);
            AddElement(_graphic_keyer.get());
            if (!video_output->ConnectToIntelligent(*_graphic_keyer, 0, 0, nullptr, 0) ||
                !graphic_output->ConnectToIntelligent(*_graphic_keyer, 0, 1, nullptr, 0))
                return false;
            video_output = _graphic_keyer.get();
        } else {
            video_output = graphic_output;
        }
    }

    // The resampler comes after the last keyer, so it works on the finished picture. It is not
    // entered as an element, so LoadClips and InitialSeek do not reach it.
    if (video_output && (_mode & kModeFullQuality) && _switches.end_time_resampler) {
        _time_resampler->Create(_graph);
        _time_resampler->SetSampleDuration(frame);
        if (!video_output->ConnectTo(*_time_resampler, 0, 0, nullptr, 0))
            return false;
        video_output = _time_resampler.get();
    }
    // In a movie without pictures the video pin is left as it is, which is empty after Clear.
    if (video_output)
        _video_pin = video_output->GetOutputPin(0);

    // The sound: every audio track into one mixer, then the tail.
    if (c.audio1_a || c.audio1_b || c.sound_effects || c.music || c.audio2_a || c.audio2_b) {
        _audio_mixer->Create(_graph, 1);
        AddElement(_audio_mixer.get());
        struct AudioChain {
            bool on;
            EAudioCutManager* cut;
            int roll;
            int track;
        };
        // The order of the rows is the order in which the chains are created on the mixer and
        // later load their clips. Sound effects and music have a single chain and so always pass
        // -1 as roll.
        const AudioChain chains[] = {
            {c.audio1_a, _audio1_a.get(), audio1_roll, kTrackAudio1},
            {c.audio1_b, _audio1_b.get(), 1, kTrackAudio1},
            {c.audio2_a, _audio2_a.get(), audio2_roll, kTrackAudio2},
            {c.audio2_b, _audio2_b.get(), 1, kTrackAudio2},
            {c.sound_effects, _sound_effects.get(), -1, kTrackSoundEffect},
            {c.music, _music.get(), -1, kTrackMusic},
        };
        for (const AudioChain& chain : chains) {
            if (!chain.on)
                continue;
            if (!chain.cut->CreateAudio(&_graph, _audio_mixer.get(), true, &pcm, chain.roll, chain.track, &_elements,
                                        _clips.Get(), _audio_registry.get(), draft ? 1 : 0))
                return false;
            AddElement(chain.cut);
        }
        // The tail is created on the mixer's output and is the end of the sound chain, so the
        // audio pin is taken from it and not from the mixer.
        if (!_audio_tail->Create(_graph, *_audio_mixer, MovieFormat(_format), _mode))
            return false;
        AddElement(_audio_tail.get());
        _audio_pin = _audio_tail->GetOutputPin(0);
    }

    // The streams are started only now, after the cut managers that use these sources have been
    // created. A source no chain needed was never made, is not valid and is passed over.
    for (EFilter* registry : {_video_registry.get(), _audio_registry.get()}) {
        if (!registry->IsValid())
            continue;
        ComPtr<IDiskIOSource2> dio;
        if (!registry->QueryInterface(IDiskIOSource2::kIid, dio.ReleaseAndGetVoidAddress(), "IDiskIOSource2", 0) ||
            CheckHResult(dio->InitStreams(), "DIO InitStreams"))
            return false;
    }
    return true;
}

// Repeats the sorting of PrepareSources, but compares with the built chains instead of changing
// them, so a new rule there needs its counterpart here. Chains and files the list does not use do
// no harm: taking clips away from a list that fits leaves it fitting.
bool CompositeSource::FitsClipList() {
    if (!_clips)
        return false;
    const Chains& c = _chains;
    const Switches& s = _switches;
    TransitionTracks transitions;
    for (const RefPtr<Clip>& held : _clips->Clips()) {
        Clip& clip = *held;
        const int type = clip.GetAssetType();
        const int track = clip.GetTrack();
        const std::string caption = clip.GetMediaFileName();
        bool audio = IsAudioType(type);
        if (type == asset_type::kTransition) {
            transitions.Note(track);
            continue;
        }
        if (type == asset_type::kScene) {
            if (IsButtonTrack(track)) {
                if (track - kTrackFirstButton >= int(_buttons.size()))
                    return false;
                continue;
            }
            // The chain alone is not enough: the file must be among its sources, because sources
            // are added only while the graph is prepared. A new file on a track therefore makes
            // the graph unfit.
            if (track == kTrackVideo1 && s.video_scenes && (!c.video1_a || !_video1_a->cut.HasSource(caption)))
                return false;
            if (track == kTrackVideo2 && s.video_scenes && (!c.video2_a || !_video2_a->cut.HasSource(caption)))
                return false;
            if (s.scene_audio && HasAudioOnAudioTrack(clip))
                audio = true;
        }
        if (audio) {
            if (IsVoiceMode(_mode))
                continue;
            if (track == kTrackAudio1 && s.scene_audio && !_audio1_a->HasSource(caption))
                return false;
            if (track == kTrackAudio2 && s.scene_audio && !_audio2_a->HasSource(caption))
                return false;
            if (s.effects_and_music && track == kTrackSoundEffect && !_sound_effects->HasSource(caption))
                return false;
            if (s.effects_and_music && track == kTrackMusic && !_music->HasSource(caption))
                return false;
            continue;
        }
        if (IsStillType(type)) {
            if (track == kTrackVideo1 && s.video_stills && !c.video1_stills_a)
                return false;
            if ((track == kTrackGraphic || track == kTrackMenu) && s.graphic_track && !c.graphic_a)
                return false;
        }
    }
    // A transition asks for a second roll only of the kinds the track really has. With scenes but
    // no stills built, a missing second roll for stills does not count.
    if (transitions.video1 && ((c.video1_a && !c.video1_b) || (c.video1_stills_a && !c.video1_stills_b)))
        return false;
    if (transitions.video2 && ((c.video2_a && !c.video2_b) || (c.video2_stills_a && !c.video2_stills_b)))
        return false;
    if (transitions.graphic && c.graphic_a && !c.graphic_b)
        return false;
    if (transitions.audio1 && c.audio1_a && !c.audio1_b)
        return false;
    if (transitions.audio2 && c.audio2_a && !c.audio2_b)
        return false;
    // SetFormat can turn the sound off after the build. Sound chains that are still in the graph
    // then make it unfit.
    if (!_format.IsAudioEnabled() &&
        (c.audio1_a || c.audio1_b || c.audio2_a || c.audio2_b || c.sound_effects || c.music))
        return false;
    return true;
}

// Elements load in the order in which they were entered. The first that fails ends the loop, and
// those after it keep what they had loaded before. Each one gets the mode before its clips,
// because SetMode has only stored it.
bool CompositeSource::LoadClips() {
    TraceTimedEvent("+ Composite Source Load Clips", 2, 0.0f);
    try {
        for (EFilter* element : _elements) {
            element->SetMode(_mode);
            // A missing type name becomes an empty string, since a std::string must not be built
            // from a null pointer.
            const std::string name = element->GetTypeName() ? element->GetTypeName() : "";
            TraceTimedEvent(("+ " + name + " Load Clips").c_str(), 3, 0.0f);
            if (!element->LoadClips(_clips.Get()))
                return false;
            TraceTimedEvent(("- " + name + " Load Clips").c_str(), 3, 0.0f);
        }
    } catch (ComException* error) {
        TracePrintf("ERR-CompositeSource::LoadClips: %s %s\n", error->Operation().c_str(), error->ErrorText().c_str());
        delete error;
        return false;
    }
    // Reached only when all elements have loaded. It hands the stored panning mode to the volume
    // controls.
    SetPanningMode(_format.GetPanningMode());
    TraceTimedEvent("- Composite Source Load Clips", 2, 0.0f);
    if (MediaManagerClient* manager = GetMediaManager())
        manager->NotifySources();
    return true;
}

// Empties the wrappers but keeps them, so the same object can be built again. The clip list,
// format, mode and switches survive. The cached seeking interface has to go too, or
// GetMediaSeeking would go on answering with a filter of the old graph.
void CompositeSource::Clear() {
    for (auto* roll : {_video1_a.get(), _video1_b.get(), _video2_a.get(), _video2_b.get()})
        roll->Reset();
    _graphic_a_still->Reset();
    _graphic_b_still->Reset();
    _graphic_a_process->Reset();
    _graphic_b_process->Reset();
    _video1_mixer->Reset();
    _video2_mixer->Reset();
    _graphic_mixer->Reset();
    _video2_keyer->Reset();
    _graphic_keyer->Reset();
    _time_resampler->Reset();
    for (auto* cut : {_audio1_a.get(), _audio1_b.get(), _audio2_a.get(), _audio2_b.get(), _sound_effects.get(),
                      _music.get()})
        cut->Reset();
    _audio_mixer->Reset();
    _audio_tail->Reset();
    _video_registry->Reset();
    _audio_registry->Reset();
    _video_pin = EPin();
    _audio_pin = EPin();
    // The elements are plain pointers, some of them into the buttons, so the list is emptied
    // before the buttons are destroyed.
    _elements.clear();
    _buttons.clear();
    _graph.Clear();
    _seeking.Reset();
    _chains = Chains();
}

void CompositeSource::KeepSources() {
    for (auto* roll : {_video1_a.get(), _video1_b.get(), _video2_a.get(), _video2_b.get()})
        roll->cut.KeepSources();
    for (auto* cut : {_audio1_a.get(), _audio1_b.get(), _audio2_a.get(), _audio2_b.get(), _sound_effects.get(),
                      _music.get()})
        cut->KeepSources();
}

// Elements are told only when the mode changes; a repeated call does nothing.
void CompositeSource::SetPreviewMode(int mode) {
    if (mode == _preview_mode)
        return;
    _preview_mode = mode;
    for (EFilter* element : _elements)
        element->SetPreviewMode(mode);
}

// The mode is sent again before each seek, since it may have changed after the clips were loaded.
void CompositeSource::InitialSeek() {
    for (EFilter* element : _elements) {
        element->SetMode(_mode);
        element->InitialSeek();
    }
}

void CompositeSource::LoadVolume(PanList* volume, PanList* left_right, PanList* front_rear, int track, int gain,
                                 bool mute) {
    for (EFilter* element : _elements)
        element->LoadVolume(volume, left_right, front_rear, track, gain, mute);
}

// Adds up the meters of all elements that offer a volume control for the track, so two rolls
// sounding at 0.25 and 0.5 give 0.75. Elements without a control or a reading add nothing, and
// with none at all the level is 0.
float CompositeSource::GetVolumeLevel(int track, Timecode at) {
    float level = 0.0f;
    for (EFilter* element : _elements) {
        ComPtr<IUnknown> control;
        element->GetVolumeControl(control.ReleaseAndGetAddressOf(), track);
        ComPtr<IWaveVolume> volume;
        if (control && SUCCEEDED(control->QueryInterface(IWaveVolume::kIid, volume.ReleaseAndGetVoidAddress()))) {
            float value = 0.0f;
            if (SUCCEEDED(volume->GetVolumeMeter(at, &value)))
                level += value;
        }
    }
    return level;
}

// The mode is also kept in the format, from where LoadClips applies it again. Mode 0 always gives
// pan type 0; mode 1 gives 2 with field panning and 1 without.
void CompositeSource::SetPanningMode(int mode) {
    _format.SetPanningMode(mode);
    // A surround movie is panned over the whole field while the format asks for it.
    const int pan_type = mode != 0 && _format.IsFieldPanning() ? 2 : mode;
    for (EFilter* element : _elements) {
        ComPtr<IUnknown> control;
        element->GetVolumeControl(control.ReleaseAndGetAddressOf(), -1);
        ComPtr<IWaveVolume> volume;
        if (control && SUCCEEDED(control->QueryInterface(IWaveVolume::kIid, volume.ReleaseAndGetVoidAddress())))
            volume->SetPanType(pan_type);
    }
}

// Lists the processes of all rolls, whether or not their filters were made. Those that do not
// answer the interface query are skipped by ForEachEffectProcess.
std::vector<EFilter*> CompositeSource::VideoProcesses() const {
    return {&_video1_a->process, &_video1_b->process, &_video2_a->process,
            &_video2_b->process, _graphic_a_process.get(), _graphic_b_process.get()};
}

namespace {

// Every element that answers IEffectProcess, and the video processes.
template <class Call>
void ForEachEffectProcess(const std::vector<EFilter*>& elements, bool audio, const std::vector<EFilter*>& video,
                          Call call) {
    // Sound processes are looked for among all elements, and `video` is not read, so callers may
    // pass an empty list. In both branches the interface is released after each round, so `call`
    // must not keep the pointer.
    if (audio) {
        for (EFilter* element : elements) {
            ComPtr<IEffectProcess> process;
            if (SUCCEEDED(element->RawQueryInterface(IEffectProcess::kIid, process.ReleaseAndGetVoidAddress())))
                call(process.Get());
        }
        return;
    }
    for (EFilter* element : video) {
        ComPtr<IEffectProcess> process;
        if (SUCCEEDED(element->RawQueryInterface(IEffectProcess::kIid, process.ReleaseAndGetVoidAddress())))
            call(process.Get());
    }
}

}  // namespace

void CompositeSource::SetEffectParameter(Clip* clip, EffectType* effect, int parameter, const VARIANT& value) {
    // The lowest bit of the flags marks a sound effect: flags of 3 go to the sound side, flags of
    // 2 to the picture side. A null effect or one without a description counts as a picture
    // effect.
    const std::optional<EffectTypeFacts> facts = effect ? DescribeEffectType(*effect) : std::nullopt;
    const bool audio = facts && (facts->flags & 1);
    ForEachEffectProcess(_elements, audio, VideoProcesses(), [&](IEffectProcess* process) {
        process->SetEffectParameter(clip, effect, parameter, &value);
    });
}

// With a null clip both the sound and the picture processes are told. Otherwise the track of the
// clip decides for each side separately.
void CompositeSource::UpdateClipEffects(Clip* clip, EffectList* edited) {
    const auto apply = [&](IEffectProcess* process) { process->SetPreviewEffectList(clip, edited); };
    if (!clip || !TrackInfo::TrackMatches(-3, clip->GetTrack()))
        ForEachEffectProcess(_elements, true, {}, apply);
    if (!clip || !TrackInfo::TrackMatches(-2, clip->GetTrack()))
        ForEachEffectProcess(_elements, false, VideoProcesses(), apply);
}

void CompositeSource::SetEffectOption(int value) {
    const auto apply = [&](IEffectProcess* process) { process->SetThrottle(value); };
    ForEachEffectProcess(_elements, true, {}, apply);
    ForEachEffectProcess(_elements, false, VideoProcesses(), apply);
}

// The first interface found is cached until Clear. The caller gets a borrowed pointer, which it
// must not release and which may end with the graph.
IMediaSeeking* CompositeSource::GetMediaSeeking() {
    if (_seeking)
        return _seeking.Get();
    // Asks the filter furthest downstream first. With one video track and no transitions, neither
    // keyer nor mixer exists and the multiplexor is asked. The search ends at the first valid
    // filter even if it does not offer seeking; the result is then null and the next call asks
    // again.
    for (EFilter* filter : {static_cast<EFilter*>(_video2_keyer.get()), static_cast<EFilter*>(_video1_mixer.get()),
                            static_cast<EFilter*>(&_video1_a->mux)}) {
        if (filter->IsValid()) {
            filter->RawQueryInterface(IMediaSeeking::kIid, _seeking.ReleaseAndGetVoidAddress());
            return _seeking.Get();
        }
    }
    if (_video1_a->cut.IsValid())
        _seeking = _video1_a->cut.GetMediaSeeking();
    return _seeking.Get();
}

}  // namespace fw
