/*
 * Turns the media files of one track roll into graph sources and fills those sources with clips.
 * Files are registered with AddSource or HasSource first; Create then groups the disk-I/O files by
 * a text key of their media type, one cut list per key, and gives each other file a source filter
 * and a sequencer of its own. Later LoadClips picks the clips of its track and roll, clones them
 * and passes them on as a clip list or as segments that map file time to timeline time. The same
 * key text decides in LoadClips which files belong to a stream, so both phases must build it
 * alike.
 */
#include "app/graph/cut_manager.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <set>

#include "app/graph/mixer_wrappers.h"
#include "app/model/clip_inserter.h"
#include "app/filters/audio/audio_source.h"
#include "app/filters/mixer/sequencer.h"
#include "app/graph/own_filters.h"
#include "app/graph/wrappers/transform_wrappers.h"
#include "app/media/files/media_file.h"
#include "app/media/files/media_manager_client.h"
#include "app/media/providers/stream_provider.h"
#include "app/model/clip.h"
#include "app/model/clip_iterator.h"
#include "app/model/clip_list.h"
#include "app/model/pan_list.h"
#include "common/graph/media_type_util.h"
#include "common/interfaces/disk_io_source.h"
#include "platform/object/trace.h"
#include "platform/object/utf.h"

namespace fw {
namespace {

constexpr int kGraphicKind = 3;
constexpr int kDiscMenuKind = 12;
// In 100-ns units this is just under one second before zero, so the first clip of a load, starting
// at 0 or later, is never taken for an overlap.
constexpr LONGLONG kNoPreviousEnd = -9999999;
constexpr LONGLONG kVideoOverlapWarning = 30000;  // 3 ms
constexpr LONGLONG kAudioOverlapWarning = 100;    // 10 us
constexpr CLSID kEmptyTrackAudioSource = MakeGuid("{7B4FF9A4-992D-40B1-9CE8-8425B9845A01}");

// The values are kModeVoiceArmed and kModeVoiceRecording. In these modes the audio loaders pick no
// clips but still hand on the empty result, which replaces what was loaded before.
bool IsVoiceMode(int mode) {
    return mode == 4 || mode == 8;
}

// The major type's name, as the graph layer's GUID names give it.
std::string MajorTypeName(const AM_MEDIA_TYPE& mt) {
    if (mt.majortype == MEDIATYPE_Video)
        return "Video";
    if (mt.majortype == MEDIATYPE_Audio)
        return "Audio";
    return "Unknown";
}

// Create groups files by this text and EStreamSource::Matches compares against it. Both sides need
// the same Describe flags, or files that share a stream would no longer be recognised as its own.
std::string Key(const AM_MEDIA_TYPE& mt) {
    return program::MediaTypeUtil::Describe(mt, false, true);
}

// "%H:%M:%S" of a 100-ns time.
std::string ClockText(LONGLONG t) {
    // Whole seconds only, the rest is cut off: 37230000000 gives 3723 seconds and so "01:02:03".
    const long long seconds = t / 10000000;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", seconds / 3600, (seconds / 60) % 60, seconds % 60);
    return text;
}

void TraceSegmentFailure(const char* who, LONG stream, const std::string& file, LONGLONG file_start, LONGLONG file_end,
                         LONGLONG timeline_start, LONGLONG timeline_end) {
    TracePrintf("%s AddSegment failed at: [file] %s, [timeline] %s\n", who, ClockText(file_start).c_str(),
                ClockText(timeline_start).c_str());
    TracePrintf("stream index: %d, filename: %s\n", static_cast<int>(stream), file.c_str());
    TracePrintf("file start: %d mS, file end: %d mS, timeline start: %d mS, timeline end: %d mS\n",
                static_cast<int>(file_start / 10000), static_cast<int>(file_end / 10000),
                static_cast<int>(timeline_start / 10000), static_cast<int>(timeline_end / 10000));
}

// Source, scaler and sequencer in a row, for video smaller than the target.
bool ConnectThroughScaler(EGraphBuilder& builder, EFilter& source, EFilter& sequencer) {
    EScaler scaler;
    scaler.Create(builder);
    return scaler.IsValid() && source.ConnectToIntelligent(scaler, 0, 0, nullptr, 0) &&
           scaler.ConnectToIntelligent(sequencer, 0, 0, nullptr, 0);
}

// Roll -1 takes the clips of both rolls, 0 only those that are not on the alternate roll, 1 only
// those that are.
bool RollMatches(int roll, const Clip& clip) {
    return roll == -1 || roll == (clip.IsAlternateRoll() ? 1 : 0);
}

}  // namespace

// ---- ECutManager -----------------------------------------------------------------------------

ECutManager::ECutManager() = default;

ECutManager::~ECutManager() {
    _target_type.reset();
    _sources.clear();
    _keys.clear();
    _sequencers.clear();
}

// Only the filter part is copied. The file list, the keys and the sequencers stay those of the
// assigned-to object; the sequencers are held by unique_ptr and cannot be shared.
ECutManager& ECutManager::operator=(const ECutManager& other) {
    EFilter::operator=(other);
    return *this;
}

// A set _keep saves the file list and the keys through one Reset only, because it is cleared right
// after; the next Reset drops them.
void ECutManager::Reset() {
    Clear(_keep == 0);
    _keep = 0;
}

// The builder, the mixer and the element list are borrowed, so they are only forgotten here, while
// the sequencers are owned and destroyed. With `all` false the registered files and their keys
// survive.
void ECutManager::Clear(bool all) {
    EFilter::Reset();
    _builder = nullptr;
    _mixer_wrapper = nullptr;
    _elements = nullptr;
    _sequencers.clear();
    if (all) {
        _sources.clear();
        _keys.clear();
    }
}

void ECutManager::AddElement(EFilter* element) {
    if (_elements && element)
        _elements->push_back(element);
}

// The defaults run in order: a null source type becomes the target type, then a null data type
// becomes the source type just settled. With only a source type given, both end up as that type.
// Without a target type nothing is changed and the answer is false.
bool ECutManager::DefaultCutTypes(const AM_MEDIA_TYPE*& source_type, const AM_MEDIA_TYPE*& data_type) const {
    if (!_target_type)
        return false;
    if (!source_type)
        source_type = _target_type.get();
    if (!data_type)
        data_type = source_type;
    return true;
}

// The files must have been registered before this call, and `builder` must not be null when there
// are any. The result is false only when the target type is missing; files that got no stream are
// listed in _unconnected and do not stop the others.
bool ECutManager::Create(EGraphBuilder* builder, EMixer* mixer, bool disk_io, const AM_MEDIA_TYPE* target, int roll,
                         int track_id, ElementList* elements, ClipList*, EFilter* source_registry) {
    // False keeps the files registered beforehand; clearing everything here would leave the loop
    // below nothing to build.
    Clear(false);
    _builder = builder;
    _mixer_wrapper = mixer;
    _disk_io = disk_io ? 1 : 0;
    _roll = roll;
    _track_id = track_id;
    _source_registry = source_registry && source_registry->IsValid() ? source_registry : nullptr;
    if (!target) {
        TracePrintf("ECutManager::Create no media type\n");
        return false;
    }
    _target_type = std::make_unique<CMediaType>(*target);
    _elements = elements;
    _keys.clear();
    _unconnected.clear();

    // A file left without a stream plays as silence or black: the make names it. The fill of a gap
    // in the sound is silence whether its file can be read or not.
    const std::string silence = ClipInserter::GetSilentWavePath();
    const auto unconnected = [this, &silence](const std::string& file) {
        if (file != silence) _unconnected.push_back(file);
    };
    // Remembers the types whose cut list failed. If two files share a key and its cut list cannot
    // be made, the first is reported on the failure itself and the second when its key is found
    // here, so both are named.
    std::set<std::string> failed_keys;
    for (auto& [file, state] : _sources) {
        if (UsesDiskIO(file)) {
            const std::string key = MediaTypeKey(file);
            if (_keys.count(key)) {
                // The stream of its type plays this file too.
                if (failed_keys.count(key))
                    unconnected(file);
                state = kSourceMade;
                continue;
            }
            // Entered before the attempt, so that a type is tried once per Create, however many
            // files have it and whether or not it works.
            _keys[key] = kSourceMade;
            bool made = false;
            if (_source_registry) {
                const CLSID clsid = GetMediaManager() ? GetMediaManager()->GetSourceClsid(file, _media_kind)
                                                      : kDiskIOSourceClsid;
                EFilter source(*_builder, clsid, _media_kind == kMediaAudio ? "Source - Audio" : "Source - Video", 0);
                *_source_registry = source;
                CMediaType source_type, data_type;
                if (!GetSourceMediaTypes(file, &source_type, &data_type)) {
                    unconnected(file);
                    failed_keys.insert(key);
                    continue;
                }
                made = CreateCutList(key, &source_type, &data_type);
            } else {
                made = CreateCutList(key, nullptr, nullptr);
            }
            if (!made) {
                unconnected(file);
                failed_keys.insert(key);
            }
        } else if (!CreateSequencer(file)) {
            unconnected(file);
        }
        state = kSourceMade;
    }

    if (_sources.empty() && _media_kind == kMediaAudio && _disk_io && _source_registry) {
        // An audio track without files still delivers a stream of the target type, from a source
        // that holds no segments.
        const bool scene_audio = track_id == 2 || track_id == 7;
        EFilter source(*_builder, scene_audio ? kEmptyTrackAudioSource : kDiskIOSourceClsid, "Source - Audio", 0);
        *_source_registry = source;
        // There is no file to take a type from, so the key is made from the target type.
        const std::string key = MediaTypeUtil::Describe(*_target_type, false);
        _keys[key] = kSourceMade;
        CreateCutList(key, nullptr, nullptr);
    }
    return true;
}

// Used for files that do not go through disk I/O. It connects the file's source filter to a new
// sequencer, directly or through a scaler, and then joins the sequencer to the mixer. False means
// no source filter, no connection, or a refusal by AddToMixer.
bool ECutManager::CreateSequencer(const std::string& file) {
    EFilter source = _builder->AddSourceFilter(file.c_str(), 0);
    if (!source.IsValid())
        return false;
    auto sequencer = std::make_unique<ESequencer>();
    sequencer->Create(*_builder, _roll, _track_id, file);
    sequencer->SetSuggestedMediaType(_target_type.get());
    // The vector owns the sequencer from here on. The raw pointer stays good when the vector
    // grows, since only the unique_ptr moves, but not after the pop_back below.
    ESequencer* const raw = sequencer.get();
    _sequencers.push_back(std::move(sequencer));

    bool needs_scaler = false;
    if (_target_type->majortype == MEDIATYPE_Video) {
        if (RefPtr<MediaFile> media = MediaFile::OpenCached(file, kMediaVideo, 0); media && media->IsOpen()) {
            const RECT frame = media->GetRect();
            // The target height may be negative for a top-down bitmap, hence the absolute value.
            // One smaller side is enough: a 720x400 file for a 720x480 target goes through the
            // scaler.
            const BITMAPINFOHEADER* target = MediaTypeUtil::GetBitmapInfoHeader(*_target_type);
            if (target && (frame.right - frame.left < target->biWidth ||
                           frame.bottom - frame.top < std::abs(target->biHeight)))
                needs_scaler = true;
        }
    }
    // A frame at least as large as the target, or one whose size could not be read, is connected
    // directly first. If that fails, video still gets a second try through the scaler; audio does
    // not.
    if (!needs_scaler && source.ConnectToIntelligent(*raw, 0, 0, nullptr, 0))
        return AddToMixer(raw, nullptr, 0, nullptr);
    if (_target_type->majortype == MEDIATYPE_Video && ConnectThroughScaler(*_builder, source, *raw))
        return AddToMixer(raw, nullptr, 0, nullptr);
    TracePrintf("ECutManager: can't connect '%s' to sequencer\n", file.c_str());
    // Removes the sequencer added above, so that no unconnected one is left in the list.
    _sequencers.pop_back();
    return false;
}

// A file that is already registered keeps its state and the call still returns true; only an empty
// name is refused.
bool ECutManager::AddSource(const std::string& file) {
    if (file.empty())
        return false;
    _sources.emplace(file, kSourcePending);
    return true;
}

// More than a query: an unknown file is registered on the way. If its media type already has a
// key, it takes over that state and counts as present. Otherwise it is noted as pending and the
// answer is false, so the next Create will build it.
bool ECutManager::HasSource(const std::string& file) {
    if (auto found = _sources.find(file); found != _sources.end())
        return found->second >= 0;
    const std::string key = MediaTypeKey(file);
    if (auto found = _keys.find(key); found != _keys.end()) {
        _sources[file] = found->second;
        return true;
    }
    _sources[file] = kSourcePending;
    return false;
}

// The file list is replaced, but the keys are merged: keys already here stay, and where both have
// one the other's state wins.
void ECutManager::CopySources(const ECutManager& other) {
    _sources = other._sources;
    for (const auto& [key, value] : other._keys)
        _keys[key] = value;
}

// An unreadable file gives the empty string, so all such files fall under one common key.
std::string ECutManager::MediaTypeKey(const std::string& file) const {
    CMediaType mt;
    const bool made = _media_kind == kMediaAudio ? MediaTypeUtil::SetAudioTypeFromFile(mt, file)
                                                 : MediaTypeUtil::SetVideoTypeFromFile(mt, file);
    if (!made)
        return std::string();
    return Key(mt);
}

// With disk I/O on, audio goes through it without a look at the file. Video does so only if
// MediaFile can open it; other video files go to CreateSequencer.
bool ECutManager::UsesDiskIO(const std::string& file) const {
    if (!_disk_io)
        return false;
    if (_media_kind == kMediaAudio)
        return true;
    RefPtr<MediaFile> media = MediaFile::OpenCached(file, kMediaVideo, 0);
    return media && media->IsOpen();
}

// ---- ESequencer ------------------------------------------------------------------------------

ESequencer::ESequencer() = default;

ESequencer::~ESequencer() {
    _sequencer.Reset();
}

bool ESequencer::Create(EGraphBuilder& builder, int roll, int track_id, const std::string& file) {
    _roll = roll;
    _track_id = track_id;
    _file = file;
    ComPtr<IBaseFilter> filter;
    CheckHResult(MakeOwnFilter<SequencerFilter>(filter), "ESequencer::Create", true);
    Attach(filter.Get(), builder, nullptr);
    QueryInterface(ISequencer::kIid, _sequencer.ReleaseAndGetVoidAddress(), "IKestovaSequencer", 1);
    return true;
}

// Also sets the audio and video flags. LoadClips reads them to mute the voice modes and to load
// volumes, so this has to run before it.
void ESequencer::SetSuggestedMediaType(const AM_MEDIA_TYPE* mt) {
    if (!_sequencer || !mt)
        return;
    CheckHResult(_sequencer->SetSuggestedMediaType(mt), "IMixer::SetSuggestedMediaType", true);
    _media_type_name = MajorTypeName(*mt);
    _is_video = mt->majortype == MEDIATYPE_Video;
    _is_audio = mt->majortype == MEDIATYPE_Audio;
}

void ESequencer::InitialSeek() {
    if (_sequencer)
        CheckHResult(_sequencer->InitialSeek(), "IMixer::InitialSeek", true);
}

// One sequencer plays one file, so besides track and roll the file name must match. The clips are
// cloned because UpdateTimes works on the reduced list, and the caller's clips must keep their own
// times.
int ESequencer::LoadClips(ClipList* clips) {
    if (!_sequencer || !clips)
        return 0;
    RefPtr<ClipList> own(new ClipList);
    if (!(_is_audio && IsVoiceMode(Mode()))) {
        ClipIterator it(*clips, _track_id);
        for (Clip* clip = it.First(); clip; clip = it.Next())
            if (RollMatches(_roll, *clip) && clip->GetMediaFileName() == _file)
                own->AddTail(RefPtr<Clip>(clip->Clone()).Get());
    }
    own->UpdateTimes();
    CheckHResult(_sequencer->SetClipList(own.Get()), "ESequencer::SetClipList", true);
    if (_is_audio) {
        // The volumes come from the caller's whole list, not from the reduced one, and are set in
        // the voice modes too.
        RefPtr<PanList> pans(new PanList(0, 0));
        pans->Extract(*clips, _track_id, 0);
        CheckHResult(_sequencer->SetVolumeList(pans.Get()), "ESequencer::SetVolumeList", true);
    }
    return 1;
}

// The clip list is taken away while the interface is still held; once it is released the sequencer
// can no longer be reached through it.
void ESequencer::Reset() {
    if (_sequencer)
        _sequencer->SetClipList(nullptr);
    _sequencer.Reset();
    EFilter::Reset();
    _is_video = 0;
    _is_audio = 0;
}

// ---- Stream sources --------------------------------------------------------------------------

EStreamSource::EStreamSource() = default;

EStreamSource::EStreamSource(const EStreamSource& other)
    : EFilter(other),
      _file_source(other._file_source),
      _track_id(other._track_id),
      _roll(0),
      _stream_index(other._stream_index) {}

EStreamSource::~EStreamSource() {
    _dio_source.Reset();
    _file_source.Reset();
}

EStreamSource& EStreamSource::operator=(const EStreamSource& other) {
    if (this == &other)
        return *this;
    EFilter::operator=(other);
    _file_source = other._file_source;
    _track_id = other._track_id;
    _roll = other._roll;
    _stream_index = other._stream_index;
    return *this;
}

// The disk-I/O filter must already be attached; without a valid filter the track, roll and key are
// stored but no stream is made and the result is false. The index filled in by CreateNewStream
// names this stream in every later segment call.
bool EStreamSource::SetMediaType(EGraphBuilder&, int track_id, int roll, const AM_MEDIA_TYPE* mt,
                                 const std::string& key) {
    if (!mt)
        return false;
    _track_id = track_id;
    _roll = roll;
    _media_type_name = MajorTypeName(*mt);
    _stream_key = key;
    if (!IsValid())
        return false;
    QueryInterface(IDiskIOSource2::kIid, _dio_source.ReleaseAndGetVoidAddress(), "IID_IDiskIOSource2", 1);
    CheckHResult(_dio_source->CreateNewStream(mt, &_stream_index, 1), "CreateNewStream", true);
    return true;
}

// Before a stream exists the index is negative, and the first output pin is used.
EPin EStreamSource::GetOutputPin() const {
    return EFilter::GetPin(PINDIR_OUTPUT, _stream_index < 0 ? 0 : _stream_index);
}

HRESULT EStreamSource::StreamCall(DWORD a, DWORD b) {
    if (!_dio_source)
        return E_NOTIMPL;
    return _dio_source->Reserved10(static_cast<DWORD>(_stream_index), a, b);
}

// Answers are kept per file until Reset, so a type is not built again for each clip. Only the call
// that fails to build the type sets `unreadable`; a kept answer leaves it false. For audio that
// failure is not kept, so each load can report the file again.
bool EStreamSource::Matches(const std::string& file, bool audio, bool* unreadable) {
    if (unreadable)
        *unreadable = false;
    if (auto found = _matches.find(file); found != _matches.end())
        return found->second != 0;
    CMediaType mt;
    const bool made = audio ? MediaTypeUtil::SetAudioTypeFromFile(mt, file) : MediaTypeUtil::SetVideoTypeFromFile(mt, file);
    if (!made) {
        if (unreadable)
            *unreadable = true;
        // A file whose type cannot be built does not match, and is asked again next time.
        if (!audio)
            _matches[file] = 0;
        return false;
    }
    const bool matches = Key(mt) == _stream_key;
    _matches[file] = matches ? 1 : 0;
    return matches;
}

void EStreamSource::DeleteSegments(LONGLONG from, LONGLONG to) {
    if (_dio_source)
        CheckHResult(_dio_source->RemoveSegments(_stream_index, from, to), "_dio_source->DelSegment");
}

void EStreamSource::Reset() {
    if (_file_source)
        _file_source->SetClipList(nullptr);
    // Must come before the interface is released below, since DeleteSegments does nothing without
    // it and the segments would stay in the shared source.
    DeleteSegments(0, kDiskIOWholeDay);
    EFilter::Reset();
    _dio_source.Reset();
    _file_source.Reset();
    _matches.clear();
    _mixer_wrapper = nullptr;
    _mixer_input = -1;
}

EVideoSource::EVideoSource(const EVideoSource& other) : EStreamSource(other), _indeo(other._indeo) {}

EVideoSource& EVideoSource::operator=(const EVideoSource& other) {
    EStreamSource::operator=(other);
    return *this;
}

void EVideoSource::SetPreviewMode(int mode) {
    if (_file_source)
        _file_source->SetStreamMode(mode);
    // Mode 0 is kPreviewScan, in which the stream is switched off unless a loaded clip is Indeo.
    // That flag comes from the last LoadClips, so a load that changes it shows only at the next
    // call here.
    if (_dio_source)
        _dio_source->SetStreamDisabled(_stream_index, mode == 0 && !_indeo ? 1 : 0);
}

// Picks and clones the clips of this stream, joins them, and replaces all segments by one per
// joined clip. A clip of negative length is skipped with a trace, but a file or segment that fails
// ends the load with 0: earlier segments stay and the mixer does not get the new list.
int EVideoSource::LoadClips(ClipList* clips) {
    if (!clips)
        return 0;
    _indeo = 0;
    RefPtr<ClipList> picked(new ClipList);
    ClipIterator it(*clips, _track_id);
    for (Clip* clip = it.First(); clip; clip = it.Next()) {
        if (!RollMatches(_roll, *clip) || clip->MatchesKind(kGraphicKind) || clip->MatchesKind(kDiscMenuKind))
            continue;
        if (!Matches(clip->GetMediaFileName(), false))
            continue;
        MediaFile* media = clip->GetMediaFile(false);
        if (!media || !media->IsOpen())
            continue;
        if (media->IsIndeo())
            _indeo = 1;
        picked->AddTail(RefPtr<Clip>(clip->Clone()).Get());
    }
    picked->UpdateTimes();
    RefPtr<ClipList> joined(new ClipList);
    joined->CopyJoined(*picked);
    joined->UpdateTimes();

    if (_dio_source) {
        // The old segments go first; otherwise the new ones would be added on top of them.
        DeleteSegments(-kDiskIOWholeDay, kDiskIOWholeDay);
        _previous_end = kNoPreviousEnd;
        for (const RefPtr<Clip>& held : joined->Clips()) {
            Clip* clip = held.Get();
            MediaFile* media = clip->GetMediaFile(false);
            if (!media)
                continue;
            const std::string file = clip->GetMediaFileName();
            StreamProviderRef provider;
            if (FAILED(provider.SetFile(file, media, kMediaVideo))) {
                TracePrintf("EVideoSource::LoadClips - stream_provider.SetFile '%s' FAILED\n", file.c_str());
                return 0;
            }
            LONGLONG timeline_start = clip->GetStartRefTime();
            // Mark-in counts frames while the provider counts samples: mark-in 30 with a step of 2
            // is sample 15. The lower bound of 1 prevents a division by zero.
            const int step = std::max(1, media->GetFrameStep());
            const int first_sample = clip->GetMarkIn() / step;
            const double duration = (clip->GetEndRefTime(0) - clip->GetStartRefTime()) / 10000000.0;
            if (duration < 0) {
                TracePrintf("EVideoSource::LoadClips - bad clip: duration = %g sec\n", duration);
                continue;
            }
            // Rounds to whole samples: 2 seconds at 29.97 are 59.94 and become 60.
            const int samples = static_cast<int>(std::floor(media->GetRate() * duration + 0.5));
            const LONGLONG file_start = provider->GetSampleTime(first_sample);
            LONGLONG file_end = provider->GetSampleTime(first_sample + samples);
            // Taken before the speed is applied, because speed changes how much of the file is
            // read and not the time on the timeline. At speed 2, a file range of 20000000 to
            // 40000000 grows to 60000000 while the timeline length stays 20000000.
            const LONGLONG timeline_end = timeline_start + (file_end - file_start);
            if (clip->GetSpeed() != 1.0f)
                file_end = file_start + static_cast<LONGLONG>((file_end - file_start) * static_cast<double>(clip->GetSpeed()));
            // Rounding to samples can push an end past the next clip's start: 60 samples at 29.97
            // last about 2 ms longer than 2 seconds. The later start is moved up to the previous
            // end, with a trace only above 3 ms.
            if (timeline_start < _previous_end) {
                const LONGLONG overlap = _previous_end - timeline_start;
                timeline_start = _previous_end;
                if (overlap > kVideoOverlapWarning)
                    TracePrintf("EVideoSource::LoadClips - Warning! Clips overlap by %.0f\n", double(overlap));
            }
            const std::u16string wide = Utf8ToUtf16(file);
            if (FAILED(_dio_source->AddSegment(_stream_index, reinterpret_cast<LPCOLESTR>(wide.c_str()), file_start,
                                               file_end, timeline_start, timeline_end))) {
                TraceSegmentFailure("EVideoSource::LoadClips", _stream_index, file, file_start, file_end,
                                    timeline_start, timeline_end);
                return 0;
            }
            _previous_end = timeline_end;
        }
    }
    if (_mixer_wrapper)
        _mixer_wrapper->SetInputClips(_mixer_input, joined.Get(), -1, 0, -1);
    return 1;
}

// With a disk-I/O filter already attached, the base class makes a stream in it. Otherwise an own
// AudioSource filter is created, and LoadClips then hands it a whole clip list instead of
// segments. CheckHResult returns true on failure, hence the negated result.
bool EAudioSource::SetMediaType(EGraphBuilder& builder, int track_id, int roll, const AM_MEDIA_TYPE* mt,
                                const std::string& key) {
    if (!mt)
        return false;
    if (IsValid())
        return EStreamSource::SetMediaType(builder, track_id, roll, mt, key);
    _track_id = track_id;
    _roll = roll;
    _media_type_name = MajorTypeName(*mt);
    _stream_key = key;
    ComPtr<IBaseFilter> filter;
    if (CheckHResult(MakeOwnFilter<AudioSource>(filter), "EAudioSource::SetMediaType"))
        return false;
    Attach(filter.Get(), builder, nullptr);
    QueryInterface(IFileSource::kIid, _file_source.ReleaseAndGetVoidAddress(), "IID_IFileSource", 1);
    return !CheckHResult(_file_source->SetMediaType(mt), "EAudioSource::SetMediaType");
}

void EAudioSource::SetPreviewMode(int mode) {
    if (_file_source)
        _file_source->SetStreamMode(mode);
    if (_dio_source)
        _dio_source->SetStreamDisabled(_stream_index, mode == 0 ? 1 : 0);
}

EAudioSource::EAudioSource(const EAudioSource& other) : EStreamSource(other) {}

EAudioSource& EAudioSource::operator=(const EAudioSource& other) {
    EStreamSource::operator=(other);
    return *this;
}

// Needs _dio_source, so it is called only from the disk-I/O branch of LoadClips. The pending slot
// is emptied first, so every way out leaves it free for the next segment. A segment with no
// timeline length is dropped.
void EAudioSource::FlushPendingSegment() {
    if (!_pending.pending)
        return;
    Segment segment = _pending;
    _pending = Segment();
    if (segment.timeline_start == segment.timeline_end)
        return;
    const std::u16string wide = Utf8ToUtf16(segment.file);
    if (SUCCEEDED(_dio_source->AddSegment(segment.stream, reinterpret_cast<LPCOLESTR>(wide.c_str()),
                                          segment.file_start, segment.file_end, segment.timeline_start,
                                          segment.timeline_end)))
        return;
    TraceSegmentFailure("EAudioSource::LoadClips", segment.stream, segment.file, segment.file_start, segment.file_end,
                        segment.timeline_start, segment.timeline_end);
    // Loading goes on: the other clips still play.
    Refuse(segment.file);
}

// Each file is listed once, however many of its clips fail.
void EAudioSource::Refuse(const std::string& file) {
    // The fill of a gap is silence whatever its file.
    if (file != ClipInserter::GetSilentWavePath() && std::find(_refused.begin(), _refused.end(), file) == _refused.end())
        _refused.push_back(file);
}

// Holds back one segment so that a seamless continuation extends it. File 0-100 at timeline
// 500-600 followed by the same file's 100-200 at 600-700 becomes one segment, 0-200 at 500-700. A
// gap, a jump in the file or another file sends the held one off first.
void EAudioSource::AddPendingSegment(const Segment& segment) {
    if (_pending.pending && segment.file_start == _pending.file_end &&
        segment.timeline_start == _pending.timeline_end && segment.file == _pending.file) {
        _pending.file_end = segment.file_end;
        _pending.timeline_end = segment.timeline_end;
        return;
    }
    FlushPendingSegment();
    _pending = segment;
    _pending.pending = true;
}

// Unlike the video load, a segment that fails does not end this one: the file is noted in _refused
// and 1 is still returned. Only a null list gives 0.
int EAudioSource::LoadClips(ClipList* clips) {
    if (!clips)
        return 0;
    _refused.clear();
    RefPtr<ClipList> picked(new ClipList);
    if (!IsVoiceMode(Mode())) {
        ClipIterator it(*clips, _track_id);
        for (Clip* clip = it.First(); clip; clip = it.Next()) {
            // Clips played faster or slower have no sound in the preview.
            if (!RollMatches(_roll, *clip) || clip->GetSpeed() != 1.0f)
                continue;
            const std::string file = clip->GetMediaFileName();
            if (file.empty())
                continue;
            // A file whose sound could be read when the streams were made, and no longer can.
            bool unreadable = false;
            if (!Matches(file, true, &unreadable)) {
                if (unreadable && _dio_source)
                    Refuse(file);
                continue;
            }
            picked->AddTail(RefPtr<Clip>(clip->Clone()).Get());
        }
    }
    picked->UpdateTimes();
    RefPtr<ClipList> joined(new ClipList);
    joined->CopyJoined(*picked);
    joined->UpdateTimes();

    if (_dio_source) {
        DeleteSegments(-kDiskIOWholeDay, kDiskIOWholeDay);
        // Drops anything held back by an earlier load, so it cannot merge with the first clip of
        // this one.
        _pending = Segment();
        LONGLONG previous_end = kNoPreviousEnd;
        for (const RefPtr<Clip>& held : joined->Clips()) {
            Clip* clip = held.Get();
            Segment segment;
            segment.stream = _stream_index;
            segment.file = clip->GetMediaFileName();
            const LONGLONG start = clip->GetStartRefTime();
            const LONGLONG length = clip->GetEndRefTime(1) - start;
            segment.file_start = clip->GetMediaStartRefTime();
            segment.file_end = segment.file_start + length;
            segment.timeline_start = start;
            segment.timeline_end = start + length;
            // Moves a start that lies before the previous end: 950 after an end of 1000 becomes
            // 1000, without a trace as 50 is within the limit. This comes before
            // AddPendingSegment, whose merge needs start and end to be exactly equal.
            if (segment.timeline_start < previous_end) {
                const LONGLONG overlap = previous_end - segment.timeline_start;
                segment.timeline_start = previous_end;
                if (overlap > kAudioOverlapWarning)
                    TracePrintf("EAudioSource::LoadClips - Warning! Clips overlap by %.0f\n", double(overlap));
            }
            AddPendingSegment(segment);
            previous_end = segment.timeline_end;
        }
        // The last segment is still held back when the loop ends and would be missing from the
        // stream without this call.
        FlushPendingSegment();
    } else if (_file_source) {
        _file_source->SetClipList(joined.Get());
    }
    // The mixer gets the same joined list as the source, with either kind of source.
    if (_mixer_wrapper)
        _mixer_wrapper->SetInputClips(_mixer_input, joined.Get(), -1, 0, -1);
    return 1;
}

}  // namespace fw
