#pragma once

#include <memory>

#include "app/tools/tool.h"
#include "resources/skin_ids.h"

namespace fw {

// The title tool of the toolbox: it holds the titler control's window, in which the title
// editor is shown, and starts editing the pending title when it becomes the current tool.
class KiroTool : public Tool {
public:
    static constexpr UINT kToolId = 10009;
    static constexpr uint32_t kSkin = ids::kSkinToolKiro;
    static constexpr UINT kControlId = 2657;
    static constexpr uint32_t kControlKey = 0x0AFFFF;
    static constexpr uint32_t kPreviewKey = 0x64FFFF;
    // Posted to itself once editing has started.
    static constexpr UINT kMsgStepAside = WM_APP + 0x124;

    virtual BOOL Create(CWnd* parent, int x, int y);
    using Tool::Create;
    bool InitializeSkin() override;
    void Activate(bool active, bool following) override;
    int GetClipKind() const override { return 3; }
    bool IsVideoTool() const override { return true; }
    // The preview rectangle in screen coordinates.
    RECT GetPreviewScreenRect() const;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    // The window the editor stands in and its area there.
    CWnd* EditorParent() const;
    RECT EditorArea() const;

    RECT _control_rect{0, 0, 0, 0};
    RECT _preview_rect{0, 0, 0, 0};
};

std::unique_ptr<Tool> CreateKiroTool(CWnd* toolbox, int x, int y);

}  // namespace fw
