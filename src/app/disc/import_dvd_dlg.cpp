/*
 * Builds a skinned DVD import dialog on top of the system's folder browser. Browse opens the
 * browser; its first event hooks the window and creates the controls, and each later selection
 * tries to open the folder as a disc and refills the title list. The hook passes the window's
 * messages on to the dialog's playback and import methods. Picking a title only stores its number;
 * LoadTitle brings it into the preview when playback or the slider needs it. Import queues the
 * ticked titles, runs the progress dialog and closes the browser. A separate template dialog at
 * the end forwards its list selection to a target window.
 */
#include "app/disc/import_dvd_dlg.h"

#include <cstdio>

#include "app/disc/disc_title_preview.h"
#include "app/disc/dvd_title_import.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/uikit/file_dialogs.h"
#include "app/uikit/fonts.h"
#include "app/uikit/progress_dialog.h"
#include "app/uikit/tip_text.h"
#include "platform/object/trace.h"
#include "platform/ui/folder_browser.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

// These keys select marks in the skin. kWholeKey marks the entire dialog, whose top left corner is
// the zero point for the other marks.
constexpr uint32_t kWholeKey = 0x00FF00;
constexpr uint32_t kTitleListKey = 0x006E00;
constexpr uint32_t kTreeKey = 0x006400;
constexpr uint32_t kVideoKey = 0xFFFF00;
constexpr uint32_t kBaseNameKey = 0xFFFF14;
constexpr uint32_t kSliderKey = 0xFF0000;
constexpr uint32_t kSliderThumbKey = 0x0028FF;

// One button: its control id, the key of its place in the skin and its creation flags. An entry's
// index is also the button's index in _buttons, which BuildControls and GetButton both rely on.
struct ButtonSpec {
    UINT id;
    uint32_t key;
    uint32_t flags;
};
// In the order of the dialog's button table.
constexpr ButtonSpec kButtonSpecs[] = {
    {ImportDvdDlg::kImport, 0x0032FF, 0},
    {ImportDvdDlg::kClose, 0x003CFF, 0},
    {ImportDvdDlg::kPlay, 0x0000FF, DibButton::kCheckable},
    {ImportDvdDlg::kStop, 0x000AFF, 0},
    {ImportDvdDlg::kFastForward, 0x001EFF, 0},
    {ImportDvdDlg::kRewind, 0x0014FF, 0},
    {ImportDvdDlg::kDestinationButton, 0x0046FF, 0},
};

// One label, with the same index rule towards _labels. The text of string_id is only the first one
// for the time and the destination folder, which UpdatePosition and SetDestination overwrite.
struct LabelSpec {
    UINT id;
    uint32_t key;
    UINT string_id;
};
// The time display is the fifth, the destination folder the seventh (see the getters).
constexpr LabelSpec kLabelSpecs[] = {
    {ImportDvdDlg::kTitlesLabel, 0x0A0A0A, 54751},
    {ImportDvdDlg::kFolderLabel, 0x141414, 54752},
    {ImportDvdDlg::kPreviewLabel, 0x3C3C3C, 54755},
    {ImportDvdDlg::kNameLabel, 0x1E1E1E, 54753},
    {ImportDvdDlg::kTime, 0x000000, 50345},
    {ImportDvdDlg::kDestinationLabel, 0x464646, 54771},
    {ImportDvdDlg::kDestinationFolder, 0x505050, 54772},
};

std::string Text(UINT id) {
    return AString::LoadResourceString(id);
}

// The rectangle of a "Window reference" mark, moved by the whole dialog's origin.
bool PlacedReference(Skin& skin, uint32_t key, RECT& placed) {
    RECT whole{}, rect{};
    if (!skin.GetWindowReference(kWholeKey, whole) || !skin.GetWindowReference(key, rect))
        return false;
    // With the whole dialog at left 10, top 20, a mark from (110, 70) to (210, 90) lands at (100,
    // 50) to (200, 70). On failure `placed` keeps its old value, so callers test the result.
    placed =
        RECT{rect.left - whole.left, rect.top - whole.top, rect.right - whole.left, rect.bottom - whole.top};
    return true;
}

}  // namespace

// ---- The hook --------------------------------------------------------------------------------------

