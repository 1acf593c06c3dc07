#include "titler/control/editor_messages.h"

#include "platform/object/trace.h"
#include "platform/ui/app.h"
#include "platform/ui/dialog.h"
#include "titler/control/control_module.h"
#include "titler/ui/frame/folio_frame.h"
#include "titler/ui/kit/cursors.h"

namespace fw::titler {

namespace {
// The system command that closes a window.
constexpr WPARAM kSystemClose = 0xF060;
}  // namespace

void EditorMessages::ShowMessage(const std::string& text, bool as_box) {
    if (!fw::IsUiThread()) {
        TracePrintf("%s: %s\n", as_box ? "warning" : "status", text.c_str());
        return;
    }
    if (as_box)
        KiroModule::Get().DoMessageBox(text, MB_OK | MB_ICONWARNING);
    else
        ShowStatusText(text);
}

void EditorMessages::ShowFatal(const std::string& text) {
    if (!fw::IsUiThread()) {
        TracePrintf("error: %s\n", text.c_str());
        return;
    }
    KiroModule::Get().DoMessageBox(text, MB_OK | MB_ICONSTOP);
}

bool EditorMessages::CloseEditor(const std::string& text) {
    FOLIO_FRAME* frame = FOLIO_FRAME::Get();
    if (!frame || !frame->m_hWnd)
        return false;
    if (!text.empty() && fw::IsUiThread())
        KiroModule::Get().DoMessageBox(text, MB_OK | MB_ICONERROR);
    frame->SetClosingState(-1);
    frame->PostMessage(WM_SYSCOMMAND, kSystemClose, 0);
    return true;
}

}  // namespace fw::titler
