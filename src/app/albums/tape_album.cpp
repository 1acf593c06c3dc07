/*
 * Keeps the album's clip list, either the scenes of one video file or the entries of one folder,
 * and carries out what the page, the commands and a capture do to it. Opening runs through
 * OpenFile, SetTapeName and LoadTapeOrFolder, which takes the scenes from a stored scene file or
 * else detects and stores them. Scene edits change `_clips`, then go through SaveScenes and a
 * repaint. `_name`, `_source_tape` and `_clips` belong together, and `_capture_state` decides
 * whether the page serves a capture or an opened file. Progress, messages and the player are
 * reached through `_host`, which may be the album itself.
 */
#include "app/albums/tape_album.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/albums/album_comment_dialogs.h"
#include "app/albums/comment_thumbnail_snapshot.h"
#include "app/albums/file_snapshot.h"
#include "app/albums/library.h"
#include "app/albums/thumbnail_snapshot.h"
#include "app/export/render/file_writers.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/graph/analysis/scene_detector_graph.h"
#include "app/model/assets/video_asset.h"
#include "app/media/files/media_file.h"
#include "app/model/clip_inserter.h"
#include "app/model/commands/album_commands.h"
#include "app/model/folder_asset.h"
#include "app/model/movie.h"
#include "app/model/scene.h"
#include "app/model/track_info.h"
#include "app/uikit/main_windows.h"
#include "app/uikit/player_panel.h"
#include "app/uikit/file_dialogs.h"
#include "app/uikit/fonts.h"
#include "app/uikit/message_box.h"
#include "app/uikit/progress_dialog.h"
#include "app/uikit/skin.h"
#include "app/uikit/small_dialogs.h"
#include "common/interfaces/scene_detect.h"
#include "platform/object/trace.h"
#include "platform/system/file.h"
#include "platform/system/paths.h"
#include "platform/system/user_folders.h"
#include "platform/ui/app.h"
#include "platform/ui/docview.h"
#include "platform/ui/gdi.h"
#include "resources/command_ids.h"
#include "resources/string_ids.h"
#include "platform/system/files.h"

