/*
 * Gives options pages their caption and first-time loading, and forwards requests for the whole
 * sheet to an installed function.
 */
#include "app/uikit/options_page.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "app/foundation/astring.h"

namespace fw {

OptionsPage::OptionsPage(UINT template_id, UINT title_id) : TPropertyPage(template_id) {
    const AString title = AString::LoadResourceString(title_id);
    if (!title.empty()) {
        // Keeps one of the 100 bytes for the terminator: a title of 120 bytes is cut to 99.
        const size_t length = std::min(title.size(), kTitleLength - 1);
        std::memcpy(_title, title.data(), length);
        _title[length] = '\0';
        m_strCaption = _title;
    }
}

BOOL OptionsPage::OnSetActive() {
    if (!_loaded) {
        // The members must be filled before UpdateData(FALSE), which copies them into the
        // controls.
        LoadOptions();
        _loaded = 1;
        UpdateData(FALSE);
    }
    return TPropertyPage::OnSetActive();
}

namespace {

std::atomic<OptionsSheetRunner> g_options_sheet{nullptr};

}  // namespace

void InstallOptionsSheet(OptionsSheetRunner run) { g_options_sheet.store(run); }

bool RunOptionsSheet(UINT caption_id, CWnd* parent, int start) {
    const OptionsSheetRunner run = g_options_sheet.load();
    return run && run(caption_id, parent, start);
}

}  // namespace fw
