/*
 * Keeps a title list and a track list in step with the discs stored in the settings and with one
 * of two clips: the movie's current CD clip, or a private preview clip when there is none. A timer
 * tick leads through CheckDisc and OnNewDisc to SelectTitle, which fills the lists; the user's
 * choices arrive through WindowProc. Both ways end in CommitEdit, which either edits the movie's
 * clip or drops the preview clip so that the next request builds a new one. The list rows,
 * _track_lengths and _track_names share one index, the track's.
 */
#include "app/shell/cd/cd_tool.h"

#include <algorithm>
#include <cstdio>

#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/model/assets/asset.h"
#include "app/media/audio/cd_device.h"
#include "app/media/files/media_file.h"
#include "app/model/clip.h"
#include "app/model/movie.h"
#include "app/shell/cd/cd_asset.h"
#include "app/shell/cd/cd_commands.h"
#include "app/shell/cd/cd_playee.h"
#include "app/shell/cd/cd_title_dlg.h"
#include "app/shell/player/player.h"
#include "app/tools/toolbox.h"
#include "app/uikit/fonts.h"
#include "app/uikit/ui_colors.h"
#include "platform/object/trace.h"
#include "platform/ui/app.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

// The interface's text and disabled-text colours.
constexpr uint32_t kTextColourKey = 0x000A00, kDisabledColourKey = 0x003C00;
// Where the skin places the labels, the lists and the add button.
constexpr uint32_t kTitleLabelKey = 0x000001, kTitleListKey = 0x000002, kTrackLabelKey = 0x000003,
                   kTrackListKey = 0x000004, kAddButtonKey = 0xFF0A00;
// The lists reach this much below their rectangle when they are open.
constexpr int kDropHeight = 100;

Player* CurrentPlayer() { return Player::GetCurrent(); }
bool PlayerPlaying() {
    Player* player = CurrentPlayer();
    return player && player->IsPlaying();
}

// The single row of the disabled track list while no stored disc is selected.
std::string FirstTrackText() {
    return Settings::GetDefaultTrackName(0);
}

}  // namespace

CdTool::CdTool() = default;
CdTool::~CdTool() { ReleasePreviewClip(); }

BOOL CdTool::Create(CWnd* parent, int x, int y) {
    _device = GetCdDevice();
    return TrimmerTool::Create(kWindowId, "CD Tool", parent, x, y);
}

int CdTool::GetClipKind() const { return asset_type::kCd; }

// The text is also a marker: SelectTitle, IsStoredTitle and OnTitleEdited compare titles with it,
// so that the notice standing in the title box is not taken for the name of a disc.
std::string CdTool::NoDiscText() {
    Settings* settings = GetSettings();
    const std::string drive = settings ? settings->GetCdCaptureDrive() : std::string();
    const std::string pattern = AString::LoadResourceString(ids::kCdNoDisc);
    char text[512] = {};
    std::snprintf(text, sizeof text, pattern.c_str(), drive.c_str());
    return text;
}

