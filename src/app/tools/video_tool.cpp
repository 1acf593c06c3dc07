/*
 * Builds the video tool's window from a skin and keeps its two picture panes on the first and last
 * frame of the clip being trimmed. The skin's reference layer marks the panes by colour, and the
 * layer names follow the aspect, so a change of aspect reads the skin again and then refreshes the
 * controls.
 */
#include "app/tools/video_tool.h"

#include "app/model/clip.h"
#include "app/views/trimmer.h"
#include "platform/object/trace.h"

namespace fw {

namespace {

constexpr uint32_t kFrameKey = 0x00FF00;
// Blue is the highest of the three bytes and red the lowest: 0x32FFFF has blue 0x32 = 50.
constexpr uint32_t kFirstPictureKey = 0x32FFFF;  // (255, 255, 50)
constexpr uint32_t kLastPictureKey = 0x3CFFFF;   // (255, 255, 60)

}  // namespace

BOOL VideoTool::Create(CWnd* parent, int x, int y) { return TrimmerTool::Create(kWindowId, "Video Tool", parent, x, y); }

bool VideoTool::InitializeSkin() {
    if (!LoadSkin(kSkin)) {
        TracePrintf("VideoTool::InitializeSkin - Failed to load skin\n");
        return false;
    }
    // Both calls read the skin loaded above, so it is freed only after them, whether they succeed
    // or not.
    const bool ok = MediaTool::InitializeSkin() && UpdateSkin(false);
    FreeSkin();
    return ok;
}

// With reload true it loads and frees the skin itself; with false the caller must have the skin
// loaded and frees it.
bool VideoTool::UpdateSkin(bool reload) {
    if (reload && !LoadSkin(kSkin)) {
        TracePrintf("VideoTool::UpdateSkin - Failed to load skin\n");
        return false;
    }
    const std::string reference = GetReferenceLayerName();
    RECT frame{}, first{}, last{};
    bool ok = _skin.GetLayerRect(reference, kFrameKey, frame) && _skin.GetLayerRect(reference, kFirstPictureKey, first) &&
              _skin.GetLayerRect(reference, kLastPictureKey, last);
    if (ok) {
        const POINT origin{frame.left, frame.top};
        ok = _first_picture.Create(kFirstPicture, this, first, origin) && _last_picture.Create(kLastPicture, this, last, origin);
        Dib background;
        // A background layer that cannot be read leaves the old background in place and does not
        // change the result.
        if (_skin.GetLayerImage(GetBackgroundLayerName(), background, frame, 24, false)) {
            _background_image.Free();
            _background_image.Create(background.Width(), background.Height(), 24);
            _background_image.Copy(&background);
            _background_bitmap.Release();
            _background_bitmap.Create(background.Width(), background.Height(), 24);
            _background_bitmap.CopyFromDib(background);
        }
    }
    if (reload) {
        FreeSkin();
        if (m_hWnd) Invalidate();
    }
    return ok;
}

bool VideoTool::SetAspect(int aspect) {
    // The base goes first because the layer names used by UpdateSkin depend on _aspect.
    if (!Tool::SetAspect(aspect)) return false;
    UpdateSkin(true);
    UpdateControls();
    return true;
}

void VideoTool::UpdateControls() {
    // The trimmer's clip takes precedence over the tool's own; a clip without a scene counts as
    // none.
    Clip* clip = _trimmer && _trimmer->GetClip() ? _trimmer->GetClip() : _clip.Get();
    if (!clip || !clip->GetScene()) {
        ClearClip();
        clip = nullptr;
    }
    MediaTool::UpdateControls();
    if (!m_hWnd) return;
    if (clip) {
        _first_picture.SetClip(clip, 0);
        // Frames count from 0, so a clip of 100 frames shows frames 0 and 99.
        _last_picture.SetClip(clip, clip->GetDuration(false) - 1);
        _first_picture.ShowWindow(SW_SHOW);
        _last_picture.ShowWindow(SW_SHOW);
    } else {
        if (_first_picture.m_hWnd) _first_picture.ShowWindow(SW_HIDE);
        if (_last_picture.m_hWnd) _last_picture.ShowWindow(SW_HIDE);
    }
}

}  // namespace fw
