#pragma once

// The interface of the two effect filters (audio and video), by which a track's graph wrapper hands
// the filter its clips and passes live edits while the graph runs. The audio filter answers E_FAIL to
// the four video-only methods.

#include <cstdint>

#include "platform/object/guid.h"
#include "platform/object/unknown.h"
#include "platform/object/variant.h"

namespace fw {

class Clip;
class ClipList;
class EffectList;
class EffectType;

// Both effect filters are known by one class id: never create them by it.
inline constexpr CLSID CLSID_EffectProcessFilter = MakeGuid("{A44F6C20-8AF7-11D3-9D71-00E081106609}");

struct IEffectProcess : IUnknown {
    static constexpr IID kIid = MakeGuid("{A44F6C21-8AF7-11D3-9D71-00E081106609}");

    // Video: how frames taller than 288 lines are treated. Audio: ignored.
    virtual HRESULT SetVideoInterleave(LONG mode) = 0;
    // The filter keeps its own reference; null lets the list go.
    virtual HRESULT SetClipList(ClipList* clips) = 0;
    // Edits the filter's copy of `clip` (a clip of the movie, found by its start) with a parameter id
    // as EffectList::SetValue takes it.
    virtual HRESULT SetEffectParameter(Clip* clip, EffectType* effect, LONG parameter, const VARIANT* value) = 0;
    // `list` (not owned) is used in place of every clip's own list until cleared; a clip that is not
    // in the filter's list, or none, clears it.
    virtual HRESULT SetPreviewEffectList(Clip* clip, EffectList* list) = 0;
    // S_OK when `clip` overlaps a clip of the filter's list, else S_FALSE.
    virtual HRESULT CoversClip(Clip* clip) = 0;
    // The clip of the last block processed, no reference added; E_FAIL for a null out pointer.
    virtual HRESULT GetCurrentClip(Clip** clip) = 0;
    // Video only.
    virtual HRESULT SetFixedClip(Clip* clip, EffectType* effect) = 0;
    virtual HRESULT GetProcessedCount(LONG* count) = 0;
    // The frame that `effect` cached under `key`: whether there is one, the size and words of its
    // frame format, and its pixels (owned by the filter).
    virtual HRESULT GetCachedFrame(EffectType* effect, int64_t key, BOOL* found, LONG* format_size, LONG* format,
                                   void** buffer) = 0;
    virtual HRESULT SetShowLastFrame(BOOL show) = 0;
    // While set, the streaming thread pauses regularly, to leave the machine to the user.
    virtual HRESULT SetThrottle(BOOL throttle) = 0;
};

}  // namespace fw
