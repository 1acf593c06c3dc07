/*
 * Builds the controls of the editing page, fills its values from the settings and writes them back
 * on OK. The three time-code controls are made in code at the places of template controls, with
 * the dialog skin's look or, failing that, a plain one. UpdateData moves the values between
 * controls and members, and leaving the page reads the controls a last time, because StoreOptions
 * works from the members alone. Copies of some loaded values let StoreOptions disturb the
 * storyboard, the library and the player only when the value they depend on has changed.
 */
#include "app/shell/options/options_edit_page.h"

#include <algorithm>

#include "app/albums/transition_album.h"
#include "app/foundation/settings.h"
#include "app/foundation/timecode.h"
#include "app/model/assets/asset_manager.h"
#include "app/model/movie.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/shell/kestova_app.h"
#include "app/uikit/library_panel.h"
#include "app/shell/player/player.h"
#include "app/uikit/playee.h"
#include "app/uikit/file_dialogs.h"
#include "app/uikit/skin.h"
#include "app/uikit/skinned_dialog.h"
#include "app/uikit/small_dialogs.h"
#include "app/views/movie_view.h"
#include "app/views/movie_wnd.h"
#include "platform/object/trace.h"
#include "platform/system/user_folders.h"
#include "platform/ui/controls.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

constexpr COLORREF kFieldInk = RGB(0xE8, 0xEA, 0xEE), kFieldWell = RGB(0x16, 0x18, 0x1D);
constexpr COLORREF kSelectedInk = RGB(0x06, 0x23, 0x1D), kSelectedWell = RGB(0x2F, 0xC6, 0xA8);
constexpr int kOneHourSeconds = 3600, kDurationLimitSeconds = 59;
// An entry's position is the number kept as the default menu, so reordering these would change the
// meaning of stored settings. The clamp to 0 to 3 in LoadOptions goes with the four entries.
constexpr UINT kMenuEntries[] = {52762, 52755, 52756, 52757};
// The position is the stored value here too, clamped to 0 to 2 on loading. StoreOptions treats 0
// as no background rendering for the movie and the other two as rendering.
constexpr UINT kRenderingEntries[] = {54210, 54211, 54212};
// The time-code controls' parts in the dialog skin.
constexpr const char* kTimecodeBackground = "Time Code Bgd";
constexpr uint32_t kTimecodeKey = 0x32FFFF, kTimecodeFieldKey = 0x3CFFFF;
constexpr uint32_t kTimecodeUpKey = 0xFF4600, kTimecodeDownKey = 0xFF5000;
constexpr uint32_t kDialogButtonKey = 0xFF1400;

// "/media/work//" becomes "/media/work", while a lone "/" is kept, as the loop stops at one
// character.
std::string WithoutFinalSeparator(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

}  // namespace

