#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "app/foundation/ref_object.h"
#include "app/foundation/timecode.h"
#include "app/model/assets/asset.h"

struct RECT;

namespace fw {

class Asset;
class ClipList;
class Dib;
class EffectList;
class EffectType;
class EffectUse;
class MediaFile;
class PanList;
class Scene;
class SourceTape;
class WaveformData;
class XmlElement;
class XmlNode;

// Kind filters of the clip searches: an asset type (`Asset::GetType`), or one of these groups.
namespace asset_kind {
constexpr int kAnyKind = 0;
constexpr int kNotTransition = 7;
constexpr int kQfxTransition = 11;
constexpr int kDiscItem = 15;
}  // namespace asset_kind

// Selection filters of the clip searches.
namespace selection {
constexpr int kAny = 0;
constexpr int kUnselected = 1;
constexpr int kSelected = 2;
constexpr int kDrawn = 3;
constexpr int kNotDrawn = 4;
constexpr int kSelectedCutNeighbours = 5;
constexpr int kSelectedOrDrawn = 6;
}  // namespace selection

// One placed item of a movie: a piece of an asset at a position on one track of a clip list, with
// how much of the source it uses and from where, its speed, its volume and surround key frames,
// its effects and its comment; and the links and caches that its clip list keeps (neighbours,
// partner, reference times, thumbnail, waveform).
//
// Times are Timecode frame counts. Durations are source frames until scaled by the speed; "plain"
// times are position and scaled duration, "effective" ones treat a one-sided fade-through-black
// as covering only the part that overlaps its one neighbour.
//
// Clips belong to the UI thread, except the thumbnail, which the thumbnail renderer also reads and
// writes through GetThumbnail and SetThumbnail under one lock shared by all clips, and the asset,
// which the renderer holds while it draws the thumbnail.
class Clip : public RefObject {
    DECLARE_SERIAL(Clip)

public:
    // Bits of the flags word; presence bits double as the archive's presence word.
    enum Flag : uint32_t {
        kSelected = 1u << 0,
        kDrawnSelected = 1u << 1,
        kAwaitingDuration = 1u << 2,  // transient mark of the clip inserter
        kHasAsset = 1u << 4,
        kHasPosition = 1u << 5,
        kHasSourceDuration = 1u << 6,
        kHasMarkIn = 1u << 7,
        kHasTrack = 1u << 8,
        kHasIndex9 = 1u << 9,
        kHasIndex10 = 1u << 10,
        kHasIndex11 = 1u << 11,
        kPlaceholder = kHasIndex10 | kHasIndex11,
        kAlternateRoll = 1u << 12,
        kHasVolumeList = 1u << 13,
        kHasComment = 1u << 15,
        kOpenEnd = 1u << 16,
        kReversed = 1u << 17,
        kLeadIn = 1u << 18,
        kLeadOut = 1u << 19,
        kDirectionChange = 1u << 20,  // meaningful only in a change clip of the edit journal
        kHasThumbnailOffset = 1u << 22,
        kInSync = 1u << 23,
        kHasExtra1 = 1u << 24,
        kHasExtra2 = 1u << 25,
        kHasAttachment = 1u << 26,
        kHasFlags2 = 1u << 27,
        kHasPreroll = 1u << 28,
        kHasPostroll = 1u << 29,
        kNeedsPartnerAudio = 1u << 30,  // transient mark of the clip inserter
        kMixerCopy = 1u << 31,
    };
    // Bits of the second word.
    enum Flag2 : uint32_t {
        kLegacyEffect1 = 1u << 0,
        kLegacyEffect2 = 1u << 1,
        kSpeedChanged = 1u << 3,
        kLegacyFilter = 1u << 4,
        kLegacySpeedMode = 1u << 5,
        kHasLinkId = 1u << 6,
        kLegacyPair = 1u << 7,
        kHasSurroundLists = 1u << 8,
        kHasEffectList = 1u << 9,
        kHasRangeCutStart = 1u << 10,
        kHasRangeCutEnd = 1u << 11,
    };
    static constexpr int kPanLists = 3;  // volume, left-right, front-rear

    Clip();
    // Source duration and mark-in from the asset's length and in-point.
    Clip(Asset* asset, Timecode position, int32_t track);
    // Copies the values and shares the asset, caches and attachment; clones the pan and effect
    // lists; leaves the list links and the copy link empty.
    Clip(const Clip& other);
    Clip& operator=(const Clip&) = delete;
    ~Clip() override;

