/*
 * Plans which stretches of a movie must be rendered into files, renders them on a worker thread
 * and merges the results into a clip list. SetClipList prepares the movie, Initialize turns it
 * into _segment_list, whose clips hold compound assets, Start wakes the thread, and MergeInto puts
 * the finished files over the footage they cover. A make may render a second segment beside the
 * current one; the background preview renders one at a time and can be paused. Plan and renderers
 * are shared under _lock, which nested calls take again, while state and progress can be read
 * without it.
 */
#include "app/export/render/segment_maker.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>

#include "app/model/render/compressor_list.h"
#include "app/disc/disk_space.h"
#include "app/export/conformer.h"
#include "app/export/movie_maker_wnd.h"
#include "app/export/render/file_maker.h"
#include "app/foundation/settings.h"
#include "app/graph/analysis/metadata.h"
#include "app/graph/background_rendering.h"
#include "app/model/assets/asset_manager.h"
#include "app/model/assets/compound_asset.h"
#include "app/model/assets/wave_asset.h"
#include "app/media/files/media_file.h"
#include "app/media/files/media_manager_client.h"
#include "app/model/clip.h"
#include "app/model/clip_inserter.h"
#include "app/model/clip_iterator.h"
#include "app/model/clip_list.h"
#include "app/model/effect_list.h"
#include "app/model/movie.h"
#include "app/model/multi_track_iterator.h"
#include "app/model/pan_list.h"
#include "app/model/scene.h"
#include "app/model/source_tape.h"
#include "app/model/track_info.h"
#include "app/model/transitions/qfx_transition.h"
#include "app/foundation/app_services.h"
#include "platform/object/trace.h"
#include "platform/system/thread.h"
#include "platform/ui/wnd.h"

