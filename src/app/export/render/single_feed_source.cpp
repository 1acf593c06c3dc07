/*
 * Turns a clip list into at most one video pin and one audio pin inside a graph that the caller
 * passes in. SetClipList drives the work: AddSources hands clip files to the cut manager of their
 * track and records in the found flags which managers accepted one, then BuildGraph creates just
 * the chains those flags ask for. The chains of each kind share one disk source. LoadClips walks
 * the filters gathered while building, so it belongs after SetClipList, and Reset makes the object
 * ready for another list.
 */
#include "app/export/render/single_feed_source.h"

#include "app/model/clip.h"
#include "app/model/clip_iterator.h"
#include "app/model/clip_list.h"
#include "app/model/track_info.h"
#include "common/graph/check_hresult.h"
#include "common/graph/media_type_util.h"
#include "common/interfaces/disk_io_source.h"
#include "platform/object/trace.h"

namespace fw {

namespace {

// AddSources switches on the first three against Clip::GetTrack, so they must agree with the
// model's track numbers; kAudioTracks serves only as a filter for MatchesTrack.
constexpr int32_t kAudio1 = 2;
constexpr int32_t kSoundEffect = 3;
constexpr int32_t kMusic = 4;
constexpr int32_t kAudioTracks = -2;
constexpr double kVideoBuffering = 12000000.0;
constexpr double kAudioBuffering = 3000000.0;

}  // namespace

SingleFeedSource::SingleFeedSource() {
    _format.SetDefaults();
}

SingleFeedSource::~SingleFeedSource() {
    Reset();
    _clips = nullptr;
}

// The format and the clip list survive a reset. The found flags must return to zero here, because
// AddSources does not clear them when it starts.
void SingleFeedSource::Reset() {
    _video_cut.Reset();
    for (EPCMAudioCutManager* cut : {&_audio1_cut, &_audio1_second_cut, &_sound_effect_cut, &_music_cut}) cut->Reset();
    _multiplexor.Reset();
    _time_resampler.Reset();
    _audio_mixer.Reset();
    _video_disk_source.Reset();
    _audio_disk_source.Reset();
    _video_pin = EPin();
    _audio_pin = EPin();
    _filters.clear();
    _graph = EGraphBuilder();
    _seeking.Reset();
    _video_found = _audio1_found = _audio1_second_wanted = _sound_effect_found = _music_found = 0;
    _video_track_filter = 0;
}

bool SingleFeedSource::SetClipList(EGraphBuilder* graph, const MovieFormat* format, ClipList* clips,
                                   int32_t video_track_filter) {
    // A null graph or format keeps the one already held, and both are taken even when the missing
    // clip list then makes the call fail.
    if (graph) _graph = *graph;
    if (format) _format = *format;
    if (!clips) return false;
    _clips = clips;
    _clips->PrepareTimes();
    _video_track_filter = video_track_filter;
    return AddSources() && BuildGraph();
}

bool SingleFeedSource::AddSources() {
    if (!_clips) return false;
    ClipIterator it(*_clips, -1);
    for (Clip* clip = it.First(); clip != nullptr; clip = it.Next()) {
        const bool on_video = _video_track_filter == -1 || clip->MatchesTrack(_video_track_filter);
        if (_video_wanted && on_video) {
            if (clip->GetAssetType() == asset_type::kScene && _video_cut.AddSource(clip->GetMediaFileName()))
                _video_found = 1;
            continue;
        }
        if (!_audio_wanted || !clip->MatchesTrack(kAudioTracks)) continue;
        const std::string file = clip->GetMediaFileName();
        switch (clip->GetTrack()) {
            case kAudio1:
                // A transition registers no file; it only records that Audio_1 needs two chains.
                // For clip, transition, clip the loop ends with both _audio1_found and
                // _audio1_second_wanted at 1.
                if (clip->GetAssetType() == asset_type::kTransition)
                    _audio1_second_wanted = 1;
                else if (_audio1_cut.AddSource(file))
                    _audio1_found = 1;
                break;
            case kSoundEffect:
                if (_sound_effect_cut.AddSource(file)) _sound_effect_found = 1;
                break;
            case kMusic:
                if (_music_cut.AddSource(file)) _music_found = 1;
                break;
            default:
                break;
        }
    }
    // This waits for the end of the loop because the second chain copies the sources of the first,
    // and later clips may still add some. Without any Audio_1 source the wish for a second chain
    // is dropped.
    if (_audio1_second_wanted) {
        _audio1_second_wanted = _audio1_found;
        if (_audio1_second_wanted) _audio1_second_cut.CopySources(_audio1_cut);
    }
    return _video_found || _audio1_found || _sound_effect_found || _music_found;
}

// The disk sources come first because the chains are created on top of them. A false return leaves
// what was made so far in the members until Reset.
bool SingleFeedSource::BuildGraph() {
    const REFERENCE_TIME frame = _format.GetSampleRefTime();
    CMediaType video_type, audio_type;
    MediaTypeUtil::SetVideoTypeFromDib(video_type, _format.GetWidth(), _format.GetHeight(), 24, BI_RGB, frame);
    MediaTypeUtil::SetPcmAudio(audio_type, _format.GetSampleRate(), WORD(_format.GetBitsPerSample()),
                               WORD(_format.GetChannels()));
    const bool audio = _audio1_found || _sound_effect_found || _music_found;
    try {
        if (_video_found) {
            _video_disk_source = EFilter(_graph, CLSID_DiskIOSource, "VXSource - Video", 0);
            ComPtr<IDiskIOSource2> dio;
            if (!_video_disk_source.IsValid() ||
                !_video_disk_source.QueryInterface(IDiskIOSource2::kIid, dio.ReleaseAndGetVoidAddress(),
                                                   "QI IDiskIOSource2", 0))
                return false;
            dio->SetFileParameter(1, kVideoBuffering);
        }
        if (audio) {
            _audio_disk_source = EFilter(_graph, CLSID_DiskIOSource, "VXSource - Audio", 0);
            ComPtr<IDiskIOSource2> dio;
            if (!_audio_disk_source.IsValid() ||
                !_audio_disk_source.QueryInterface(IDiskIOSource2::kIid, dio.ReleaseAndGetVoidAddress(),
                                                   "QI IDiskIOSource2", 0))
                return false;
            dio->SetFileParameter(1, kAudioBuffering);
        }
        if (_video_found) {
            if (!_multiplexor.Create(_graph)) return false;
            _multiplexor.SetSuggestedMediaType(&video_type);
            if (!_video_cut.CreateWithFormat(&_graph, &_multiplexor, true, &video_type, -1, _video_track_filter,
                                             &_filters, _clips.Get(), &_video_disk_source, _format, false, 0))
                return false;
            // Follows the end of the video chain, so pin 0 comes from the resampler when that is
            // used and otherwise from the multiplexor.
            EFilter* last = &_multiplexor;
            if (_use_time_resampler) {
                _time_resampler.Create(_graph);
                _time_resampler.SetSampleDuration(frame);
                if (!_multiplexor.ConnectTo(_time_resampler, 0, 0, nullptr, 0)) return false;
                last = &_time_resampler;
            }
            _video_pin = last->GetOutputPin(0);
        }
        if (audio) {
            if (!_audio_mixer.Create(_graph, 0)) return false;
            _filters.push_back(&_audio_mixer);
            struct Chain {
                bool on;
                EPCMAudioCutManager* cut;
                int roll;
                int32_t track;
            };
            // The roll tells the two Audio_1 chains apart: 0 and 1 when a transition asked for
            // both, -1 for a chain that serves its track alone. With Audio_1 and music but no
            // transition, the first and last rows run, each with -1.
            const Chain chains[] = {
                {_audio1_found != 0, &_audio1_cut, _audio1_second_wanted ? 0 : -1, kAudio1},
                {_audio1_second_wanted != 0, &_audio1_second_cut, 1, kAudio1},
                {_sound_effect_found != 0, &_sound_effect_cut, -1, kSoundEffect},
                {_music_found != 0, &_music_cut, -1, kMusic},
            };
            for (const Chain& chain : chains) {
                if (chain.on && !chain.cut->Create(&_graph, &_audio_mixer, true, &audio_type, chain.roll, chain.track,
                                                    &_filters, _clips.Get(), &_audio_disk_source))
                    return false;
            }
            _audio_pin = _audio_mixer.GetOutputPin(0);
        }
        // The streams are initialised last, after the chains have been created against their disk
        // source. A side that was not made has an invalid filter and is skipped.
        for (EFilter* source : {&_video_disk_source, &_audio_disk_source}) {
            if (!source->IsValid()) continue;
            ComPtr<IDiskIOSource2> dio;
            if (CheckHResult(source->RawQueryInterface(IDiskIOSource2::kIid, dio.ReleaseAndGetVoidAddress()),
                             "QI IDiskIOSource2") ||
                !dio || CheckHResult(dio->InitStreams(), "DIO InitStreams"))
                return false;
        }
    } catch (ComException* error) {
        // The exception arrives as a pointer, so the handler has to free it.
        delete error;
        return false;
    }
    return true;
}

bool SingleFeedSource::GetVideoPin(EPin& pin) const {
    pin = _video_pin;
    return pin.IsValid();
}

bool SingleFeedSource::GetAudioPin(EPin& pin) const {
    pin = _audio_pin;
    return pin.IsValid();
}

// With no filters gathered the loop does nothing and the answer is true.
bool SingleFeedSource::LoadClips(ClipList* clips) {
    for (EFilter* filter : _filters)
        if (!filter->LoadClips(clips)) return false;
    return true;
}

}  // namespace fw
