#pragma once

#include <memory>

#include "app/tools/overlay_panel.h"
#include "app/tools/pip_panel.h"
#include "app/tools/tool.h"
#include "resources/skin_ids.h"

namespace fw {

// The tool for clips on the overlay track: it hosts the picture-in-picture panel and the chroma-key
// panel and shows one at a time, chosen from the effects the clip carries or by its two mode
// buttons; the mode travels through tool switches as the selection state.
class OverlayTool : public Tool {
public:
    static constexpr UINT kWindowId = 10037;
    static constexpr uint32_t kSkin = ids::kSkinToolOverlay;
    static constexpr UINT kPipButton = 1325, kChromaButton = 1326;
    enum Mode { kNoMode = 0, kPipMode = 1, kChromaMode = 2 };

    OverlayTool();
    ~OverlayTool() override;

    virtual BOOL Create(CWnd* parent, int x, int y);
    using Tool::Create;
    bool InitializeSkin() override;
    int GetTrackFilter() const override { return 6; }
    bool IsVideoTool() const override { return true; }
    bool IsAudioTool() const override { return false; }
    bool KeepsClip() const override { return false; }
    int GetSelectionState() const override;
    void SetSelectionState(int state) override;
    bool SetAspect(int aspect) override;
    void Activate(bool active, bool following) override;
    void UpdateDisplay() override;

    void SetMode(int mode);
    int GetMode() const { return _mode; }
    void SetClip(Clip* clip);
    Clip* GetClip() const { return _clip.Get(); }
    void ResetOverlayTrackButton();
    bool ApplyToInsertedClips();

private:
    Clip* FindClip();

    DibButton _pip_button, _chroma_button;
    std::unique_ptr<PipPanel> _pip_panel;
    std::unique_ptr<OverlayPanel> _chroma_panel;
    int32_t _mode = kNoMode;
    RefPtr<Clip> _clip;
    POINT _panel_origin{};
};

}  // namespace fw