// Can run again on a tool that already has its lists: they are created once and afterwards only
// get their font and place anew. The skin is freed on each way out after it was loaded.
bool CdTool::InitializeSkin() {
    if (!LoadSkin(kSkin)) {
        TracePrintf("CDTool::InitializeSkin - Failed to load skin\n");
        return false;
    }
    if (!MediaTool::InitializeSkin()) {
        FreeSkin();
        return false;
    }
    Fonts* fonts = GetFonts();
    _title_label.CreateAtWindowReference(kTitleLabel, ids::kCdTitleLabel, this, _skin, GetReferenceKey(),
                                         kTitleLabelKey, &_background_bitmap);
    _track_label.CreateAtWindowReference(kTrackLabel, ids::kCdTrackLabel, this, _skin, GetReferenceKey(),
                                         kTrackLabelKey, &_background_bitmap);
    for (XStatic* label : {&_title_label, &_track_label}) {
        label->SetFormat(DT_RIGHT | DT_SINGLELINE | DT_VCENTER);
        if (fonts) label->SetTextFont(fonts->GetText14());
        if (const Ui* ui = GetUi())
            label->SetColors(ui->ColorOf(kTextColourKey), ui->ColorOf(kDisabledColourKey), kNoColor);
    }
    RECT window{};
    GetWindowReference(GetReferenceKey(), window);
    const struct {
        CComboBox* list;
        uint32_t key;
        UINT id;
        // Neither list has CBS_SORT, so rows keep the order in which they were added. The track
        // list depends on this, because its row number is used as the track index.
        DWORD style;
    } lists[] = {{&_title_list, kTitleListKey, kTitleList, CBS_DROPDOWN | CBS_AUTOHSCROLL},
                 {&_track_list, kTrackListKey, kTrackList, CBS_DROPDOWNLIST}};
    for (const auto& spec : lists) {
        RECT r{};
        // A list without a place in the skin is not created, which is why the other methods test
        // m_hWnd before they use one.
        if (!GetWindowReference(spec.key, r)) continue;
        // Skin references are turned into positions inside the tool by taking off its own corner:
        // with the tool at left 100 and a list at left 130, the list is placed at 30.
        RECT placed{r.left - window.left, r.top - window.top, r.right - window.left,
                    r.bottom - window.top + kDropHeight};
        if (!spec.list->m_hWnd) spec.list->Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | spec.style, placed, this, spec.id);
        if (!spec.list->m_hWnd) continue;
        if (fonts) spec.list->SetFont(fonts->GetText14());
        // The closed box is one line of its font high: it stands in the middle of its reference,
        // level with its label, at every screen size.
        CRect box;
        spec.list->GetWindowRect(&box);
        ScreenToClient(&box);
        // With a reference 30 high and a closed box 22 high the box moves down by 4; a box taller
        // than its reference stays at the top edge.
        const int top = placed.top + std::max(0, int(r.bottom - r.top) - box.Height()) / 2;
        spec.list->MoveWindow(placed.left, top, placed.right - placed.left, placed.bottom - placed.top, FALSE);
    }
    _add_button.CreateFromSkin(0, kAddButton, ids::kCdAddToMovie, this, _skin, GetReferenceKey(), kAddButtonKey,
                               &_background_image, DibButton::kNoOffset, false, false);
    Settings* settings = GetSettings();
    // Brings back the title that SelectTitle stored last; if the settings no longer know it, the
    // lists show the no-disc text.
    SelectTitle(settings ? settings->GetCdName() : std::string());
    FreeSkin();
    return true;
}

// The drive is checked at once, not only after the first timer interval. Leaving the tool stops
// the timer but keeps _disc_id, so a disc that is still in the drive on return is compared with
// the one seen before.
void CdTool::Activate(bool active, bool following) {
    if (active) {
        CheckDisc();
        if (m_hWnd) _timer = SetTimer(kTimer, kTimerMs);
    } else {
        if (_timer && m_hWnd) KillTimer(kTimer);
        _timer = 0;
        _disc_state = kIdle;
    }
    MediaTool::Activate(active, following);
}

void CdTool::OnTimer(UINT_PTR id) {
    if (id == kTimer) {
        // Ticks are passed over while the player plays, so a changed disc is noticed at the first
        // tick after playback.
        if (!PlayerPlaying()) CheckDisc();
        return;
    }
    MediaTool::OnTimer(id);
}

// Takes only the list and button notifications it handles; other commands go on to MediaTool.
LRESULT CdTool::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COMMAND) {
        const UINT id = LOWORD(wparam), code = HIWORD(wparam);
        if (id == kTitleList || id == kTrackList) {
            if (code == CBN_SELENDOK) {
                id == kTitleList ? OnTitleChosen() : OnTrackChosen();
                return 0;
            }
            // A typed title is taken over when the box loses the focus, and also before the list
            // drops down, since the choice that follows would replace the text.
            if (id == kTitleList && (code == CBN_DROPDOWN || code == CBN_KILLFOCUS)) {
                OnTitleEdited();
                return 0;
            }
            if (code == CBN_CLOSEUP) {
                // Handing the focus back to the main window makes a title list that had it send
                // CBN_KILLFOCUS, which in turn runs OnTitleEdited.
                if (CWnd* main = AfxGetMainWnd()) main->SetFocus();
                return 0;
            }
        }
        if (id == kAddButton) {
            AddToMovie();
            return 0;
        }
    }
    return MediaTool::WindowProc(message, wparam, lparam);
}

std::string CdTool::AskTitle() {
    CdTitleDlg dialog(AfxGetMainWnd());
    return dialog.DoModal() == IDOK ? dialog.GetTitle() : std::string();
}