LRESULT ImportDvdHook::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    // A case that returns ends the message here; one that breaks still lets the base class see it.
    switch (message) {
        case WM_ERASEBKGND: {
            CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wparam));
            if (dc && _dialog.GetBackgroundBitmap().IsValid())
                const_cast<XBitmap&>(_dialog.GetBackgroundBitmap()).Draw(dc);
            // TRUE reports the background as erased, so no default erase follows.
            return TRUE;
        }
        case WM_DRAWITEM: {
            auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lparam);
            if (!item)
                break;
            // Owner-drawn controls ask their parent to paint them, and the parent is the system's
            // browser window, which does not know them. The id in wparam finds the control here.
            if (DibButton* button = _dialog.GetButton(UINT(wparam))) {
                button->DrawItem(item);
                return TRUE;
            }
            if (wparam == ImportDvdDlg::kTitleList && _dialog.GetTitleList().m_hWnd) {
                _dialog.GetTitleList().DrawItem(item);
                return TRUE;
            }
            break;
        }
        case WM_COMMAND:
            OnCommand(wparam, lparam);
            break;
        case WM_TIMER:
            if (wparam == ImportDvdDlg::kPositionTimer)
                _dialog.UpdatePosition();
            break;
        case MSG_SLIDER_MOVED:
            if (wparam == ImportDvdDlg::kSlider)
                _dialog.OnSliderMoved(int(lparam));
            break;
        case MSG_EDIT_DONE:
            // This message carries the control id in lparam, while MSG_SLIDER_MOVED carries it in
            // wparam.
            if (lparam == ImportDvdDlg::kBaseName)
                _dialog.SetBaseName(_dialog.GetBaseNameEdit().GetWindowText());
            break;
        default:
            break;
    }
    return TDialogBgdHook::WindowProc(message, wparam, lparam);
}

void ImportDvdHook::OnCommand(WPARAM wparam, LPARAM) {
    const UINT id = LOWORD(wparam);
    const UINT code = HIWORD(wparam);
    if (id == ImportDvdDlg::kTitleList) {
        if (code == LBN_SELCHANGE) {
            XCheckListBox& list = _dialog.GetTitleList();
            const int selected = list.GetCurSel();
            // The list is sorted, so a row's index says nothing about its title; the title number
            // is in the item data. A negative index means that no row is selected.
            if (selected >= 0)
                _dialog.SelectTitle(int(list.GetItemData(selected)));
        }
        return;
    }
    if (code != BN_CLICKED)
        return;
    switch (id) {
        case ImportDvdDlg::kPlay:
            // The button toggles. A fast forward or rewind is not kStatePlaying, so a click during
            // one goes to the other branch and turns it into normal playback.
            if (_dialog.GetPlayState() == ImportDvdDlg::kStatePlaying) {
                _dialog.Pause();
            } else {
                // Play sets no speed itself, and LoadTitle does so only for a new title, so the
                // speed left by a scan has to be cleared here.
                if (DiscTitlePlayee* preview = _dialog.GetPreview())
                    preview->SetSpeed(0);
                _dialog.StartPositionTimer();
                _dialog.Play();
            }
            break;
        case ImportDvdDlg::kStop:
            _dialog.Stop();
            break;
        case ImportDvdDlg::kRewind:
            _dialog.StartPositionTimer();
            _dialog.Rewind();
            break;
        case ImportDvdDlg::kFastForward:
            _dialog.StartPositionTimer();
            _dialog.FastForward();
            break;
        case ImportDvdDlg::kImport:
            _dialog.Import();
            break;
        case ImportDvdDlg::kClose:
            // Posted rather than sent, so that this handler returns before the window it runs for
            // is closed.
            if (CWnd* browser = _dialog.GetBrowserWindow())
                browser->PostMessage(WM_CLOSE, 0, 0);
            break;
        case ImportDvdDlg::kDestinationButton:
            _dialog.BrowseDestination();
            break;
        default:
            break;
    }
}

// ---- The dialog ------------------------------------------------------------------------------------

ImportDvdDlg::ImportDvdDlg(CWnd* parent)
    : ImportDvdJob(nullptr, parent), _parent_window(parent), _hook(*this) {}

ImportDvdDlg::~ImportDvdDlg() {
    if (_hook.IsHooked())
        _hook.HookWindow(nullptr);
}