BOOL OptionsEditPage::OnInitDialog() {
    OptionsPage::OnInitDialog();
    // Turns limits in seconds into frames, the unit of the durations: at 25 frames per second, 59
    // seconds are 1475 frames.
    const Timecode fps = Timecode::GetFramesPerSecond();
    // The controls' picture, field and step buttons come from the dialog skin; the controls stand
    // at the template's places.
    Skin skin;
    Dib picture;
    RECT whole{};
    // The checks run in order and stop at the first failure, so the layer image is asked for only
    // once the bounds in whole are known.
    const bool skinned = skin.Load(TDialog::kDialogSkin) && skin.GetLayerBounds("Background", whole) &&
                         skin.GetLayerImage(kTimecodeBackground, picture, RECT{0, 0, whole.right, whole.bottom}, 24, false);
    if (!skinned) TracePrintf("OptionsEditPage::OnInitDialog - no time code picture in the dialog skin\n");
    for (size_t i = 0; i < 3; ++i) {
        CWnd* place = GetDlgItem(kDurationPlaces[i]);
        // A control whose place is missing gets no window. DoDataExchange passes over it and its
        // duration stays as loaded.
        if (!place) continue;
        CRect rect;
        place->GetWindowRect(&rect);
        // The new control is a child of the page, so the place's screen coordinates have to become
        // page coordinates.
        ScreenToClient(&rect);
        place->ShowWindow(SW_HIDE);
        TimecodeCtrl& control = _duration_controls[i];
        if (skinned) {
            // If creation fails the loop goes on to the next control, and this duration also keeps
            // its loaded value.
            if (!control.CreateFromSkin(static_cast<UINT>(kDurationControls[i]), TimecodeCtrl::kDefaultFieldId,
                                        TimecodeCtrl::kUpCaption, TimecodeCtrl::kDownCaption, this, skin, picture,
                                        kTimecodeKey, kTimecodeFieldKey, kSelectedInk, kSelectedWell, kFieldInk,
                                        kFieldWell, kTimecodeUpKey, kTimecodeDownKey, false, false,
                                        kDurationLimitSeconds * fps))
                continue;
            CRect own;
            control.GetWindowRect(&own);
            // Keeps the left edge and centres the control in the height of its place: one 20 high
            // in a place 26 high moves down by 3.
            control.SetWindowPos(nullptr, rect.left, rect.top + (rect.Height() - own.Height()) / 2, 0, 0,
                                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        } else {
            // Without the skin: a plain well and the standard step buttons.
            const int button_width = rect.Height();
            // The step buttons take a strip on the right as wide as the place is high. A place of
            // 100 by 20 gets a field 80 wide and buttons from 80 to 100.
            CRect field(0, 0, rect.Width() - button_width, rect.Height());
            // One bitmap member serves each pass of the loop, so it is released and made again in
            // the size of the current place.
            _duration_background.Release();
            Dib well;
            well.Create(rect.Width(), rect.Height(), 24);
            well.Set(kFieldWell);
            _duration_background.Create(rect.Width(), rect.Height(), 24);
            _duration_background.CopyFromDib(well);
            if (!control.Create(static_cast<UINT>(kDurationControls[i]), this, rect, false, false,
                                kDurationLimitSeconds * fps, _duration_background, POINT{0, 0}, field, kSelectedInk,
                                kSelectedWell, kFieldInk, kFieldWell))
                continue;
            // With an odd height the lower button gets the extra pixel: 21 splits into 10 and 11.
            const int half = rect.Height() / 2;
            control.AttachStandardStepButton(true, CRect(field.right, 0, rect.Width(), half),
                                             AString::LoadResourceString(TimecodeCtrl::kUpCaption),
                                             TimecodeCtrl::kUpCaption);
            control.AttachStandardStepButton(false, CRect(field.right, half, rect.Width(), rect.Height()),
                                             AString::LoadResourceString(TimecodeCtrl::kDownCaption),
                                             TimecodeCtrl::kDownCaption);
        }
        // A duration is at least one frame, the same floor StoreOptions applies.
        control.SetMinimum(1);
    }
    skin.Unload();
    // Only the transition duration may reach an hour, 90000 frames at 25 per second; the other two
    // keep the 59 seconds given at creation.
    _duration_controls[0].SetMaximum(kOneHourSeconds * fps);
    // The folder button wears the dialogs' standard button, its right edge where the template has it.
    if (!_folder_button.m_hWnd && _folder_button.SubclassDlgItem(kFolderButton, this)) {
        // The position is taken before the skin goes on, because the skin may change the button's
        // width. With a right edge at 275 and a new width of 60, the left edge becomes 215.
        CRect before;
        _folder_button.GetWindowRect(&before);
        ScreenToClient(&before);
        if (_folder_button.AttachStandardSkin(kDialogButtonKey, 0x1, 1)) {
            CRect after;
            _folder_button.GetWindowRect(&after);
            _folder_button.SetWindowPos(nullptr, before.right - after.Width(), before.top, 0, 0,
                                        SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    if (CWnd* button = GetDlgItem(kFolderButton)) {
        CRect rect;
        button->GetWindowRect(&rect);
        ScreenToClient(&rect);
        // Moves the button down to the next multiple of 3. A top of 100 leaves remainder 1 and
        // moves by 2 to 102; a top of 99 stays, as the outer remainder turns 3 into 0.
        const int down = (3 - rect.top % 3) % 3;
        if (down) button->SetWindowPos(nullptr, rect.left, rect.top + down, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    if (_menu_list.m_hWnd || _menu_list.SubclassDlgItem(kDefaultMenu, this)) {
        _menu_list.ResetContent();
        for (UINT id : kMenuEntries) _menu_list.AddString(AString::LoadResourceString(id));
    }
    if (_rendering_list.m_hWnd || _rendering_list.SubclassDlgItem(kBackgroundRendering, this)) {
        _rendering_list.ResetContent();
        for (UINT id : kRenderingEntries) _rendering_list.AddString(AString::LoadResourceString(id));
    }
    // Has to come last: a default menu or rendering entry can be selected only after its list is
    // filled, and a duration shown only after its control exists.
    UpdateData(FALSE);
    return TRUE;
}

// Sets the members; of the controls only the folder label follows at once, and the others wait for
// the next UpdateData(FALSE). Without settings the members keep what they had.
void OptionsEditPage::LoadOptions() {
    Settings* settings = GetSettings();
    if (!settings) return;
    _large_thumbnails = _loaded_large_thumbnails = settings->GetLargeThumbnails() ? 1 : 0;
    _autosave = settings->GetAutosaveEnable() ? 1 : 0;
    _autosave_frequency = settings->GetAutosaveFrequency();
    _hardware_effects = settings->GetQfxAccelerate() ? 1 : 0;
    _durations = {settings->GetTransitionDuration(), settings->GetGraphicDuration(), settings->GetVolumeFadeDuration()};
    _loaded_transition = _durations[0];
    _loaded_graphic = _durations[1];
    // A stored number outside the list still selects an entry: 7 becomes 3 and -1 becomes 0.
    _default_menu = std::clamp(settings->GetDefaultMenu(), 0, 3);
    _background_rendering = _loaded_rendering = std::clamp(settings->GetBackgroundRendering(), 0, 2);
    _minimum_chapter = settings->GetInt(HKEY_CURRENT_USER, Settings::GetMakeDiscSection(), "Minimum Chapter Duration", 60, true);
    if (KestovaApp* app = GetApp()) _folder = WithoutFinalSeparator(app->GetAssetManager()->GetAuxiliaryFolder());
    ShowFolder();
}

// Shortens only what the label shows. With documents in "/home/user/Documents", the folder
// "/home/user/Documents/Video" appears as "Documents/Video", while _folder keeps the full path for
// storing.
void OptionsEditPage::ShowFolder() {
    AString shown = _folder;
    const std::string documents = WithoutFinalSeparator(GetUserFolder(UserFolder::kDocuments));
    if (!documents.empty() && shown.IsInFolder(documents)) {
        // From the name of the documents folder on.
        const size_t name = documents.rfind('/');
        shown = shown.substr(name == std::string::npos ? 0 : name + 1);
    }
    if (m_hWnd) SetDlgItemText(kFolderLabel, shown);
}

void OptionsEditPage::DoDataExchange(CDataExchange* dx) {
    OptionsPage::DoDataExchange(dx);
    DDX_Radio(dx, kLargeThumbnails, _large_thumbnails);
    DDX_Check(dx, kAutosave, _autosave);
    DDX_Check(dx, kHardwareEffects, _hardware_effects);
    DDX_CBIndex(dx, kDefaultMenu, _default_menu);
    DDX_CBIndex(dx, kBackgroundRendering, _background_rendering);
    if (dx->m_bSaveAndValidate) {
        for (size_t i = 0; i < 3; ++i)
            if (_duration_controls[i].m_hWnd) _durations[i] = _duration_controls[i].GetTimecode();
        // A field that does not hold a number leaves ok false, and the earlier value stays.
        BOOL ok = FALSE;
        const int frequency = static_cast<int>(GetDlgItemInt(kAutosaveFrequency, &ok, TRUE));
        if (ok) _autosave_frequency = frequency;
        const int chapter = static_cast<int>(GetDlgItemInt(kMinimumChapter, &ok, TRUE));
        if (ok) _minimum_chapter = chapter;
    } else {
        for (size_t i = 0; i < 3; ++i)
            if (_duration_controls[i].m_hWnd) _duration_controls[i].SetTimecode(_durations[i]);
        SetDlgItemInt(kAutosaveFrequency, static_cast<UINT>(_autosave_frequency), FALSE);
        SetDlgItemInt(kMinimumChapter, static_cast<UINT>(_minimum_chapter), FALSE);
        // The frequency can be edited only while autosave is on.
        if (CWnd* frequency = GetDlgItem(kAutosaveFrequency)) frequency->EnableWindow(_autosave != 0);
        ShowFolder();
    }
}

BOOL OptionsEditPage::OnKillActive() {
    // StoreOptions does not read the controls, so their state has to be taken over before the page
    // is left.
    UpdateData(TRUE);
    return OptionsPage::OnKillActive();
}

BOOL OptionsEditPage::OnCommand(WPARAM wparam, LPARAM lparam) {
    switch (LOWORD(wparam)) {
        case kAutosave:
            // The first call reads the new check mark and the second shows the values again, which
            // enables or disables the frequency field to match.
            UpdateData(TRUE);
            UpdateData(FALSE);
            return TRUE;
        case kHardwareEffects: {
            UpdateData(TRUE);
            Settings* settings = GetSettings();
            // Asks only when the box has just been checked and the setting still wants the
            // warning. The dialog's result is not used, so the box stays checked.
            if (_hardware_effects && settings && settings->GetWarnQfxHardwareAcceleration() == 1) {
                WarningDlg warning(52622, 0, this);
                warning.DoModal();
            }
            return TRUE;
        }
        case kFolderButton: OnBrowseFolder(); return TRUE;
        default: return OptionsPage::OnCommand(wparam, lparam);
    }
}

void OptionsEditPage::OnBrowseFolder() {
    FolderBrowser browser(this);
    // Cancelling or an empty path changes nothing. A chosen folder takes effect only in
    // StoreOptions.
    if (browser.Browse(52399, _folder.c_str()) != IDOK || browser.Path().empty()) return;
    _folder = WithoutFinalSeparator(browser.Path());
    ShowFolder();
}

// Lets one key for each duration move the focus to its time field. The resource strings must be
// single characters, as each is compared with the low byte of wParam. WM_KEYDOWN alone sends the
// focus message; the other key messages of a matching key are swallowed, so no control receives
// them.
BOOL OptionsEditPage::PreTranslateMessage(MSG* msg) {
    if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) {
        const std::string key(1, static_cast<char>(msg->wParam & 0xFF));
        static constexpr UINT kHotKeys[3] = {53000, 53001, 53002};
        for (size_t i = 0; i < 3; ++i) {
            if (key == AString::LoadResourceString(kHotKeys[i]) && _duration_controls[i].m_hWnd) {
                if (msg->message == WM_KEYDOWN) _duration_controls[i].SendMessage(kFocusTimeField);
                return TRUE;
            }
        }
    }
    return OptionsPage::PreTranslateMessage(msg);
}

void OptionsEditPage::StoreOptions(int result) {
    if (result != IDOK) return;
    Settings* settings = GetSettings();
    if (!settings) return;
    if (_large_thumbnails != _loaded_large_thumbnails) {
        settings->SetLargeThumbnails(_large_thumbnails);
        // A storyboard on show lays its cells out at the new size at once.
        if (MovieWnd* wnd = MovieWnd::GetCurrent(); wnd && wnd->GetViewType() == MovieWnd::kStoryboard)
            if (MovieView* storyboard = wnd->GetStoryboard(false)) storyboard->Refresh();
    }
    settings->SetVolumeFadeDuration(std::max(1, _durations[2]));
    // Raised to 1 before the comparison, so that a 0 in the page does not count as a change from a
    // loaded 1.
    const int transition = std::max(1, _durations[0]);
    if (transition != _loaded_transition) {
        settings->SetTransitionDuration(transition);
        // The transitions page lays its items out again at the new length.
        if (LibraryPanel* library = GetLibraryPanel())
            if (TransitionAlbum* album = library->GetTransitionAlbum()) album->ReloadAll();
    }
    const int graphic = std::max(1, _durations[1]);
    if (graphic != _loaded_graphic) {
        settings->SetGraphicDuration(graphic);
        // The titles, photos and menus pages offer their items at the new length.
        if (LibraryPanel* library = GetLibraryPanel()) library->ApplyDefaultDurations();
    }
    settings->SetAutosaveFrequency(_autosave_frequency);
    settings->SetAutosaveEnable(_autosave);
    settings->SetQfxAccelerate(_hardware_effects);
    if (_background_rendering != _loaded_rendering) {
        settings->SetBackgroundRendering(_background_rendering);
        // The movie's preview renders, or stops rendering, in the background from now on.
        if (Player* player = Player::GetCurrent()) {
            // The setting has three values but the playee takes only off or on, so both 1 and 2
            // are passed as 1.
            if (Movie::GetCurrent())
                if (Playee* movie = player->GetMoviePlayee()) movie->SetBackgroundRendering(_background_rendering != 0 ? 1 : 0);
            // Posted rather than sent, so the player deals with it from the message loop, after
            // this method has returned.
            if (player->m_hWnd) player->PostMessage(Player::kMsgRefresh, 1, 0);
        }
    }
    if (KestovaApp* app = GetApp()) app->GetAssetManager()->SetAuxiliaryFolder(_folder);
    settings->SetDefaultMenu(_default_menu);
    // Section and key have to be the same as in LoadOptions.
    settings->SetInt(HKEY_CURRENT_USER, Settings::GetMakeDiscSection(), "Minimum Chapter Duration", _minimum_chapter);
}

}  // namespace fw
