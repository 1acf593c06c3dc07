#pragma once

#include <array>
#include <cstdint>

#include "app/foundation/notifier.h"
#include "app/foundation/ref_object.h"
#include "app/foundation/timecode.h"
#include "app/model/clip.h"
#include "app/model/pan_list.h"

namespace fw {

class Track;

// The key-frame line editor of one timeline track: it keeps track-wide copies of the track's three
// envelopes (volume, left-right, front-back), built from the track's clips, serves them to the
// track's drawing, the volume tool and the pan commands, follows a drag of the shown line live on
// the track and turns the finished drag into one undoable command. UI thread only.
class VolumeChanger : public Subscriber {
public:
    static constexpr int kHitDistance = 3;
    static constexpr int kLeaveDistance = 8;
    static constexpr UINT kAddCursor = 160, kMoveCursor = 161;
    enum HitMode { kAdd = 1, kMove = 2 };
    enum EditMode { kNothing = 0, kAddKey = 1, kMoveKey = 2, kDeleteKey = 3 };

    VolumeChanger() = default;
    ~VolumeChanger() override;
    VolumeChanger(const VolumeChanger&) = delete;
    VolumeChanger& operator=(const VolumeChanger&) = delete;

    void OnNotify(Notifier* notifier) override;
    void OnNotifierGone(Notifier* notifier) override;

    // Remembers the track window and its height, and follows the movie's current clip list.
    void SetTrack(Track* track_wnd);
    void SetEnabled(bool enabled) { _enabled = enabled ? 1 : 0; }
    int GetKeyframeListKind() const { return _kind; }
    void SetKeyframeListKind(int kind) { _kind = kind; }

    PanList* GetVolumeList();
    // The track-wide list of `kind`, rebuilt first when missing or out of date.
    PanList* GetList(int kind);
    // The volume list times the track's gain (one silent key frame on a muted track).
    PanList* GetScaledVolumeList();
    void SetLists(PanList* volume, float gain, bool muted);
    void SetList(PanList* list, int kind);
    void Invalidate() { _dirty = 1; }
    bool IsDirty() const { return _dirty != 0; }
    float GetGain() const { return _gain; }
    bool IsMuted() const { return _muted != 0; }
    // Repaints the track and gives the running preview the current lists.
    void Apply();

    bool HitTest(Clip* clip, UINT keys, int x, int y);
    void BeginEdit(Clip* clip, UINT keys, int x, int y);
    int Drag(UINT keys, int x, int y);
    void EndDrag();
    void CancelEdit();
    bool IsEditing() const { return _edit_clip.Get() != nullptr; }
    UINT GetCursorId() const { return _cursor; }
    int GetDistance(int x, int y);

    int GetHitMode() const { return _hit_mode; }
    int GetEditMode() const { return _edit_mode; }

    // The row of value `v` on the shown line of `kind` in a track of height `h` (rows of the volume
    // count from the bottom edge, the others from the top).
    static int32_t Row(int kind, int32_t value, int32_t height);

private:
    void Rebuild();
    int32_t TrackId() const;
    int MouseRow(int y) const;

    Notifier* _notifier = nullptr;
    int32_t _enabled = 0;
    Track* _track_wnd = nullptr;
    int32_t _height = 0;
    std::array<RefPtr<PanList>, 3> _lists;
    float _gain = 1.0f;
    RefPtr<PanList> _scaled_volume;
    int32_t _muted = 0;
    int32_t _dirty = 0;
    int32_t _kind = pan_kind::kVolume;
    RefPtr<Clip> _edit_clip;
    std::array<RefPtr<PanList>, 3> _backup;
    int32_t _hit_mode = kAdd;
    int32_t _edit_mode = kNothing;
    int32_t _key_index = 0;
    PanSetting _edit_setting{0, 0};
    UINT _cursor = kAddCursor;
    Timecode _min_time = 0, _max_time = 0;
};

}  // namespace fw