namespace fw {

namespace {

// Track numbers and, below zero, filters for groups of tracks, as MatchesTrack and ClipIterator
// take them.
constexpr int32_t kVideo1 = 0;
constexpr int32_t kAudio1 = 2;
constexpr int32_t kMenuTrack = 5;
constexpr int32_t kAllTracks = -1;
constexpr int32_t kAudioTracks = -2;
constexpr int32_t kVideoTracks = -3;
constexpr int32_t kAllButMenu = -6;
// Slots in which the movie keeps plans, indexed by render kind; FindRenderedTwin searches them
// all.
constexpr int kPreserveSlots = 10;
// The longest the thread sleeps before it looks at a running segment or analysis again.
constexpr DWORD kPollMs = 1000;
// How often a wait for the file under way looks whether it is written.
constexpr DWORD kFileEndCheckMs = 20;
// After this time Shutdown logs that the thread still runs, and then waits without a limit.
constexpr DWORD kShutdownMs = 10000;
// A source may exceed the target's data rate by less than this and still be copied.
constexpr int kRateTolerance = 626;
// No segment is planned longer than a day, whatever the volume holds.
constexpr uint64_t kLongestSegmentSeconds = 24 * 3600;
// MPEG minimal rendering: the shortest stretch encoded, the margin around a chapter point, the
// step back over frames whose group is unknown, and the largest gap still joined into one stretch.
constexpr int32_t kShortestRender = 30;
constexpr int32_t kChapterMargin = 30;
constexpr int32_t kGroupStepBack = 15;
constexpr double kClusterGapSeconds = 2.0;
constexpr int kDvdDisc = 3;

// Without settings, background rendering counts as off.
bool BackgroundRenderingOn() {
    Settings* settings = GetSettings();
    const int value = settings ? settings->GetBackgroundRendering() : 0;
    return value != 0;
}

int SettingsInt(const std::string& section, const char* name, int fallback) {
    Settings* settings = GetSettings();
    return settings ? settings->GetInt(HKEY_CURRENT_USER, section, name, fallback, false) : fallback;
}

CompoundAsset* CompoundOf(Clip* clip) {
    return clip ? dynamic_cast<CompoundAsset*>(clip->GetAsset()) : nullptr;
}

bool HasEffects(Clip* clip) {
    const EffectList* effects = clip->GetEffectList();
    return effects != nullptr && effects->GetCount() > 0;
}

// Whether every key of a pan list is its kind's default value: the clip's sound is unchanged.
bool IsDefault(PanList* list) {
    // No list means that nothing was changed; a list without keys gives the same answer.
    if (list == nullptr) return true;
    for (const PanSetting& key : list->Keys())
        if (key.GetValue(list->GetKind()) != PanSetting::GetDefaultValue(list->GetKind())) return false;
    return true;
}

// Lets `clip` start later, at `start`, on the same source material from there on.
void CutHead(Clip* clip, Timecode start) {
    // A clip at 100 with mark-in 10 that is cut to start at 130 has a delta of 30, so its mark-in
    // becomes 40. The comparison keeps the mark-in from being shifted twice when MoveStart has
    // moved it already.
    const Timecode delta = start - clip->GetStart(false);
    const Timecode mark_in = clip->GetMarkIn();
    clip->MoveStart(start);
    if (clip->GetMarkIn() == mark_in) clip->MoveMarkIn(delta);
}

// Held in a function-local static: the object is made at first use and destroyed at program end,
// and its destructor then shuts the thread down.
std::unique_ptr<SegmentMaker>& TheMaker() {
    static std::unique_ptr<SegmentMaker> maker;
    return maker;
}

}  // namespace

// The movie is handed over at each call, so a change of the current movie reaches the maker
// without a separate step.
SegmentMaker* GetSegmentMaker() {
    auto& maker = TheMaker();
    if (!maker) maker = std::make_unique<SegmentMaker>();
    maker->SetMovie(Movie::GetCurrent());
    return maker.get();
}

namespace {

// The preview renders in the background through the one segment maker, in the output format of
// the make-movie panel that the settings name.
class SegmentMakerBackgroundRendering final : public BackgroundRendering {
public:
    RefPtr<ClipList> PreparePreviewList(ClipList* clips, const MovieFormat& format) override {
        return GetSegmentMaker()->PreparePlayList(clips, format, kRenderPreview);
    }
    void SetRenderList(ClipList* clips, const MovieFormat& format) override {
        GetSegmentMaker()->SetRenderList(clips, format);
    }
    void SetNotifyWindow(CWnd* window) override { GetSegmentMaker()->SetNotifyWindow(window); }
    void InitializeForPreview() override { GetSegmentMaker()->Initialize(kRenderPreview); }
    void SetClipList(ClipList* clips) override { GetSegmentMaker()->SetClipList(clips); }
    void Start() override { GetSegmentMaker()->StartThread(); }
    bool IsRendering() override { return GetSegmentMaker()->IsRendering(); }
    void Pause() override { GetSegmentMaker()->Pause(); }
    std::optional<MovieFormat> PanelFormat(bool for_device, ClipList* clips) override {
        MovieMakerWnd* window = GetMovieMakerWnd(true);
        Conformer* panel = window->GetPanel(for_device ? kOutputTape : kOutputDisc, true);
        // No panel gives an empty optional, which the caller must test. Otherwise the panel reads
        // its format anew before it is returned.
        if (!panel) return std::nullopt;
        panel->ReadMovieFormat(clips);
        return panel->GetFormat();
    }
};

SegmentMakerBackgroundRendering g_background_rendering;
// The comma expression registers the object above while the program's statics are initialized; the
// constant's value is of no use in itself.
[[maybe_unused]] const bool kBackgroundRenderingInstalled = (SetBackgroundRendering(&g_background_rendering), true);

}  // namespace

// Moves each sound track's gain and mute into the volume keys of its clips. Extract gathers the
// keys of a track into one list over the whole duration, the list is reset or scaled, and
// Distribute writes it back. The gain is then set to 1, since a later mix would otherwise apply it
// a second time.
void FoldMixerSettings(ClipList& list) {
    for (int32_t track : {kAudio1, int32_t(3), int32_t(4)}) {
        PanList volume(pan_kind::kVolume, list.GetDuration());
        volume.Extract(list, track, pan_kind::kVolume);
        if (list.IsTrackMuted(track))
            volume.Reset();
        else
            volume.Scale(list.GetTrackGain(track));
        volume.Distribute(list, track, pan_kind::kVolume);
        list.SetTrackGain(track, 1.0f);
    }
}

// Stretches a title over the transitions at its ends, fades to black excepted. A title at 100
// whose transition runs from 85 to 100 starts at 85 afterwards.
void AlignTitlesToTransitions(ClipList& clips) {
    ClipIterator it(clips, kAllTracks);
    for (Clip* clip = it.First(); clip != nullptr; clip = it.Next()) {
        if (clip->GetAssetType() != asset_type::kGraphic) continue;
        if (Clip* before = clip->GetTransitionBefore(); before && !IsFadeBlack(*before))
            clip->MoveStart(before->GetStart(false));
        if (Clip* after = clip->GetTransitionAfter(); after && !IsFadeBlack(*after))
            clip->SetEnd(after->GetEnd(false));
        clip->UpdateRefTimes();
    }
}

SegmentMaker::SegmentMaker() = default;

SegmentMaker::~SegmentMaker() {
    Shutdown();
}

// ---- Planning ---------------------------------------------------------------------------------------

bool SegmentMaker::IsBackgroundMode() const {
    // A make is not in this mode even when the setting is on, because the render kind counts as
    // well.
    return _render_kind == kRenderPreview && BackgroundRenderingOn();
}

// For these kinds a make plans no sound segments: Initialize skips its sound pass.
bool SegmentMaker::CarriesAudio(int kind) {
    return kind == kRenderAvi || kind == kRenderMpeg || kind == kRenderDisc;
}

// A tenth of the length, but at most two seconds and at least 2 frames. At 25 frames a second, a
// length of 300 gives 30, 1000 gives 50 and 12 gives 2.
int32_t SegmentMaker::GetMaxTrimFrames(int32_t length) {
    return std::max<int32_t>(2, std::min<int32_t>(2 * Timecode::GetFramesPerSecond(), length / 10));
}

// A background preview is only paused, so that Resume can carry its segment into the next plan;
// other work is stopped. _render_kind is here still the kind of the last Initialize.
void SegmentMaker::SetClipList(ClipList* clips, const MovieFormat& format) {
    std::lock_guard hold(_lock);
    if (_render_kind != kRenderPreview || !BackgroundRenderingOn())
        Stop();
    else
        Pause();
    // The renderings that neither the movie nor one of its kept plans uses any more leave the disk.
    MediaFile::ClearCache();
    GetAssetManager().DeleteUnusedProjectFiles();
    _format = format;
    _format.SetName("");
    // Minimal rendering works on MPEG only, so a named compressor that is unknown or not MPEG
    // switches it off. An empty name leaves the setting as it was read.
    _minimal_rendering = SettingsInt("Preferences", "MPEG Minimal Rendering", 1);
    if (_minimal_rendering && !_format.GetVideoCompression(true).empty()) {
        Compressor* compressor = GetCompressors().FindByName(_format.GetVideoCompression(true));
        if (!compressor || !compressor->IsMpeg()) _minimal_rendering = 0;
    }
    _movie_list = clips ? PrepareMovieList(clips, _format, _render_kind) : RefPtr<ClipList>();
    // A separate clone, because planning can change effect lists in _combined_list, while
    // _movie_list is still needed for the length and the analyses.
    _combined_list = _movie_list ? RefPtr<ClipList>(_movie_list->Clone()) : RefPtr<ClipList>();
}

// Fills the holes of the first video and sound track, so that planning meets clips there. A
// preview with nothing on the video tracks gets no video filling. Only a make folds the mixer; the
// preview list keeps its track gains.
RefPtr<ClipList> SegmentMaker::PrepareMovieList(ClipList* source, const MovieFormat& format, int kind) const {
    RefPtr<ClipList> list = new ClipList;
    list->CopyFrom(*source, kAllTracks, 0, 0);
    AlignTitlesToTransitions(*list);
    ClipInserter inserter;
    if (format.IsVideoEnabled() && (kind != kRenderPreview || list->FindFirstClip(kVideoTracks, 0, 0)))
        inserter.FillHoles(*list, kVideo1, 0);
    if (format.IsAudioEnabled()) inserter.FillHoles(*list, kAudio1, 0);
    list->UpdateTimes();
    if (kind != kRenderPreview) FoldMixerSettings(*list);
    return list;
}

// Like PrepareMovieList, but titles are not aligned and the mixer is not folded. A null source
// gives an empty list.
RefPtr<ClipList> SegmentMaker::PreparePlayList(ClipList* clips, const MovieFormat& format, int kind) const {
    RefPtr<ClipList> list = new ClipList;
    if (!clips) return list;
    list->CopyFrom(*clips, kAllTracks, 0, 0);
    ClipInserter inserter;
    if (format.IsVideoEnabled() && (kind != kRenderPreview || list->FindFirstClip(kVideoTracks, 0, 0)))
        inserter.FillHoles(*list, kVideo1, 0);
    if (format.IsAudioEnabled()) inserter.FillHoles(*list, kAudio1, 0);
    list->UpdateTimes();
    return list;
}

// Makes the plan, and does nothing before SetClipList has given a movie. The test for stopping
// compares with the old render kind, so it stands before the new one is stored.
void SegmentMaker::Initialize(int kind) {
    std::lock_guard hold(_lock);
    if (!_movie_list) return;
    if ((_render_kind == kRenderPreview && !BackgroundRenderingOn()) || kind != _render_kind) Stop();
    SetCurrentClip(nullptr);
    _segment_list = new ClipList;
    _render_kind = kind;
    _failed_analyses.clear();
    // With minimal rendering off, video is planned in whole clips by BuildSegmentList, and
    // MustReRenderMpeg applies its stricter rules.
    if ((kind == kRenderDisc && SettingsInt("Make disc", "Always re-encode", 0)) ||
        (kind == kRenderMpeg && SettingsInt("Make mpeg", "Always re-encode", 0)))
        _minimal_rendering = 0;
    if (IsBackgroundMode()) {
        _combined_list = _movie_list->Clone();
    } else {
        _combined_list = new ClipList;
        _combined_list->CopyJoined(*_movie_list);
        _combined_list->UpdateTimes();
    }
    if (_format.IsVideoEnabled()) {
        // Each pass works on a format copy with the other half switched off, so a compound holds
        // either pictures or sound, and the video segments stand before the sound segments in the
        // list.
        MovieFormat video = _format;
        video.SetAudioEnabled(false);
        if (_minimal_rendering)
            RenderMinimal(_segment_list.Get(), _combined_list.Get(), video);
        else
            BuildSegmentList(_segment_list.Get(), _combined_list.Get(), video);
    }
    if (_format.IsAudioEnabled() && (IsBackgroundMode() || !CarriesAudio(kind))) {
        MovieFormat audio = _format;
        audio.SetVideoEnabled(false);
        if (_minimal_rendering) audio.SetAudioCompression(GetCompressors().GetDefaultAudioCompression());
        BuildSegmentList(_segment_list.Get(), _combined_list.Get(), audio);
    }
    _segment_list->UpdateTimes();
    DisablePartialPrefilter();

    // Set when the next segment to render is on the first video track and as long as the whole
    // movie.
    Clip* first = FindNextSegment();
    _whole_movie = first && first->GetTrack() == kVideo1 &&
                   first->GetDuration(false).GetValue() == _movie_list->GetDuration().GetValue();
    // Summed after DisablePartialPrefilter, which may put finished twins into the plan; these need
    // no rendering and drop out of the totals.
    _video_duration = SumPlannedDuration(_segment_list.Get(), kVideoTracks).GetValue();
    _audio_duration = SumPlannedDuration(_segment_list.Get(), kAudioTracks).GetValue();
    MovieFormat video_only = _format;
    video_only.SetAudioEnabled(false);
    _video_data_rate = video_only.GetTotalDataRate();
    MovieFormat audio_only = _format;
    audio_only.SetVideoEnabled(false);
    _audio_data_rate = audio_only.GetTotalDataRate();
    // Stored only now, because the passes above searched this slot's earlier plan for finished
    // segments.
    if (_movie && kind >= 0 && kind < kPreserveSlots) _movie->SetPreserveList(kind, _segment_list.Get());
    if (MediaManagerClient* media = GetMediaManager()) media->NotifySources();
    if (kind == kRenderPreview) Post(kRenderProgressMessage, 0);
}

void SegmentMaker::DisablePartialPrefilter() {
    // The prefilter softens the whole picture: pieces of it next to copied footage would show.
    if (!_format.IsPrefilter() || _format.GetMpegPreset() == 2 || !_movie_list) return;
    // Adds up what is planned on the first video track: 400 of 1000 frames is partial and switches
    // the prefilter off, while 0 or all 1000 frames leave it as it is.
    int64_t video = 0;
    ClipIterator main(*_segment_list, kVideo1);
    for (Clip* clip = main.First(); clip != nullptr; clip = main.Next()) video += clip->GetDuration(false).GetValue();
    if (video == 0 || video == _movie_list->GetDuration().GetValue()) return;
    ClipIterator it(*_segment_list, kAllTracks);
    for (Clip* clip = it.First(); clip != nullptr; clip = it.Next()) {
        CompoundAsset* compound = CompoundOf(clip);
        if (!compound || !compound->GetFormat().IsPrefilter()) continue;
        MovieFormat format = compound->GetFormat();
        format.SetPrefilter(false);
        compound->SetFormat(&format);
        // An earlier make of the same plan rendered it so.
        if (!compound->CheckFiles(false))
            if (CompoundAsset* twin = FindRenderedTwin(compound)) clip->SetAsset(twin);
    }
    TracePrintf("Video prefilter is disabled!\n");
}

// Returns frames, and 0 when the rate is unknown, which AddRenderRange takes as no limit. A volume
// that allows 200000 seconds is cut to 86400.
int32_t SegmentMaker::MaxSegmentLength(const MovieFormat& format) const {
    // The largest file the working folder's volume allows, at the format's rate.
    if (format.GetTotalDataRate() <= 0) return 0;
    const uint64_t seconds = DiskSpace(GetAssetManager().GetTemporaryFolder()).GetFileLimitSeconds(&format);
    return Timecode::FromSeconds(double(std::min<uint64_t>(seconds, kLongestSegmentSeconds))).GetValue();
}

int32_t SegmentMaker::MaxRecordLength(const MovieFormat& format) const {
    // What fits into the smaller of the free space and the largest file.
    if (format.GetTotalDataRate() <= 0) return 0;
    const uint64_t seconds = DiskSpace(GetAssetManager().GetTemporaryFolder()).GetRecordableSeconds(&format, false);
    return Timecode::FromSeconds(double(std::min<uint64_t>(seconds, kLongestSegmentSeconds))).GetValue();
}

// ---- MPEG minimal rendering ---------------------------------------------------------------------

void RenderRangeList::Insert(int32_t start, int32_t end) {
    // Keeps the ranges sorted by start, with equal starts in order of arrival; RenderRanges needs
    // this to join neighbours in one pass. Overlapping ranges stay separate here. A start of 50
    // put into 10, 40, 80 goes right after 40.
    if (_ranges.empty() || start >= _ranges.back().start) {
        _ranges.push_back({start, end});
        return;
    }
    for (size_t i = _ranges.size(); i-- > 0;) {
        if (_ranges[i].start <= start) {
            _ranges.insert(_ranges.begin() + static_cast<std::ptrdiff_t>(i) + 1, {start, end});
            return;
        }
    }
    _ranges.insert(_ranges.begin(), {start, end});
}

// First collects what must be encoded, then turns groups of these ranges into segments. Footage
// outside them gets no segment, so it stays as it is in the movie.
void SegmentMaker::RenderMinimal(ClipList* segments, ClipList* combined, const MovieFormat& format) {
    RenderRangeList ranges;
    BuildMinimalRenderList(ranges, combined, format);
    RenderRanges(segments, ranges, combined, format, MaxRecordLength(format));
}

// Collects for each clip off the sound tracks either its whole span or just the incomplete groups
// of pictures at its ends. The groups are known in frames of the file, the ranges in frames of the
// movie, and the two differ by the clip's start and mark-in.
void SegmentMaker::BuildMinimalRenderList(RenderRangeList& ranges, ClipList* combined, const MovieFormat& format) {
    Compressor* target = format.GetVideoCompression(true).empty()
                             ? nullptr
                             : GetCompressors().FindByName(format.GetVideoCompression(true));
    const int disc = format.GetDiscType();
    // Chapters get a rendered margin, except for a DVD with the debug setting at 2 or more; then
    // the test further down leaves them out.
    const bool chapters = SettingsInt(Settings::GetDebugSection(), "MPEG Use Splicer", 0) < 2 || disc != kDvdDisc;
    const int32_t duration = combined->GetDuration().GetValue();
    MultiTrackIterator it(*combined);
    for (Clip* clip = it.First(); clip != nullptr; clip = it.Next()) {
        if (clip->MatchesTrack(kAudioTracks)) continue;
        const int type = clip->GetAssetType();
        if (type == asset_type::kDiscJump || type == asset_type::kDiscMenu ||
            (type == asset_type::kDiscChapter && chapters)) {
            // A menu is always rendered; chapter and jump points matter only on a disc.
            if (type == asset_type::kDiscMenu) {
                ranges.Insert(clip->GetStart(false).GetValue(), clip->GetEnd(false).GetValue());
            } else if (disc) {
                // A jump counts at its end, a chapter at its start. In a longer movie a point at
                // 100 gives 70 to 130 and one at 20 gives 0 to 50.
                const int32_t p = (type == asset_type::kDiscJump ? clip->GetEnd(false) : clip->GetStart(false)).GetValue();
                ranges.Insert(p < kChapterMargin + 1 ? 0 : p - kChapterMargin, std::min(duration, p + kChapterMargin));
            }
            continue;
        }
        if (type == asset_type::kDiscChapter) continue;
        const int32_t start = clip->GetStart(true).GetValue();
        const int32_t end = clip->GetEnd(true).GetValue();
        if (MustRenderVideo(clip, format, target)) {
            ranges.Insert(start, end);
            continue;
        }
        const int32_t mark_in = clip->GetMarkIn().GetValue();
        // With start 500, mark-in 100 and a first group that ends at 112 in the file, 500 to 512
        // is rendered. A last group that begins at 190 gives 590 up to the clip's end.
        if (int32_t k = 0; HeadNeedsRender(clip, k) && k != mark_in) ranges.Insert(start, start + (k - mark_in));
        if (int32_t k0 = 0; TailNeedsRender(clip, k0)) ranges.Insert(start + (k0 - mark_in), end);
    }
}

// Sets group_end to the file frame behind the group that holds the mark-in. A clip from the file's
// first frame needs no new head unless its group starts even earlier. When the file is not open or
// the group's end is unknown, the answer is false.
bool SegmentMaker::HeadNeedsRender(Clip* clip, int32_t& group_end) const {
    MediaFile* file = clip->GetMediaFile(false);
    if (file == nullptr || !file->IsOpen()) return false;
    const int32_t mark_in = clip->GetMarkIn().GetValue();
    Timecode found;
    if (mark_in <= 0 && (!file->GetSampleStart(mark_in, &found, nullptr) || found.GetValue() >= mark_in))
        return false;
    // A clip that starts inside the file encodes its first group again even when the mark-in is the
    // group's first frame: the pictures before it are not in the output.
    if (!file->GetSampleStop(mark_in, &found, nullptr)) return false;
    group_end = found.GetValue();
    return group_end > mark_in;
}

// Looks for the group that holds the clip's last frame. With mark-out 200, a group from 188 to 200
// ends exactly there and nothing is rendered, while one from 190 to 205 gives a group_start of
// 190. If no group is found, or the file is not open, group_start stays at the mark-in and the
// whole clip is rendered.
bool SegmentMaker::TailNeedsRender(Clip* clip, int32_t& group_start) const {
    const int32_t mark_in = clip->GetMarkIn().GetValue();
    group_start = mark_in;
    MediaFile* file = clip->GetMediaFile(false);
    if (file == nullptr || !file->IsOpen()) return true;
    const int32_t mark_out = clip->GetMarkOut().GetValue();
    int32_t frame = mark_out - 1;
    Timecode start, stop;
    bool found = false;
    while (frame >= mark_in) {
        if (file->GetSampleStop(frame, &stop, nullptr) && file->GetSampleStart(frame, &start, nullptr)) {
            found = true;
            break;
        }
        // A group found after a step back lies before the frames that were passed over, so the
        // rendered tail takes them in as well.
        frame -= kGroupStepBack;
    }
    if (found && frame == mark_out - 1 && stop.GetValue() == mark_out) return false;
    if (found && start.GetValue() > mark_in) group_start = start.GetValue();
    return true;
}

// Joins ranges up to two seconds apart into one stretch. At 25 frames a second the gap is 50:
// after 100 to 130, a range from 170 to 200 extends the stretch to 200, while a start at 181 would
// open a new one. It relies on ranges sorted by start.
void SegmentMaker::RenderRanges(ClipList* segments, const RenderRangeList& ranges, ClipList* combined,
                                const MovieFormat& format, int32_t max_length) {
    const int32_t gap = Timecode::FromSeconds(kClusterGapSeconds).GetValue();
    const int32_t duration = combined->GetDuration().GetValue();
    bool open = false;
    int32_t d = 0, c = 0, lower = 0, upper = duration;
    const auto render = [&] {
        if (d < c) RenderVideoRange(segments, combined, format, d, c, lower, upper, max_length);
    };
    for (const RenderRangeList::Range& range : ranges.Ranges()) {
        if (open && range.start <= c + gap) {
            c = std::max(c, range.end);
            continue;
        }
        if (open) render();
        open = true;
        // A range that begins less than the gap after the movie's start is drawn back to 0.
        d = range.start < gap ? 0 : range.start;
        c = range.end;
        // The chapters around d fence the stretch in, and growing it to whole groups stops at the
        // fences. The upper one lies a frame past the next chapter, so a chapter at 300 gives 301.
        // Without a disc type the fences are 0 and the movie's end.
        lower = ChapterAtOrBefore(combined, format, d);
        upper = format.GetDiscType() ? std::min(duration, ChapterAfter(combined, format, d) + 1) : duration;
    }
    if (open) render();
    segments->UpdateTimes();
}

// Brings a range to the shortest length and to group bounds, then cuts it at the chapter fences it
// crosses. The range 100 to 110 becomes 100 to 130; with upper at 120 it becomes 90 to 120, or
// starts at lower if that is later.
void SegmentMaker::RenderVideoRange(ClipList* segments, ClipList* combined, const MovieFormat& format, int32_t start,
                                    int32_t end, int32_t lower, int32_t upper, int32_t max_length) {
    if (end - start < kShortestRender) {
        end = start + kShortestRender;
        if (end > upper) {
            end = upper;
            start = std::max(lower, upper - kShortestRender);
        }
    }
    const int32_t duration = combined->GetDuration().GetValue();
    int32_t f = ExpandToKeyFrameBefore(combined, start, lower);
    // Each pass adds the part up to the fence and goes on from there to the next chapter.
    // ChapterAfter looks beyond upper, so upper grows each time and the loop ends at the movie's
    // end at the latest.
    while (end > upper && upper < duration) {
        if (f < upper) {
            int32_t h = upper;
            // A short part cannot grow past the fence, so it grows backwards: f at 290 with upper
            // at 301 gives 271 to 301, again not before lower.
            if (upper - f < kShortestRender) {
                h = f + kShortestRender;
                if (h > upper) {
                    f = std::max(lower, upper - kShortestRender);
                    h = upper;
                }
            }
            AddRenderRange(segments, combined, format, kVideoTracks, f, h, max_length);
        }
        lower = f = upper;
        upper = std::min(duration, ChapterAfter(combined, format, upper) + 1);
    }
    const int32_t g = ExpandToKeyFrameAfter(combined, std::min(end, upper), upper);
    if (f < g) AddRenderRange(segments, combined, format, kVideoTracks, f, g, max_length);
}

// Moves b back to the start of the group it falls into. c is b's place in the file: with c 112 in
// a group from 100, b 500 becomes 488. If that lies before the clip's start, the clip there is
// examined in the same way, until b rests on a group's start or on lower.
int32_t SegmentMaker::ExpandToKeyFrameBefore(ClipList* combined, int32_t b, int32_t lower) const {
    while (lower < b) {
        Clip* clip = combined->FindClipAt(b - 1, kVideo1, asset_type::kScene);
        if (clip == nullptr) break;
        const int32_t clip_start = clip->GetStart(false).GetValue();
        const int32_t c = clip->GetMarkIn().GetValue() + (b - clip_start);
        MediaFile* file = clip->GetMediaFile(false);
        Timecode group;
        if (file != nullptr && file->IsOpen() && file->GetSampleStart(c, &group, nullptr) && group.GetValue() < c)
            b = std::max(lower, b + group.GetValue() - c);
        if (b >= clip_start) break;
    }
    return b;
}

// The counterpart forwards: b moves to the end of its group unless it already stands on a group's
// first frame. With c 112 in a group from 100 to 115, b 500 becomes 503. The next clip is examined
// only when b has reached this one's end.
int32_t SegmentMaker::ExpandToKeyFrameAfter(ClipList* combined, int32_t b, int32_t upper) const {
    while (b < upper) {
        Clip* clip = combined->FindClipAt(b, kVideo1, asset_type::kScene);
        if (clip == nullptr) break;
        const int32_t c = clip->GetMarkIn().GetValue() + (b - clip->GetStart(false).GetValue());
        MediaFile* file = clip->GetMediaFile(false);
        Timecode group, next;
        if (file != nullptr && file->IsOpen() && file->GetSampleStart(c, &group, nullptr) && group.GetValue() != c &&
            file->GetSampleStop(c, &next, nullptr))
            b = std::min(upper, b + next.GetValue() - c);
        if (b < clip->GetEnd(false).GetValue() || b >= upper) break;
    }
    return b;
}

// Gives 0 without a disc type or when no chapter starts by the position. The whole track is
// walked, so the chapters need no order.
int32_t SegmentMaker::ChapterAtOrBefore(ClipList* combined, const MovieFormat& format, int32_t position) const {
    int32_t best = 0;
    if (!format.GetDiscType()) return best;
    ClipIterator it(*combined, kMenuTrack);
    for (Clip* clip = it.First(); clip != nullptr; clip = it.Next())
        if (clip->GetAssetType() == asset_type::kDiscChapter && clip->GetStart(false).GetValue() <= position)
            best = std::max(best, clip->GetStart(false).GetValue());
    return best;
}

// Gives the list's length when no chapter follows. A chapter at the position itself does not
// count; that one belongs to ChapterAtOrBefore.
int32_t SegmentMaker::ChapterAfter(ClipList* combined, const MovieFormat& format, int32_t position) const {
    int32_t best = combined->GetDuration().GetValue();
    if (!format.GetDiscType()) return best;
    ClipIterator it(*combined, kMenuTrack);
    for (Clip* clip = it.First(); clip != nullptr; clip = it.Next())
        if (clip->GetAssetType() == asset_type::kDiscChapter && clip->GetStart(false).GetValue() > position)
            best = std::min(best, clip->GetStart(false).GetValue());
    return best;
}

// Gathers the clips that must be rendered into an open stretch from p to c; p equal to c means
// that none is open. Clips that touch or overlap extend it, a gap closes it: clips at 0 to 100,
// 100 to 150 and 200 to 260 give the segments 0 to 150 and 200 to 260. The clips must come in
// order of their start.
void SegmentMaker::BuildSegmentList(ClipList* segments, ClipList* combined, const MovieFormat& format) {
    const bool video = format.IsVideoEnabled();
    const bool audio = format.IsAudioEnabled();
    if (!video && !audio) return;
    const int32_t filter = video && audio ? kAllTracks : video ? kVideoTracks : kAudioTracks;
    const int32_t max_length = MaxSegmentLength(format);
    Compressor* target = format.GetVideoCompression(true).empty()
                             ? nullptr
                             : GetCompressors().FindByName(format.GetVideoCompression(true));
    const bool mpeg_audio = (target && target->IsMpeg() && format.GetAudioCompression().empty()) ||
                            format.GetAudioCompression() == "MPEG";

    int32_t p = 0, c = 0;
    MultiTrackIterator it(*combined);
    for (Clip* clip = it.First(); clip != nullptr; clip = it.Next()) {
        if (!clip->MatchesTrack(filter)) continue;
        const int32_t start = clip->GetStart(true).GetValue();
        const int32_t end = clip->GetEnd(true).GetValue();
        // Such a clip gets a compound of its own, so the open stretch is closed before it and the
        // next one can start at its end.
        if (MustPrerenderClip(clip)) {
            if (p < c) AddRenderRange(segments, combined, format, filter, p, c, max_length);
            AppendPrerenderCompound(segments, clip, format);
            p = c = end;
            continue;
        }
        // A clip that ends by c is covered already, so the render tests, which look into its file,
        // are spared.
        if (end <= c) continue;
        const bool render = (video && MustRenderVideo(clip, format, target)) ||
                            (audio && MustRenderAudio(clip, format, mpeg_audio));
        if (!render) continue;
        if (c < start) {
            if (p < c) AddRenderRange(segments, combined, format, filter, p, c, max_length);
            p = start;
        }
        c = end;
        // In the background a rendered stretch of 4 s or more ends at the first clean cut, so that
        // the preview can use it soon.
        if (IsBackgroundMode() && c - p >= Timecode(4, 0).GetValue() && IsCleanCut(*combined, clip->GetTrack(), c)) {
            AddRenderRange(segments, combined, format, filter, p, c, max_length);
            p = c;
        }
    }
    if (p < c) AddRenderRange(segments, combined, format, filter, p, c, max_length);
    segments->UpdateTimes();
}

// Tells whether a stretch can end at this frame without cutting through a transition on another
// track. For a cut at 100, a transition from 90 to 110 is in the way, but one that starts or ends
// at 100 is not.
bool SegmentMaker::IsCleanCut(ClipList& combined, int32_t own_track, int32_t at) {
    // Video_1, Video_2, then the graphic track.
    for (const int32_t track : {kVideo1, 6, 1}) {
        if (track == own_track) continue;
        ClipIterator it(combined, track);
        for (Clip* clip = it.First(); clip != nullptr; clip = it.Next()) {
            if (!clip->IsTransition()) continue;
            const int32_t start = clip->GetStart(false).GetValue();
            if (start < at && clip->GetEnd(false).GetValue() > at) return false;
        }
    }
    return true;
}

// Splits a range at the length limit: 0 to 250 with a limit of 100 gives 0 to 100, 100 to 200 and
// 200 to 250. A limit below 1 means one piece of any length.
void SegmentMaker::AddRenderRange(ClipList* segments, ClipList* source, const MovieFormat& format, int track_filter,
                                  int32_t start, int32_t end, int32_t max_length) {
    if (max_length >= 1) {
        while (end - start > max_length) {
            if (RefPtr<Clip> piece = CreateCompound(source, format, track_filter, start, start + max_length))
                segments->AddTail(piece.Get());
            start += max_length;
        }
    }
    if (RefPtr<Clip> piece = CreateCompound(source, format, track_filter, start, end)) segments->AddTail(piece.Get());
}

// Copies the clips of the range into a list of their own, wraps this in a compound asset with the
// format, and puts the compound on a clip at the range's place in the movie. A sound-only format
// without a compression gets the default one first.
RefPtr<Clip> SegmentMaker::CreateCompound(ClipList* source, const MovieFormat& format, int track_filter,
                                          int32_t start, int32_t end) {
    MovieFormat copy = format;
    if (!copy.IsVideoEnabled() && copy.IsAudioEnabled() && copy.GetAudioCompression().empty())
        copy.SetAudioCompression(GetCompressors().GetDefaultAudioCompression());
    // The menu track stays out of the copied range; its chapter clips are picked one by one below.
    if (track_filter == kAllTracks) track_filter = kAllButMenu;
    RefPtr<ClipList> range = new ClipList;
    range->CopyRange(*source, start, end, track_filter);
    // A disc's chapter starts inside the piece go with it: the encoder starts a closed group of
    // pictures on each, so that its cell starts on the chapter's first frame.
    if (copy.GetDiscType() && copy.IsVideoEnabled() && TrackInfo::TrackMatches(track_filter, kVideo1)) {
        ClipIterator it(*source, kMenuTrack);
        for (Clip* clip = it.First(); clip != nullptr; clip = it.Next()) {
            const int32_t at = clip->GetStart(false).GetValue();
            // A chapter on the range's first frame is left out, as the piece starts there anyway.
            // In a range from 300, a chapter at 320 gets position 20.
            if (clip->GetAssetType() != asset_type::kDiscChapter || at <= start || at >= end) continue;
            RefPtr<Clip> chapter(clip->Clone());
            chapter->SetPosition(at - start);
            range->AddTail(chapter.Get());
        }
    }
    range->UpdateTimes();
    RefPtr<CompoundAsset> compound = new CompoundAsset(range.Get(), copy, 0);
    RefPtr<Clip> clip = new Clip(compound.Get(), start, copy.IsVideoEnabled() ? kVideo1 : kAudio1);
    clip->SetDuration(end - start, false);
    // An equal segment from an earlier plan takes the place of the new compound, so what is
    // already rendered is not rendered again.
    if (CompoundAsset* twin = FindRenderedTwin(compound.Get())) clip->SetAsset(twin);
    return clip;
}

// Applies to sound clips in the background whose listed effects the asset does not apply itself. A
// make answers false here.
bool SegmentMaker::MustPrerenderClip(Clip* clip) const {
    if (!IsBackgroundMode() || !clip->MatchesTrack(kAudioTracks)) return false;
    const EffectList* effects = clip->GetEffectList();
    return effects != nullptr && effects->HasListedEffect(nullptr) && clip->GetAsset() &&
           !clip->GetAsset()->AppliesClipEffects();
}

// Renders one sound clip by itself, moved to position 0 and without its trailing effects.
// UpdateRenderedClips later puts the file in the clip's place and gives it the original's trailing
// effects and pan lists.
void SegmentMaker::AppendPrerenderCompound(ClipList* segments, Clip* clip, const MovieFormat& format) {
    MovieFormat copy = format;
    if (!copy.IsVideoEnabled() && copy.IsAudioEnabled() && copy.GetAudioCompression().empty())
        copy.SetAudioCompression(GetCompressors().GetDefaultAudioCompression());
    RefPtr<Clip> alone(clip->Clone());
    alone->SetPosition(0);
    alone->SetEffectList(RefPtr<EffectList>(new EffectList(*clip->GetEffectList(), EffectList::kWithoutTrailing)).Get());
    alone->CreatePanLists();
    RefPtr<ClipList> list = new ClipList;
    list->AddTail(alone.Get());
    list->UpdateTimes();
    RefPtr<CompoundAsset> compound = new CompoundAsset(list.Get(), copy, 1);
    RefPtr<Clip> segment = new Clip(compound.Get(), clip->GetStart(false), clip->GetTrack());
    segment->SetDuration(clip->GetDuration(false), false);
    // The twin stands for the other effects, so the clip in the combined list keeps only the
    // trailing ones.
    if (CompoundAsset* twin = FindRenderedTwin(compound.Get())) {
        segment->SetAsset(twin);
        clip->SetEffectList(RefPtr<EffectList>(new EffectList(*clip->GetEffectList(), EffectList::kTrailingOnly)).Get());
    }
    segments->AddTail(segment.Get());
}

CompoundAsset* SegmentMaker::FindRenderedTwin(CompoundAsset* compound) const {
    // In the background the segment being rendered comes first; then, as for a make, what the
    // earlier plans rendered, so that a new plan after an edit keeps the finished stretches.
    if (IsBackgroundMode() && _current_asset && _current_asset != compound && _current_asset->IsEqual(compound) &&
        (_current_asset->HasRenderer() || _current_asset->CheckFiles(false)))
        return _current_asset.Get();
    if (!_movie) return nullptr;
    for (int slot = 0; slot < kPreserveSlots; ++slot) {
        ClipList* list = _movie->GetPreserveList(slot);
        if (!list) continue;
        ClipIterator it(*list, kAllTracks);
        for (Clip* clip = it.First(); clip != nullptr; clip = it.Next()) {
            CompoundAsset* earlier = CompoundOf(clip);
            // A failed twin is returned too, so that an equal stretch is not tried again:
            // FindNextSegment leaves it out of the preview, and a make ends on it.
            if (earlier && earlier != compound && earlier->IsEqual(compound) &&
                (earlier->CheckFiles(true) || earlier->HasFailed()))
                return earlier;
        }
    }
    return nullptr;
}

// Counts only segments that still need rendering, so finished twins add nothing. A null list gives
// 0.
Timecode SegmentMaker::SumPlannedDuration(ClipList* list, int track_filter) const {
    if (!list) return 0;
    int64_t total = 0;
    ClipIterator it(*list, track_filter);
    for (Clip* clip = it.First(); clip != nullptr; clip = it.Next())
        if (NeedsRendering(clip)) total += clip->GetDuration(false).GetValue();
    return static_cast<int32_t>(total);
}

// A segment under way still counts as needing rendering, whatever files it has. A failed one does
// not, and so drops out of the totals.
bool SegmentMaker::NeedsRendering(Clip* segment_clip) {
    CompoundAsset* compound = CompoundOf(segment_clip);
    return compound != nullptr && !compound->HasFailed() && (compound->HasRenderer() || !compound->CheckFiles(false));
}

// On the same scale as GetProgress: sound frames are divided by kAudioWeight, as in
// ToProgressFrames.
Timecode SegmentMaker::GetTotalFrames() {
    return _video_duration.load() + _audio_duration.load() / kAudioWeight;
}

// Adds up the files of finished segments. The current clip is left out, because its files may
// still be growing.
double SegmentMaker::GetRenderedSize() {
    std::lock_guard hold(_lock);
    if (!_segment_list) return 0;
    double total = 0;
    ClipIterator it(*_segment_list, kAllTracks);
    for (Clip* clip = it.First(); clip != nullptr; clip = it.Next())
        if (CompoundAsset* compound = CompoundOf(clip); compound && clip != _current_clip.Get())
            if (compound->CheckFiles(false)) total += compound->GetTotalFileSize();
    return total;
}

// ---- Render rules -----------------------------------------------------------------------------------

int SegmentMaker::GetRenderPriority(Clip* clip) const {
    // Ranks a clip for FindNextSegment: 5 for an engine transition, 4 for effects, 2 for video and
    // 1 for sound in a make, and 0 for what the preview plays as it is. Effects are tested first,
    // so a transition with effects gives 4. A compound takes the highest rank among its inner
    // clips, found by recursion, and 0 when it has none.
    if (CompoundAsset* compound = CompoundOf(clip)) {
        int best = 0;
        if (ClipList* inner = compound->GetClipList()) {
            ClipIterator it(*inner, kAllTracks);
            for (Clip* part = it.First(); part != nullptr; part = it.Next()) best = std::max(best, GetRenderPriority(part));
        }
        return best;
    }
    if (HasEffects(clip)) return 4;
    if (clip->MatchesTrack(kVideoTracks) && IsQfxTransitionOrUnder(clip)) return 5;
    if (_render_kind != kRenderPreview) return clip->MatchesTrack(kVideoTracks) ? 2 : 1;
    return 0;
}

bool SegmentMaker::IsQfxTransitionOrUnder(Clip* clip) const {
    if (dynamic_cast<QfxTransition*>(clip->GetAsset())) return true;
    if (!clip->IsTransition() || !_combined_list) return false;
    // Another transition under a span where an engine transition runs on the video tracks.
    ClipIterator it(*_combined_list, kVideoTracks);
    // The bounds are not alike: a transition from 100 to 120 counts as under an engine transition
    // that starts at 120, but not under one that ends at 100.
    for (Clip* other = it.First(); other != nullptr; other = it.Next())
        if (other != clip && dynamic_cast<QfxTransition*>(other->GetAsset()) &&
            other->GetStart(false) <= clip->GetEnd(false) && other->GetEnd(false) > clip->GetStart(false))
            return true;
    return false;
}

// Answers true as soon as one test rules out using the clip's file as it is. On the video tracks
// only a scene at normal speed on the first one gets as far as the file tests, which compare
// compressor, picture size and aspect with the format. A rank of 0 is left alone.
bool SegmentMaker::MustRenderVideo(Clip* clip, const MovieFormat& format, Compressor* target) const {
    if (clip->GetTrack() == kMenuTrack) return false;
    const int priority = GetRenderPriority(clip);
    if (priority == 0) return false;
    // Effects: a make always renders them; the preview renders the listed ones and plays the rest
    // (speed, strobe, the sound display) itself.
    if (priority == 4) {
        const EffectList* effects = clip->GetEffectList();
        return !IsBackgroundMode() || (effects != nullptr && effects->HasListedEffect(nullptr));
    }
    if (clip->MatchesTrack(kVideoTracks) &&
        !(clip->GetAssetType() == asset_type::kScene && clip->GetTrack() == kVideo1 && clip->GetSpeed() == 1.0f))
        return true;
    MediaFile* file = clip->GetMediaFile(false);
    if (file == nullptr || !file->IsOpen()) return true;
    // A differing frame rate is only logged and does not decide. Half the target rate counts as
    // fitting, so a file at 29.97 in a 59.94 make gives no message.
    if (format.GetVideoCompression(true) == "MPEG" && format.GetVideoScale() != 0) {
        const double f = file->GetRate();
        const double r = double(format.GetVideoRate()) / format.GetVideoScale();
        if (std::fabs(r / 2 - f) >= 0.01 && std::fabs(f - r) > 0.02)
            TracePrintf("SegmentMaker::MustRenderVideo - clip to be rendered to MPEG has bad frame rate value\n");
    }
    Compressor* matching = file->GetMatchingCompressor();
    if (!format.IsIgnoreCompressorMatch()) {
        // A null target or a file of another compressor means rendering. Past this test matching
        // equals target and is not null, so the next line may use it.
        if (target == nullptr || matching != target) return true;
        if (matching->IsMpeg() && MustReRenderMpeg(clip, format, file)) return true;
    }
    const RECT rect = file->GetRect();
    if (rect.right - rect.left != format.GetWidth() || rect.bottom - rect.top != format.GetHeight()) return true;
    // When the compressor match is ignored, target may be null, and the file's own compressor is
    // asked instead.
    Compressor* aspect = target ? target : matching;
    if (aspect && aspect->CarriesAspect(file->IsWidescreen() ? 1 : 0) && file->IsWidescreen() != format.Is16x9())
        return true;
    return false;
}

// Holds two sets of rules. Minimal rendering can keep part of a file, so it asks for two seconds
// of length, the same field mode and fitting data rates. Otherwise only a complete file is kept,
// with its partner clip beside it and no foreign overlay within its span.
bool SegmentMaker::MustReRenderMpeg(Clip* clip, const MovieFormat& format, MediaFile* file) const {
    const int wanted_type = file->IsDiskIOMpeg1Video() ? 0 : 1;
    if (format.GetMpegType() != wanted_type) return true;
    if (_minimal_rendering) {
        if (clip->GetDuration(false).GetValue() < Timecode::FromSeconds(2).GetValue()) return true;
        if (file->GetFieldMode() != format.GetInterleave()) return true;
        // The average from the file's size, the peak as the stream states it.
        const double average = file->EstimateDataRate();
        const double peak = file->GetDataRate();
        // Both rates must pass. An average 625 above the target is accepted, one 626 above is not,
        // and lower rates pass in any case.
        return !(average - format.GetVideoDataRate() < kRateTolerance &&
                 peak - format.GetPeakVideoDataRate() < kRateTolerance);
    }
    // Pictures of another field order cannot stand in the make's stream: they are encoded again.
    if (file->GetFieldMode() != format.GetInterleave()) return true;
    if (!MpegCompleteFileClip(clip, file)) return true;
    const int32_t partner_track = clip->GetTrack() == kAudio1 ? kVideo1 : kAudio1;
    // The partner is the clip at the same start on the first sound track for a video clip, or on
    // the first video track for a sound clip. Without a matching one the file is not kept.
    Clip* partner = _combined_list ? _combined_list->FindClipAt(clip->GetStart(false), partner_track) : nullptr;
    if (partner == nullptr || !clip->MatchesPartner(*partner)) return true;
    // An overlay inside the clip's span that belongs to neither changes the picture.
    ClipIterator it(*_combined_list, kAllTracks);
    for (Clip* other = it.First(); other != nullptr; other = it.Next()) {
        if (other == clip || other == partner) continue;
        if (!other->MatchesTrack(kAudioTracks) && !other->MatchesTrack(-5)) continue;
        if (other->GetStart(false) >= clip->GetStart(false) && other->GetEnd(false) <= clip->GetEnd(false) &&
            other->GetSequenceIndex() != clip->GetSequenceIndex() &&
            other->GetSequenceIndex() != partner->GetSequenceIndex())
            return true;
    }
    return false;
}

// Compares the clip's length with the file's whole length, converted through the file's own rate.
// A file of 750 frames at 25 a second lasts 300000000 units of 100 ns, which is 750 frames in a
// 25-frame project; the allowed trim is then 50, so clips of 700 to 800 frames pass. The rate is
// tested first because it divides.
bool SegmentMaker::MpegCompleteFileClip(Clip* clip, MediaFile* file) const {
    if (!file->IsDiskIOMpeg() || clip->GetMarkIn().GetValue() != 0 || file->GetRate() <= 0) return false;
    const int64_t reference = int64_t(double(file->GetLength()) * 10000000.0 / file->GetRate());
    const int32_t length = Timecode::FromReferenceTimeRounded(reference).GetValue();
    return std::abs(clip->GetDuration(false).GetValue() - length) <= GetMaxTrimFrames(length);
}

// Sound on the further tracks has to be mixed, so on the sound tracks only clips of the first can
// be kept. MPEG sound must be a complete file going into MPEG sound; other files must agree in
// sample rate, sample size and channels, unless the match is ignored.
bool SegmentMaker::MustRenderAudio(Clip* clip, const MovieFormat& format, bool mpeg_audio) const {
    if (clip->GetTrack() == kMenuTrack) return false;
    const int priority = GetRenderPriority(clip);
    if (priority == 0) return false;
    // In the background effects do not force a rendering here; BuildSegmentList has asked
    // MustPrerenderClip about them before.
    if (priority == 4) return !IsBackgroundMode();
    if (clip->MatchesTrack(kAudioTracks) && clip->GetTrack() != kAudio1) return true;
    MediaFile* file = clip->GetMediaFile(true);
    if (file == nullptr || !file->IsOpen()) return true;
    if (file->IsDiskIOMpegAudio()) {
        if (!(mpeg_audio && MpegCompleteFileClip(clip, file))) return true;
    } else if (!format.IsIgnoreCompressorMatch()) {
        const WAVEFORMATEX* wave = file->GetWaveFormatEx();
        if (wave == nullptr || int(wave->nSamplesPerSec) != format.GetSampleRate() ||
            wave->wBitsPerSample != format.GetBitsPerSample() || wave->nChannels != format.GetChannels())
            return true;
    }
    // One key off its default in one of the three lists is enough, since a copied stream could not
    // carry the change.
    for (int list = 0; list < 3; ++list)
        if (!IsDefault(clip->GetPanList(list))) return true;
    return false;
}

// ---- Merging ----------------------------------------------------------------------------------------

RefPtr<Clip> SegmentMaker::MakeRenderedClip(Clip* segment_clip, ClipList*, bool replace) {
    // Without replace the segment clip itself is returned and goes on playing through its
    // compound. With it, a new clip of the same place and length plays the written file: a wave
    // asset for sound in the default compression, else a scene from frame 0. A clip without a
    // compound gives null.
    CompoundAsset* compound = CompoundOf(segment_clip);
    if (compound == nullptr) return nullptr;
    const MovieFormat& format = compound->GetFormat();
    const bool audio_only = !format.IsVideoEnabled() && format.IsAudioEnabled();
    const std::string file = compound->GetStreamFile(audio_only ? CompoundAsset::kAudioStream
                                                                : CompoundAsset::kVideoStream,
                                                     0);
    if (!replace) return segment_clip;
    RefPtr<Asset> asset;
    if (audio_only && format.GetAudioCompression() == GetCompressors().GetDefaultAudioCompression()) {
        asset = new WaveAsset(file);
    } else {
        RefPtr<SourceTape> tape = new SourceTape(file, 0);
        asset = new Scene(tape.Get(), 0, segment_clip->GetDuration(false));
    }
    RefPtr<Clip> clip = new Clip(asset.Get(), segment_clip->GetStart(false), segment_clip->GetTrack());
    clip->SetDuration(segment_clip->GetDuration(false), false);
    return clip;
}

// Puts finished segments in place of the clips they cover. Each track's segments cut only clips of
// their own kind, unless the track's first segment holds both picture and sound; then all but the
// menu track is cut.
void SegmentMaker::MergeRenderedClips(ClipList* receiving, ClipList* segments, int track, bool replace) {
    if (!receiving || !segments) return;
    if (track == kAllTracks) {
        MergeRenderedClips(receiving, segments, kVideo1, replace);
        MergeRenderedClips(receiving, segments, kAudio1, replace);
        return;
    }
    std::vector<RefPtr<Clip>> rendered;
    ClipIterator walk(*segments, track);
    for (Clip* segment = walk.First(); segment != nullptr; segment = walk.Next()) {
        CompoundAsset* compound = CompoundOf(segment);
        // A segment still being rendered is not merged: its file is being written, and a new plan
        // that drops the segment deletes it.
        if (!compound || compound->IsPrerendered() || compound->HasFailed() || segment == _current_clip.Get() ||
            compound->HasRenderer() || !compound->CheckFiles(false))
            continue;
        if (RefPtr<Clip> clip = MakeRenderedClip(segment, receiving, replace)) rendered.push_back(clip);
    }
    if (rendered.empty()) return;
    const CompoundAsset* first = CompoundOf(segments->FindFirstClip(track, 0, 0));
    const int32_t concerned = first && first->HasVideoAndAudio() ? kAllButMenu
                              : track == kVideo1                 ? kVideoTracks
                                                                 : kAudioTracks;
    // Cut the receiving clips back under each rendered stretch, then put the stretch in.
    for (const RefPtr<Clip>& f : rendered) {
        const Timecode fs = f->GetStart(false), fe = f->GetEnd(false);
        // The clips are collected before the cuts, because these insert and remove clips in the
        // list that the iterator walks.
        std::vector<Clip*> touched;
        ClipIterator it(*receiving, concerned);
        for (Clip* e = it.First(); e != nullptr; e = it.Next())
            if (e->GetStart(false) < fe && e->GetEnd(false) > fs) touched.push_back(e);
        for (Clip* e : touched) {
            const Timecode es = e->GetStart(false), ee = e->GetEnd(false);
            // For a stretch from 100 to 200, a clip of 50 to 250 is split into 50 to 100 and 200
            // to 250, one of 50 to 150 ends at 100, one of 120 to 180 is removed, and one of 150
            // to 250 starts at 200 with its mark-in moved along.
            if (es < fs && fe < ee) {
                RefPtr<Clip> head = e->Clone();
                head->SetDuration(fs - es, false);
                receiving->InsertBefore(receiving->Find(e), head.Get());
                CutHead(e, fe);
            } else if (es < fs) {
                e->SetDuration(fs - es, false);
            } else if (ee <= fe) {
                receiving->Remove(e);
            } else {
                CutHead(e, fe);
            }
        }
        receiving->InsertSorted(f.Get());
    }
    receiving->PrepareTimes();
}

// Replaces a prerendered clip only where the receiving list has one on the same track with exactly
// the same start and end. After an edit that moved or trimmed the clip none is found, and the
// segment is passed over.
void SegmentMaker::UpdateRenderedClips(ClipList* receiving, ClipList* segments) {
    if (!receiving || !segments || !IsBackgroundMode()) return;
    ClipIterator walk(*segments, kAllTracks);
    for (Clip* segment = walk.First(); segment != nullptr; segment = walk.Next()) {
        CompoundAsset* compound = CompoundOf(segment);
        if (!compound || !compound->IsPrerendered() || compound->HasFailed() || compound->HasRenderer() ||
            !compound->CheckFiles(false))
            continue;
        RefPtr<Clip> rendered = MakeRenderedClip(segment, receiving, true);
        if (!rendered) continue;
        Clip* original = nullptr;
        ClipIterator it(*receiving, rendered->GetTrack());
        for (Clip* clip = it.First(); clip != nullptr && !original; clip = it.Next())
            if (clip->GetStart(false) == rendered->GetStart(false) && clip->GetEnd(false) == rendered->GetEnd(false))
                original = clip;
        if (!original) continue;
        // The file was rendered without the trailing effects, so the new clip takes them over. The
        // pan lists are cloned, so that the two clips do not share one.
        if (const EffectList* effects = original->GetEffectList())
            rendered->SetEffectList(RefPtr<EffectList>(new EffectList(*effects, EffectList::kTrailingOnly)).Get());
        for (int i = 0; i < Clip::kPanLists; ++i) {
            PanList* list = original->GetPanList(i);
            rendered->SetPanList(list ? static_cast<PanList*>(list->Clone()) : nullptr, i);
        }
        // Inserted before the original is removed, since the original marks the place.
        receiving->InsertBefore(receiving->Find(original), rendered.Get());
        receiving->Remove(original);
    }
    receiving->PrepareTimes();
}

// Prerendered clips come first: they are found by exact start and end, which the cuts of the two
// merges after it could change.
void SegmentMaker::MergeInto(ClipList* clips) {
    std::lock_guard hold(_lock);
    if (!_segment_list || !clips) return;
    UpdateRenderedClips(clips, _segment_list.Get());
    MergeRenderedClips(clips, _segment_list.Get(), kVideo1, true);
    MergeRenderedClips(clips, _segment_list.Get(), kAudio1, true);
}

// ---- Rendering --------------------------------------------------------------------------------------

FileMaker* SegmentMaker::GetFileMaker() {
    // Made on first use and kept for the following segments; Shutdown releases it.
    if (!_file_maker) {
        _file_maker = new FileMaker;
        _file_maker->SetRebuildAll(1);
    }
    return _file_maker.Get();
}

FileMaker* SegmentMaker::GetSoundFileMaker() {
    if (!_sound_file_maker) {
        _sound_file_maker = new FileMaker;
        _sound_file_maker->SetRebuildAll(1);
    }
    return _sound_file_maker.Get();
}

// A null clip is counted like video. Sound frames weigh less, so that a long sound track does not
// dominate the progress.
int32_t SegmentMaker::ToProgressFrames(Clip* clip, int32_t frames) const {
    return clip && clip->MatchesTrack(kAudioTracks) ? frames / kAudioWeight : frames;
}

void SegmentMaker::Post(UINT message, WPARAM wparam) {
    if (_notify_window) _notify_window->PostMessage(message, wparam, 0);
}

void SegmentMaker::SetStopNotice(HWND window, UINT message) {
    std::lock_guard hold(_lock);
    _stop_window = window;
    _stop_message = message;
}

// Only a make sends this notice; the preview reports through the notify window.
void SegmentMaker::PostStopNotice() {
    if (_render_kind != kRenderPreview && _stop_window) ::PostMessage(_stop_window, _stop_message, 0, 0);
}

// Starts the thread if none runs and wakes it if there is work. A set idle event means that the
// last thread has left its loop, so joining it does not block for long.
bool SegmentMaker::Start() {
    std::lock_guard hold(_lock);
    if (_idle_event.IsSet()) {
        if (_thread.joinable()) _thread.join();
        _idle_event.ResetEvent();
        // Reset here, not in the thread: a shutdown right after the start must not be lost.
        _quit_event.ResetEvent();
        _stop_event.ResetEvent();
        _thread = std::thread([this] {
            SetCurrentThreadName("SegmentMaker");
            Thread();
        });
    }
    _progress = _finished_progress = _render_position = 0;
    _finished_one = _finished_due = false;
    // Takes a paused preview segment up again if the plan still holds it, and stops it otherwise.
    // In other states this does nothing.
    Resume();
    GUID region{};
    // A missing analysis is work for the thread even when no segment is left. With neither, the
    // state is done at once and the thread sleeps on.
    if (FindNextSegment()) {
        _state = kRunning;
        _stop_event.ResetEvent();
        _work_event.Set();
    } else if (FindMetadataClip(region)) {
        _state = kRunning;
        _work_event.Set();
    } else {
        _state = kDone;
    }
    return true;
}

void SegmentMaker::Stop() {
    // Not under the lock: the window's Cancel must not wait for a segment that is being stopped.
    int32_t state = _state.load();
    // A failed exchange reloads state, so the loop ends either with the request placed or with a
    // state that has nothing to stop. The thread itself carries the stop out.
    while ((state == kRunning || state == kPaused) && !_state.compare_exchange_weak(state, kStopRequested)) {
    }
    if (state == kRunning || state == kPaused) {
        _stop_event.Set();
        _work_event.Set();
    }
}

// Halts the file maker but keeps _current_asset, by which Resume finds the segment again. The
// thread sees that the state is no longer running and waits for the work event.
void SegmentMaker::Pause() {
    if (_state != kRunning) return;
    if (_file_maker) _file_maker->Pause();
    _state = kPaused;
}

void SegmentMaker::Resume() {
    if (_state != kPaused || !IsBackgroundMode()) return;
    std::lock_guard hold(_lock);
    bool found = false;
    // A new plan may hold the paused asset in another clip, so the clip is looked up by its asset.
    // If the plan no longer holds it, the segment is stopped and the thread picks another.
    if (_segment_list && _current_asset) {
        ClipIterator it(*_segment_list, kAllTracks);
        for (Clip* clip = it.First(); clip != nullptr && !found; clip = it.Next())
            if (CompoundOf(clip) == _current_asset.Get()) {
                SetCurrentClip(clip);
                found = true;
            }
    }
    if (found && _file_maker)
        _file_maker->Resume();
    else
        StopSegment();
    _state = kRunning;
    _stop_event.ResetEvent();
    _work_event.Set();
}

// Looks for scenes whose effects lack an analysis result. The walk goes on to the end, so the last
// such clip is returned, and region and the calculator's kind are those of that clip.
Clip* SegmentMaker::FindMetadataClip(GUID& region) {
    std::lock_guard hold(_lock);
    MetadataCalculator* calculator = GetMetadataManager()->GetCalculator();
    if (!_movie_list || !calculator || !BackgroundRenderingOn()) return nullptr;
    Clip* found = nullptr;
    ClipIterator it(*_movie_list, kAllTracks);
    for (Clip* clip = it.First(); clip != nullptr; clip = it.Next()) {
        EffectList* effects = clip->GetEffectList();
        Asset* asset = clip->GetAsset();
        if (!effects || !dynamic_cast<Scene*>(asset)) continue;
        GUID missing{};
        EffectUse* use = nullptr;
        const int32_t first = Timecode(clip->GetMarkIn()).GetSamples();
        const int32_t length = Timecode(clip->GetSourceDuration()).GetSamples();
        if (effects->FindMissingAnalysis(asset->GetPath(), first, length, &missing, &use) != 1) continue;
        const std::string path = asset->GetPath();
        // Without this list a range that cannot be analysed would be chosen again at each pass of
        // the thread. Initialize empties it for a new plan.
        const bool failed = std::any_of(_failed_analyses.begin(), _failed_analyses.end(), [&](const FailedAnalysis& f) {
            return f.path == path && f.mark_in == clip->GetMarkIn().GetValue() && f.kind == missing;
        });
        if (failed) continue;
        calculator->SetMetadataKind(missing, 1);
        region = missing;
        found = clip;
    }
    return found;
}

// A running segment comes first, then the highest rank; the comparison is strict, so the earlier
// of two equals wins. In a make each rank above 0 becomes 2 and the segments are taken in the
// iterator's order, while the preview takes transitions and effects by rank.
Clip* SegmentMaker::FindNextSegment() {
    std::lock_guard hold(_lock);
    if (!_segment_list || (_render_kind == kRenderPreview && !BackgroundRenderingOn())) return nullptr;
    Clip* best = nullptr;
    int best_priority = 0;
    MultiTrackIterator it(*_segment_list);
    for (Clip* clip = it.First(); clip != nullptr; clip = it.Next()) {
        // A segment that is being rendered goes on, also when a new plan made it a clip of its own.
        if (CompoundAsset* compound = CompoundOf(clip); compound && compound->HasRenderer() && compound->Continue())
            return clip;
        // A make whose segment failed must not pass for finished: the failed segment is picked
        // again, its start is refused and the make ends in an error. The preview leaves it out.
        const CompoundAsset* compound = CompoundOf(clip);
        const bool failed = compound && compound->HasFailed() && _render_kind != kRenderPreview;
        if (!failed && !NeedsRendering(clip)) continue;
        int priority = GetRenderPriority(clip);
        if (_render_kind != kRenderPreview && priority != 0) priority = 2;
        if (priority > best_priority) {
            best = clip;
            best_priority = priority;
        }
    }
    return best;
}

// Makes a segment the current one in one of three ways: it already renders, it was rendering
// beside, or it is started now. False means that the clip has no compound or that the compound
// refused the makers; the thread then gives up the plan.
bool SegmentMaker::StartSegment(Clip* clip) {
    std::lock_guard hold(_lock);
    CompoundAsset* compound = CompoundOf(clip);
    if (compound && compound == _current_asset.Get() && compound->HasRenderer()) {
        // Still rendering: the clip that now holds it becomes current, and its file goes on.
        SetCurrentClip(clip);
        return true;
    }
    if (compound && compound == _beside_asset.Get()) {
        // The segment rendered beside goes on as the current one, with its makers.
        if (_current_asset) _current_asset->StopRendering();
        if (_file_maker) _file_maker->Stop();
        if (_sound_file_maker) _sound_file_maker->Stop();
        // The makers change places with the asset, because the beside pair is still writing its
        // files. The stopped pair becomes the spare for the next beside segment.
        std::swap(_file_maker, _beside_file_maker);
        std::swap(_sound_file_maker, _beside_sound_maker);
        _current_asset = compound;
        SetCurrentClip(clip);
        _current_counted = false;
        _beside_asset = nullptr;
        _beside_clip = nullptr;
        _render_position = clip->GetStart(false).GetValue();
        return true;
    }
    // Another segment first ends what the last one left, a beside segment included.
    // FindNextSegment prefers a segment that renders, so a beside one normally comes through the
    // branch above.
    if (compound != _current_asset.Get()) StopSegment();
    SetCurrentClip(clip);
    _current_asset = compound;
    _current_counted = false;
    // The preview pauses its one maker for playback; a make keeps the cores busy.
    FileMaker* sound = _render_kind == kRenderPreview ? nullptr : GetSoundFileMaker();
    if (compound && compound->SetRenderer(GetFileMaker(), sound)) {
        _render_position = clip->GetStart(false).GetValue();
        return true;
    }
    StopSegment();
    return false;
}

// Ends all that is under way: the analysis, the current segment and the one beside. The asset is
// told to stop before the makers that work for it.
void SegmentMaker::StopSegment() {
    std::lock_guard hold(_lock);
    if (_metadata_list) {
        if (MetadataCalculator* calculator = GetMetadataManager()->GetCalculator()) calculator->Stop();
        _metadata_list = nullptr;
    }
    if (_current_asset) _current_asset->StopRendering();
    if (_file_maker) _file_maker->Stop();
    if (_sound_file_maker) _sound_file_maker->Stop();
    _current_asset = nullptr;
    SetCurrentClip(nullptr);
    // Polled before the release, so that a beside segment that has just finished is still counted.
    PollBesideSegment();
    ReleaseBesideSegment();
}

// Keeps a second segment rendering during a make, at most one at a time, with a pair of makers of
// its own. The first clip in order that still needs rendering is taken.
void SegmentMaker::StartBesideSegment() {
    std::lock_guard hold(_lock);
    if (_render_kind == kRenderPreview || _state != kRunning || !_segment_list || _beside_asset) return;
    Clip* best = nullptr;
    MultiTrackIterator it(*_segment_list);
    for (Clip* clip = it.First(); clip != nullptr; clip = it.Next()) {
        CompoundAsset* compound = CompoundOf(clip);
        // Not the current one, none under way, and none that failed: the current road refuses that.
        if (!compound || compound == _current_asset.Get() || compound->HasRenderer() || compound->HasFailed() ||
            !NeedsRendering(clip) || GetRenderPriority(clip) == 0)
            continue;
        best = clip;
        break;
    }
    if (!best) return;
    auto make = [](RefPtr<FileMaker>& slot) {
        if (!slot) {
            slot = new FileMaker;
            slot->SetRebuildAll(1);
        }
        return slot.Get();
    };
    CompoundAsset* compound = CompoundOf(best);
    // A refusal has no effect here: _beside_asset stays empty, and the segment comes up later as
    // the current one, where a refusal counts.
    if (!compound->SetRenderer(make(_beside_file_maker), make(_beside_sound_maker))) return;
    _beside_asset = compound;
    _beside_clip = best;
    PollBesideSegment();
}

void SegmentMaker::PollBesideSegment() {
    std::lock_guard hold(_lock);
    if (!_beside_asset || _beside_asset->Continue()) return;
    // Through: counted as the current one would be. One that failed is left to the current road,
    // which refuses it and so ends the make in an error.
    if (!_beside_asset->HasFailed()) {
        Post(kRenderProgressMessage, 0);
        if (_movie) _movie->MarkPreserveListsChanged();
        const int32_t frames = ToProgressFrames(_beside_clip.Get(), _beside_clip->GetDuration(false).GetValue());
        // With 300 frames finished, 100 done beside and 50 of the current segment, the progress
        // was 450. The beside segment raises the finished sum to 400, and the maximum keeps the
        // progress at 450, so it does not run backwards.
        _finished_progress += frames;
        // What it rendered was counted as it went: only the rest of it is new.
        _progress = std::max(_progress.load(), _finished_progress);
        _finished_one = true;
    }
    ReleaseBesideSegment();
}

int32_t SegmentMaker::BesideProgress() {
    std::lock_guard hold(_lock);
    if (!_beside_asset || !_beside_clip) return 0;
    return ToProgressFrames(_beside_clip.Get(), _beside_asset->GetRenderedLength().GetValue());
}

void SegmentMaker::ReleaseBesideSegment() {
    std::lock_guard hold(_lock);
    if (_beside_asset) _beside_asset->StopRendering();
    if (_beside_file_maker) _beside_file_maker->Stop();
    if (_beside_sound_maker) _beside_sound_maker->Stop();
    _beside_asset = nullptr;
    _beside_clip = nullptr;
}

// The worker's loop. Each pass serves a stop request, then the running segment, then the analysis,
// and only then picks new work. The work event is reset here only when the state is not running,
// so passes follow one another while there is something to do. The idle event is set on leaving,
// for Start and Shutdown.
void SegmentMaker::Thread() {
    for (;;) {
        // Tested a second time, because a quit may come in while the work event wakes the thread.
        if (WaitForAny({&_quit_event, &_work_event}, INFINITE) == WAIT_OBJECT_0 || _quit_event.IsSet()) break;
        std::unique_lock hold(_lock);
        Post(kRenderProgressMessage, 0);
        // After the stop the state is idle, so the next test puts the thread to sleep.
        if (_state == kStopRequested) {
            StopSegment();
            _state = kIdle;
            _stop_event.ResetEvent();
        }
        if (_state != kRunning) {
            _work_event.ResetEvent();
            continue;
        }
        if (_current_asset && _current_clip) {
            if (_current_asset->Continue()) {
                PollBesideSegment();
                if (!_beside_asset) StartBesideSegment();
                _render_position = _current_clip->GetStart(false).GetValue() + _current_asset->GetRenderedLength().GetValue();
                // Finished segments, the beside one and the current one add up: 300, 20 and 50
                // video frames give 370.
                _progress = _finished_progress + BesideProgress() +
                            ToProgressFrames(_current_clip.Get(), _current_asset->GetRenderedLength().GetValue());
                // The lock is released for the wait, so that other threads can plan, pause or ask
                // for ranges meanwhile.
                hold.unlock();
                WaitForCurrentFile();
                continue;
            }
            // The finished segment stays current until the next one starts, and the loop can pass
            // here several times before that; the flag lets it count once.
            if (!_current_counted) {
                _current_counted = true;
                Post(kRenderProgressMessage, 0);
                if (_movie) _movie->MarkPreserveListsChanged();
                _render_position = _current_clip->GetEnd(false).GetValue();
                _finished_progress += ToProgressFrames(_current_clip.Get(), _current_clip->GetDuration(false).GetValue());
                _progress = _finished_progress + BesideProgress();
                _finished_one = true;
                // Only noted here: the finished message goes out when the plan has no segment
                // left.
                if (_render_kind == kRenderPreview && _notify_window) _finished_due = true;
            }
        }
        PollBesideSegment();
        MetadataCalculator* calculator = GetMetadataManager()->GetCalculator();
        if (_metadata_list && calculator) {
            Clip* clip = nullptr;
            for (Clip* only : _metadata_list->Clips()) {
                clip = only;
                break;
            }
            if (!calculator->IsDone()) {
                const int64_t length = clip ? Timecode(clip->GetDuration(false)).GetSamples() : 0;
                bool stalled = false;
                // A calculation that has halted short of the clip's length is flushed once and
                // polled again. If it halts after that, or has seen all frames without a result,
                // it counts as stalled.
                if (!calculator->IsRunning()) {
                    if (calculator->GetFramesDone() < length) {
                        TracePrintf("Metadata calculation: need to flush\n");
                        if (!calculator->IsFlushed()) {
                            TracePrintf("Metadata calculation: calc flush\n");
                            calculator->Flush();
                        } else {
                            stalled = true;
                        }
                    } else {
                        // Through the whole clip without a result: the effect stored none.
                        stalled = true;
                    }
                }
                if (!stalled) {
                    hold.unlock();
                    WaitForAny({&_quit_event, &_stop_event}, kPollMs);
                    continue;
                }
                // A calculation that ended without its result is not waited for for ever: its
                // range is left out of this plan and rendering goes on.
                TracePrintf("Metadata calculation: ended without a result\n");
                if (clip && clip->GetAsset())
                    _failed_analyses.push_back({clip->GetAsset()->GetPath(), clip->GetMarkIn().GetValue(), _metadata_kind});
            } else {
                TracePrintf("Metadata calculation: calc complete\n");
            }
            // Reached with a result or after giving up; in both cases the clip is dropped and the
            // thread goes on to the next piece of work.
            calculator->Stop();
            _metadata_list = nullptr;
            if (_notify_window) {
                Post(kRenderProgressMessage, 0);
                if (_render_kind == kRenderPreview) _finished_due = true;
            }
        }
        GUID region{};
        // A missing analysis goes before the next segment. It runs on a clone in a list of its
        // own, so a change to the movie list does not touch it.
        if (Clip* clip = calculator ? FindMetadataClip(region) : nullptr) {
            RefPtr<Clip> copy(clip->Clone());
            _metadata_list = new ClipList;
            _metadata_list->AddTail(copy.Get());
            _metadata_list->PrepareTimes();
            _metadata_kind = region;
            if (FAILED(calculator->Start(copy.Get()))) {
                // Its graph cannot be built (no filter for the effect, say): rendering goes on.
                TracePrintf("Metadata calculation: the calculation could not start\n");
                _failed_analyses.push_back({clip->GetAsset()->GetPath(), clip->GetMarkIn().GetValue(), region});
                calculator->Stop();
                _metadata_list = nullptr;
            } else {
                hold.unlock();
                WaitForAny({&_quit_event, &_stop_event}, kPollMs);
                continue;
            }
        }
        if (Clip* next = FindNextSegment()) {
            // The current segment comes back only while it renders (StartSegment keeps it going) or
            // when it failed (StartSegment refuses it).
            if (!StartSegment(next)) {
                // Idle here and done below let the caller tell a plan that broke off from one that
                // was completed; the notice goes out in both cases.
                _state = kIdle;
                PostStopNotice();
            }
        } else {
            if (_finished_one) {
                // The renderers are let go before the window hears that the rendering is finished.
                StopSegment();
                if (_finished_due) Post(kRenderFinishedMessage, 1);
            }
            _state = kDone;
            PostStopNotice();
        }
    }
    _idle_event.Set();
}

// Waits at most kPollMs, in slices of kFileEndCheckMs, and returns early on quit, on stop, or when
// the current or the beside asset is not making a file. The caller releases the lock first; it is
// taken only for the short look after each slice.
void SegmentMaker::WaitForCurrentFile() {
    // A segment is made of several files one after another (a menu's pages and streams, a
    // section's picture and sound): each next one starts as soon as the last is written.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPollMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        const DWORD slice = DWORD(std::min<int64_t>(left.count(), kFileEndCheckMs));
        if (WaitForAny({&_quit_event, &_stop_event}, slice) != WAIT_TIMEOUT) return;
        std::lock_guard hold(_lock);
        if (!_current_asset || !_current_asset->IsMakingFile()) return;
        if (_beside_asset && !_beside_asset->IsMakingFile()) return;
    }
}