    // The compact archive form: the flags words as presence words, then only what differs from
    // its default. Older layouts are read and converted.
    void Serialize(CArchive& ar) override;
    Clip* Clone() const override;

    // ---- Members ---------------------------------------------------------------------------
    Asset* GetAsset() const { return _asset.Get(); }
    // The asset as a scene, or null.
    Scene* GetScene() const;
    void SetAsset(Asset* asset);
    int GetAssetType() const;
    Timecode GetPosition() const { return _position; }
    void SetPosition(Timecode position) { _position = position; }
    Timecode GetSourceDuration() const { return _source_duration; }
    Timecode GetMarkIn() const { return _mark_in; }
    // The mark-in as it stands, with no asset to limit it: for change clips of the edit journal.
    void SetRawMarkIn(Timecode mark_in) { _mark_in = mark_in; }
    Timecode GetMarkOut() const { return _mark_in + _source_duration; }
    int32_t GetTrack() const { return _track; }
    void SetTrack(int32_t track);
    uint32_t GetFlags() const { return _flags; }
    void SetFlags(uint32_t flags) { _flags = flags; }
    uint32_t GetFlags2() const { return _flags2; }
    void SetFlags2(uint32_t flags2) { _flags2 = flags2; }
    Timecode GetThumbnailOffset() const { return _thumbnail_offset; }
    void SetThumbnailOffset(Timecode offset);
    float GetSpeed() const { return _speed; }
    void SetSpeed(float speed, bool apply_effect);
    int32_t GetLinkId() const { return _link_id; }
    void SetLinkId(int32_t id) { _link_id = id; }
    const std::string& GetComment() const { return _comment; }
    void SetComment(const std::string& comment) { _comment = comment; }
    Timecode GetPreroll() const { return _preroll; }
    void SetPreroll(Timecode preroll) { _preroll = preroll; }
    Timecode GetPostroll() const { return _postroll; }
    void SetPostroll(Timecode postroll) { _postroll = postroll; }
    Timecode GetRangeCutStart() const { return _range_cut_start; }
    void SetRangeCutStart(Timecode cut) { _range_cut_start = cut; }
    Timecode GetRangeCutEnd() const { return _range_cut_end; }
    void SetRangeCutEnd(Timecode cut) { _range_cut_end = cut; }
    int32_t GetSequenceIndex() const { return _sequence_index; }
    void SetSequenceIndex(int32_t index) { _sequence_index = index; }
    void SetSourceIndex(int32_t index) { _source_index = index; }

    // Links the clip list keeps; they own nothing.
    Clip* GetPreviousLink() const { return _previous; }
    void SetPreviousLink(Clip* clip) { _previous = clip; }
    Clip* GetNextLink() const { return _next; }
    void SetNextLink(Clip* clip) { _next = clip; }
    Clip* GetCopyLink() const { return _copy; }
    void SetCopyLink(Clip* clip) { _copy = clip; }
    Clip* GetPartner() const { return _partner; }
    void SetPartner(Clip* clip) { _partner = clip; }

    PanList* GetPanList(int index) const;
    void SetPanList(PanList* list, int index);
    EffectList* GetEffectList(bool create = false);
    // After an effect command changed the clip's effects: when `type` is the speed effect, the clip
    // takes the speed of its use (1.0 when the use is off or gone), re-timed in the movie's list.
    void ApplySpeedEffect(const EffectType* type);
    EffectList* GetEffectList() const { return _effects.Get(); }
    void SetEffectList(EffectList* list);
    RefObject* GetExtraObject(bool second) const { return second ? _extra2.Get() : _extra1.Get(); }
    void SetExtraObject(RefObject* object, bool second);
    Clip* GetAttachment() const { return _attachment.Get(); }
    // Also sets or clears the attachment's presence bit.
    void SetAttachment(Clip* clip);