void CdTool::CheckDisc() {
    // AskTitle runs a modal message loop in which timer ticks still arrive. Without _checking such
    // a tick would enter here again and could open a second dialog for the same disc.
    if (_checking || !_device) return;
    _checking = true;
    if (_device->IsInUse()) {
        _disc_state = kInUse;
    } else if (!_device->IsDiscInserted(_disc_id)) {
        const std::string identity = _device->GetDiscId();
        if (!identity.empty()) {
            // The id is kept before the disc is handled. If the user then cancels the naming, the
            // id stays, and later ticks compare the drive with it and do not ask again for the
            // same disc.
            _disc_id = identity;
            OnNewDisc(identity);
        } else {
            _disc_state = kNoDisc;
            // The lists are left alone, so a stored disc stays selected with its tracks when the
            // drive is empty.
            _disc_id.clear();
        }
    }
    _checking = false;
}

// A disc with a stored title goes straight to the selection. For a new one the title, track count
// and track lengths are stored first, because SelectTitle looks the disc up by title and
// FillTracks reads the lengths from the settings.
void CdTool::OnNewDisc(const std::string& identity) {
    Settings* settings = GetSettings();
    if (!settings) return;
    std::string title = settings->GetCdTitle(identity);
    if (title.empty()) {
        _disc_state = kNaming;
        title = AskTitle();
        if (title.empty()) return;
    }
    if (!settings->IsKnownCd(identity, title)) {
        settings->SetCdTitle(identity, title);
        ResetMovieMusicTitles();
        settings->SetCdTrackCount(identity, _device ? _device->GetTrackCount() : 0);
        std::vector<DWORD> lengths;
        if (_device) _device->GetTrackLengths(&lengths);
        // DWORD and uint32_t are different types on Windows, so the vector is copied element by
        // element.
        settings->SetCdTrackLengths(identity, std::vector<uint32_t>(lengths.begin(), lengths.end()));
    }
    SelectTitle(title);
    CommitEdit();
}

// The empty track name passed on selects the disc's first track. The title is stored as the CD
// name only when a disc was found, so an unknown title does not replace the last good one.
void CdTool::SelectTitle(const std::string& title) {
    Settings* settings = GetSettings();
    const std::string identity =
        settings && !title.empty() && title != NoDiscText() ? settings->FindCdByTitle(title) : std::string();
    if (identity.empty()) {
        ResetToNoDisc();
        return;
    }
    ShowSelection(title, {});
    settings->SetCdName(title);
}

std::string CdTool::SelectedTitle() const {
    return _title_list.m_hWnd ? _title_list.GetWindowText() : std::string();
}

bool CdTool::IsStoredTitle(const std::string& title) {
    Settings* settings = GetSettings();
    return settings && !title.empty() && title != NoDiscText() && !settings->FindCdByTitle(title).empty();
}

// Refills only what differs from the lists, as Refresh calls this on each update of the controls.
// A new title refills both lists, a new track name alone only the tracks.
void CdTool::ShowSelection(const std::string& title, const std::string& track_name) {
    if (SelectedTitle() != title) {
        FillTitles(title);
        FillTracks(title, track_name);
        return;
    }
    const int index = _track_list.m_hWnd ? _track_list.GetCurSel() : -1;
    const std::string selected = index >= 0 ? _track_list.GetLBText(index) : std::string();
    if (selected != track_name) FillTracks(title, track_name);
}

void CdTool::FillTitles(const std::string& title) {
    if (!_title_list.m_hWnd) return;
    _title_list.ResetContent();
    std::vector<std::string> titles;
    if (Settings* settings = GetSettings()) settings->GetCdTitles(titles);
    for (const std::string& stored : titles) _title_list.AddString(stored);
    // The search starts at the top of the list. A title that is not found falls back to the
    // no-disc state, not to another disc.
    if (titles.empty() || _title_list.SelectString(-1, title) < 0) ResetToNoDisc();
}

// Rebuilds the rows together with both vectors, so that one index fits all three. For a title that
// is not stored, the vectors stay empty and the list is disabled.
void CdTool::FillTracks(const std::string& title, const std::string& track_name) {
    if (!_track_list.m_hWnd) return;
    _track_list.ResetContent();
    _track_lengths.clear();
    _track_names.clear();
    Settings* settings = GetSettings();
    const std::string identity = settings && IsStoredTitle(title) ? settings->FindCdByTitle(title) : std::string();
    if (identity.empty()) {
        _track_list.AddString(FirstTrackText());
        _track_list.SetCurSel(0);
        _track_list.EnableWindow(FALSE);
        return;
    }
    settings->GetCdTrackLengths(identity, _track_lengths);
    settings->GetCdTrackNames(identity, _track_names);
    for (const std::string& name : _track_names) _track_list.AddString(name);
    _track_list.EnableWindow(TRUE);
    // An empty or unknown track name selects row 0.
    int index = track_name.empty() ? 0 : _track_list.FindStringExact(-1, track_name);
    if (index < 0) index = 0;
    _track_list.SetCurSel(index);
}

