#pragma once

// The source side of a graph that plays a clip list plainly: one uncompressed video pin and one PCM
// audio pin from the list's start, every clip read through a disk-I/O source. One video chain goes
// through the multiplexor and the time resampler; up to four audio chains (Audio_1 twice for its
// cross-fades, Sound_Effect, Music) meet in the PCM audio mixer. No effects, titles or transitions
// beyond what the cut managers do. The device outputs play finished movies with it.
//
// Built and used on the caller's thread, inside a graph the caller owns.

#include <vector>

#include "app/graph/cut_manager.h"
#include "app/graph/cuts/audio_cut_manager.h"
#include "app/graph/cuts/video_cut_manager.h"
#include "app/graph/mixer_wrappers.h"
#include "app/graph/wrappers/transform_wrappers.h"
#include "app/model/movie_format.h"
#include "common/graph/egraph.h"
#include "platform/object/com_ptr.h"
#include "platform/object/ref_ptr.h"

struct IMediaSeeking;

namespace fw {

class ClipList;

class SingleFeedSource {
public:
    SingleFeedSource();
    virtual ~SingleFeedSource();
    SingleFeedSource(const SingleFeedSource&) = delete;
    SingleFeedSource& operator=(const SingleFeedSource&) = delete;

    // Takes the graph and the format when given, then registers the list's files and builds the
    // chains; false without a list or when nothing in it can be played. `video_track_filter` picks
    // the video clips (-1 every track).
    bool SetClipList(EGraphBuilder* graph, const MovieFormat* format, ClipList* clips, int32_t video_track_filter);
    // The output pins; false (and no pin) when that side was not made.
    bool GetVideoPin(EPin& pin) const;
    bool GetAudioPin(EPin& pin) const;
    // Every chain loads the list; false at the first that refuses.
    bool LoadClips(ClipList* clips);
    void Reset();

    bool HasVideoSources() const { return _video_found != 0; }
    bool HasSecondAudio1Chain() const { return _audio1_second_wanted != 0; }
    bool HasVideoDiskSource() const { return _video_disk_source.IsValid(); }

protected:
    bool AddSources();
    bool BuildGraph();

    RefPtr<ClipList> _clips;
    MovieFormat _format;
    int32_t _mode = 2;
    int32_t _video_wanted = 1;
    int32_t _audio_wanted = 1;
    int32_t _video_found = 0;
    int32_t _audio1_found = 0;
    int32_t _audio1_second_wanted = 0;
    int32_t _sound_effect_found = 0;
    int32_t _music_found = 0;
    int32_t _use_time_resampler = 1;
    int32_t _video_track_filter = 0;
    ElementList _filters;
    EGraphBuilder _graph;
    ComPtr<IMediaSeeking> _seeking;
    EVideoCutManager _video_cut;
    EMultiplexor _multiplexor;
    ETimeResampler _time_resampler;
    EPin _video_pin;
    EPCMAudioCutManager _audio1_cut;
    EPCMAudioCutManager _audio1_second_cut;
    EPCMAudioCutManager _sound_effect_cut;
    EPCMAudioCutManager _music_cut;
    EAudioMixer _audio_mixer;
    EPin _audio_pin;
    EFilter _video_disk_source;
    EFilter _audio_disk_source;
};

}  // namespace fw
