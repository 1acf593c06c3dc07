/*
 * Runs the pages of titles, photos and disc menus: the files of one folder as clips, and a
 * drop-down of folders to go to. Open stores the folder with ChangeFolder, fills _clips with
 * LoadFolder and rebuilds the drop-down with FillFolderBox; its callers follow with ShowPage. The
 * folder shown is no member but is read back from the settings, through getters that PhotoAlbum
 * and MenuAlbum define for their own settings. _aspect chooses between two folder trees, so it has
 * to be set before any folder is derived from it.
 */
#include "app/albums/graphic_album.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "app/albums/library.h"
#include "app/albums/tape_album.h"
#include "app/albums/thumbnail_snapshot.h"
#include "app/foundation/settings.h"
#include "app/model/assets/asset.h"
#include "app/model/titler/titler.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/commands/album_commands.h"
#include "app/model/disc_menu.h"
#include "app/model/graphic_asset.h"
#include "app/model/movie.h"
#include "app/uikit/file_dialogs.h"
#include "app/uikit/message_box.h"
#include "app/uikit/skin.h"
#include "platform/object/trace.h"
#include "app/model/track_info.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/uikit/player_panel.h"
#include "platform/system/paths.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

std::string WithSlash(std::string path) {
    // An empty path stays empty; a slash added to it would make it the root folder.
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

// A path that is no folder stands for the folder it lies in; the result ends in "/".
std::string Normalised(const std::string& path) {
    // The last slash decides for paths that do not exist: a missing "/a/b" becomes "/a/", but a
    // missing "/a/b/" stays "/a/b/". A bare file name gives an empty path.
    if (path.empty() || IsFolder(path)) return WithSlash(path);
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool IsInside(const std::string& path, const std::string& folder) {
    // A plain text prefix test, so `folder` must end in "/": "/a/b" would also take in "/a/bc/". A
    // folder lies inside itself, and nothing lies inside an empty one.
    return !folder.empty() && path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    // An empty `from` is found at every position and the loop would not end.
    if (from.empty()) return text;
    // The search goes on behind the inserted text, so a `to` that contains `from` is not replaced
    // again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

GraphicAlbum::GraphicAlbum() : GraphicAlbum(true) {}

// The list exists from the start and is only emptied later, so the methods use _clips without a
// null check.
GraphicAlbum::GraphicAlbum(bool multi_select) : Album(kTemplateId, multi_select), _clips(new ClipList) {}

void GraphicAlbum::OnPageShown() {
    if (!m_hWnd) return;
    Movie* movie = Movie::GetCurrent();
    // Aspect 1 is the wide one; any other value, or no movie, counts as 0.
    const int aspect = movie && movie->GetAspect() == 1 ? 1 : 0;
    // Folders are read on the first showing and when the movie's aspect has changed. Both
    // conditions must be settled before ShowPage, because the call it makes back to this method
    // has to fall through to MarkUsedItems instead of loading again.
    if (!IsLoaded() || aspect != _aspect) {
        // The aspect comes first: a folder of the other tree opened before it would count as a
        // folder outside the page's base.
        SetLoaded(true);
        ShowForAspect(aspect);
        // Showing the page comes back here to mark the items in use.
        ShowPage(0);
        return;
    }
    MarkUsedItems();
}

void GraphicAlbum::MarkUsedItems() {
    std::set<std::string> used;
    Movie* movie = Movie::GetCurrent();
    if (const ClipList* list = movie ? movie->GetClipList() : nullptr) {
        // Only graphics count, and they are collected by asset path. The cells are matched by clip
        // name, so a mark appears only where a cell's clip is named by its full path.
        for (const RefPtr<Clip>& clip : list->Clips())
            if (clip->GetAssetType() == asset_type::kGraphic && clip->GetAsset()) used.insert(clip->GetAsset()->GetPath());
    }
    ShowInUseMarks([&](const AlbumSnapshot& cell) { return used.count(cell.GetClip()->GetName()) != 0; });
}

std::string GraphicAlbum::GetFourThreeFolderName() const {
    return AString::LoadResourceString(ids::kTitlesFolder);
}

std::string GraphicAlbum::GetWideFolderName() const {
    return AString::LoadResourceString(ids::kTitlesFolderWide);
}

std::string GraphicAlbum::GetDefaultFolderName() const {
    return AString::LoadResourceString(ids::kTitlesLanguageFolder);
}

std::string GraphicAlbum::GetOwnFolderName() const {
    return AString::LoadResourceString(ids::kOwnTitlesFolder);
}

std::string GraphicAlbum::GetPathSetting() const {
    Settings* settings = GetSettings();
    // Without settings the path is empty, and it stays empty through Normalised and GetBaseFolder;
    // the other path getters work alike.
    return settings ? settings->GetTitlePath() : std::string();
}

std::string GraphicAlbum::GetWorkingSetting() const {
    Settings* settings = GetSettings();
    return settings ? settings->GetTitleWorkingPath() : std::string();
}

void GraphicAlbum::SetWorkingFolder(const std::string& path) {
    if (Settings* settings = GetSettings()) settings->SetTitleWorkingPath(path);
}

std::string GraphicAlbum::GetCustomFolder() const {
    Settings* settings = GetSettings();
    return settings ? settings->GetTitleCustomPath() : std::string();
}

void GraphicAlbum::SetCustomFolder(const std::string& path) {
    if (Settings* settings = GetSettings()) settings->SetTitleCustomPath(path);
}

int32_t GraphicAlbum::GetTrackForClip(const Clip& clip) const {
    return clip.GetAsset() ? clip.GetAsset()->GetDefaultTrack() : track::kGraphic;
}

std::string GraphicAlbum::ToAspectFolder(const std::string& path) const {
    // The slashes on both sides make only whole folder names match: with the names A and B,
    // "/x/A/y/" becomes "/x/B/y/" for aspect 1, and "/x/AB/" is left alone. The last folder of a
    // path is matched only if the path ends in "/".
    const auto step = [](const std::string& name) { return std::string("/").append(name).append("/"); };
    const std::string four_three = step(GetFourThreeFolderName()), wide = step(GetWideFolderName());
    return _aspect == 1 ? ReplaceAll(path, four_three, wide) : ReplaceAll(path, wide, four_three);
}

std::string GraphicAlbum::GetBaseFolder() const {
    const std::string tree = ToAspectFolder(Normalised(GetPathSetting()));
    if (tree.empty()) return {};
    // The setting names a folder within the tree and the base is the one above it: with the wide
    // name B in place of A, "/d/A/en/" leads to the base "/d/B/".
    return ParentFolder(tree);
}

std::string GraphicAlbum::GetDefaultFolder() const {
    return GetBaseFolder() + GetDefaultFolderName() + "/";
}

std::string GraphicAlbum::GetOwnFolder() const {
    const std::string folder = GetBaseFolder() + GetOwnFolderName() + "/";
    std::error_code error;
    // Made on demand each time. An existing folder is no error, and a failure is not reported, so
    // the returned folder may be absent.
    std::filesystem::create_directories(folder, error);
    return folder;
}

std::string GraphicAlbum::GetFolder() const {
    return Normalised(GetWorkingSetting());
}

std::string GraphicAlbum::GetSaveFolder() const {
    const std::string folder = GetFolder(), base = GetBaseFolder();
    // A file made while any folder under the base is shown goes to the user's own folder there;
    // outside the base it goes to the folder shown.
    return IsInside(folder, base) ? GetOwnFolder() : folder;
}

void GraphicAlbum::ChangeFolder(const std::string& path) {
    const std::string folder = Normalised(path);
    const std::string base = GetBaseFolder();
    // A folder outside the base is also remembered as the custom one, which BuildFolderList then
    // offers as an entry. With the base "/d/A/", "/e/pics/" is remembered and "/d/A/own/" is not.
    if (folder != base && !IsInside(folder, base)) SetCustomFolder(folder);
    SetWorkingFolder(folder);
}

std::string GraphicAlbum::SwitchFolderToAspect() {
    // The new path is stored whether or not that folder exists; SetThumbnailAspect tests it before
    // opening.
    const std::string folder = ToAspectFolder(GetFolder());
    SetWorkingFolder(folder);
    return folder;
}

RefPtr<Clip> GraphicAlbum::CreateClip(const std::string& path, int32_t track) const {
    // Null for a file that is no graphic, which LoadFolder and AddFile take as a file to leave
    // out.
    if (!GraphicAsset::IsGraphicExtension(std::string(ExtensionOf(path)))) return nullptr;
    RefPtr<GraphicAsset> asset = new GraphicAsset(path);
    RefPtr<Clip> clip = new Clip(asset.Get(), 0, track < 0 ? 0 : track);
    if (Settings* settings = GetSettings()) clip->SetDuration(settings->GetGraphicDuration(), false);
    return clip;
}

void GraphicAlbum::LoadFolder(const std::string& folder) {
    // Emptied first, so a folder that cannot be read shows as an empty page and not with the
    // previous folder's items.
    _clips->RemoveAll();
    std::error_code error;
    // The error_code forms do not throw; an error ends the loop and keeps the clips found up to
    // then.
    for (std::filesystem::directory_iterator it(Normalised(folder), error), end; !error && it != end;
         it.increment(error)) {
        // A directory is listed in no particular order, so each clip is put in its place by name.
        if (RefPtr<Clip> clip = CreateClip(it->path().string(), 0)) _clips->InsertSortedByName(clip.Get());
    }
    _clips->FixTimes();
}

void GraphicAlbum::BuildFolderList(AlbumItemList& folders) const {
    const std::string custom = GetCustomFolder();
    // The entry for the custom folder is asked for only when there is one; the filter lets each
    // folder through.
    CreateFileList(folders, custom.empty() ? CHILD_DIR : CHILD_DIR | DEFAULT_DIR, kSortByName, GetBaseFolder(), {},
                   custom, {}, [](const std::string&) { return true; });
}

bool GraphicAlbum::FillFolderBox() {
    BuildFolderList(_folders);
    _box_texts.clear();
    _box_selection = -1;
    // Both sides are compared without their last slash, so "/a/b" and "/a/b/" are the same folder.
    const std::string current = WithoutSlash(GetFolder());
    bool matched = false;
    for (size_t i = 0; i < _folders.size(); ++i) {
        // The first CURRENT_DIR entry is a provisional choice; an entry whose path is the shown
        // folder replaces it. Texts and folders are added in step, so a position in the box is
        // also an index into _folders.
        if (_box_selection < 0 && _folders[i]->GetKind() == CURRENT_DIR) _box_selection = static_cast<int>(i);
        AString text(_folders[i]->GetDisplayName());
        text.Translate();
        _box_texts.push_back(text);
        if (WithoutSlash(_folders[i]->GetPath()) == current) {
            _box_selection = static_cast<int>(i);
            matched = true;
        }
    }
    // False sends Open to the default folder. An empty box counts as matched, since there is no
    // entry that could be missing.
    return matched || _box_texts.empty();
}

void GraphicAlbum::Open(const std::string& path) {
    const std::string folder = path.empty() ? GetFolder() : path;
    // Stored before the box is filled, because FillFolderBox finds its selection by reading the
    // folder back with GetFolder.
    ChangeFolder(folder);
    LoadFolder(folder);
    if (FillFolderBox()) {
        ShowFolderBox();
        return;
    }
    // The folder shown has no entry: the default folder is shown instead, and only once, as the
    // default folder may be missing too.
    const std::string fallback = GetDefaultFolder();
    ChangeFolder(fallback);
    LoadFolder(fallback);
    FillFolderBox();
    ShowFolderBox();
}

bool GraphicAlbum::InitializeSkin() {
    if (!Album::InitializeSkin()) return false;
    Skin skin;
    if (!skin.Load(kSkin)) {
        TracePrintf("GraphicAlbum::InitializeSkin - Failed to load skin\n");
        return false;
    }
    const RECT box = ToPage(ReferenceRect());
    const int bottom = AlbumRect().bottom - AlbumRect().top - 20;
    // The height of a drop-down box includes its open list, so the window is made to reach to 20
    // pixels above the album's bottom: an album 400 high gives 380. The handle check keeps a
    // second call from creating another window.
    if (!_folder_box.m_hWnd)
        _folder_box.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST,
                           RECT{box.left, box.top, box.right, std::max<LONG>(box.bottom, bottom)}, this, kFolderBox);
    const Dib* background = SharedBackground().IsValid() ? &SharedBackground() : nullptr;
    _import_button.CreateFromSkin(0, kImportButton, 0, this, skin, kAlbumKey, kImportKey, background,
                                  DibButton::kNoOffset, false, true);
    // Called while the skin is still loaded, since PhotoAlbum cuts its extra button from it.
    PlaceOwnButtons(skin);
    skin.Unload();
    // Open may have run before the box had a window; the texts kept since then go in now.
    ShowFolderBox();
    return true;
}

BOOL GraphicAlbum::OnInitDialog() {
    Album::OnInitDialog();
    SetWindowText("GraphicAlbum");
    return TRUE;
}

bool MenuAlbum::InitializeSkin() {
    Skin skin;
    // Loaded only to see that it can be: a failure stops the page, and after a success
    // GraphicAlbum loads the skin it works with.
    if (!skin.Load(kSkin)) {
        TracePrintf("MenuAlbum::InitializeSkin - Failed to load skin\n");
        return false;
    }
    skin.Unload();
    return GraphicAlbum::InitializeSkin();
}

BOOL MenuAlbum::OnInitDialog() {
    GraphicAlbum::OnInitDialog();
    SetWindowText("MenuAlbum");
    return TRUE;
}

void MenuAlbum::RefreshThumbnails() {
    ResetThumbnails();
    if (auto* library = dynamic_cast<Library*>(GetParent())) library->SetActive(true, false);
}

RefPtr<ClipList> MenuAlbum::BuildPlayList() {
    RefPtr<ClipList> list = GraphicAlbum::BuildPlayList();
    // The titler gets the list before it is returned for playing; a null list is passed on as it
    // is.
    if (list) GetTitler().PrepareMenuPlayList(*list);
    return list;
}

void MenuAlbum::OnPlaybackStarted() {
    ClipList* list = GetPlayList();
    PlayerPanel* player = GetPlayerPanel();
    if (!list || !player) return;
    for (const RefPtr<Clip>& clip : list->Clips())
        if (clip->GetAssetType() == asset_type::kScene) {
            player->StartAlbumPreview();
            return;
        }
}

void GraphicAlbum::ShowFolderBox() {
    // Without a window nothing is lost: _box_texts and _box_selection keep the state, and
    // InitializeSkin calls again once the box exists.
    if (!_folder_box.m_hWnd) return;
    _folder_box.ResetContent();
    for (size_t i = 0; i < _box_texts.size(); ++i) _folder_box.InsertString(static_cast<int>(i), _box_texts[i]);
    _folder_box.SetCurSel(_box_selection);
}

void GraphicAlbum::GetThumbnailAspectState(bool& checked, bool& enabled) const {
    Movie* movie = Movie::GetCurrent();
    checked = movie && movie->GetAspect() == 1;
    const ClipList* list = movie ? movie->GetClipList() : nullptr;
    // The aspect can be switched only while the movie holds no scene or graphic and the page has
    // an item.
    enabled = movie && !(list && list->HasSceneOrGraphic()) && _clips->GetCount() > 0;
}

void GraphicAlbum::SetThumbnailAspect(bool wide) {
    Movie* movie = Movie::GetCurrent();
    // The check for an empty list also makes the access to clip 0 below valid. It comes before
    // BeginWaitCursor, so that each begin has its end.
    if (!movie || _clips->GetCount() == 0) return;
    BeginWaitCursor();
    movie->SetAspect(wide ? 1 : 0);
    // Has to precede SwitchFolderToAspect, which picks the direction of the rename by _aspect.
    _aspect = wide ? 1 : 0;
    DropPlayLists();
    PlaySelection(_clips->GetClipByIndex(0, false)->GetStart(false).GetValue(), true, true);
    // The other aspect's folder is shown only when it exists; otherwise the page keeps its items.
    const std::string folder = SwitchFolderToAspect();
    if (IsFolder(folder)) Open(folder);
    ResetThumbnails();
    ShowPage(0);
    EndWaitCursor();
}

std::string GraphicAlbum::GetFileFilter() const { return AString::LoadResourceString(ids::kPictureOpenFilter); }

void GraphicAlbum::ExecuteOpenCommand(const std::string& path) { GraphicAlbumOpenCommand(path).Execute(true); }

void PhotoAlbum::ExecuteOpenCommand(const std::string& path) { PhotoAlbumOpenCommand(path).Execute(true); }

void PhotoAlbum::OnItemDoubleClick(AlbumSnapshot* cell) {
    const Clip* clip = cell ? cell->GetClip() : nullptr;
    // The picture is opened by the path of its asset; a cell without clip or asset ignores the
    // double click.
    if (clip && clip->GetAsset()) ExecuteOpenCommand(clip->GetAsset()->GetPath());
}

void MenuAlbum::ExecuteOpenCommand(const std::string& path) { DiscMenuAlbumOpenCommand(path).Execute(true); }

std::string MenuAlbum::GetFileFilter() const { return AString::LoadResourceString(ids::kTitleFileFilter); }

bool GraphicAlbum::CheckGraphicFile(const std::string& path, int& error) {
    error = 0;
    RefPtr<GraphicAsset> asset = new GraphicAsset(path);
    Settings* settings = GetSettings();
    const int32_t standard = settings ? settings->GetVideoStandard() : 1;
    // The file is tested by really rendering it at preview size, so a damaged file with a fitting
    // extension is turned down too.
    const RefPtr<Dib> picture =
        asset->Render(Settings::GetPreviewWidth(standard), Settings::GetPreviewHeight(standard), 32, 0.0, true);
    if (picture && picture->IsValid() && asset->GetLoadError() == 0) return true;
    // Codes from 2 up are string ids that OnBrowse shows as the message. A load error of 1 is
    // passed on as 0, and the general text appears instead.
    error = asset->GetLoadError() >= 2 ? asset->GetLoadError() : 0;
    return false;
}

void GraphicAlbum::OnBrowse() {
    std::string start = GetFolder();
    // If the working folder is gone, the dialog starts in the folder above it.
    if (!IsFolder(start)) start = WithSlash(ParentFolder(WithoutSlash(start))) + "*.*";
    const std::string filter = GetFileFilter();
    TFileDialog dialog(TRUE, nullptr, start.c_str(), OFN_HIDEREADONLY, filter.c_str(), this);
    const bool chosen = dialog.DoModal() == IDOK;
    // Before the test of the result, so a cancelled dialog gives the focus back as well.
    TapeAlbum::FocusMainView();
    if (!chosen) return;
    const std::string path = dialog.GetPathName();
    std::error_code missing;
    // The error_code overload does not throw; a path that cannot be examined counts as not found.
    if (!std::filesystem::exists(path, missing)) {
        AString text;
        text.FormatResource(ids::kFileNotFound, path.c_str());
        ShowMessageBox(text, {}, MB_OK | MB_ICONERROR, this);
        return;
    }
    int error = 0;
    if (CheckGraphicFile(path, error)) {
        ExecuteOpenCommand(path);
        return;
    }
    AString text;
    text.FormatResource(error >= 2 ? static_cast<UINT>(error) : ids::kPictureCannotBeRead, path.c_str());
    ShowMessageBox(text, {}, MB_OK | MB_ICONERROR, this);
}

BOOL GraphicAlbum::OnCommand(WPARAM wparam, LPARAM lparam) {
    const UINT id = LOWORD(wparam), code = HIWORD(wparam);
    if (id == kImportButton) {
        OnBrowse();
        return TRUE;
    }
    if (id == kFolderBox) {
        if (code == CBN_SELENDOK || code == CBN_SELCHANGE) {
            const int selection = _folder_box.GetCurSel();
            // GetCurSel gives -1 when nothing is selected.
            if (selection >= 0 && selection < static_cast<int>(_folders.size())) {
                Open(_folders[selection]->GetPath());
                ShowPage(0);
            }
        }
        return TRUE;
    }
    return Album::OnCommand(wparam, lparam);
}

bool PhotoAlbum::InitializeSkin() {
    Skin skin;
    if (!skin.Load(kSkin)) {
        TracePrintf("PhotoAlbum::InitializeSkin - Failed to load skin\n");
        return false;
    }
    skin.Unload();
    return GraphicAlbum::InitializeSkin();
}

BOOL PhotoAlbum::OnInitDialog() {
    GraphicAlbum::OnInitDialog();
    SetWindowText("PhotoAlbum");
    return TRUE;
}

void PhotoAlbum::PlaceOwnButtons(Skin& skin) {
    const Dib* background = SharedBackground().IsValid() ? &SharedBackground() : nullptr;
    _up_button.CreateFromSkin(0, kUpButton, 0, this, skin, kAlbumKey, kUpKey, background, DibButton::kNoOffset, false,
                              true);
}

void PhotoAlbum::OnUp() {
    const std::string up = GetUpFolder();
    // Empty at the root folder or when no folder is set; the page then stays as it is.
    if (up.empty()) return;
    Open(up);
    ShowPage(0);
}

BOOL PhotoAlbum::OnCommand(WPARAM wparam, LPARAM lparam) {
    if (LOWORD(wparam) == kUpButton) {
        OnUp();
        return TRUE;
    }
    // The import button and the folder box are handled there, the same for each kind of page.
    return GraphicAlbum::OnCommand(wparam, lparam);
}

AlbumSnapshot* GraphicAlbum::NewCell() { return new LargeThumbnailSnapshot; }

void GraphicAlbum::RenderCellPicture(AlbumSnapshot& cell, const RECT& rect) {
    auto* framed = dynamic_cast<LargeThumbnailSnapshot*>(&cell);
    Dib under;
    // A cell of another class, or a failure to create the bitmap, falls back to rendering without
    // anything prepared underneath.
    if (!framed || !under.Create(rect.right - rect.left, rect.bottom - rect.top, 24)) {
        cell.RenderFromClip(rect);
        return;
    }
    // Black lies under the picture unless the setting puts the frame there.
    under.Set(0);
    Settings* settings = GetSettings();
    if (settings && settings->GetThumbnailBackground() == 1) {
        // The plain frame's pixels under the thumbnail, whether or not the cell is drawn selected.
        const Dib& frame = LargeThumbnailSnapshot::Look(framed->GetAspect()).frame;
        const RECT thumb = framed->GetThumbnailRect();
        // `under` covers just the thumbnail, so copying starts at the thumbnail's corner within
        // the frame; from (0, 0) the frame's pattern would be shifted.
        const POINT from{thumb.left, thumb.top};
        if (frame.IsValid()) under.Copy(&frame, nullptr, &from, true);
    }
    cell.RenderFromClipOver(rect, under);
}

std::string GraphicAlbum::GetSelectedFolder() const {
    // The box's own selection counts once it has a window; before that the one FillFolderBox
    // stored does.
    const int selection = _folder_box.m_hWnd ? _folder_box.GetCurSel() : _box_selection;
    if (selection < 0) return {};
    if (selection < static_cast<int>(_folders.size())) return _folders[static_cast<size_t>(selection)]->GetPath();
    return selection < static_cast<int>(_box_texts.size()) ? _box_texts[static_cast<size_t>(selection)] : std::string();
}

void GraphicAlbum::ApplyDefaultDuration() {
    Settings* settings = GetSettings();
    if (!settings) return;
    // Brings the clips already loaded in line with the setting; new ones get it in CreateClip.
    // FixTimes follows once all lengths are set.
    for (const RefPtr<Clip>& clip : _clips->Clips()) clip->SetDuration(settings->GetGraphicDuration(), false);
    _clips->FixTimes();
}

void GraphicAlbum::ShowForAspect(int aspect) {
    if (aspect != _aspect) {
        // Set first, as SwitchFolderToAspect renames towards _aspect. Open runs in either case,
        // which is how the first showing gets its items.
        _aspect = aspect;
        SwitchFolderToAspect();
    }
    Open(GetFolder());
}

void GraphicAlbum::AddFile(const std::string& path) {
    const std::string folder = Normalised(path);
    if (folder != GetFolder()) {
        // A file in another folder moves the page there only within the base tree; elsewhere the
        // call does nothing.
        if (!IsInside(folder, GetBaseFolder())) return;
        // A file path will do here, as ChangeFolder and LoadFolder both reduce it to its folder.
        Open(path);
    } else if (Clip* existing = _clips->FindClipByName(path, track::kAll)) {
        // A file written again under the same name keeps its one clip, which is refreshed and not
        // added twice.
        existing->Update();
    } else if (RefPtr<Clip> clip = CreateClip(path, 0)) {
        _clips->InsertSortedByName(clip.Get());
    }
    ChangeFolder(path);
    _clips->FixTimes();
    ShowPage(0);
    SelectClipByName(path);
}

// ---- Photos ---------------------------------------------------------------------------------------------

std::string PhotoAlbum::GetBaseFolder() const {
    // The photo setting is itself the base, with no step up and no separate tree per aspect.
    return Normalised(GetPathSetting());
}

int32_t PhotoAlbum::GetTrackForClip(const Clip&) const {
    return track::kVideo1;
}

std::string PhotoAlbum::GetUpFolder() const {
    const std::string folder = GetFolder();
    // An empty result tells OnUp that there is nowhere to go.
    if (folder.empty() || IsRootFolder(folder)) return {};
    return ParentFolder(folder);
}

std::string PhotoAlbum::GetPathSetting() const {
    Settings* settings = GetSettings();
    return settings ? settings->GetPhotoPath() : std::string();
}

std::string PhotoAlbum::GetWorkingSetting() const {
    Settings* settings = GetSettings();
    return settings ? settings->GetPhotoWorkingPath() : std::string();
}

void PhotoAlbum::SetWorkingFolder(const std::string& path) {
    if (Settings* settings = GetSettings()) settings->SetPhotoWorkingPath(path);
}

std::string PhotoAlbum::GetCustomFolder() const {
    Settings* settings = GetSettings();
    return settings ? settings->GetPhotoCustomPath() : std::string();
}

void PhotoAlbum::SetCustomFolder(const std::string& path) {
    if (Settings* settings = GetSettings()) settings->SetPhotoCustomPath(path);
}

void PhotoAlbum::BuildFolderList(AlbumItemList& folders) const {
    const std::string current = GetFolder(), base = GetBaseFolder();
    // Away from the base the extra entry leads back to it: with the base "/p/" and "/p/trip/"
    // shown, it is "/p/". At the base it is the custom folder, and without one PREVIOUS_DIR is
    // left out.
    const std::string previous = WithoutSlash(current) != WithoutSlash(base) ? base : GetCustomFolder();
    CreateFileList(folders, previous.empty() ? CURRENT_DIR | CHILD_DIR : CURRENT_DIR | CHILD_DIR | PREVIOUS_DIR,
                   kSortByName, current, previous, {}, {}, [](const std::string&) { return true; });
}

// ---- Disc menus -----------------------------------------------------------------------------------------

std::string MenuAlbum::GetFourThreeFolderName() const {
    return AString::LoadResourceString(ids::kMenusFolder);
}

std::string MenuAlbum::GetWideFolderName() const {
    return AString::LoadResourceString(ids::kMenusFolderWide);
}

std::string MenuAlbum::GetDefaultFolderName() const {
    return AString::LoadResourceString(ids::kMenusLanguageFolder);
}

std::string MenuAlbum::GetOwnFolderName() const {
    return AString::LoadResourceString(ids::kOwnMenusFolder);
}

RefPtr<Clip> MenuAlbum::CreateClip(const std::string& path, int32_t track) const {
    RefPtr<DiscMenu> asset = new DiscMenu(path);
    // There is no test of the extension: each file in the folder is loaded, and one that fails as
    // a menu gives null and is left off the page.
    if (!asset->Load()) return nullptr;
    RefPtr<Clip> clip = new Clip(asset.Get(), 0, track);
    if (Settings* settings = GetSettings()) clip->SetDuration(settings->GetMenuDuration(), false);
    return clip;
}

std::string MenuAlbum::GetPathSetting() const {
    Settings* settings = GetSettings();
    return settings ? settings->GetMenuPath() : std::string();
}

std::string MenuAlbum::GetWorkingSetting() const {
    Settings* settings = GetSettings();
    return settings ? settings->GetMenuWorkingPath() : std::string();
}

void MenuAlbum::SetWorkingFolder(const std::string& path) {
    if (Settings* settings = GetSettings()) settings->SetMenuWorkingPath(path);
}

std::string MenuAlbum::GetCustomFolder() const {
    Settings* settings = GetSettings();
    return settings ? settings->GetMenuCustomPath() : std::string();
}

void MenuAlbum::SetCustomFolder(const std::string& path) {
    if (Settings* settings = GetSettings()) settings->SetMenuCustomPath(path);
}

}  // namespace fw