// Row 0 of the track list is selected here although _track_lengths is empty. The range checks in
// CommitEdit and GetPreviewClip then fail (0 is not below 0), so the placeholder never becomes a
// clip.
void CdTool::ResetToNoDisc() {
    if (_title_list.m_hWnd) {
        _title_list.ResetContent();
        _title_list.AddString(NoDiscText());
        _title_list.SetCurSel(0);
    }
    if (_track_list.m_hWnd) {
        _track_list.ResetContent();
        _track_list.AddString(FirstTrackText());
        _track_list.SetCurSel(0);
        _track_list.EnableWindow(FALSE);
    }
    _track_lengths.clear();
    _track_names.clear();
    _disc_id.clear();
}

// Returns only clips whose asset exists and is of the CD type. Callers therefore use GetAsset
// without a null test, and Refresh casts it to CdAsset.
Clip* CdTool::CurrentCdClip() {
    Clip* clip = GetCurrentClip();
    return clip && clip->GetAsset() && clip->GetAsset()->GetType() == asset_type::kCd ? clip : nullptr;
}

void CdTool::OnTitleChosen() {
    const int index = _title_list.GetCurSel();
    const std::string chosen = index >= 0 ? _title_list.GetLBText(index) : SelectedTitle();
    Clip* clip = CurrentCdClip();
    // The path of a CD clip's asset holds the disc's title, so an equal path means the same disc
    // was chosen again and nothing has to change.
    if (clip && clip->GetAsset()->GetPath() == chosen) return;
    if (clip) clip->GetAsset()->SetWorkingFile(chosen);
    SelectTitle(chosen);
    CommitEdit();
    if (PlayerPlaying()) {
        if (Player* player = CurrentPlayer()) player->UpdateControls();
        GoToTrimStart();
    }
}

// Renames the disc of the current CD clip in the settings; it does not select another disc. With a
// clip of "Disc 1" and "Live" typed, the disc stored as "Disc 1" is called "Live" from then on.
void CdTool::OnTitleEdited() {
    const std::string text = SelectedTitle();
    Clip* clip = CurrentCdClip();
    if (!clip) return;
    const std::string old_name = clip->GetAsset()->GetPath();
    if (text == old_name || !IsStoredTitle(old_name) || text.empty() || text == NoDiscText()) return;
    Settings* settings = GetSettings();
    // The id has to be looked up under the old name before SetCdTitle replaces it. The settings
    // exist here, as IsStoredTitle has found the old name in them.
    const std::string identity = settings->FindCdByTitle(old_name);
    clip->GetAsset()->SetWorkingFile(text);
    settings->SetCdTitle(identity, text);
    ResetMovieMusicTitles();
    FillTitles(text);
}

void CdTool::OnTrackChosen() {
    auto* asset = dynamic_cast<CdAsset*>(CurrentCdClip() ? CurrentCdClip()->GetAsset() : nullptr);
    const int index = _track_list.GetCurSel();
    if (asset && asset->GetTrackIndex() == index) return;
    // CommitEdit edits the movie's clip only while there is no preview clip, so the preview has to
    // go first. With no CD clip current, the next GetPreviewClip builds one for the new track.
    ReleasePreviewClip();
    CommitEdit();
    if (PlayerPlaying()) {
        if (Player* player = CurrentPlayer()) player->UpdateControls();
        GoToTrimStart();
        OnPlayCommand();
    }
}

void CdTool::CommitEdit() {
    if (CurrentCdClip() && !_preview_clip) {
        const std::string title = SelectedTitle();
        Settings* settings = GetSettings();
        const std::string identity = settings ? settings->FindCdByTitle(title) : std::string();
        const int track = _track_list.m_hWnd ? _track_list.GetCurSel() : -1;
        // A disc with 12 stored lengths accepts tracks 0 to 11; a list without a selection gives
        // -1 and is refused.
        if (!identity.empty() && track >= 0 && size_t(track) < _track_lengths.size()) {
            const Timecode length = Timecode::FromMilliseconds(int32_t(_track_lengths[size_t(track)]));
            const std::string song = size_t(track) < _track_names.size() ? _track_names[size_t(track)] : "";
            // The command gets 0 and the new track's full length, not the clip's former trim,
            // which belonged to another piece of material.
            EditCdCommand(title, identity, track, song, length, 0, length).Execute();
        }
    } else {
        ReleasePreviewClip();
    }
    UpdateDisplay();
    SetPosition(_position);
}