// Blocks until the folder browser closes and returns 1 with _folder set, or 2 when no folder was
// chosen.
int ImportDvdDlg::Browse(UINT title_id, const std::string& initial_folder) {
    _title_text = Text(title_id);
    _initial_folder = initial_folder;
    BROWSEINFO info;
    info.hwndOwner = _parent_window ? _parent_window->m_hWnd : nullptr;
    info.lpszTitle = _title_text;
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    // Without an initial folder no callback is set, so OnBrowserEvent does not run and the window
    // stays the plain folder browser.
    if (!initial_folder.empty())
        info.lpfn = [this](HWND window, UINT event, LPARAM param) {
            return OnBrowserEvent(window, event, param);
        };
    const std::optional<std::string> chosen = SHBrowseForFolder(info);
    // The window is gone: so are its controls, the timer and the preview.
    if (_hook.IsHooked())
        _hook.HookWindow(nullptr);
    // Detaching drops the dead window handles, so that the m_hWnd tests in the other methods hold
    // and a later Browse can create the controls again.
    _tips.Detach();
    for (DibButton& button : _buttons)
        button.Detach();
    for (XStatic& label : _labels)
        label.Detach();
    _slider.Detach();
    _title_list.Detach();
    _base_name_edit.Detach();
    _browser = nullptr;
    _timer_running = false;
    // The importer lives inside the preview, so the base class has to let go of it before the
    // preview is destroyed.
    SetImporter(nullptr);
    _preview.reset();
    if (!chosen)
        return 2;
    _folder = *chosen;
    return 1;
}

int ImportDvdDlg::OnBrowserEvent(HWND window, UINT event, LPARAM param) {
    if (event == BFFM_INITIALIZED) {
        _browser = CWnd::FromHandle(window);
        // The hook comes before the controls, so that their first paint requests already reach the
        // dialog. The initial selection comes last, because the change it causes opens a disc and
        // needs the preview and the list.
        _hook.HookWindow(_browser);
        SetParentWindow(_browser);
        BuildControls();
        if (!_initial_folder.empty())
            ::SendMessage(window, BFFM_SETSELECTION, TRUE, reinterpret_cast<LPARAM>(_initial_folder.c_str()));
    } else if (event == BFFM_SELCHANGED) {
        const char* path = reinterpret_cast<const char*>(param);
        // An entry without a path leaves the title list as it is.
        if (path && *path)
            OpenFolder(path);
    }
    return 0;
}

// A folder that is no readable disc gives a count of 0, which empties the list. Only a folder that
// opened is remembered as the source folder.
void ImportDvdDlg::OpenFolder(const std::string& path) {
    int count = 0;
    if (_preview && _preview->OpenDisc(path)) {
        if (Settings* settings = GetSettings())
            settings->SetImportDvdSourceFolder(path);
        count = _preview->GetImport().GetTitleCount();
    }
    FillTitleList(count);
}

void ImportDvdDlg::FillTitleList(int count) {
    if (!_title_list.m_hWnd)
        return;
    _title_list.ResetContent();
    // The resource text serves as a printf format and has to hold exactly one int conversion.
    const std::string pattern = Text(ids::kImportDvdTitle);
    for (int n = 1; n <= count; ++n) {
        char text[128];
        std::snprintf(text, sizeof text, pattern.c_str(), n);
        // AddString returns the row where the sorted list put the text, which need not be n - 1,
        // so the title number is stored with that row.
        const int index = _title_list.AddString(text);
        if (index >= 0)
            _title_list.SetItemData(index, DWORD_PTR(n));
    }
}

