/*
 * Hosts two panels, picture-in-picture and chroma key, and keeps one of them in view according to
 * the mode. A clip is found by the picture-in-picture panel, goes through SetClip, which may
 * change the mode to match the clip's effects, and ends in the panel on show. SetMode swaps the
 * windows and hands the stored clip to the panel that appears, because the hidden one is not kept
 * up to date. The chroma panel may be null, and then chroma mode falls back to picture-in-picture.
 */
#include "app/tools/overlay_tool.h"

#include "app/tools/chroma_panel.h"
#include "app/effects/effect_manager.h"
#include "app/model/clip.h"
#include "app/model/effect_list.h"
#include "platform/object/trace.h"

namespace fw {

namespace {

constexpr uint32_t kFrameKey = 0x00FF00;
constexpr uint32_t kPanelKey = 0x00FFFF;  // (255, 255, 0)

// A null clip, or one without an effect list, counts as carrying nothing.
bool Carries(Clip* clip, const GUID& id) {
    EffectList* list = clip ? clip->GetEffectList() : nullptr;
    return list && list->FindByGuid(id) != nullptr;
}

}  // namespace

OverlayTool::OverlayTool() : _pip_panel(std::make_unique<PipPanel>()), _chroma_panel(CreateChromaPanel()) {}

OverlayTool::~OverlayTool() = default;

BOOL OverlayTool::Create(CWnd* parent, int x, int y) {
    if (!Tool::Create(kWindowId, "Overlay Tool", parent, x, y)) return FALSE;
    SetMode(kPipMode);
    return TRUE;
}

bool OverlayTool::InitializeSkin() {
    if (!LoadSkin(kSkin)) {
        TracePrintf("OverlayTool::InitializeSkin - Failed to load skin\n");
        return false;
    }
    if (!Tool::InitializeSkin()) {
        FreeSkin();
        return false;
    }
    _pip_button.CreateFromSkin(DibButton::kCheckable, kPipButton, 50900, this, _skin, kFrameKey, 0xFF0A00,
                               &_background_image, DibButton::kNoOffset, false, false);
    _chroma_button.CreateFromSkin(DibButton::kCheckable, kChromaButton, 50901, this, _skin, kFrameKey, 0xFF1400,
                                  &_background_image, DibButton::kNoOffset, false, false);
    // The skin gives both rectangles in its own coordinates; subtracting the frame's corner makes
    // the panel's origin relative to the tool. If the panel's reference is absent, the origin
    // keeps its earlier value.
    RECT frame{}, panel{};
    GetWindowReference(kFrameKey, frame);
    if (GetWindowReference(kPanelKey, panel)) _panel_origin = {panel.left - frame.left, panel.top - frame.top};
    _pip_panel->Create(this, _panel_origin, _aspect);
    if (_chroma_panel) _chroma_panel->Create(this, _panel_origin.x, _panel_origin.y, _aspect);
    // A chroma key without its panel cannot be chosen.
    if (!_chroma_panel) _chroma_button.EnableWindow(FALSE);
    auto& table = Commands();
    // A checked button stands for the panel already in view, so pressing it goes to the other
    // panel; pressing the unchecked one chooses its own.
    table.On(kPipButton, [this] {
        SetMode(_pip_button.IsChecked() ? kChromaMode : kPipMode);
        UpdateDisplay();
    });
    table.On(kChromaButton, [this] {
        SetMode(_chroma_button.IsChecked() ? kPipMode : kChromaMode);
        UpdateDisplay();
    });
    // SetMode does nothing when the mode stays the same. Clearing the mode first forces it to set
    // the new buttons' checks, show the right panel window and pass on the clip, while a mode
    // chosen earlier survives.
    const int mode = _mode;
    _mode = kNoMode;
    SetMode(mode == kNoMode ? kPipMode : mode);
    FreeSkin();
    return true;
}

// Every mode other than chroma is treated as picture-in-picture when windows are shown and clips
// are handed over. The fallback comes before the comparison, so asking for chroma without its
// panel while in picture-in-picture mode changes nothing.
void OverlayTool::SetMode(int mode) {
    if (mode == kChromaMode && !_chroma_panel) mode = kPipMode;
    if (mode == _mode) return;
    _mode = mode;
    _chroma_button.SetChecked(mode == kChromaMode);
    _pip_button.SetChecked(mode != kChromaMode);
    CWnd* chroma = _chroma_panel ? _chroma_panel->Window() : nullptr;
    if (_pip_panel->m_hWnd) _pip_panel->ShowWindow(mode == kChromaMode ? SW_HIDE : SW_SHOW);
    if (chroma && chroma->m_hWnd) chroma->ShowWindow(mode == kChromaMode ? SW_SHOW : SW_HIDE);
    // SetClip feeds just the visible panel, so the one coming into view may still hold an older
    // clip and gets the current one here.
    if (mode != kChromaMode) _pip_panel->SetClip(_clip.Get());
    else if (_chroma_panel) {
        _chroma_panel->SetClip(_clip.Get());
        _chroma_panel->Refresh();
    }
}

void OverlayTool::SetClip(Clip* clip) {
    // Stored before any mode switch, since SetMode passes _clip, not the argument, to the panel it
    // shows.
    _clip = clip;
    // The mode follows the clip only when the clip carries the other panel's effect and lacks the
    // current one's. A clip with both effects, or with neither, leaves the user's choice of panel
    // alone.
    if (_mode == kPipMode && Carries(clip, kChromaKeyEffect) && !Carries(clip, kPictureInPictureEffect))
        SetMode(kChromaMode);
    else if (_mode == kChromaMode && Carries(clip, kPictureInPictureEffect) && !Carries(clip, kChromaKeyEffect))
        SetMode(kPipMode);
    if (_mode != kChromaMode) _pip_panel->SetClip(clip);
    else if (_chroma_panel) _chroma_panel->SetClip(clip);
}

// The picture-in-picture panel picks the clip for both modes, even while it is hidden.
Clip* OverlayTool::FindClip() { return _pip_panel->FindTargetClip(); }

void OverlayTool::UpdateDisplay() {
    Clip* clip = FindClip();
    // Comes before the refresh because SetClip can change the mode, and the mode decides which
    // panel is refreshed.
    if (clip != _clip.Get()) SetClip(clip);
    if (_mode != kChromaMode) _pip_panel->Refresh();
    else if (_chroma_panel) _chroma_panel->Refresh();
}

void OverlayTool::Activate(bool active, bool following) {
    if (active) {
        SetClip(FindClip());
    } else if (EffectManager* manager = GetEffectManager()) {
        manager->SetPreviewEffect(nullptr);
    }
    Tool::Activate(active, following);
}

// The state is the index of the mode's effect type in the effect manager, not the mode number;
// SetSelectionState turns it back through the type's GUID. Without a manager it is -1, which
// SetSelectionState ignores.
int OverlayTool::GetSelectionState() const {
    EffectManager* manager = GetEffectManager();
    if (!manager) return -1;
    return manager->IndexOfType(_mode == kPipMode ? kPictureInPictureEffect : kChromaKeyEffect);
}

void OverlayTool::SetSelectionState(int state) {
    EffectManager* manager = GetEffectManager();
    if (state < 0 || !manager) return;
    // An index that yields no type, or a type belonging to neither panel, leaves the mode as it
    // is.
    EffectType* type = manager->GetTypeAt(state);
    if (!type) return;
    if (type->GetGuid() == kChromaKeyEffect)
        SetMode(kChromaMode);
    else if (type->GetGuid() == kPictureInPictureEffect)
        SetMode(kPipMode);
}

bool OverlayTool::SetAspect(int aspect) {
    Tool::SetAspect(aspect);
    _pip_panel->InitializeSkin(_aspect);
    if (_chroma_panel) _chroma_panel->InitializeSkin(_aspect);
    CWnd* chroma = _chroma_panel ? _chroma_panel->Window() : nullptr;
    if (_mode == kChromaMode && chroma && chroma->m_hWnd)
        chroma->ShowWindow(SW_SHOW);
    else if (_pip_panel->m_hWnd)
        _pip_panel->ShowWindow(SW_SHOW);
    return true;
}

void OverlayTool::ResetOverlayTrackButton() {
    _pip_panel->ResetOverlayTrackButton();
    if (_chroma_panel) _chroma_panel->ResetOverlayTrackButton();
}

bool OverlayTool::ApplyToInsertedClips() {
    // Both results are taken before they are combined, so the chroma panel applies its settings
    // even when the first panel has already returned true.
    const bool pip = _pip_panel->ApplyToInsertedClips();
    const bool chroma = _chroma_panel && _chroma_panel->ApplyToInsertedClips();
    return pip || chroma;
}

}  // namespace fw
