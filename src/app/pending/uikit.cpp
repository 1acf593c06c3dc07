#include "app/pending/uikit.h"

#include "app/shell/astring.h"
#include "platform/ui/app.h"
#include "platform/ui/dialog.h"
#include "resources/string_ids.h"

namespace fw {

int ShowMessageBox(const std::string& text, const std::string& caption, UINT style, int, int) {
    AString shown(text);
    shown.ReplaceProductToken();
    AString title(caption);
    if (title.empty()) title = AString::LoadResourceString(ids::kAppTitle, false, true);
    title.ReplaceProductToken();
    CWnd* main = AfxGetMainWnd();
    return ::MessageBox(main != nullptr ? main->m_hWnd : nullptr, shown, title, style);
}

}  // namespace fw