    // ---- Flag pairs ------------------------------------------------------------------------
    bool IsSelected() const { return (_flags & kSelected) != 0; }
    void SetSelected(bool on) { SetFlag(kSelected, on); }
    // A clip of a compound asset's own clip list.
    bool IsInCompound() const { return _in_compound; }
    void SetInCompound(bool on) { _in_compound = on; }
    bool IsShownSelected() const { return (_flags & kDrawnSelected) != 0; }
    void SetShownSelected(bool on) { SetFlag(kDrawnSelected, on); }
    bool IsAlternateRoll() const { return (_flags & kAlternateRoll) != 0; }
    void SetAlternateRoll(bool on) { SetFlag(kAlternateRoll, on); }
    bool IsOpenEnd() const { return (_flags & kOpenEnd) != 0; }
    void SetOpenEnd(bool on) { SetFlag(kOpenEnd, on); }
    bool IsReversed() const { return (_flags & kReversed) != 0; }
    void SetReversed(bool on) { SetFlag(kReversed, on); }
    bool IsLeadIn() const { return (_flags & kLeadIn) != 0; }
    void SetLeadIn(bool on) { SetFlag(kLeadIn, on); }
    bool IsLeadOut() const { return (_flags & kLeadOut) != 0; }
    void SetLeadOut(bool on) { SetFlag(kLeadOut, on); }
    bool IsInSync() const { return (_flags & kInSync) != 0; }
    void SetInSync(bool on) { SetFlag(kInSync, on); }
    bool IsMixerCopy() const { return (_flags & kMixerCopy) != 0; }
    void SetMixerCopy(bool on) { SetFlag(kMixerCopy, on); }
    bool IsTransition() const { return GetAssetType() == asset_type::kTransition; }

    // ---- Filters ---------------------------------------------------------------------------
    bool MatchesTrack(int32_t filter) const;
    bool MatchesKind(int kind) const;
    bool MatchesSelection(int selection) const;
    bool IsOnExtraAudioTrack() const;

    // ---- Timing ----------------------------------------------------------------------------
    Timecode GetStart(bool effective) const;
    Timecode GetDuration(bool effective) const;
    Timecode GetEnd(bool effective) const;
    // `duration` in timeline frames; `at_start` grows or cuts the key frames at the start.
    void SetDuration(Timecode duration, bool at_start);
    void SetSourceDuration(Timecode duration, bool at_start);
    void SetDurationExactSpeed(Timecode duration, bool at_start);
    void SetEnd(Timecode end);
    // Moves the start and keeps the end.
    void MoveStart(Timecode start);
    void ShiftPanLists(Timecode start);
    void SetMarkIn(Timecode mark_in);
    // `delta` in timeline frames.
    void MoveMarkIn(Timecode delta);
    // Source amount to timeline amount, and back.
    int32_t ScaleBySpeed(int32_t value) const;
    int32_t UnscaleBySpeed(int32_t value) const;
    Timecode GetAssetInPosition() const;
    Timecode GetAssetOutPosition() const;
    Timecode GetMinimumEnd() const;
    Timecode GetMaximumStart() const;
    Timecode GetStartAfterTransition() const;
    Timecode GetEndBeforeTransition() const;
    Timecode GetFileMarkIn(bool raw) const;

    // ---- Neighbours ------------------------------------------------------------------------
    Clip* GetNext(bool touching) const;
    Clip* GetPrevious(bool touching) const;
    Clip* GetTransitionBefore() const;
    Clip* GetTransitionAfter() const;
    bool MatchesPartner(const Clip& other) const;
    bool MatchesSync(const Clip& other) const;
    bool CanJoin(const Clip& other) const;
    void Join(const Clip& other);
    // By track, then position; a transition before other clips, a menu return before the rest.
    int Compare(const Clip& other) const;
    bool Equals(const Clip& other) const;

    // ---- Reference times (100-ns units) ----------------------------------------------------
    void UpdateRefTimes();
    int64_t GetStartRefTime() const { return _start_ref; }
    int64_t GetMediaStartRefTime() const { return _media_start_ref; }
    // Kind 0 video, 1 audio: limited to the media; 2 plain.
    int64_t GetLimitedDurationRefTime(int kind);
    int64_t GetEndRefTime(int kind) { return _start_ref + GetLimitedDurationRefTime(kind); }