// Does nothing more than Stop when no thread was started. Otherwise it sets the quit event, and
// the work event too, so that the thread wakes whatever it waits for.
void SegmentMaker::Shutdown() {
    Stop();
    if (!_thread.joinable()) return;
    _quit_event.Set();
    _work_event.Set();
    if (!_idle_event.Wait(kShutdownMs)) {
        TracePrintf("SegmentMaker::~SegmentMaker - thread still running after 10 seconds\n");
        _idle_event.Wait(INFINITE);
    }
    // Joined before the segment is stopped and the makers are released, so the thread can no
    // longer use them.
    _thread.join();
    StopSegment();
    _file_maker = nullptr;
    _sound_file_maker = nullptr;
    _beside_file_maker = nullptr;
    _beside_sound_maker = nullptr;
}

int32_t SegmentMaker::GetProgress() {
    return _progress.load();
}

Timecode SegmentMaker::GetRenderPosition() {
    return _render_position.load();
}

Timecode SegmentMaker::GetCurrentSegmentEnd() {
    // A value of -1 means that there is no current segment; the render position is given then.
    const int32_t end = _current_end.load();
    return end >= 0 ? Timecode(end) : Timecode(_render_position.load());
}

// Clip and end are set together here, so GetCurrentSegmentEnd can read the end without the lock.
void SegmentMaker::SetCurrentClip(Clip* clip) {
    _current_clip = clip;
    _current_end = clip ? clip->GetEnd(false).GetValue() : -1;
}