Playee* CdTool::CreatePlayee(int id) { return new CdPlayee(id, GetPreviewList(), this); }

// Builds the clip on first use and returns the same one until ReleasePreviewClip. A change of disc
// or track must release it, or the old track stays in the preview. _preview_clip holds the
// reference; the result is null when no stored disc or valid track is selected.
Clip* CdTool::GetPreviewClip() {
    if (!_preview_clip) {
        const std::string title = SelectedTitle();
        Settings* settings = GetSettings();
        const int track = _track_list.m_hWnd ? _track_list.GetCurSel() : -1;
        const std::string identity = settings && IsStoredTitle(title) ? settings->FindCdByTitle(title) : std::string();
        if (identity.empty() || track < 0 || size_t(track) >= _track_lengths.size()) return nullptr;
        const Timecode length = Timecode::FromMilliseconds(int32_t(_track_lengths[size_t(track)]));
        const std::string song = size_t(track) < _track_names.size() ? _track_names[size_t(track)] : "";
        RefPtr<CdAsset> asset = new CdAsset(title, length, identity, track, song);
        asset->DisableRip();
        _preview_clip = new Clip(asset.Get(), 0, kMusicTrack);
        _preview_clip->SetDuration(length, false);
    }
    return _preview_clip.Get();
}

void CdTool::ResetMovieMusicTitles() {
    Movie* movie = Movie::GetCurrent();
    if (ClipList* clips = movie ? movie->GetClipList() : nullptr) clips->ResetMusicTitles();
}

void CdTool::ReleasePreviewClip() { _preview_clip = nullptr; }

void CdTool::AddToMovie() {
    auto* asset = _preview_clip ? dynamic_cast<CdAsset*>(_preview_clip->GetAsset()) : nullptr;
    if (!asset) return;
    Movie* movie = Movie::GetCurrent();
    const Timecode at = movie ? movie->GetPosition() : Timecode(0);
    // The trim values are the tool's own while it shows the preview clip.
    const Timecode mark_in = GetTrimmedStart();
    // Trimmed from 10 s to 40 s, the new clip lasts 30 s from mark-in 10 s. A span of zero or less
    // is replaced by the track's whole length.
    const Timecode duration = GetTrimmedEnd() - GetTrimmedStart();
    NewCdCommand(asset->GetPath(), asset->GetDiscId(), asset->GetTrackIndex(), asset->GetSongTitle(),
                 asset->GetDuration(), mark_in, duration > 0 ? duration : asset->GetDuration(), at, kMusicTrack)
        .Execute();
    // Released only after the command has run, because the asset read above belongs to the preview
    // clip.
    ReleasePreviewClip();
    UpdateDisplay();
}

void CdTool::UpdateControls() {
    MediaTool::UpdateControls();
    Refresh();
}

// With no CD clip current the add button shows and the lists stay as the user left them. With one,
// the lists follow the clip, and the trim controls work only while its disc is in the drive.
void CdTool::Refresh() {
    if (!m_hWnd) return;
    Clip* clip = CurrentCdClip();
    if (_add_button.m_hWnd) {
        _add_button.ShowWindow(clip ? SW_HIDE : SW_SHOW);
        _add_button.EnableWindow(clip ? FALSE : TRUE);
    }
    if (!clip) return;
    auto* asset = static_cast<CdAsset*>(clip->GetAsset());
    ShowSelection(asset->GetPath(), asset->GetSongTitle());
    const bool on_drive = _device && _device->IsDiscInserted(asset->GetDiscId());
    for (CWnd* control : {static_cast<CWnd*>(&_set_start_button), static_cast<CWnd*>(&_set_end_button),
                          static_cast<CWnd*>(&_trim_start_control), static_cast<CWnd*>(&_trim_end_control),
                          static_cast<CWnd*>(&_caliper)})
        if (control->m_hWnd) control->EnableWindow(on_drive ? TRUE : FALSE);
}

std::unique_ptr<Tool> CreateCdTool(CWnd* toolbox, int x, int y) {
    auto tool = std::make_unique<CdTool>();
    if (!tool->Create(toolbox, x, y)) return nullptr;
    return tool;
}

namespace {
// Registers the maker during static initialisation; the comma expression only gives the constant a
// value.
const bool kMakerSet = (SetCdToolMaker(&CreateCdTool), true);
}  // namespace

}  // namespace fw
