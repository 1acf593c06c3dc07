#include "app/tools/kiro_tool.h"

#include "app/model/titler/titler.h"
#include "app/uikit/main_windows.h"
#include "app/uikit/top_bar.h"
#include "platform/object/trace.h"

namespace fw {

BOOL KiroTool::Create(CWnd* parent, int x, int y) { return Tool::Create(kToolId, "Kiro Tool", parent, x, y); }

bool KiroTool::InitializeSkin() {
    if (!LoadSkin(kSkin)) {
        TracePrintf("KiroTool::InitializeSkin - Failed to load skin\n");
        return false;
    }
    if (!Tool::InitializeSkin()) {
        FreeSkin();
        return false;
    }
    const std::string reference = GetReferenceLayerName();
    GetSkinRect(reference, kControlKey, _control_rect);
    GetSkinRect(reference, kPreviewKey, _preview_rect);
    // The editor needs more room than the tool has: while a title is edited its window stands
    // over the main view, hidden the rest of the time.
    if (!GetTitler().CreateEditorWindow(EditorParent(), EditorArea(), kControlId))
        TracePrintf("KiroTool::InitializeSkin - the titler control cannot be made\n");
    GetTitler().ShowEditorWindow(false);
    FreeSkin();
    return true;
}

RECT KiroTool::GetPreviewScreenRect() const {
    CRect rect(_preview_rect);
    ClientToScreen(&rect);
    return rect;
}

CWnd* KiroTool::EditorParent() const {
    CWnd* view = MainView();
    return view ? view : const_cast<KiroTool*>(this);
}

RECT KiroTool::EditorArea() const {
    CWnd* parent = EditorParent();
    CRect area;
    parent->GetClientRect(&area);
    if (parent == this)
        return _control_rect;
    // Below the main view's top bar.
    CWnd* view = parent;
    if (CWnd* bar = MainViewTopBar(); bar && bar->m_hWnd && bar->IsWindowVisible()) {
        CRect top;
        bar->GetWindowRect(&top);
        view->ScreenToClient(&top);
        area.top = std::max<LONG>(area.top, top.bottom);
    }
    return area;
}

void KiroTool::Activate(bool active, bool following) {
    Tool::Activate(active, following);
    if (!active)
        return;
    GetTitler().PlaceEditorWindow(EditorArea());
    GetTitler().ShowEditorWindow(true);
    if (!GetTitler().StartEditing()) {
        GetTitler().ShowEditorWindow(false);
        return;
    }
    // The editor takes the tool's place: once the toolbox has laid itself out for the tool, the
    // tool and the toolbox step aside.
    PostMessage(kMsgStepAside);
}

LRESULT KiroTool::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kMsgStepAside) {
        if (GetTitler().IsEditing()) {
            ShowWindow(SW_HIDE);
            if (CWnd* toolbox = GetParent(); toolbox && toolbox != EditorParent())
                toolbox->ShowWindow(SW_HIDE);
            GetTitler().ShowEditorWindow(true);
        }
        return 0;
    }
    return Tool::WindowProc(message, wparam, lparam);
}

std::unique_ptr<Tool> CreateKiroTool(CWnd* toolbox, int x, int y) {
    auto tool = std::make_unique<KiroTool>();
    if (!tool->Create(toolbox, x, y)) {
        TracePrintf("CreateKiroTool - the title tool's window cannot be made\n");
        return nullptr;
    }
    return tool;
}

}  // namespace fw
