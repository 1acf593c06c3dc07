/*
 * Runs the two modal options sheets and keeps, for each, the page last shown during this run of
 * the program. A static table of makers builds fresh pages for every DoModal, and _table_index
 * translates between visible tabs and places in that table, since a maker may leave its page out.
 * Once the dialog has closed, the loaded pages store their values first; only then, after OK, are
 * the main view and the make-movie panel refreshed. RunSheet is registered at startup so that the
 * output sheet can be opened from elsewhere.
 */
#include "app/shell/options/options_sheet.h"
#include "app/shell/options/options_make_disc_page.h"
#include "app/shell/options/options_make_video_page.h"

#include <cstring>

#include "app/export/conformer.h"
#include "app/export/movie_maker_wnd.h"
#include "app/export/options_make_file_page.h"
#include "app/export/options_make_mpeg_page.h"
#include "app/export/options_streaming_pages.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/shell/kestova_app.h"
#include "app/shell/kestova_view.h"
#include "app/shell/options/options_capture_format_page.h"
#include "app/shell/options/options_capture_source_page.h"
#include "app/shell/options/options_cd_voiceover_page.h"
#include "app/shell/options/options_edit_page.h"
#include "resources/command_ids.h"

namespace fw {

namespace {

// The output panels open the sheet through the kit.
bool RunSheet(UINT caption_id, CWnd* parent, int start) {
    OptionsSheet sheet(caption_id, parent, start);
    return sheet.DoModal() == IDOK;
}
// The comma expression is there for its side effect: InstallOptionsSheet runs during static
// initialization, and the constant itself is not read.
[[maybe_unused]] const bool kOptionsSheetInstalled = (InstallOptionsSheet(&RunSheet), true);

constexpr UINT kHelpButton = 9, kHelpCommand = ids::kCommandHelpTopics;

}  // namespace

// ---- The sheets ---------------------------------------------------------------------------------

OptionsSheetBase::OptionsSheetBase(UINT caption_id, CWnd* parent, int start, int page_count, int& last_page,
                                   std::vector<PageMaker> makers)
    : TPropertySheet(caption_id, parent, 0), _last_page(last_page), _makers(std::move(makers)) {
    // The start selector counts from 1 and the table from 0, so 3 picks place 2. A value out of
    // range, such as 0, keeps the remembered page. _last_page refers to the sheet's static, so the
    // choice outlives this object.
    if (start >= 1 && start <= page_count) _last_page = start - 1;
}

INT_PTR OptionsSheetBase::DoModal() {
    // The sheet is given bare pointers, so this vector must own the pages until the dialog has
    // closed and they have stored their options.
    std::vector<std::unique_ptr<OptionsPage>> pages;
    _table_index.clear();
    for (size_t i = 0; i < _makers.size(); ++i) {
        if (!_makers[i]) continue;
        if (auto page = _makers[i]()) {
            pages.push_back(std::move(page));
            // If the maker at place 1 answers null, places 0 and 2 become tabs 0 and 1, and the
            // index reads {0, 2}.
            _table_index.push_back(static_cast<int>(i));
        }
    }
    for (auto& page : pages) AddPage(page.get());
    SetActivePage(TabOf(_last_page));
    KestovaApp* app = GetApp();
    KestovaView* view = app ? app->GetMainView() : nullptr;
    if (view) view->EnableWindow(FALSE);
    const INT_PTR result = TPropertySheet::DoModal();
    // This runs after Cancel too: each loaded page gets the result and has to decide from it what
    // to keep.
    for (auto& page : pages)
        if (page->IsLoaded()) page->StoreOptions(static_cast<int>(result));
    if (view) view->EnableWindow(TRUE);
    if (result == IDOK) {
        if (view) view->RefreshAfterOptions();
        AfterOk();
    }
    return result;
}

BOOL OptionsSheetBase::OnInitDialog() {
    TPropertySheet::OnInitDialog();
    // The choice made in DoModal is repeated now that the tab control exists; with -1 the sheet
    // stays as it opened.
    if (GetTabControl() && _last_page >= 0) SetActivePage(TabOf(_last_page));
    AString caption = GetWindowText();
    caption.ReplaceProductToken();
    SetWindowText(caption);
    return TRUE;
}

BOOL OptionsSheetBase::OnCommand(WPARAM wparam, LPARAM lparam) {
    const UINT id = LOWORD(wparam);
    if (id == kHelpButton || id == kHelpCommand) {
        ShowHelpTopic(static_cast<unsigned>(HelpContext()));
        return TRUE;
    }
    return TPropertySheet::OnCommand(wparam, lparam);
}

void OptionsSheetBase::OnPageActivated(int index) {
    // A negative index stands for the tab that is active now. The place in the table is
    // remembered, not the tab, so it stays right when pages are left out.
    const int tab = index < 0 ? GetActiveIndex() : index;
    if (tab >= 0 && tab < static_cast<int>(_table_index.size())) _last_page = _table_index[static_cast<size_t>(tab)];
}

int OptionsSheetBase::TabOf(int table_index) const {
    for (size_t tab = 0; tab < _table_index.size(); ++tab)
        if (_table_index[tab] == table_index) return static_cast<int>(tab);
    // This is also the answer for -1, so a first opening shows the first tab.
    return 0;
}

OptionsSheet::OptionsSheet(UINT caption_id, CWnd* parent, int start)
    : OptionsSheetBase(caption_id, parent, start, kPageCount, LastPageIndex(), Makers()) {}

int& OptionsSheet::LastPageIndex() {
    static int last = -1;
    return last;
}

// The table is built on the first call and handed out by reference; each sheet copies it when it
// is constructed, so later changes reach only sheets made afterwards.
std::vector<PageMaker>& OptionsSheet::Makers() {
    // Tape, file, MPEG, RealMedia, Windows Media and disc: their pages come with make movie.
    static std::vector<PageMaker> makers{[] { return std::make_unique<OptionsMakeVideoPage>(); },
                                         [] { return std::make_unique<OptionsMakeFilePage>(); },
                                         [] { return std::make_unique<OptionsMakeMpg2Page>(); },
                                         [] { return std::make_unique<OptionsRealMediaPage>(); },
                                         [] { return std::make_unique<OptionsWindowMediaPage>(); },
                                         [] { return std::make_unique<OptionsMakeDiscPage>(); }};
    return makers;
}

void OptionsSheet::AfterOk() {
    // The window is not made for this, and a make that runs is not broken off.
    MovieMakerWnd* maker = GetMovieMakerWnd(false);
    Conformer* panel = maker ? maker->GetConformer() : nullptr;
    if (panel && panel->GetState() == IDLE) panel->Reload();
}

int OptionsSheet::HelpContext() const {
    static constexpr int kContexts[kPageCount] = {5, 6, 7, 8, 9, 11};
    const int index = LastPage();
    // Place 5 gives 11, while place 0 and the initial -1 both give 5.
    return index >= 1 && index <= 5 ? kContexts[index] : 5;
}

OptionsSheet2::OptionsSheet2(UINT caption_id, CWnd* parent, int start)
    : OptionsSheetBase(caption_id, parent, start, kPageCount, LastPageIndex(), Makers()) {}

int& OptionsSheet2::LastPageIndex() {
    static int last = -1;
    return last;
}

std::vector<PageMaker>& OptionsSheet2::Makers() {
    static std::vector<PageMaker> makers{[] { return std::make_unique<OptionsCaptureSourcePage>(); },
                                         [] { return std::make_unique<OptionsCaptureFormatPage>(); },
                                         [] { return std::make_unique<OptionsEditPage>(); },
                                         [] { return std::make_unique<OptionsCdVoiceoverPage>(); }};
    return makers;
}

int OptionsSheet2::HelpContext() const {
    const int index = LastPage();
    // Places 1 to 3 give contexts 2 to 4; place 0 and the initial -1 both give 1.
    return index >= 1 && index <= 3 ? index + 1 : 1;
}

}  // namespace fw