namespace fw {

namespace {

// Why a video file that exists did not open.
std::string UnopenedVideoReason(const std::string& path) {
    // The overload with an error code does not throw. When the size cannot be read it returns the
    // largest value, not 0, so a missing file is not reported as empty.
    std::error_code error;
    if (std::filesystem::file_size(path, error) == 0 && !error)
        return AString::LoadResourceString(ids::kAlbumVideoIsEmpty);
    // The file is opened just to learn whether it can be read; the descriptor is closed again at
    // once.
    const int fd = OpenFileForReading(path);
    if (fd < 0) return AString::LoadResourceString(ids::kAlbumVideoIsUnreadable);
    ::close(fd);
    // The more exact reason comes first; the general "unknown" text is the last resort when no
    // check above explains the failure.
    if (std::string raw = MediaFile::RawDvReason(path); !raw.empty()) return raw;
    return AString::LoadResourceString(ids::kAlbumVideoIsUnknown);
}

// Lower case and with the dot, because AcceptFile lowers a name's extension before it looks here.
// Shortcuts pass as well, whatever they lead to.
constexpr const char* kAlbumExtensions[] = {".avi", ".mpg", ".mpeg", ".mp2", ".vob", ".m1v", ".m2v", ".mpv", ".lnk"};
// SwitchDetail reopens the current file or folder only when the settings' mode has this value.
constexpr int32_t kEditMode = 2;
constexpr COLORREF kLabelFace = RGB(0x16, 0x18, 0x1d);
constexpr COLORREF kLabelText = RGB(0xe8, 0xea, 0xee);
// The length that makes one scene of any file.
constexpr int kWholeFileSeconds = 10000000;

// Each byte goes through unsigned char, since std::tolower is undefined for negative values, which
// bytes outside ASCII would be where char is signed.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Text of nothing but blanks gives an empty string. For "  a b " the first and last characters
// kept are at 2 and 4, so three characters, "a b", come back; blanks inside stay.
std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The count is stored as a signed 32-bit value, so it has to stay within INT32_MAX.
Timecode FromSamples(uint32_t samples) {
    Timecode t;
    t.SetSamples(static_cast<int32_t>(samples));
    return t;
}

// A position before the start counts as 0, since the cut lists are unsigned and a negative value
// would wrap to a huge one.
uint32_t ToSamples(Timecode t) {
    const int32_t samples = t.GetSamples();
    return samples < 0 ? 0u : static_cast<uint32_t>(samples);
}

// Order and count are kept and negative cuts become 0: {-3, 40} gives {0, 40}.
std::vector<uint32_t> ToCutList(const std::vector<int32_t>& cuts) {
    std::vector<uint32_t> out;
    out.reserve(cuts.size());
    for (const int32_t cut : cuts)
        out.push_back(cut < 0 ? 0u : static_cast<uint32_t>(cut));
    return out;
}

// Null for a null clip and for a clip of a whole file or a folder. The editing methods then fall
// back on the clip's own marks.
Scene* SceneOf(const Clip* clip) {
    return clip ? dynamic_cast<Scene*>(clip->GetAsset()) : nullptr;
}

// The file's name without its folder and extension.
std::string StemOf(const std::string& path) {
    // "/v/trip.avi" gives "trip"; a name without an extension stays whole.
    const std::string_view name = FileNameOf(path);
    return std::string(name.substr(0, name.size() - ExtensionOf(name).size()));
}

// The folder a path names, or the folder of the file it names; with a final "/".
std::string FolderWithSlash(const std::string& path) {
    // A path that is not an existing folder is taken for a file, and its parent is used. The
    // uniform final "/" lets SetTapeName compare folders as plain text.
    std::string folder = IsFolder(path) ? path : ParentOf(path);
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

// Runs the job in the caller's thread, with no dialog. The result is true even when the job
// failed, so the caller has to ask the job itself, as RunDetection does.
bool TapeAlbumHost::RunProgress(ProgressDlgCallback& job, const std::string&, const std::string&) {
    job.Run(nullptr);
    return true;
}

// Without a host the album is its own host, so `_host` is never null and is used without a check.
TapeAlbum::TapeAlbum(TapeAlbumHost* host) : Album(kTemplateId, true), _host(host ? host : this), _clips(new ClipList) {
    if (Settings* settings = GetSettings()) {
        const int32_t kind = settings->GetAlbumView();
        // The base method is called directly, because the album's own SetViewKind would write the
        // value back into the settings. A stored kind outside 0 to 3 becomes 0.
        Album::SetViewKind(kind >= 0 && kind <= 3 ? kind : 0);
    }
    RegisterCommands();
}

TapeAlbum::~TapeAlbum() = default;

// Null when there is no library panel, or when the panel is not a Library.
TapeAlbum* TapeAlbum::GetTapeAlbum() {
    auto* library = dynamic_cast<Library*>(GetLibraryPanel());
    return library ? library->GetTapeAlbum() : nullptr;
}

void TapeAlbum::SetHost(TapeAlbumHost* host) {
    _host = host ? host : this;
}

// Goes by the name alone and does not touch the disk: "CLIP.AVI" passes, "notes.txt" does not, nor
// does a name that starts with a space.
bool TapeAlbum::AcceptFile(const std::string& name) {
    if (name.empty() || name[0] == ' ') return false;
    const std::string extension = Lower(std::string(ExtensionOf(name)));
    return std::find(std::begin(kAlbumExtensions), std::end(kAlbumExtensions), extension) !=
           std::end(kAlbumExtensions);
}

// Empty while a folder is shown, since SetTapeName drops the tape then, and also when nothing is
// open.
std::string TapeAlbum::GetTapeName() const {
    return _source_tape ? _source_tape->GetName() : std::string();
}

Timecode TapeAlbum::GetTapeStart() const {
    return _source_tape ? _source_tape->GetStart() : Timecode(0);
}

// ---- The page ---------------------------------------------------------------------------------------

void AlbumLabel::SetBackground(const Dib* background, POINT offset) {
    // The label keeps the pointer and does not copy the picture, so the picture must outlive the
    // label or be replaced by another call. Null gives the plain face colour.
    _background = background;
    _offset = offset;
    if (m_hWnd) Invalidate(FALSE);
}

void AlbumLabel::DrawItem(DRAWITEMSTRUCT* item) {
    CDC* dc = CDC::FromHandle(item->hDC);
    const RECT r = item->rcItem;
    // The offset picks the part of the picture that lies under the label. The plain fill takes
    // over when there is no picture or when drawing it fails.
    if (!_background || !_background->Draw(dc, &r, &_offset)) dc->FillSolidRect(&r, kLabelFace);
    if (Fonts* fonts = GetFonts()) dc->SelectObject(fonts->GetDialogFont());
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(kLabelText);
    RECT text{r.left + 4, r.top, r.right - 4, r.bottom};
    // DT_NOPREFIX shows an "&" in a file name as it is instead of underlining the next letter; a
    // name too long for the label ends in an ellipsis.
    dc->DrawText(GetWindowText(), &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
}

// Hands the dialog template's controls to the base class. The up button is not among them and gets
// null here; InitializeSkin makes it from the skin.
CWnd* TapeAlbum::GetTemplateControl(UINT id) {
    switch (id) {
        case kFolderCombo: return &_folder_combo;
        case kCaptureLabel: return &_capture_label;
        case kOpenButton: return &_open_button;
        default: return nullptr;
    }
}

BOOL TapeAlbum::OnInitDialog() {
    Album::OnInitDialog();
    SetWindowText("TapeAlbum");
    return TRUE;
}

// The skin is loaded before anything is placed, so a failed load leaves the controls as they were.
// A missing button is merely traced and does not fail the page.
bool TapeAlbum::InitializeSkin() {
    Skin skin;
    if (!skin.Load(kSkin)) {
        TracePrintf("TapeAlbum::InitializeSkin - Failed to load skin\n");
        return false;
    }
    if (!Album::InitializeSkin()) return false;
    // The folder box, and the capture label in its place, over the reference rectangle; the box's
    // list drops down to 20 pixels above the album's bottom.
    const RECT box = ToPage(ReferenceRect());
    const LONG bottom = AlbumRect().bottom - AlbumRect().top - 20;
    // The height given to a drop-down combo box includes its opened list. With the box from 10 to
    // 34 and an album 400 high, the list ends at 380 and the height passed is 370. The larger of
    // the two bottoms is taken, so a low album does not cut the box itself.
    if (_folder_combo.m_hWnd)
        _folder_combo.MoveWindow(box.left, box.top, box.right - box.left,
                                 std::max<LONG>(box.bottom, bottom) - box.top, FALSE);
    if (_capture_label.m_hWnd) {
        _capture_label.MoveWindow(box.left, box.top, box.right - box.left, box.bottom - box.top, FALSE);
        if (Fonts* fonts = GetFonts()) _capture_label.SetFont(fonts->GetDialogFont(), FALSE);
        // The label's own position is passed as the offset, so that its background continues the
        // page's picture without a seam.
        _capture_label.SetBackground(SharedBackground().IsValid() ? &SharedBackground() : nullptr,
                                     POINT{box.left, box.top});
    }
    const Dib* background = SharedBackground().IsValid() ? &SharedBackground() : nullptr;
    if (!_open_button.CreateFromSkin(0, kOpenButton, 0, this, skin, kAlbumKey, kOpenKey, background,
                                     DibButton::kNoOffset, false, true))
        TracePrintf("TapeAlbum::InitializeSkin - no open button\n");
    if (!_up_button.CreateFromSkin(0, kUpButton, kUpButton, this, skin, kAlbumKey, kUpKey, background,
                                   DibButton::kNoOffset, false, true))
        TracePrintf("TapeAlbum::InitializeSkin - no up button\n");
    skin.Unload();
    // During a capture the label takes the place of the folder controls, so a skin set up again in
    // the middle of one must restore that state.
    ShowFileControls(_capture_state != 1);
    FillFolderCombo();
    return true;
}

// Kinds 0 and 1 show scenes, 2 and 3 show files; 1 and 3 are the detailed forms. SwitchDetail and
// the command updates rely on the same numbering.
AlbumSnapshot* TapeAlbum::NewCell() {
    switch (GetViewKind()) {
        case 0: return new LargeThumbnailSnapshot;
        case 1: return new CommentThumbnailSnapshot;
        case 2: return new FileSnapshot;
        case 3: return new DetailThumbnailSnapshot;
        default: return new AlbumSnapshot;
    }
}

// In a scene view all scenes are played; in a file view just the selected files, each as one whole
// clip rather than as its stored scenes.
RefPtr<ClipList> TapeAlbum::BuildPlayList() {
    RefPtr<ClipList> list = CreateSpecialClipList(IsFileView(GetViewKind()), false);
    if (!list) return new ClipList;
    // The scenes' sound comes from their own file: no movie around them is looked at.
    const RefPtr<ClipList> no_movie = new ClipList;
    ClipInserter().AddPartnerAudio(*no_movie, *list);
    list->FixTimes();
    return list;
}

// False while the player shows something else, such as the movie. GetClipAtPlayer depends on this,
// because the player's position means nothing for the scenes then.
bool TapeAlbum::PlayerShowsAlbum() const {
    PlayerPanel* player = GetPlayerPanel();
    return player && GetPlayee() && player->GetPlayee() == GetPlayee();
}

Timecode TapeAlbum::GetPlayerPosition() const {
    PlayerPanel* player = GetPlayerPanel();
    return player ? player->GetPosition() : Timecode(0);
}

// The item is selected first, and its cell is looked up afterwards on the page as the selection
// left it. If the page has no comment cell for that index, nothing is edited.
void TapeAlbum::EditCommentOf(int index) {
    // The keyboard stays here: it goes to the comment's field.
    AlbumSelectViaMouseCommand(index, 0).Execute(true, true);
    // `_cells` is walked under this lock throughout the album's code; new loops over it need the
    // lock too.
    std::lock_guard lock(_cells_lock);
    for (AlbumSnapshot* cell : _cells)
        if (auto* comment = dynamic_cast<CommentThumbnailSnapshot*>(cell); comment && comment->GetIndex() == index) {
            comment->BeginEditComment();
            return;
        }
}

// The scene under the player comes first, then the first selected one. The search is by clip among
// the cells shown, so a scene on another page gives false.
bool TapeAlbum::EditCommentAtPlayer() {
    if (GetViewKind() != 1) return false;
    const Clip* clip = GetClipAtPlayer();
    if (!clip) clip = _clips->GetFirstSelected(false);
    if (!clip) return false;
    std::lock_guard lock(_cells_lock);
    for (AlbumSnapshot* cell : _cells)
        if (auto* comment = dynamic_cast<CommentThumbnailSnapshot*>(cell); comment && comment->GetClip() == clip) {
            comment->BeginEditComment();
            return true;
        }
    return false;
}

int TapeAlbum::GetThumbnailAspectFor(const Clip& clip) const {
    double ratio = 0;
    // A thumbnail that knows its ratio decides before the asset does. The limit of 1.55 lies
    // between 4:3, about 1.33, and 16:9, about 1.78, so the first gives 0 and the second 1.
    if (const RefPtr<Dib> cached = clip.GetThumbnail(); cached && cached->IsValid() && cached->GetAspectRatioIfSet(&ratio))
        return ratio > 1.55 ? 1 : 0;
    Asset* asset = clip.GetAsset();
    return asset && asset->IsWidescreen() ? 1 : 0;
}

// Also stores the kind as the user's choice. Code that merely applies the stored value calls
// Album::SetViewKind instead.
void TapeAlbum::SetViewKind(int kind) {
    Album::SetViewKind(kind);
    if (Settings* settings = GetSettings()) settings->SetAlbumView(kind);
}

void TapeAlbum::ShowPage(int page) {
    // With 3 pages, a request for page 7 shows page 2. std::clamp needs an upper bound no lower
    // than 0, so the page count has to be at least 1, even for an empty album.
    Album::ShowPage(std::clamp(page, 0, GetPageCount() - 1));
    ResumeThumbnails();
}

void TapeAlbum::OnPageShown() {
    Movie* movie = Movie::GetCurrent();
    const ClipList* movie_list = movie ? movie->GetClipList() : nullptr;
    const std::vector<bool> used = movie_list ? FindUsedScenes(*movie_list) : std::vector<bool>();
    ShowInUseMarks([&](const AlbumSnapshot& cell) {
        const int32_t index = cell.GetIndex();
        // The size check covers the case without a movie, where `used` is empty and no cell gets a
        // mark, and cells that carry no clip index.
        return index >= 0 && size_t(index) < used.size() && used[size_t(index)];
    });
}

void TapeAlbum::ShowAlbum(bool show) {
    // The pending open is used up by the first call, whether it shows or hides the page. The file
    // is opened later from the timer, so this call returns without waiting for a detection.
    if (_open_pending) {
        _open_pending = false;
        if (m_hWnd) SetTimer(kOpenTimer, kOpenDelay);
    }
    Album::ShowAlbum(show);
}

void TapeAlbum::OnTimer(UINT_PTR id) {
    if (id != kOpenTimer) {
        Album::OnTimer(id);
        return;
    }
    // A window timer repeats until it is killed, so it is stopped first and set again just for the
    // case below.
    KillTimer(kOpenTimer);
    // A file that is being opened (its scenes found under the progress dialog) is not broken into:
    // the last file opens once that is done.
    if (_opening > 0) {
        SetTimer(kOpenTimer, kOpenDelay);
        return;
    }
    // A file the user (or the program's start) opened meanwhile is the last one already: opening it
    // again would only lose the page and the selection shown.
    if (!_opened) OpenLastCapturedFile();
}

void TapeAlbum::OpenLastCapturedFile() {
    Settings* settings = GetSettings();
    std::string path = settings ? settings->GetCapturedVideoFile() : std::string();
    std::error_code error;
    // When the file is gone, the folder it was in is opened instead. An empty path goes on to
    // OpenFile, which has its own handling for it.
    if (!path.empty() && !std::filesystem::exists(path, error)) path = ParentOf(path);
    OpenFile(path, false);
}

void TapeAlbum::OnItemDoubleClick(AlbumSnapshot* cell) {
    Clip* clip = cell ? cell->GetClip() : nullptr;
    if (!clip) return;
    // A double click plays in a scene view, by pressing the player's own play button, and opens
    // the file or folder in a file view.
    if (!IsFileView(GetViewKind())) {
        if (PlayerPanel* player = GetPlayerPanel(); player && player->Window()->m_hWnd)
            player->Window()->SendMessage(WM_COMMAND, PlayerPanel::kPlayButton, 0);
        return;
    }
    // The path is copied out of the clip, since opening it empties `_clips` and may release the
    // clip.
    const std::string path = clip->GetAsset() ? clip->GetAsset()->GetPath() : clip->GetName();
    // Both readers are made ready before the album switches to the file.
    if (RefPtr<MediaFile> video = MediaFile::Create(path, kVideoStream, 0); video && video->IsOpen())
        RefPtr<MediaFile> audio = MediaFile::Create(path, kAudioStream, 0);
    TapeAlbumOpenCommand(path).Execute(true);
}

// Selected files are replaced by their stored scenes where they have any, unlike in BuildPlayList.
RefPtr<ClipList> TapeAlbum::BuildSelectionList() { return CreateSpecialClipList(true, true); }

// The label and the folder controls share one place, so one side is hidden whenever the other is
// shown. Windows not yet created are passed over.
void TapeAlbum::ShowFileControls(bool show) {
    const int files = show ? SW_SHOW : SW_HIDE;
    if (_folder_combo.m_hWnd) _folder_combo.ShowWindow(files);
    if (_open_button.m_hWnd) _open_button.ShowWindow(files);
    if (_up_button.m_hWnd) _up_button.ShowWindow(files);
    if (_capture_label.m_hWnd) _capture_label.ShowWindow(show ? SW_HIDE : SW_SHOW);
}

void TapeAlbum::FillFolderCombo() {
    // The lists are filled even when the box has no window, because callers also use them without
    // it.
    FillFileLists();
    if (!_folder_combo.m_hWnd) return;
    Settings* settings = GetSettings();
    const std::string captured = WithoutSlash(settings ? settings->GetCapturedVideoFile() : _name);
    _folder_combo.ResetContent();
    int selection = -1, current = -1;
    for (size_t i = 0; i < _folder_entries.size(); ++i) {
        // InsertString at a given index does not sort, so row i stays `_folder_entries[i]`.
        // GetComboPath depends on that match.
        _folder_combo.InsertString(static_cast<int>(i), _folder_entries[i]->GetDisplayName());
        if (selection < 0 && !captured.empty() && WithoutSlash(_folder_entries[i]->GetPath()) == captured)
            selection = static_cast<int>(i);
        if (current < 0 && _folder_entries[i]->GetKind() == CURRENT_DIR) current = static_cast<int>(i);
    }
    // The open file or folder is preferred, then the current folder's entry. If neither is listed,
    // -1 leaves the box with no selection.
    _folder_combo.SetCurSel(selection >= 0 ? selection : current);
}

// A chosen row gives its entry's path; without one, the text typed into the box is used, trimmed
// of blanks.
std::string TapeAlbum::GetComboPath() const {
    if (!_folder_combo.m_hWnd) return {};
    const int chosen = _folder_combo.GetCurSel();
    if (chosen >= 0 && chosen < static_cast<int>(_folder_entries.size())) return _folder_entries[chosen]->GetPath();
    return Trim(_folder_combo.GetWindowText());
}

void TapeAlbum::OnOpenFileButton() {
    Settings* settings = GetSettings();
    std::string start = _name;
    // The dialog starts at the open video, or in the folder of the last captured file when a
    // folder or nothing is open.
    if (start.empty() || IsFolder(start)) {
        const std::string captured = settings ? settings->GetCapturedVideoFile() : std::string();
        start = FolderWithSlash(captured);
    }
    const AString filter = AString::LoadResourceString(ids::kAlbumVideoFilter);
    TFileDialog dialog(TRUE, nullptr, start.c_str(), OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, filter.c_str(), this);
    const bool chosen = dialog.DoModal() == IDOK;
    if (chosen) TapeAlbumOpenCommand(dialog.GetPathName()).Execute(true);
    // The focus goes back to the main view whether a file was chosen or not.
    FocusMainView();
}

void TapeAlbum::OnUpButton() {
    const std::string up = GetUpPath();
    if (!up.empty()) TapeAlbumOpenCommand(up).Execute(true);
}

// Takes the keyboard away from the album's controls. The frame's active view is preferred, and the
// main window itself is the fallback.
void TapeAlbum::FocusMainView() {
    if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd) {
        if (auto* frame = dynamic_cast<CFrameWnd*>(main); frame && frame->GetActiveView())
            frame->GetActiveView()->SetFocus();
        else
            main->SetFocus();
    }
}

BOOL TapeAlbum::OnCommand(WPARAM wparam, LPARAM lparam) {
    const UINT id = LOWORD(wparam), code = HIWORD(wparam);
    switch (id) {
        case kOpenButton: OnOpenFileButton(); return TRUE;
        case kUpButton: OnUpButton(); return TRUE;
        case kFolderCombo:
            if (code == CBN_SELENDOK) {
                // The path is copied before the command runs, because opening a file refills the
                // combo box and its entries.
                if (const std::string path = GetComboPath(); !path.empty()) TapeAlbumOpenCommand(path).Execute(true);
                FocusMainView();
            } else if (code == CBN_DROPDOWN) {
                // Refilled each time it drops down, so the rows show the folders and files as they
                // are at that moment.
                FillFolderCombo();
            } else if (code == CBN_CLOSEUP || code == CBN_KILLFOCUS) {
                FocusMainView();
            }
            return TRUE;
        default: return Album::OnCommand(wparam, lparam);
    }
}

void TapeAlbum::RegisterCommands() {
    CommandTable& table = Commands();
    // These conditions are copied into the update handlers, which run long after this method has
    // returned; capturing them by reference would leave the handlers with dead locals.
    const auto scenes = [this] { return !IsFileView(GetViewKind()); };
    const auto drawn = [this] { return _clips->HasDrawnSelection(); };
    table
        .On(ids::kCommandSubdivideScenes,
            [this] {
                SceneDlg dialog(this);
                if (dialog.DoModal() != IDOK)
                    return;
                // The dialog gives seconds and the command takes frames: 10 seconds at 25 frames
                // per second make 250.
                SubdivideScenesCommand(Timecode(dialog._seconds * Timecode::GetFramesPerSecond()))
                    .Execute(true);
            })
        .Update([=](CCmdUI* ui) { ui->Enable(scenes() && drawn()); });
    table.On(ids::kCommandDetectScenesByContent, [] { DetectScenesCommand(0).Execute(true); })
        .Update([=](CCmdUI* ui) { ui->Enable(scenes() && drawn()); });
    table.On(ids::kCommandDetectScenesByTime, [] { DetectScenesCommand(1).Execute(true); })
        .Update([=, this](CCmdUI* ui) {
            // The recording time is offered for DV files alone, the same test that
            // DetectScenesForTape makes before it detects that way.
            MediaFile* video = _source_tape && !_name.empty() ? _source_tape->GetVideoFile() : nullptr;
            ui->Enable(scenes() && video && video->IsDv() && drawn());
        });
    table.On(ids::kCommandSplitScene, [] { SplitSceneCommand().Execute(true); }).Update([=](CCmdUI* ui) {
        ui->Enable(scenes() && SplitSceneCommand().IsEnabled());
    });
    table.On(ids::kCommandSetSceneThumbnail, [] { SetAlbumThumbnailCommand().Execute(true); })
        .Update([=, this](CCmdUI* ui) {
            // Disabled when the player already stands on the scene's thumbnail picture;
            // SetThumbnailFromPlayer returns early for the same case.
            const Clip* clip = scenes() ? GetClipAtPlayer() : nullptr;
            ui->Enable(clip &&
                       _host->GetPlayerPosition() - clip->GetStart(false) != clip->GetThumbnailOffset());
        });
    table.On(ids::kCommandCombineScenes, [] { CombineScenesCommand().Execute(true); })
        .Update([=, this](CCmdUI* ui) { ui->Enable(scenes() && HasConsecutiveSelection()); });
    // The two commands share one handler and one text, and the current view decides whether that
    // text speaks of files or of scenes.
    for (const UINT id : {ids::kCommandAlbumDetailedScenes, ids::kCommandAlbumDetailedFiles}) {
        table.On(id, [this] { SwitchDetail(true); }).Update([this](CCmdUI* ui) {
            ui->SetText(AString::LoadResourceString(IsFileView(GetViewKind()) ? ids::kAlbumFilesWithDetails
                                                                               : ids::kMenuDetailedAlbum));
            ui->SetCheck(GetViewKind() == 1 || GetViewKind() == 3);
        });
    }
    table.On(ids::kCommandAlbumPlain, [this] { SwitchDetail(false); }).Update([this](CCmdUI* ui) {
        ui->SetText(AString::LoadResourceString(IsFileView(GetViewKind()) ? ids::kAlbumPlainFiles
                                                                           : ids::kAlbumPlainScenes));
        ui->SetCheck(GetViewKind() == 0 || GetViewKind() == 2);
    });
    // While the capture window captures, these belong to it.
    for (const UINT id : {ids::kCommandComment1, ids::kCommandComment2}) {
        // `id` is captured by value, as the loop variable is gone by the time the command runs.
        // The command stays enabled outside a capture but does nothing then.
        table.On(id, [id] {
             if (CaptureWindowIsCapturing()) SendToCaptureWindow(id);
         }).Update([](CCmdUI* ui) { ui->Enable(TRUE); });
    }
    table.On(ids::kCommandEditCommentAtPlayer, [this] { EditCommentAtPlayer(); }).Update([this](CCmdUI* ui) {
        ui->Enable(GetViewKind() == 1);
    });
    table.On(ids::kCommandFindByComment, [this] { AlbumCommentFindDlg::RunSearch(this); })
        .Update([=](CCmdUI* ui) { ui->Enable(scenes()); });
    table
        .On(ids::kCommandCommentKeys,
            [this] {
                AlbumCommentAccelDlg dialog(this);
                dialog.DoModal();
            })
        .Update([this](CCmdUI* ui) { ui->Enable(GetViewKind() == 1); });
    table
        .On(ids::kCommandFindSceneInMovie,
            [this] {
                if (const Clip* clip = GetClipAtPlayer())
                    FindSceneInProjectCommand(GetTapeName(), clip->GetMarkIn(), clip->GetMarkOut())
                        .Execute(true);
            })
        .Update([this](CCmdUI* ui) {
            const Clip* clip = GetClipAtPlayer();
            ui->Enable(
                clip &&
                FindSceneInProjectCommand(GetTapeName(), clip->GetMarkIn(), clip->GetMarkOut()).IsEnabled());
        });
}

void TapeAlbum::SwitchDetail(bool details) {
    const int kind = GetViewKind();
    // With details 0 becomes 1 and 2 becomes 3; without them 1 becomes 0 and 3 becomes 2. So
    // scenes stay scenes and files stay files, and a kind already in the wanted form ends the
    // method below.
    const int next = details ? (kind == 0 ? 1 : kind == 2 ? 3 : kind) : (kind == 1 ? 0 : kind == 3 ? 2 : kind);
    if (next == kind) return;
    SwitchViewKind(next);
    Settings* settings = GetSettings();
    if (settings && settings->GetMode() == kEditMode && !_name.empty()) TapeAlbumOpenCommand(_name).Execute(true);
}

// True when two neighbours are drawn as selected: scenes 1 and 2 qualify, 1 and 3 do not.
// Combining joins adjacent scenes, so separate ones would give it nothing to do.
bool TapeAlbum::HasConsecutiveSelection() const {
    bool previous = false;
    for (const RefPtr<Clip>& clip : _clips->Clips()) {
        const bool selected = clip->IsShownSelected();
        if (selected && previous) return true;
        previous = selected;
    }
    return false;
}

bool TapeAlbum::RunProgress(ProgressDlgCallback& job, const std::string& title, const std::string& text) {
    // With the page off screen the job runs without a dialog and the result is true even if it
    // failed; with a dialog, false also stands for a cancel.
    if (!m_hWnd || !IsWindowVisible()) return TapeAlbumHost::RunProgress(job, title, text);
    ProgressDlg dialog(title, text, &job, this);
    // While the program starts up the album shows no message, the dialog's failure box neither.
    dialog.SetTellsFailure(!IsStartingUp());
    return dialog.DoModal() == IDOK;
}

void TapeAlbum::ShowMessage(const std::string& caption, const std::string& text) {
    ShowMessageBox(text, caption, MB_OK | MB_ICONINFORMATION, this);
}

void TapeAlbum::ShowFailure(const std::string& caption, const std::string& text) {
    ShowMessageBox(text, caption, MB_OK | MB_ICONERROR, this);
}

bool TapeAlbum::IsStartingUp() const {
    return ApplicationIsInitializing();
}

// Builds the cells anew from `_clips`. An index brings its page to the front if another one is
// shown; -1 leaves the page alone.
void TapeAlbum::RefreshPage(bool turn_to_new, int index) {
    RefreshCells(turn_to_new);
    // The base ShowPage is used, since the thumbnails are resumed once at the end, after the cells
    // and buttons are up to date.
    if (index >= 0 && GetPageOfClip(index) != GetPage()) Album::ShowPage(GetPageOfClip(index));
    UpdatePageButtons();
    if (m_hWnd) InvalidateRect(nullptr, TRUE);
    OnPageShown();
    ResumeThumbnails();
}

void TapeAlbum::RepaintItem(int index, bool new_thumbnail) {
    {
        // The inner block gives the lock back before ResumeThumbnails calls into the library.
        std::lock_guard lock(_cells_lock);
        for (AlbumSnapshot* cell : _cells) {
            if (!cell || !cell->GetClip() || cell->GetIndex() != index) continue;
            if (new_thumbnail) {
                // Dropping the cached picture and resetting the cell's state makes the thumbnail
                // be drawn afresh instead of reused.
                cell->GetClip()->SetThumbnail(nullptr);
                cell->SetState(0, false);
            }
            if (cell->m_hWnd) cell->Invalidate(TRUE);
        }
    }
    if (new_thumbnail) ResumeThumbnails();
}

// Brings the marks, the anchor and the page into line after code has set the clips' selection
// itself. With -1 the anchor is set to -1 and the page stays.
void TapeAlbum::FollowSelection(int current) {
    RefreshSelectionMarks(true);
    InvalidateCells();
    SetAnchor(current);
    if (current >= 0 && GetPageOfClip(current) != GetPage()) ShowPage(GetPageOfClip(current));
}

void TapeAlbum::ResumeThumbnails() {
    // Takes effect just while the album's parent window is the Library, which runs the renderer;
    // otherwise nothing happens.
    if (auto* library = dynamic_cast<Library*>(GetParent())) library->SetActive(true, false);
}

// ---- The file and its scene file --------------------------------------------------------------------

int TapeAlbum::OpenFile(const std::string& path, bool keep_page) {
    // A counter and not a flag, because OpenFile can run again inside itself, through
    // OpenCapturedFile or when it goes back to the previous file. OnTimer waits while it is above
    // 0.
    ++_opening;
    _opened = true;
    // Takes the count down on each way out of the method, early returns included. A count left too
    // high would hold back the opening by timer for good.
    struct Opened {
        int& count;
        ~Opened() { --count; }
    } opened{_opening};
    // Copied now, as SetTapeName overwrites `_name` and a failure further down may have to go back
    // to this file.
    const std::string previous = _name;
    if (path.empty()) {
        OpenCapturedFile(path);
        return 0;
    }
    std::string name = WithoutSlash(path);
    // The path decides the kind of view: a folder needs a file view and a video a scene view, and
    // the one last used of that sort comes back.
    if (IsFolder(name)) {
        if (!IsFileView(GetViewKind())) SwitchViewKind(_last_file_view);
    } else {
        PatchFrameRate(name);
        RefPtr<MediaFile> video = MediaFile::Create(name, kVideoStream, 0);
        std::string reason;
        const bool opened = video && video->IsOpen();
        if (!opened || !video->CheckUsable(reason)) {
            // A file that does not open at all says why, as one that the reader refuses does.
            if (!opened) reason = UnopenedVideoReason(name);
            std::error_code error;
            // A file that no longer exists is passed over without a message, and during startup no
            // message is shown at all. The fallback below runs in either case.
            if (std::filesystem::exists(name, error) && !_host->IsStartingUp()) {
                // The path goes into the message first; the reason is appended as it stands, so that
                // a "%" in it is shown and not taken as a format.
                AString text;
                text.FormatResource(ids::kAlbumCannotOpenFile, name.c_str());
                text += reason;
                _host->ShowMessage(AString::LoadResourceString(ids::kAlbumMessageCaption), text);
            }
            video = nullptr;
            OpenCapturedFile(name);
            return 0;
        }
        // The sound reader is made ready once; the file is let go of again.
        if (!_host->IsStartingUp()) RefPtr<MediaFile> audio = MediaFile::Create(name, kAudioStream, 0);
        if (Settings* settings = GetSettings()) {
            const int32_t standard = settings->GetVideoStandard();
            // A PAL file leaves the setting at 1 or 2 and turns any other value into 1; a file
            // that is not PAL sets it to 0.
            if (video->IsPal()) {
                if (standard != 1 && standard != 2) settings->SetVideoStandard(1);
            } else if (standard != 0) {
                settings->SetVideoStandard(0);
            }
        }
        // The rate is shared by all Timecode values, so it is set before scenes are read or
        // detected. A reader that reports no rate leaves the old one.
        if (const double rate = video->GetRate(); rate > 0) Timecode::SetVideoRate(rate);
        video = nullptr;
        if (IsFileView(GetViewKind())) SwitchViewKind(_last_scene_view);
    }

    // Read before the reset, because LoadTapeOrFolder takes the shape from the settings after a
    // capture. The state has to be 0 before SetTapeName, which would otherwise fill the capture
    // label and not the folder box.
    const bool after_capture = _capture_state == 1;
    _capture_state = 0;
    SetTapeName(name);
    if (!LoadTapeOrFolder(after_capture)) {
        // A detection that failed has told the user why; one the user cancelled needs no word.
        if (!_host->IsStartingUp() && !_detection_ended_early)
            _host->ShowMessage(AString::LoadResourceString(ids::kAlbumMessageCaption), ScenesNotStoredText(name));
        // The way back passes `keep_page` as true, so if the previous file's scenes cannot be
        // loaded either, the attempt ends here with the page as it is and does not return to the
        // first file.
        if (keep_page || previous.empty() || previous == name) {
            if (previous.empty() || previous == name) {
                SetTapeName({});
                // A video that cannot be taken in is not the one to open at the next start.
                if (Settings* settings = GetSettings(); settings && WithoutSlash(settings->GetCapturedVideoFile()) == name)
                    settings->SetCapturedVideoFile({});
            }
            ShowPage(0);
        } else {
            OpenFile(previous, true);
        }
        return 0;
    }
    // Applied through the base class, so the stored kind is read and not written again.
    if (Settings* settings = GetSettings()) {
        const int32_t kind = settings->GetAlbumView();
        if (kind >= 0 && kind <= 3) Album::SetViewKind(kind);
    }
    LoadView();
    ShowPage(0);
    // The new file's play list; a player that shows the album shows it from its start.
    DropPlayLists();
    PlaySelection(0, PlayerShowsAlbum(), true);
    return 1;
}

void TapeAlbum::OpenCapturedFile(const std::string& path) {
    Settings* settings = GetSettings();
    const std::string captured = settings ? settings->GetCapturedVideoFile() : std::string();
    // The setting's file is tried when it is not the one that just failed. Without this comparison
    // a broken file would be opened again and again; the slashes are left off so that "/v/a" and
    // "/v/a/" count as the same.
    if (!captured.empty() && WithoutSlash(captured) != WithoutSlash(path)) {
        OpenFile(captured, false);
        return;
    }
    // SetTapeName leaves the setting alone for an empty path, which is why it is cleared
    // separately below.
    SetTapeName({});
    // The video that failed is not tried again at the next start.
    if (!captured.empty() && settings) settings->SetCapturedVideoFile({});
}

// Returns 1 when the album can show the path and 0 when OpenFile has to fall back. `_clips` is
// emptied first, so a failure leaves no clips of the previous file.
int TapeAlbum::LoadTapeOrFolder(bool after_capture) {
    _clips->RemoveAll();
    _detection_ended_early = false;
    if (_name.empty()) return 0;
    if (IsFolder(_name)) return CreateFolderClipList();
    Settings* settings = GetSettings();
    // The setting names no file while its scenes are read or found.
    if (settings) settings->SetCapturedVideoFile({});
    // Puts the path back on each return. It refers to `_name` itself and so stores the value that
    // name has on leaving.
    struct Restore {
        Settings* settings;
        const std::string& name;
        ~Restore() {
            if (settings) settings->SetCapturedVideoFile(name);
        }
    } restore{settings, _name};
    // A scene file that reads well but holds no scenes counts as none, and the scenes are detected
    // as for a new file.
    if (LoadScenes() && !_clips->IsEmpty()) {
        _clips->VerifyTimes(false, true);
        return 1;
    }
    // No usable scene file: the scenes are found and stored. A folder that cannot be written still
    // shows them for this run; the user is told that they are not kept.
    const bool writable = DeleteSceneFile() != 0;
    DetectScenesAfterCapture(0);
    // A detection that failed or was cancelled before it found a scene leaves no scene file: the
    // file is not taken into the album, and the next opening looks again.
    if (_detection_ended_early && _clips->IsEmpty()) return 0;
    int aspect = 0;
    // Right after a capture the user's wide screen setting decides the shape; for other files the
    // video itself is asked. 1 stands for wide, 0 for not wide.
    if (after_capture) {
        aspect = settings && settings->IsWideScreen() ? 1 : 0;
    } else if (RefPtr<MediaFile> video = MediaFile::Create(_name, kVideoStream, 0); video && video->IsOpen()) {
        aspect = video->IsWidescreen() ? 1 : 0;
    }
    if (writable && SaveScenes(aspect)) {
        // The scenes are read back from the file just written, so the album works with the same
        // list that the next opening will find.
        LoadScenes();
    } else {
        // Nothing was stored. Scenes that were found are still shown, and their shape is kept on
        // the tape in memory; without any the opening fails.
        if (_clips->IsEmpty()) return 0;
        if (!_host->IsStartingUp())
            _host->ShowMessage(AString::LoadResourceString(ids::kAlbumMessageCaption), ScenesNotStoredText(_name));
        if (_source_tape) _source_tape->SetAspect(aspect);
    }
    _clips->VerifyTimes(false, true);
    return 1;
}

void TapeAlbum::SetTapeName(const std::string& path) {
    Settings* settings = GetSettings();
    if (settings && !path.empty()) {
        const std::string before = settings->GetCapturedVideoFile();
        const std::string old_folder = FolderWithSlash(before);
        const std::string new_folder = FolderWithSlash(path);
        const std::string videos = GetUserFolder(UserFolder::kVideos, true) + "/";
        const std::string capture = settings->GetCaptureFolder();
        // Remembers the folder being left, so that the folder box can still offer it. The videos
        // and capture folders are left out because FillFileLists passes them separately. Going
        // from "/data/trip/a.avi" to a file elsewhere stores "/data/trip/". The capture folder is
        // compared in both forms, since the setting may lack the final "/".
        if (!before.empty() && new_folder != old_folder && old_folder != videos && old_folder != capture &&
            old_folder != capture + "/")
            _other_folder = old_folder;
        settings->SetCapturedVideoFile(path);
    }
    _name = path;
    // An empty path clears the tape and the clips; a folder has no tape. For the same video the
    // tape object is kept, so what has been set on it stays, and another video gets a new one.
    if (path.empty()) {
        _source_tape = nullptr;
        _clips->RemoveAll();
    } else if (IsFolder(path)) {
        _source_tape = nullptr;
    } else if (!_source_tape || _source_tape->GetName() != path) {
        _source_tape = new SourceTape(path, 0);
    }
    // During a capture the label shows the file's name without folder and extension; at other
    // times the folder box is refilled around the new path.
    if (_capture_state == 1) {
        if (_capture_label.m_hWnd) {
            const std::string shown(StemOf(path));
            _capture_label.SetWindowText(shown.empty() ? AString::LoadResourceString(ids::kAlbumNoCaptureName)
                                                       : shown);
            _capture_label.Invalidate(FALSE);
        }
    } else {
        FillFolderCombo();
    }
}

int TapeAlbum::LoadScenes() {
    if (_name.empty()) return 0;
    // The scene file is read into a new tape, so a failed read leaves the present tape and clips
    // untouched.
    RefPtr<SourceTape> tape = new SourceTape(_name, 0);
    if (!tape->ReadSceneFile()) return 0;
    _source_tape = tape;
    _clips = tape->GetScenes();
    _clips->FixTimes();
    // The list belongs to the album from now on; the tape carries it only while its file is
    // read or written.
    tape->SetScenes(nullptr);
    return 1;
}

// Puts the times in order, writes the scenes and rebuilds the page. The page is refreshed even
// when writing failed, and the result tells whether the file was written.
int TapeAlbum::SaveScenes(int aspect) {
    _clips->FixTimes();
    _clips->VerifyTimes(false, true);
    if (_name.empty()) return 0;
    if (!_source_tape) _source_tape = new SourceTape(_name, 0);
    _source_tape->SetName(_name);
    _source_tape->SetScenes(_clips.Get());
    // Any other value, such as -1, leaves the shape already held by the tape.
    if (aspect == 0 || aspect == 1) _source_tape->SetAspect(aspect);
    const int written = _source_tape->WriteSceneFile();
    // The tape carries the list just for the write, as in LoadScenes; the album stays its owner.
    _source_tape->SetScenes(nullptr);
    RefreshPage(false, -1);
    return written;
}

std::string TapeAlbum::ScenesNotStoredText(const std::string& video) const {
    AString text;
    // The tape must be the one of this video, or its answer would concern another file. A foreign
    // scene file is named itself; otherwise the message names the folder that could not be
    // written.
    if (_source_tape && _source_tape->GetName() == video && _source_tape->IsSceneFileForeign())
        text.FormatResource(ids::kAlbumSceneFileIsForeign, _source_tape->GetSceneFilePath().c_str());
    else
        text.FormatResource(ids::kAlbumCannotWriteScenes, ParentOf(video).c_str());
    return text;
}

// Doubles as the test for a writable place: LoadTapeOrFolder stores scenes only if this returned
// 1.
int TapeAlbum::DeleteSceneFile() {
    if (_name.empty() || IsFolder(_name) || !_source_tape) return 0;
    // A file of that name that is no scene file is the user's: it is neither emptied nor removed.
    if (_source_tape->IsSceneFileForeign()) return 0;
    const std::string path = _source_tape->GetSceneFilePath();
    {
        // modeCreate makes the file or empties an existing one, so success shows that it can be
        // written. The inner block closes it before it is removed.
        CFile file;
        if (!file.Open(path, CFile::modeCreate | CFile::modeWrite)) return 0;
    }
    std::error_code error;
    return std::filesystem::remove(path, error) ? 1 : 0;
}

// Lets go of the readers held by the tape and by the clips. It runs before a capture starts over
// an open file and before the shape is written anew.
void TapeAlbum::ReleaseMedia() {
    if (_source_tape) _source_tape->ReleaseMediaFiles();
    _clips->ReleaseMedia();
}

// ---- Views and the files of a folder -------------------------------------------------------------------

void TapeAlbum::SwitchViewKind(int kind) {
    if (kind < 0 || kind > 3) return;
    // The kind being left is remembered, so that OpenFile can return to it after a change between
    // folder and video.
    if (IsFileView(GetViewKind()))
        _last_file_view = GetViewKind();
    else
        _last_scene_view = GetViewKind();
    // The first clip on the page is noted by index and its page is shown in the new view. If the
    // new view holds 8 cells a page, an album that started at item 12 turns to page 1, counted
    // from 0.
    int first = 0;
    {
        std::lock_guard lock(_cells_lock);
        for (AlbumSnapshot* cell : _cells)
            if (cell && cell->GetClip()) {
                first = cell->GetIndex();
                break;
            }
    }
    SetViewKind(kind);
    LoadView();
    ShowPage(GetPageOfClip(first));
}

// Fills two lists from the same places: the rows of the folder box, and the folder's own
// subfolders and videos that CreateFolderClipList turns into cells.
void TapeAlbum::FillFileLists() {
    Settings* settings = GetSettings();
    const std::string captured = settings ? settings->GetCapturedVideoFile() : _name;
    const std::string current = IsFolder(captured) ? captured : ParentOf(captured);
    const std::string capture_folder = settings ? settings->GetCaptureFolder() : std::string();
    const std::string videos = GetUserFolder(UserFolder::kVideos, true);
    const auto accept = [](const std::string& path) { return AcceptFile(std::string(FileNameOf(path))); };
    CreateFileList(_folder_entries, IsFileView(GetViewKind()) ? 15 : CUR_FILES, kSortByName, current, _other_folder,
                   capture_folder, videos, accept);
    CreateFileList(_file_entries, CHILD_DIR | CUR_FILES, kSortByName, current, _other_folder, capture_folder, videos,
                   accept);
}

// Appends to `_clips`, so the caller has to empty it first. An empty folder is a valid page and
// also returns 1.
int TapeAlbum::CreateFolderClipList() {
    FillFileLists();
    for (const RefPtr<AlbumItem>& entry : _file_entries) {
        RefPtr<Asset> asset;
        // A folder by its path without the final "/", which names it.
        if (entry->IsDirectory())
            asset = new FolderAsset(entry->GetPath(), false);
        else
            asset = new VideoAsset(entry->GetGivenPath());
        asset->SetShortcut(entry->GetIsShortcut() != 0);
        RefPtr<Clip> clip = new Clip(asset.Get(), 0, track::kVideo1);
        _clips->AddTail(clip.Get());
    }
    _clips->FixTimes();
    return 1;
}

std::string TapeAlbum::GetUpPath() const {
    Settings* settings = GetSettings();
    std::string path = settings ? settings->GetCapturedVideoFile() : _name;
    if (path.empty()) return {};
    if (IsFolder(path)) {
        if (IsRootFolder(path)) return {};
        // The final slashes go first, so that "/media/trip/" leads to "/media" and not to itself.
        // The size check keeps a lone "/" from becoming empty.
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
    }
    return ParentOf(path);
}

RefPtr<ClipList> TapeAlbum::CreateSpecialClipList(bool from_selection, bool expand_files) const {
    RefPtr<ClipList> out = new ClipList;
    if (!from_selection) {
        // The whole album is copied without a filter, and the selection plays no part.
        out->CopyFrom(*_clips, track::kAll, asset_kind::kAnyKind, selection::kAny);
        return out;
    }
    for (const RefPtr<Clip>& clip : _clips->Clips()) {
        if (!clip->IsShownSelected()) continue;
        const int type = clip->GetAssetType();
        // A folder has nothing to play or insert and is left out.
        if (type == asset_type::kFolder) continue;
        if (type == asset_type::kVideo) {
            bool expanded = false;
            if (expand_files) {
                // A separate tape is read for the selected file, so its scenes can go into the
                // result without touching the album's own list.
                RefPtr<SourceTape> tape = new SourceTape(clip->GetName(), 0);
                if (tape->ReadSceneFile() && tape->GetScenes()) {
                    for (const RefPtr<Clip>& scene : tape->GetScenes()->Clips())
                        out->AddTail(scene.Get());
                    expanded = true;
                }
            }
            if (!expanded) {
                // Without stored scenes, or when they are not wanted, the file goes in as one
                // clip; if no clip can be made of it, it is left out.
                if (RefPtr<Clip> whole = Scene::CreateClipForFile(clip->GetName(), track::kVideo1))
                    out->AddTail(whole.Get());
            }
            continue;
        }
        // Scenes of the album are cloned, because the selection marks and FixTimes below would
        // otherwise change the album's own clips.
        out->AddTail(clip->Clone());
    }
    for (const RefPtr<Clip>& clip : out->Clips()) {
        clip->SetSelected(true);
        clip->SetShownSelected(true);
    }
    out->FixTimes();
    return out;
}

Timecode TapeAlbum::GetInsertPosition() const {
    Movie* movie = Movie::GetCurrent();
    const ClipList* list = movie ? movie->GetClipList() : nullptr;
    return list ? GetInsertPosition(*list, movie->GetPosition()) : Timecode(0);
}

// Finds a place that does not cut a clip in two. With a clip from 100 to 300, no transitions and a
// movie ending at 1000, position 100 stays 100, 200 moves to 300 and 1200 moves to 1000. A gap and
// the inner edges of transitions are taken as they are, and an empty movie gives 0.
Timecode TapeAlbum::GetInsertPosition(const ClipList& movie, Timecode position) {
    const Clip* last = movie.FindLastClip(track::kVideo1, asset_kind::kNotTransition, selection::kAny);
    if (!last) return 0;
    if (position >= last->GetEnd(false)) return last->GetEnd(false);
    const Clip* under = movie.FindClipAt(position, track::kVideo1, asset_kind::kNotTransition);
    if (!under) return position;
    if (position == under->GetStart(false)) return position;
    if (position == under->GetStartAfterTransition() || position == under->GetEndBeforeTransition()) return position;
    return under->GetEndBeforeTransition();
}

// ---- Scene detection and editing --------------------------------------------------------------------

void TapeAlbum::FilterCuts(const std::vector<uint32_t>& cuts, std::vector<uint32_t>& out, uint32_t end) {
    // Keeps the first cut whatever it is, then those at least the minimum after the last one kept
    // and before the end. With a minimum of 30, an end of 200 and cuts 0, 20, 50 and 180, the
    // result is 0 and 50: 20 is too close to 0 and 180 too close to the end.
    out.clear();
    const int64_t minimum = MinimumSceneLength().GetSamples();
    for (const uint32_t cut : cuts) {
        if (out.empty()) {
            out.push_back(cut);
            continue;
        }
        // The differences are taken as signed 64-bit values, so a cut beyond `end` gives a
        // negative distance and is dropped; unsigned ones would wrap to a large distance and keep
        // it.
        if (int64_t(cut) - int64_t(out.back()) >= minimum && int64_t(end) - int64_t(cut) >= minimum)
            out.push_back(cut);
    }
}

// The scene is bound to the current tape, so `_source_tape` has to be set. The clip is not added
// to the album; the caller places it.
RefPtr<Clip> TapeAlbum::NewSceneClip(Timecode position, Timecode length) const {
    RefPtr<Scene> scene = new Scene(_source_tape.Get(), position, length);
    return new Clip(scene.Get(), 0, 0);
}

// Needs rising cuts. Each scene runs to the next cut and the last one to `end`: {0, 50} with an
// end of 200 gives 0 to 50 and 50 to 200. The first pair that does not rise ends the list, so an
// `end` of 0 with a single cut at 0 leaves it empty.
void TapeAlbum::BuildScenesFromCuts(const std::vector<uint32_t>& cuts, uint32_t end) {
    _clips->RemoveAll();
    for (size_t i = 0; i < cuts.size(); ++i) {
        const uint32_t next = i + 1 < cuts.size() ? cuts[i + 1] : end;
        if (cuts[i] >= next) break;
        const Timecode start = FromSamples(cuts[i]);
        const Timecode length = FromSamples(next) - start;
        if (length < 1) break;
        RefPtr<Clip> clip = NewSceneClip(start, length);
        _clips->AddTail(clip.Get());
    }
    _clips->FixTimes();
}

namespace {

// Runs the detection graph and reports how it ended. A failure ends the progress dialog as a
// cancel, after it told why; a run with no dialog (the page is not on screen) ends with OK, and the
// user is told here, unless the application is still starting up.
bool RunDetection(TapeAlbumHost& host, SceneDetectorGraph& graph, int text_id) {
    const std::string title = AString::LoadResourceString(ids::kDetectScenesTitle);
    const bool ok = host.RunProgress(graph, title, AString::LoadResourceString(text_id));
    if (ok && graph.Failed() && !host.IsStartingUp()) host.ShowFailure(title, graph.FailureText());
    return ok && !graph.Failed();
}

}  // namespace

void TapeAlbum::DetectScenesForTape(int mode) {
    if (!_source_tape) return;
    LONG how = kSceneByContent;
    Settings* settings = GetSettings();
    // Recording times are used when the setting is 0 and the video is DV; all other cases go by
    // content.
    if (settings && settings->GetSceneDetect() == 0) {
        MediaFile* video = _source_tape->GetVideoFile();
        if (video && video->IsDv()) how = kSceneByRecordingTime;
    }
    SceneDetectorGraph graph(_name, how);
    graph.SetTwoPass(mode != 0);
    // OpenFile and LoadTapeOrFolder read this flag to tell a run that stopped early from one that
    // finished. On the early return below the clips stay as they are.
    _detection_ended_early = !RunDetection(*_host, graph, ids::kDetectScenesText);
    if (_detection_ended_early) return;
    const int32_t duration = graph.GetDurationFrames();
    const uint32_t end = duration > 0 ? static_cast<uint32_t>(duration) : 0;
    std::vector<uint32_t> cuts = ToCutList(graph.GetCuts());
    // The first scene must start at the beginning of the file: cuts 45 and 300 become 0, 45 and
    // 300. FilterCuts keeps its first entry, so the 0 survives the filter.
    if (cuts.empty() || cuts.front() != 0) cuts.insert(cuts.begin(), 0);
    std::vector<uint32_t> kept;
    FilterCuts(cuts, kept, end);
    BuildScenesFromCuts(kept, end);
}

void TapeAlbum::SubdivideByTime(int seconds) {
    if (seconds <= 0 || _name.empty()) return;
    RefPtr<MediaFile> video = MediaFile::Create(_name, kVideoStream, 0);
    if (!video || !video->IsOpen()) return;
    const double rate = video->GetRate();
    if (rate <= 0) return;
    // Converts the file's pictures into the program's frames: 1500 pictures at 25 per second
    // become 1800 frames when the program counts 30.
    const int64_t length = static_cast<int64_t>(double(video->GetLength()) * Timecode::GetFramesPerSecond() / rate);
    if (length <= 0) return;
    const int64_t step = int64_t(seconds) * Timecode::GetFramesPerSecond();
    // Rounds up, so a rest gets a scene of its own: 100 frames in steps of 30 give 4 cuts, at 0,
    // 30, 60 and 90, and the last scene is 10 long. Exactly 90 frames give 3.
    const int64_t count = (length - 1) / step + 1;
    std::vector<uint32_t> cuts;
    for (int64_t i = 0; i < count; ++i)
        cuts.push_back(ToSamples(Timecode(static_cast<int32_t>(i * step))));
    BuildScenesFromCuts(cuts, ToSamples(Timecode(static_cast<int32_t>(length))));
}

void TapeAlbum::DetectScenesAfterCapture(int mode) {
    Settings* settings = GetSettings();
    // 0 and 1 look for scenes and 2 cuts at a fixed interval; any other value makes the file one
    // scene. Without settings the value is 0, so the settings are not null where the interval is
    // read.
    const int32_t how = settings ? settings->GetSceneDetect() : 0;
    if (how == 0 || how == 1)
        DetectScenesForTape(mode);
    else if (how == 2)
        SubdivideByTime(settings->GetSubdivideSeconds());
    else
        SubdivideByTime(kWholeFileSeconds);
}

void TapeAlbum::RedetectScenes() {
    if (!_source_tape) return;
    if (RefPtr<MediaFile> video = MediaFile::Create(_name, kVideoStream, 0); video && video->IsOpen()) {
        if (const double rate = video->GetRate(); rate > 0) Timecode::SetVideoRate(rate);
    }
    // The present scene positions go to the detector as starting points, so this run refines the
    // existing cuts.
    std::vector<int32_t> hints;
    for (const RefPtr<Clip>& clip : _clips->Clips())
        hints.push_back(static_cast<int32_t>(ToSamples(clip->GetPosition())));
    SceneDetectorGraph graph(_name, kSceneByContent);
    graph.SetRefineList(hints, 10);
    // A run that was cancelled found only some of the cuts: the scenes stay as they were.
    if (!RunDetection(*_host, graph, ids::kRedetectScenesText)) return;
    // BuildScenesFromCuts stops at the first cut that is out of order, hence the sort.
    std::vector<uint32_t> cuts = ToCutList(graph.GetCuts());
    std::sort(cuts.begin(), cuts.end());
    // The end comes from the present list and is worked out as an argument, before the call
    // empties that list.
    BuildScenesFromCuts(cuts, ToSamples(_clips->GetDuration()));
    SaveScenes();
    MediaFile::ClearCache();
}

// Puts new scenes, one for each length, in place of the clip at `index`, which must exist. The
// lengths have to add up to the clip's own, since each piece starts where the one before ended.
// The result is the index after the last piece: three pieces at index 2 give 5. Callers continue
// from there, as the new pieces are selected and would otherwise be cut again.
size_t TapeAlbum::ReplaceByPieces(size_t index, const std::vector<Timecode>& pieces) {
    ClipRefList& list = _clips->Clips();
    auto at = std::next(list.begin(), static_cast<std::ptrdiff_t>(index));
    RefPtr<Clip> old = *at;
    Scene* scene = SceneOf(old.Get());
    Timecode position = scene ? scene->GetInPoint() : old->GetMarkIn();
    std::vector<RefPtr<Clip>> made;
    for (const Timecode length : pieces) {
        RefPtr<Clip> clip = NewSceneClip(position, length);
        clip->SetComment(old->GetComment());
        clip->SetSelected(true);
        clip->SetShownSelected(true);
        made.push_back(clip);
        position = position + length;
    }
    at = list.erase(at);
    list.insert(at, made.begin(), made.end());
    // The list was changed directly through its elements, so it has to be told. The times are set
    // right later, when the caller saves.
    _clips->MarkDirty();
    return index + made.size();
}

// Looks at the drawn selection or at the clips' own one, as asked; -1 when nothing is selected.
int TapeAlbum::FirstSelectedIndex(bool drawn) const {
    int index = 0;
    for (const RefPtr<Clip>& clip : _clips->Clips()) {
        if (drawn ? clip->IsShownSelected() : clip->IsSelected()) return index;
        ++index;
    }
    return -1;
}

void TapeAlbum::Show(int index) { RefreshPage(false, index); }

void TapeAlbum::DetectScenes(bool by_recording_time) {
    // With Ctrl and Shift held, the whole file is gone through again, whatever is selected.
    if (_host->IsCtrlShiftDown()) {
        RedetectScenes();
        Show(0);
        return;
    }
    // Neighbouring selected scenes are joined first, so that each group is searched as one range.
    // The joining is saved there and stays, even if the detection below is cancelled.
    CombineSelectedScenes();
    int first_new = -1;
    // The header has no step: an unselected clip moves on by one, and a divided one jumps past all
    // its pieces.
    for (size_t i = 0; i < _clips->GetCount();) {
        RefPtr<Clip> clip = *std::next(_clips->Clips().begin(), static_cast<std::ptrdiff_t>(i));
        if (!clip->IsSelected()) {
            ++i;
            continue;
        }
        Scene* scene = SceneOf(clip.Get());
        const Timecode start = scene ? scene->GetInPoint() : clip->GetMarkIn();
        const Timecode length = scene ? scene->GetDuration() : clip->GetSourceDuration();
        const uint32_t range_start = ToSamples(start), range_end = ToSamples(start + length);
        SceneDetectorGraph graph(_name, by_recording_time ? kSceneByRecordingTime : kSceneByContent);
        graph.SetRange(static_cast<int32_t>(range_start), static_cast<int32_t>(range_end));
        // Ranges finished before a cancel or failure keep their new scenes and are saved below;
        // this range and the later ones stay whole.
        if (!RunDetection(*_host, graph, ids::kDetectScenesText)) break;
        std::vector<uint32_t> cuts = ToCutList(graph.GetCuts());
        // The range's own start has to be the first cut, because the piece lengths below are
        // measured from it.
        if (cuts.empty() || cuts.front() != range_start) cuts.insert(cuts.begin(), range_start);
        std::vector<uint32_t> kept;
        FilterCuts(cuts, kept, range_end);
        std::vector<Timecode> pieces;
        Timecode used = 0;
        // Turns cuts into lengths. For a range from 100 to 400 with cuts 100, 180 and 300, the
        // pieces are 80 and 120, and the rest of 100 follows after the loop. Giving the rest to
        // the last piece makes the sum match the scene exactly.
        for (size_t k = 1; k < kept.size(); ++k) {
            const Timecode piece = FromSamples(kept[k]) - FromSamples(kept[k - 1]);
            if (piece <= 0 || used + piece >= length) break;
            pieces.push_back(piece);
            used = used + piece;
        }
        pieces.push_back(length - used);
        if (first_new < 0) first_new = static_cast<int>(i);
        i = ReplaceByPieces(i, pieces);
    }
    SaveScenes();
    Show(first_new);
}

void TapeAlbum::SubdivideSelectedScenes(Timecode frames) {
    // An interval of 0 would make the loop below take nothing away and never end.
    if (frames <= 0) return;
    CombineSelectedScenes();
    int first_new = -1;
    for (size_t i = 0; i < _clips->GetCount();) {
        RefPtr<Clip> clip = *std::next(_clips->Clips().begin(), static_cast<std::ptrdiff_t>(i));
        if (!clip->IsSelected()) {
            ++i;
            continue;
        }
        Scene* scene = SceneOf(clip.Get());
        Timecode left = scene ? scene->GetDuration() : clip->GetSourceDuration();
        // A scene of 350 frames cut by 100 gives 100, 100 and 150: at 150 less than two pieces are
        // left, so the rest stays in one.
        std::vector<Timecode> pieces;
        // What is left below two pieces stays whole, so that no piece is shorter than `frames`
        // unless the scene itself is.
        while (left >= frames * 2) {
            pieces.push_back(frames);
            left = left - frames;
        }
        pieces.push_back(left);
        if (first_new < 0) first_new = static_cast<int>(i);
        i = ReplaceByPieces(i, pieces);
    }
    SaveScenes();
    Show(first_new);
}

// Replaces each run of adjacent selected scenes by one that reaches from the first one's start to
// the last one's end: 0 to 50, 50 to 120 and 120 to 200 become 0 to 200. It goes by the clips' own
// selection, not the drawn one, and a scene selected alone is left as it is.
void TapeAlbum::CombineSelectedScenes() {
    ClipRefList& list = _clips->Clips();
    int first_new = -1;
    int index = 0;
    for (auto it = list.begin(); it != list.end(); ++it, ++index) {
        if (!(*it)->IsSelected()) continue;
        auto last = it;
        while (std::next(last) != list.end() && (*std::next(last))->IsSelected())
            ++last;
        if (last == it) continue;
        Scene* first_scene = SceneOf(it->Get());
        Scene* last_scene = SceneOf(last->Get());
        const Timecode start = first_scene ? first_scene->GetInPoint() : (*it)->GetMarkIn();
        const Timecode end = last_scene ? Timecode(last_scene->GetInPoint() + last_scene->GetDuration()) : (*last)->GetMarkOut();
        RefPtr<Clip> combined = NewSceneClip(start, end - start);
        // Just the first scene's comment is carried over; those of the others are dropped with
        // their clips.
        combined->SetComment((*it)->GetComment());
        combined->SetSelected(true);
        combined->SetShownSelected(true);
        // The erase gives the place behind the run and the insert gives the new clip, so the loop
        // goes on after it and `index` still matches the shortened list.
        it = list.erase(it, std::next(last));
        it = list.insert(it, combined);
        if (first_new < 0) first_new = index;
    }
    _clips->MarkDirty();
    SaveScenes();
    Show(first_new);
}

// Looks among the selected scenes only, and gives null while the player shows something else. The
// end is not part of a clip, so a position on the border between two scenes belongs to the later
// one.
Clip* TapeAlbum::GetClipAtPlayer() const {
    if (!_host->PlayerShowsAlbum()) return nullptr;
    const Timecode position = _host->GetPlayerPosition();
    for (const RefPtr<Clip>& clip : _clips->Clips()) {
        if (!clip->IsSelected() && !clip->IsShownSelected()) continue;
        if (!SceneOf(clip.Get())) continue;
        if (position >= clip->GetStart(false) && position < clip->GetEnd(false)) return clip.Get();
    }
    return nullptr;
}

bool TapeAlbum::CanSplit() const {
    const Clip* clip = GetClipAtPlayer();
    if (!clip) return false;
    const Timecode position = _host->GetPlayerPosition();
    // The start itself is excluded as well, since a split there would leave a first piece with no
    // length.
    return position > clip->GetStart(false) && position < clip->GetEnd(false);
}

void TapeAlbum::SplitSceneAtPlayer() {
    if (!CanSplit()) return;
    // CanSplit has just found this clip, so it is not null here.
    Clip* clip = GetClipAtPlayer();
    const Timecode offset = _host->GetPlayerPosition() - clip->GetStart(false);
    const Timecode duration = clip->GetDuration(false);
    const size_t index = static_cast<size_t>(std::distance(_clips->Clips().begin(), _clips->Find(clip)));
    // A scene of 300 frames split at 120 becomes 120 and 180. The new second part is the one
    // brought into view.
    ReplaceByPieces(index, {offset, duration - offset});
    SaveScenes();
    Show(static_cast<int>(index + 1));
}

void TapeAlbum::SetThumbnailFromPlayer() {
    Clip* clip = GetClipAtPlayer();
    if (!clip) return;
    const Timecode offset = _host->GetPlayerPosition() - clip->GetStart(false);
    // An unchanged picture ends here, which saves writing the scene file and drawing the thumbnail
    // again.
    if (offset == clip->GetThumbnailOffset()) return;
    clip->SetThumbnailOffset(offset);
    SaveScenes();
    // Clears the cached picture as well, because the old one still shows the previous offset.
    RepaintItem(static_cast<int>(std::distance(_clips->Clips().begin(), _clips->Find(clip))), true);
}

// An index within the list changes that one scene. Any other index, such as -1, gives the text to
// every selected scene, replacing the comment each one had.
void TapeAlbum::SetComment(int index, const std::string& text, bool append) {
    Clip* clip = index >= 0 && size_t(index) < _clips->GetCount()
                     ? std::next(_clips->Clips().begin(), index)->Get()
                     : nullptr;
    if (clip) {
        std::string comment = text;
        const std::string existing = Trim(clip->GetComment());
        // Appending puts one space between the old comment, trimmed, and the new text; with no old
        // comment the text stands alone.
        if (append && !existing.empty()) comment = existing + " " + text;
        clip->SetComment(comment);
        RepaintItem(index, false);
    } else {
        for (const RefPtr<Clip>& selected : _clips->Clips()) {
            if (selected->IsSelected() && selected->GetComment() != text) selected->SetComment(text);
        }
        RefreshPage(false, -1);
    }
    SaveScenes();
}

// Selects the scenes whose comments match and deselects the rest. Letter case is ignored and a
// word may match inside a longer one, so "car" finds "scar".
void TapeAlbum::FindScenesByComment(const std::string& text, bool any_word, bool negate) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(Lower(word));
    // The current item is the first match on the page shown, so that the page stays.
    int current = -1;
    int index = 0;
    for (const RefPtr<Clip>& clip : _clips->Clips()) {
        const std::string comment = Lower(clip->GetComment());
        bool match;
        // Without words each scene matches, so an empty search selects everything, or nothing when
        // negated.
        if (words.empty()) {
            match = true;
        } else {
            size_t found = 0;
            for (const std::string& word : words)
                found += comment.find(word) != std::string::npos ? 1 : 0;
            // For the words "beach dog" and the comment "Dog at home" one word is found: enough
            // for any word, not enough for all.
            match = any_word ? found > 0 : found == words.size();
        }
        if (negate) match = !match;
        clip->SetSelected(match);
        clip->SetShownSelected(match);
        if (match && current < 0 && GetPageOfClip(index) == GetPage()) current = index;
        ++index;
    }
    FollowSelection(current);
}

// True means that the edit was recognised, not that a scene changed; the methods called may return
// without doing anything.
bool TapeAlbum::ApplyEdit(ViewState::SceneEdit edit, const ViewState::SceneEditArguments& arguments) {
    using Edit = ViewState::SceneEdit;
    switch (edit) {
        case Edit::kSubdivide: SubdivideSelectedScenes(arguments.interval); return true;
        case Edit::kCombine: CombineSelectedScenes(); return true;
        case Edit::kSplit: SplitSceneAtPlayer(); return true;
        case Edit::kDetect: DetectScenes(arguments.mode == 1); return true;
        case Edit::kThumbnail: SetThumbnailFromPlayer(); return true;
        case Edit::kComment: SetComment(arguments.scene, arguments.text, arguments.append != 0); return true;
        case Edit::kFindComment:
            FindScenesByComment(arguments.text, arguments.option1 != 0, arguments.option2 != 0);
            return true;
    }
    return false;
}

// ---- Capture into the album -------------------------------------------------------------------------

void TapeAlbum::BeginCapture(const std::string& path, int thumb_width, int thumb_height) {
    // Readers of the file shown before are closed while its tape and clips are still at hand.
    if (!_name.empty()) ReleaseMedia();
    _clips->RemoveAll();
    // Set before SetTapeName, which shows the new name in the capture label only in this state.
    _capture_state = 1;
    // The album holds the capture now: the last captured file that the start would open later is
    // not opened over it, least of all while the capture's own file is still being written.
    _opened = true;
    _last_captured_clip = nullptr;
    _short_scene_frames = 0;
    SetTapeName(path);
    _thumb_width = thumb_width;
    _thumb_height = thumb_height;
    if (IsFileView(GetViewKind())) SwitchViewKind(0);
    RefreshPage(false, 0);
}

void TapeAlbum::AddCapturedScene(Dib* thumbnail, uint32_t samples) {
    const Timecode start = FromSamples(samples);
    // The length is a placeholder. The true one is known when the next scene arrives or the
    // capture ends, and is filled in then.
    RefPtr<Clip> clip = NewSceneClip(start, MinimumSceneLength());
    Timecode diff = 0;
    while (_last_captured_clip) {
        Scene* growing = SceneOf(_last_captured_clip.Get());
        diff = start - (growing ? growing->GetInPoint() : _last_captured_clip->GetMarkIn());
        // Collects the lengths of scenes merged away. With a minimum of 30, scenes at 0 and 100
        // and a new one at 110, the scene at 100 has 10 frames and is removed; the next round adds
        // 110 for the scene at 0 and stops, and that scene becomes 110 long.
        _short_scene_frames = _short_scene_frames + diff;
        if (_short_scene_frames >= MinimumSceneLength()) break;
        ClipRefList& list = _clips->Clips();
        // The first scene is kept however short it is, and nothing is removed if the list no
        // longer ends with the scene being captured.
        if (list.size() < 2 || list.back() != _last_captured_clip) break;
        // Too short: the scene is merged into the one before it.
        list.pop_back();
        _last_captured_clip = list.back();
    }
    if (_last_captured_clip) {
        _short_scene_frames = 0;
        Scene* growing = SceneOf(_last_captured_clip.Get());
        const Timecode length = start - (growing ? growing->GetInPoint() : _last_captured_clip->GetMarkIn());
        // The scene and the clip each hold a length, so both are set; otherwise the list and the
        // stored scene would disagree.
        if (growing) growing->SetDuration(length);
        _last_captured_clip->SetSourceDuration(length, false);
    }
    _last_captured_clip = clip;
    if (_thumb_width > 0 && _thumb_height > 0 && thumbnail) clip->SetThumbnail(thumbnail);
    _clips->AddTail(clip.Get());
    _clips->FixTimes();
    const int index = static_cast<int>(_clips->GetCount()) - 1;
    // While `_comment_edits` is above 0 the page is not turned and the selection stays, so a new
    // scene does not disturb a comment being edited.
    if (_capture_state == 1 && _comment_edits > 0) {
        RefreshPage(false, -1);
    } else {
        RefreshPage(true, -1);
        for (const RefPtr<Clip>& other : _clips->Clips()) {
            other->SetSelected(other == clip);
            other->SetShownSelected(other == clip);
        }
        FollowSelection(index);
    }
}

// Closes the last scene, stores the scenes and ends the capture state. False means that no capture
// was running, and nothing is changed then.
bool TapeAlbum::EndCapture(Timecode file_frames, const std::string& kept_file) {
    if (_capture_state != 1) return false;
    // A capture that was to be rendered into another file and was not keeps its scenes with the
    // recording; nothing is written beside the file that was never made.
    if (!kept_file.empty() && kept_file != _name) {
        // The name is set directly, because SetTapeName would make a new tape for it while the
        // captured scenes still refer to the present one. SaveScenes then gives that tape the new
        // name.
        _name = kept_file;
        if (Settings* settings = GetSettings()) settings->SetCapturedVideoFile(kept_file);
    }
    // The capture's counters can count a picture that never reached the file, or miss the last one
    // that did: the scenes end where the file's pictures end, counted in the file's own frames (a
    // PAL capture in a program set to NTSC too), so that a movie of them holds every picture.
    if (!_name.empty() && AString(_name).CountCaptureFiles() <= 1)
        if (RefPtr<MediaFile> video = MediaFile::Create(_name, kVideoStream, 0); video && video->IsOpen())
            if (const int64_t held = int64_t{video->GetLength()} * std::max(1, video->GetFrameStep()); held > 0) {
                // 500 pictures with a frame step of 2 count as 1000 frames. The product is formed
                // in 64 bits and limited to what a Timecode holds.
                file_frames = Timecode(static_cast<int32_t>(std::min<int64_t>(held, INT32_MAX)));
                // A scene found at a picture that the file never took is no scene of it.
                while (_clips->GetCount() > 1 && _clips->Clips().back().Get() == _last_captured_clip.Get()) {
                    Scene* last = SceneOf(_last_captured_clip.Get());
                    const Timecode start = last ? last->GetInPoint() : _last_captured_clip->GetMarkIn();
                    // In a file of 1000 frames a scene that starts at 1003 is removed, and the one
                    // before it then runs to 1000. At least one scene is left, even if it starts
                    // too late.
                    if (start < file_frames) break;
                    _clips->RemoveTail();
                    _last_captured_clip = _clips->Clips().back();
                }
            }
    if (_last_captured_clip) {
        Scene* growing = SceneOf(_last_captured_clip.Get());
        Timecode length = file_frames - (growing ? growing->GetInPoint() : _last_captured_clip->GetMarkIn());
        // A last scene that starts after the given end would get a negative length, so it gets the
        // minimum instead.
        if (length < 0) length = MinimumSceneLength();
        if (growing) growing->SetDuration(length);
        _last_captured_clip->SetSourceDuration(length, false);
    }
    _clips->FixTimes();
    _last_captured_clip = nullptr;
    Settings* settings = GetSettings();
    // The wide screen setting marks the tape as wide; without it, -1 leaves the tape's shape as it
    // was.
    SaveScenes(settings && settings->IsWideScreen() ? 1 : -1);
    // 2 stands for a capture that has ended with its scenes still shown. AbortCapture also acts in
    // this state, and OpenFile returns it to 0.
    _capture_state = 2;
    return true;
}

void TapeAlbum::SetCaptureStart(Timecode start) {
    _capture_tape = _source_tape;
    if (_capture_tape) _capture_tape->SetStart(start);
}

void TapeAlbum::ClearTapeMark() {
    if (_source_tape) _source_tape->SetFlags(SourceTape::kKeep, false);
}

void TapeAlbum::AbortCapture() {
    // Nothing to do unless a capture runs or has just ended. The file is then opened like any
    // other, with its scenes read or detected anew.
    if (_capture_state == 0) return;
    _capture_state = 0;
    _last_captured_clip = nullptr;
    // A copy, since opening the file changes `_name` on the way.
    std::string name = _name;
    if (name.empty()) {
        Settings* settings = GetSettings();
        name = settings ? settings->GetCapturedVideoFile() : std::string();
    }
    _clips->RemoveAll();
    if (!name.empty()) OpenFile(name, false);
}

void TapeAlbum::GetThumbnailAspectState(bool& checked, bool& enabled) const {
    checked = enabled = false;
    Scene* scene = SceneOf(_clips->GetFirstSelected(false));
    if (!scene || !scene->GetSourceTape()) return;
    // The tape reports through `fixed` whether its shape may be chosen, and that enables the
    // command. Without a selected scene both results stay false.
    int fixed = 0;
    checked = scene->GetAspect(&fixed) == 1;
    enabled = fixed != 0;
}

void TapeAlbum::SetThumbnailAspect(bool wide) {
    Clip* clip = _clips->GetFirstSelected(false);
    Scene* scene = SceneOf(clip);
    if (!scene || !scene->GetSourceTape()) return;
    // The scene file is read into a tape of its own and written back with just the shape changed,
    // so the file's scenes are those it already held.
    RefPtr<SourceTape> tape = new SourceTape(scene->GetSourceTape()->GetName(), 0);
    if (!tape->ReadSceneFile()) return;
    if (tape->GetAspect(nullptr) == (wide ? 1 : 0)) return;
    ReleaseMedia();
    tape->SetAspect(wide ? 1 : 0);
    tape->WriteSceneFile();
    // The scene may refer to another tape object than the album's current one, so both are told of
    // the new shape.
    scene->GetSourceTape()->SetAspect(wide ? 1 : 0);
    if (_source_tape && _source_tape->IsSameTape(tape.Get())) _source_tape->SetAspect(wide ? 1 : 0);
    // The player takes the scenes again, in their new shape.
    DropPlayLists();
    PlaySelection(clip->GetStart(false).GetValue(), PlayerShowsAlbum(), true);
    ResetThumbnails();
    RefreshPage(false, -1);
}

// Answers with one entry for each clip of the album, in the same order, so that OnPageShown can
// look it up by cell index.
std::vector<bool> TapeAlbum::FindUsedScenes(const ClipList& movie) const {
    const std::vector<RefPtr<Clip>> cells(_clips->Clips().begin(), _clips->Clips().end());
    std::vector<bool> used(cells.size(), false);
    if (cells.empty() || _name.empty()) return used;
    Timecode lowest = cells.front()->GetMarkIn(), highest = cells.front()->GetMarkOut();
    for (const RefPtr<Clip>& cell : cells) {
        // The span from the lowest start to the highest end lets movie clips that lie outside all
        // scenes be skipped without comparing each scene.
        lowest = std::min<int32_t>(lowest, cell->GetMarkIn());
        highest = std::max<int32_t>(highest, cell->GetMarkOut());
    }
    for (const RefPtr<Clip>& movie_clip : movie.Clips()) {
        const Clip* source = movie_clip.Get();
        if (source->GetName() != _name) {
            // When the movie clip itself comes from another file, its partner clip is tried, so a
            // scene also counts as used through that one alone.
            source = movie_clip->GetPartner();
            if (!source || source->GetName() != _name) continue;
        }
        if (source->GetMarkOut() < lowest || source->GetMarkIn() > highest) continue;
        for (size_t i = 0; i < cells.size(); ++i) {
            // Two ranges overlap when each starts before the other ends. For a scene from 100 to
            // 200, a movie clip from 150 to 180 marks it as used, while one from 200 to 250 merely
            // touches it and does not.
            if (source->GetMarkIn() < cells[i]->GetMarkOut() && cells[i]->GetMarkIn() < source->GetMarkOut())
                used[i] = true;
        }
    }
    return used;
}

}  // namespace fw
