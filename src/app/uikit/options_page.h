#pragma once

#include "app/uikit/property_page.h"

namespace fw {

// The base of every options page: it loads its settings the first time it is shown and writes
// them back after the sheet closed, when it was loaded and the sheet closed with OK.
class OptionsPage : public TPropertyPage {
public:
    static constexpr size_t kTitleLength = 100;

    OptionsPage(UINT template_id, UINT title_id);
    ~OptionsPage() override = default;

    // Fills the page's members from the settings.
    virtual void LoadOptions() {}
    // Writes the members back after the sheet closed with `result` (only IDOK writes anything).
    virtual void StoreOptions(int result) { (void)result; }
    int IsLoaded() const { return _loaded; }
    BOOL OnSetActive() override;
    const char* Title() const { return _title; }

private:
    int _loaded = 0;
    char _title[kTitleLength] = {};
};

// The program's options sheet under the caption `caption_id`, opened at page `start` over `parent`
// and run to its end: true when the user closed it with OK. The shell installs how it opens when
// the program is loaded; without it nothing is shown and the answer is false.
using OptionsSheetRunner = bool (*)(UINT caption_id, CWnd* parent, int start);
void InstallOptionsSheet(OptionsSheetRunner run);
bool RunOptionsSheet(UINT caption_id, CWnd* parent, int start);

}  // namespace fw