bool ImportDvdDlg::BuildControls() {
    CWnd* browser = _browser;
    // Keeps the background drawn by the hook from painting over the child controls.
    browser->ModifyStyle(0, WS_CLIPCHILDREN);
    // Leaving here means no controls and no preview; the other methods cope with that through
    // their checks for null pointers and window handles.
    if (!_skin.Load(kSkin)) {
        TracePrintf("ImportDvdDlg::BuildControls - Failed to load skin\n");
        return false;
    }
    RECT whole{};
    _skin.GetWindowReference(kWholeKey, whole);
    if (_skin.GetLayerImage("Background", _background, whole, 24, false))
        _background_bitmap.CopyFromDib(_background);

    // The window takes the dialog's size; its own title, buttons and question are not shown.
    CRect window_rect, client;
    browser->GetWindowRect(&window_rect);
    browser->GetClientRect(&client);
    // The skin measures the client area, so the frame is added: a skin 600 wide in a window of 410
    // with a client area of 400 needs 610.
    const int width = (whole.right - whole.left) + window_rect.Width() - client.Width();
    const int height = (whole.bottom - whole.top) + window_rect.Height() - client.Height();
    browser->SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_SHOWWINDOW);
    browser->CenterWindow(_parent_window);
    browser->SetWindowText(_title_text);
    for (int id : {IDOK, IDCANCEL, kFolderBrowserTitle}) {
        if (CWnd* own = browser->GetDlgItem(id))
            own->ShowWindow(SW_HIDE);
    }

    for (size_t i = 0; i < std::size(kButtonSpecs); ++i) {
        const ButtonSpec& spec = kButtonSpecs[i];
        // Only these two buttons get a drawn caption; 0 leaves the others with the picture from
        // the skin.
        const UINT caption = spec.id == kImport ? 54750 : spec.id == kClose ? 50227 : 0;
        _buttons[i].CreateFromSkin(spec.flags, spec.id, 0, browser, _skin, kWholeKey, spec.key, &_background,
                                   DibButton::kNoOffset, false, false);
        if (caption && _buttons[i].m_hWnd)
            _buttons[i].RenderText(caption, RGB(128, 128, 128));
    }

    Fonts* fonts = GetFonts();
    for (size_t i = 0; i < std::size(kLabelSpecs); ++i) {
        const LabelSpec& spec = kLabelSpecs[i];
        XStatic& label = _labels[i];
        label.CreateAtWindowReference(spec.id, spec.string_id, browser, _skin, kWholeKey, spec.key,
                                      &_background_bitmap);
        if (fonts)
            label.SetTextFont(spec.id == kTime ? fonts->GetCourier14() : fonts->GetText14());
        label.SetFormat(DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX |
                        (spec.id == kDestinationFolder ? DT_PATH_ELLIPSIS
                         : spec.id == kTime            ? DT_CENTER
                                                       : DT_LEFT));
    }

    // The album's folder comes first, then the capture folder from the settings.
    std::string destination = _album_source ? _album_source() : std::string();
    if (destination.empty()) {
        if (Settings* settings = GetSettings())
            destination = settings->GetCaptureFolder();
    }
    // Has to follow the label loop, since it writes the path into the destination label.
    SetDestination(destination);

    RECT placed{};
    if (PlacedReference(_skin, kBaseNameKey, placed)) {
        _base_name_edit.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, placed, browser,
                               kBaseName);
        if (fonts)
            _base_name_edit.SetFont(fonts->GetDialogFont());
        _base_name_edit.SetWindowText(GetBaseName());
    }
    _slider.CreateFromSkin(kSlider, browser, _skin, kSliderKey, kSliderThumbKey, true, false, false, nullptr);
    // An empty range until LoadTitle knows the duration of a title.
    _slider.SetRange(0, 0);

    if (PlacedReference(_skin, kTitleListKey, placed)) {
        // Owner drawing sends WM_DRAWITEM to the hook. LBS_HASSTRINGS makes the list keep the
        // texts all the same, which sorting by text needs.
        _title_list.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY | LBS_SORT | LBS_OWNERDRAWFIXED |
                               LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT,
                           placed, browser, kTitleList);
        if (fonts)
            _title_list.SetFont(fonts->GetText14());
    }
    if (PlacedReference(_skin, kTreeKey, placed)) {
        // The browser's own folder tree is kept and only moved to its place in the skin, so its
        // selection events go on working.
        if (CWnd* tree = browser->GetDlgItem(kFolderBrowserTree)) {
            tree->SetWindowPos(nullptr, placed.left, placed.top, placed.right - placed.left,
                               placed.bottom - placed.top, SWP_NOZORDER | SWP_SHOWWINDOW);
        }
    }

    _preview = std::make_unique<DiscTitlePlayee>();
    // The job and the preview share one importer, so the disc opened for the preview is also the
    // one that gets copied.
    SetImporter(&_preview->GetImport());
    if (PlacedReference(_skin, kVideoKey, placed))
        _preview->CreateViewer(placed, browser);

    // Each control's tip is the string of its id.
    if (_tips.Create(browser)) {
        for (DibButton& button : _buttons) {
            if (button.m_hWnd) {
                const std::string tip = ControlIdTip(button.m_hWnd);
                if (!tip.empty())
                    _tips.AddTool(&button, tip.c_str());
            }
        }
        // Tips are on unless the settings exist and switch them off.
        _tips.Activate(!GetSettings() || GetSettings()->GetToolTips() != 0);
    }
    // The last mark has been read. The background stays in a member, as the buttons were given a
    // pointer to it.
    _skin.Unload();
    browser->Invalidate(TRUE);
    return true;
}