    // ---- Caches and media ------------------------------------------------------------------
    RefPtr<Dib> GetThumbnail() const;
    void SetThumbnail(Dib* picture);
    bool HasThumbnail(const RECT* rect) const;
    // A thumbnail of at least the rectangle's width, drawn by the asset when there is none.
    // `in_movie` false is for a clip that only its owner holds (a menu button's frame): no command
    // gives it another asset, so it is drawn without the movie's lock, which the owner's caller
    // may not wait for (a menu drawn under its own lock on a streaming thread).
    void EnsureThumbnail(const RECT& rect, bool in_movie = true);
    // Copies the thumbnail into `target` (scaled), making it first when it is missing or too
    // small; `create` lets a title render itself. Any thread. False when the clip changed while
    // its picture was made (`Update` ran meanwhile): `target` then shows the clip as it was, and
    // that picture is not kept.
    bool DrawThumbnail(Dib& target, bool create);
    WaveformData* GetWaveformData();
    void SetWaveformData(WaveformData* data);
    MediaFile* GetMediaFile(bool audio) const;
    // The asset refreshes itself; the thumbnail is dropped.
    void Update();
    void SetWorkingFile(const std::string& name);
    void CreatePanLists();
    void CreateDefaultPanKeys();
    void CopyPanListsFrom(const Clip& other);

    // ---- Texts -----------------------------------------------------------------------------
    // The asset's name, which is its path; empty without asset.
    std::string GetName() const;
    std::string GetMediaFileName() const;
    std::string GetDisplayComment() const;
    std::string GetDescription() const;
    // The display comment and the duration in short time-code form.
    std::string GetToolTip() const;

    // ---- XML form --------------------------------------------------------------------------
    // False for kinds that have no element (no asset, video file, folder).
    bool AppendXmlClip(XmlNode& track_element);
    // False when the element has no position or gives no asset, or the asset rejects it.
    bool ReadXmlClip(const XmlElement& element, int32_t track);

    // The global lock of every clip's thumbnail.
    static std::mutex& ThumbnailLock();
    // The asset, held for a thumbnail drawn off the UI thread: a command may give the clip another
    // asset meanwhile (under the movie's lock) and free the one being drawn.
    RefPtr<Asset> AssetForThumbnail(bool in_movie = true) const;

private:
    uint32_t ThumbnailChanges() const;
    // Keeps `picture` as the thumbnail unless the clip changed since `changes` was read.
    bool KeepThumbnail(Dib* picture, uint32_t changes);

    // Turns the settings of older archives into effect uses (video tracks only).
    void MapLegacyEffects(int32_t speed_mode, int32_t legacy_filter);
    void SetFlag(uint32_t bit, bool on) { _flags = on ? (_flags | bit) : (_flags & ~bit); }
    void RecomputePresence();
    bool ReadXmlAsset(const std::string& element_name, const XmlElement& element);
    bool ReadXmlTransition(const XmlElement& element);

    RefPtr<Asset> _asset;
    Timecode _position = 0;
    Timecode _source_duration = 0;
    Timecode _mark_in = 0;
    int32_t _track = 0;
    uint32_t _flags = 0;
    uint32_t _flags2 = 0;
    Timecode _thumbnail_offset = 0;
    RefPtr<PanList> _pan_lists[kPanLists];
    std::string _comment;
    RefPtr<RefObject> _legacy1;
    RefPtr<RefObject> _legacy2;
    float _speed = 1.0f;
    Timecode _preroll = 0;
    Timecode _postroll = 0;
    int32_t _link_id = 0;
    Timecode _range_cut_start = 0;
    Timecode _range_cut_end = 0;
    int32_t _sequence_index = -1;
    bool _in_compound = false;
    int32_t _source_index = 0;
    Clip* _copy = nullptr;
    RefPtr<Dib> _thumbnail;
    // Counts the pictures dropped by Update, so that one made from the clip before it changed is
    // not kept. Under the thumbnail lock.
    uint32_t _thumbnail_changes = 0;
    RefPtr<WaveformData> _waveform;
    Clip* _previous = nullptr;
    Clip* _next = nullptr;
    Clip* _partner = nullptr;
    int64_t _start_ref = 0;
    int64_t _duration_ref = 0;
    int64_t _media_start_ref = 0;
    int64_t _limited_audio = 0;
    int64_t _limited_video = 0;
    Timecode _media_offset = 0;
    RefPtr<RefObject> _extra1;
    RefPtr<RefObject> _extra2;
    RefPtr<Clip> _attachment;
    RefPtr<EffectList> _effects;
};

}  // namespace fw
