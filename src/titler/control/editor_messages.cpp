#include "titler/control/editor_messages.h"

#include "platform/object/trace.h"
#include "platform/ui/app.h"
#include "platform/ui/dialog.h"
#include "titler/control/control_module.h"
#include "titler/ui/kit/cursors.h"

namespace fw::titler {

void EditorMessages::ShowMessage(const std::string& text, bool as_box) {
    if (!fw::IsUiThread()) {
        TracePrintf("%s: %s\n", as_box ? "warning" : "status", text.c_str());
        return;
    }
    if (as_box)
        ::MessageBox(nullptr, text, KiroModule::ApplicationName(), MB_OK | MB_ICONWARNING);
    else
        ShowStatusText(text);
}

void EditorMessages::ShowFatal(const std::string& text) {
    if (!fw::IsUiThread()) {
        TracePrintf("error: %s\n", text.c_str());
        return;
    }
    ::MessageBox(nullptr, text, KiroModule::ApplicationName(), MB_OK | MB_ICONSTOP);
}

}  // namespace fw::titler