// Gives null for an unknown id and for a button without a window. The hook uses this to tell
// buttons from other owner-drawn controls.
DibButton* ImportDvdDlg::GetButton(UINT id) {
    for (size_t i = 0; i < std::size(kButtonSpecs); ++i) {
        if (kButtonSpecs[i].id == id)
            return _buttons[i].m_hWnd ? &_buttons[i] : nullptr;
    }
    return nullptr;
}

void ImportDvdDlg::SetDestination(const std::string& path) {
    ImportDvdJob::SetDestination(path);
    XStatic& label = GetDestinationFolderLabel();
    if (label.m_hWnd) {
        label.SetWindowText(GetDestination());
        label.Invalidate(TRUE);
    }
}

void ImportDvdDlg::SetPlayButton(bool second_state) {
    if (DibButton* play = GetButton(kPlay))
        play->SetChecked(second_state);
}

// Only notes the choice and stops the preview; the title is loaded on the next Play, scan or
// slider move. Choosing the same title again leaves its playback alone.
void ImportDvdDlg::SelectTitle(int n) {
    if (n == _selected_title)
        return;
    _selected_title = n;
    _play_state = kStateNone;
    SetPlayButton(false);
    if (_preview)
        _preview->Stop();
}

// Does nothing while the chosen title is already loaded, so Play after Pause goes on from the same
// position. A new title starts at 0 with normal speed and gives the slider its range.
void ImportDvdDlg::LoadTitle() {
    if (!_preview || _selected_title == _loaded_title)
        return;
    const Timecode duration = _preview->GetImport().GetTitleDuration(_selected_title);
    if (_play_state >= kStatePlaying)
        _preview->Pause();
    _preview->SelectTitle(_selected_title);
    _loaded_title = _selected_title;
    _slider.SetRange(0, duration);
    _preview->Seek(0);
    _preview->SetSpeed(0);
}

void ImportDvdDlg::Play() {
    if (!_preview)
        return;
    // Must run before the state changes, since LoadTitle looks at the old state to decide whether
    // the preview has to be paused.
    LoadTitle();
    _play_state = kStatePlaying;
    SetPlayButton(true);
    _preview->Play();
}

void ImportDvdDlg::FastForward() {
    if (!_preview || _play_state == kStateForward)
        return;
    LoadTitle();
    _play_state = kStateForward;
    SetPlayButton(false);
    // Set after LoadTitle, which puts the speed back to 0 for a new title. Rewind follows the same
    // order with -2.
    _preview->SetSpeed(2);
    _preview->Play();
}

void ImportDvdDlg::Rewind() {
    if (!_preview || _play_state == kStateBackward)
        return;
    LoadTitle();
    _play_state = kStateBackward;
    SetPlayButton(false);
    _preview->SetSpeed(-2);
    _preview->Play();
}

void ImportDvdDlg::Pause() {
    if (!_preview)
        return;
    // Clears the scan speed first, so that playback resumed later runs normally. The state and the
    // button change only if the preview reports that it has paused.
    if (_play_state == kStateForward || _play_state == kStateBackward)
        _preview->SetSpeed(0);
    if (_preview->Pause()) {
        _play_state = kStatePaused;
        SetPlayButton(false);
    }
}

// The state ends as paused, not as kStateNone, with the position back at the start.
void ImportDvdDlg::Stop() {
    Pause();
    if (_preview)
        _preview->Seek(0);
}

// The flag keeps repeated clicks from setting the timer again. It stays set until Browse clears it
// after the window has gone.
void ImportDvdDlg::StartPositionTimer() {
    if (_timer_running || !_browser)
        return;
    _browser->SetTimer(kPositionTimer, 100);
    _timer_running = true;
}

void ImportDvdDlg::UpdatePosition() {
    // The flag keeps a nested call, raised while the slider or label is being updated, from
    // running the update again.
    if (_updating || !_preview)
        return;
    _updating = true;
    const bool scanning = _play_state == kStateForward || _play_state == kStateBackward;
    // During a scan that the preview runs by time, the position comes from UpdateTimedPosition;
    // otherwise it is simply read.
    _last_position =
        scanning && _preview->IsTimedRun() ? _preview->UpdateTimedPosition() : _preview->GetPosition();
    if (_slider.m_hWnd)
        _slider.SetPos(_last_position);
    XStatic& time = GetTimeLabel();
    if (time.m_hWnd) {
        time.SetWindowText(_last_position.FormatLong());
        time.Invalidate(TRUE);
    }
    _updating = false;
}