RefPtr<Clip> SegmentMaker::GetCurrentSegmentClip() {
    std::lock_guard hold(_lock);
    return _current_clip;
}

int SegmentMaker::GetRenderRange(Timecode position, Timecode& start, Timecode& end, Timecode& progress, int& flag) {
    // The ruler asks on the window's thread: while the render thread holds the lock (it may be
    // starting or stopping a graph), the last answer for the same position stands.
    std::unique_lock hold(_lock, std::try_to_lock);
    if (!hold.owns_lock()) {
        std::lock_guard last(_range_lock);
        flag = 0;
        // The stored answer holds only for the position it was made for; another position, or a
        // stored result of 0, gives 0.
        if (_range.result == 0 || _range.position != position.GetValue()) return 0;
        start = _range.start;
        end = _range.end;
        progress = _range.progress;
        flag = _range.flag;
        return _range.result;
    }
    const int result = FindRenderRange(position, start, end, progress, flag);
    std::lock_guard last(_range_lock);
    _range = {position.GetValue(), start.GetValue(), end.GetValue(), progress.GetValue(), flag, result};
    return result;
}

// Finds the first unfinished segment that ends after position. While an analysis runs its clip is
// reported instead, and only for position 0, so a caller that walks on through the positions gets
// it once.
int SegmentMaker::FindRenderRange(Timecode position, Timecode& start, Timecode& end, Timecode& progress, int& flag) {
    flag = 0;
    if (!IsBackgroundMode() || !_segment_list) return 0;
    if (_metadata_list) {
        Clip* clip = _metadata_list->FindFirstInTime(0);
        if (clip == nullptr) return 0;
        start = clip->GetStart(false);
        end = clip->GetEnd(false);
        Timecode done;
        if (MetadataCalculator* calculator = GetMetadataManager()->GetCalculator())
            done.SetSamples(static_cast<int32_t>(calculator->GetFramesDone()));
        progress = start + done;
        return position.GetValue() == 0 ? 1 : 0;
    }
    const auto unfinished = [](Clip* clip) {
        CompoundAsset* compound = CompoundOf(clip);
        return compound != nullptr && (compound->HasRenderer() || !compound->CheckFiles(false));
    };
    MultiTrackIterator it(*_segment_list);
    Clip* found = nullptr;
    for (Clip* clip = it.First(); clip != nullptr; clip = it.Next()) {
        if (clip->GetEnd(false) > position && unfinished(clip)) {
            found = clip;
            break;
        }
    }
    if (found == nullptr) return 0;
    // For a segment from 100 to 300 asked at 150, start is 150; with 80 frames rendered, progress
    // is 180, counted from the segment's own start.
    start = std::max(found->GetStart(false), position);
    progress = start;
    end = found->GetEnd(false);
    if (CompoundAsset* compound = CompoundOf(found); compound->HasRenderer())
        progress = found->GetStart(false) + compound->GetRenderedLength();
    // Sound rendered beside the pictures: the first unfinished piece of the other kind that starts
    // inside the stretch ends it, or, starting with it, renders with it.
    const bool video = found->MatchesTrack(kVideoTracks);
    // Goes on with the same iterator behind the found segment. If that is video from 0 to 300,
    // unfinished sound from 200 cuts the range to 0 to 200, while sound from 0 to 120 gives 0 to
    // 120 with the flag at -1.
    for (Clip* clip = it.Next(); clip != nullptr && clip->GetStart(false) < end; clip = it.Next()) {
        if (clip->MatchesTrack(kVideoTracks) == video || !unfinished(clip)) continue;
        if (clip->GetStart(false) == start) {
            flag = -1;
            end = std::min(end, clip->GetEnd(false));
        } else {
            end = clip->GetStart(false);
        }
        break;
    }
    start = std::max(start, position);
    // Keeps the range at least one frame long, so that a caller that continues from end moves
    // forward.
    if (start >= end) end = start + 1;
    return 1;
}

// Gives no message: the caller's string is emptied, so an old text does not linger in it.
bool SegmentMaker::TakeMessage(std::string& message) {
    message.clear();
    return false;
}

}  // namespace fw