void ImportDvdDlg::OnSliderMoved(int position) {
    TracePrintf("Slider min=%d, max=%d, pos=%d\n", _slider.GetMin(), _slider.GetMax(), position);
    if (!_preview)
        return;
    // Loading comes first because it seeks to 0 for a new title, which would undo the slider's
    // position.
    LoadTitle();
    _preview->Seek(position);
    // Playback restarts from the new place at normal speed, so moving the slider during a scan
    // ends the scan.
    if (_play_state >= kStatePlaying) {
        _preview->SetSpeed(0);
        Play();
    }
}

void ImportDvdDlg::BrowseDestination() {
    FolderBrowser browser(_browser);
    if (browser.Browse(54771, GetDestination().c_str()) == IDOK)
        SetDestination(browser.Path());
}

void ImportDvdDlg::Import() {
    // One import per dialog: _importing blocks a second click while one runs, and _done stays set
    // after the run.
    if (_importing || _done || !Importer())
        return;
    // The preview and the copy use the same importer, so playback is halted before the titles are
    // queued.
    if (_preview) {
        Pause();
        _preview->Seek(0);
    }
    _importing = true;
    // Reads the field directly, so that a name counts even if no MSG_EDIT_DONE has arrived for it.
    if (_base_name_edit.m_hWnd)
        SetBaseName(_base_name_edit.GetWindowText());
    std::vector<int> ticked;
    for (int i = 0; _title_list.m_hWnd && i < _title_list.GetCount(); ++i) {
        // The tick decides, not the selected row, and the item data gives the title number.
        if (_title_list.GetCheck(i))
            ticked.push_back(int(_title_list.GetItemData(i)));
    }
    const int queued = QueueTitles(ticked);
    if (queued > 0 && CheckFreeSpace()) {
        ProgressDlg progress(Text(ids::kImportDvdProgress), std::string(), this, _browser);
        // Returns only when the progress dialog has closed, so both flags change after the copy
        // phase.
        progress.DoModal();
        _importing = false;
        _done = true;
        // Closing the browser ends the wait inside Browse, which then takes down the controls and
        // the preview.
        if (_browser)
            _browser->PostMessage(WM_CLOSE, 0, 0);
        if (_album_open)
            _album_open(_folder);
        return;
    }
    // Reached when nothing was queued or the space check failed; the dialog stays open and Import
    // can be tried again.
    _importing = false;
}

// ---- The template ----------------------------------------------------------------------------------

BOOL ImportDvdTemplate::OnInitDialog() {
    TDialog::OnInitDialog();
    InitializeSkin();
    // The check list stands left of the template's controls, over the dialog's height.
    RECT place{10, 10, 96, 162};
    // Converts the rectangle from dialog units to pixels, so that the list scales with the
    // dialog's font.
    MapDialogRect(&place);
    _titles.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_OWNERDRAWFIXED |
                       LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT,
                   place, this, ImportDvdDlg::kTitleList);
    if (Fonts* fonts = GetFonts())
        _titles.SetFont(fonts->GetText14());
    const std::string pattern = Text(ids::kImportDvdTitle);
    for (int n = 1; n <= kTitleCount; ++n) {
        char text[128];
        std::snprintf(text, sizeof text, pattern.c_str(), n);
        _titles.AddString(text);
    }
    return TRUE;
}

// The skin is held only while the base class and the buttons take their images from it.
bool ImportDvdTemplate::InitializeSkin() {
    if (!LoadSkin(kDialogSkin)) {
        TracePrintf("TDialog::InitializeSkin - Failed to load skin\n");
        return false;
    }
    TDialog::InitializeSkin();
    _buttons.Attach(*this);
    FreeSkin();
    return true;
}

BOOL ImportDvdTemplate::OnCommand(WPARAM wparam, LPARAM lparam) {
    if (LOWORD(wparam) == ImportDvdDlg::kTitleList && HIWORD(wparam) == LBN_SELCHANGE) {
        // Passes the change on as if it came from the target's own list. ImportDvdHook would then
        // read the selected row from the dialog's list, not from this one. Without a target window
        // the change is dropped here.
        if (_target && _target->m_hWnd)
            _target->SendMessage(WM_COMMAND, MAKEWPARAM(ImportDvdDlg::kTitleList, LBN_SELCHANGE),
                                 reinterpret_cast<LPARAM>(_titles.m_hWnd));
        return TRUE;
    }
    return TDialog::OnCommand(wparam, lparam);
}

void ImportDvdTemplate::OnOK() {
    FreeSkin();
    EndDialog(IDOK);
}

void ImportDvdTemplate::OnCancel() {
    UpdateData(TRUE);
}

}  // namespace fw
