/*
 * Keeps the sound page in step with one setting that names a folder or a file in it. Buttons,
 * folder box and double clicks do not change the page themselves but execute an open command with
 * a path. SetFolder makes the change: it stores the path, lists the folder into _entries and
 * _places, builds the clips from the entries and refreshes box and cells. The first clip marked as
 * selected then decides which playee serves the page and whether there is anything to play.
 */
#include "app/albums/audio_album.h"

#include "app/albums/file_snapshot.h"
#include "app/model/commands/album_commands.h"
#include "app/uikit/skin.h"
#include "platform/object/trace.h"

#include <algorithm>
#include <filesystem>

#include "app/foundation/settings.h"
#include "app/model/assets/asset.h"
#include "app/model/assets/wave_asset.h"
#include "app/model/clip.h"
#include "app/model/folder_asset.h"
#include "app/model/assets/mp3_asset.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/uikit/playee.h"
#include "app/uikit/player_panel.h"
#include "app/albums/tape_album.h"
#include "app/uikit/file_dialogs.h"
#include "resources/string_ids.h"
#include "platform/system/paths.h"
#include "platform/system/user_folders.h"

namespace fw {

namespace {

constexpr const char* kSoundExtensions[] = {".wav", ".mp3", ".avi", ".mpg", ".mpa"};

// The folder a path lies in, with its final "/": "/a/b.wav" and "/a/b" both give "/a/".
std::string FolderPart(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A file stands for the folder it lies in.
std::string FolderOf(const std::string& path) {
    return IsFolder(path) ? path : FolderPart(path);
}

// The character is taken as unsigned because std::tolower is undefined for negative values other
// than EOF, which bytes above 127 can be where char is signed.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The result may name a file as well as a folder, so callers pass it through FolderOf or test it
// with IsFolder. Without settings it is empty.
std::string StoredFolder() {
    Settings* settings = GetSettings();
    return settings ? settings->GetSoundFile() : std::string();
}

std::string DefaultFolder() {
    Settings* settings = GetSettings();
    return settings ? settings->GetSoundEffectsFolder() : std::string();
}

}  // namespace

AudioAlbum::AudioAlbum()
    : Album(kTemplateId, true), _clips(new ClipList), _mp3_playee(std::make_unique<MP3Playee>(Playee::NewId(), nullptr, this)) {
    SetViewKind(2);
}

// The player may still point at the MP3 playee this page owns. It is given the movie's playee
// first, since the members are destroyed right after this body and the pointer would dangle.
AudioAlbum::~AudioAlbum() {
    if (PlayerPanel* player = GetPlayerPanel(); player && player->GetPlayee() == _mp3_playee.get())
        player->SetPlayee(player->GetMoviePlayee());
}

// Two marks count, the selection itself and the drawn one, and the first clip in list order with
// either wins. The pointer is borrowed from _clips and holds only until the list is rebuilt.
Clip* AudioAlbum::FirstChosen() const {
    for (const RefPtr<Clip>& clip : _clips->Clips())
        if (clip->IsSelected() || clip->IsShownSelected()) return clip.Get();
    return nullptr;
}

Playee* AudioAlbum::GetPlayee() const {
    const Clip* chosen = FirstChosen();
    if (chosen && chosen->GetAsset() && chosen->GetAsset()->GetType() == asset_type::kMp3) return _mp3_playee.get();
    return Album::GetPlayee();
}

// A folder item is a clip like the others in _clips, so it has to be kept from the base's play
// list here.
RefPtr<ClipList> AudioAlbum::BuildPlayList() {
    const Clip* chosen = FirstChosen();
    if (!chosen || (chosen->GetAsset() && chosen->GetAsset()->GetType() == asset_type::kFolder)) return new ClipList;
    return Album::BuildPlayList();
}

void AudioAlbum::OnPlaybackStarted() {
    ClipList* list = GetPlayList();
    bool chosen = false;
    for (const RefPtr<Clip>& clip : list->Clips()) chosen = chosen || clip->IsSelected() || clip->IsShownSelected();
    if (!chosen) return;
    if (PlayerPanel* player = GetPlayerPanel(); player && player->Window()->m_hWnd) player->StartPlayback();
}

void AudioAlbum::OnBrowse() {
    // Not the wave-file filter that the search for a missing sound uses: the album takes more kinds.
    const AString filter = AString::LoadResourceString(ids::kSoundAlbumFileFilter);
    const std::string start = StoredFolder();
    TFileDialog dialog(TRUE, nullptr, start.c_str(), OFN_HIDEREADONLY, filter.c_str(), this);
    const bool chosen = dialog.DoModal() == IDOK;
    if (chosen) AudioAlbumOpenCommand(dialog.GetPathName()).Execute(true);
    TapeAlbum::FocusMainView();
}

AlbumSnapshot* AudioAlbum::NewCell() { return new FileSnapshot; }

// Without a window the page stays unloaded and the next showing tries again. The loaded mark is
// set before the listing, so a nested call during SetFolder returns at the first line.
void AudioAlbum::OnPageShown() {
    if (IsLoaded() || !m_hWnd) return;
    SetLoaded(true);
    SetFolder({});
    ShowPage(0);
}

// A blank is refused at the start of the whole path and of the file name: "/a/ b.wav" fails on the
// second test. The extension is compared in lower case, so "/a/B.WAV" passes.
bool AudioAlbum::AcceptFile(const std::string& path) {
    if (path.empty() || path[0] == ' ') return false;
    const std::string name(FileNameOf(path));
    if (name.empty() || name[0] == ' ') return false;
    const std::string extension = Lower(std::string(ExtensionOf(path)));
    return std::find(std::begin(kSoundExtensions), std::end(kSoundExtensions), extension) != std::end(kSoundExtensions);
}

// With "/a/b/x.wav" stored, the folder part "/a/b/" gives "/a/b"; a stored "/a/b" that is a folder
// is returned as it stands.
std::string AudioAlbum::GetFolder() const {
    const std::string stored = StoredFolder();
    return IsFolder(stored) ? stored : WithoutSlash(FolderPart(stored));
}

std::string AudioAlbum::GetMusicFolder() {
    const std::string music = GetUserFolder(UserFolder::kMusic, true);
    if (music.empty()) return {};
    // A failure to create the folder is not reported: the error code only keeps the call from
    // throwing, and the path is returned either way.
    std::error_code error;
    std::filesystem::create_directories(music, error);
    return music.back() == '/' ? music : music + "/";
}

// An empty path leads to one nested call with the folder shown, and `select` is not handed on to
// it. If that folder is empty too, nothing changes.
void AudioAlbum::SetFolder(const std::string& path, bool select) {
    if (path.empty()) {
        const std::string folder = GetFolder();
        if (!folder.empty()) SetFolder(folder);
        return;
    }
    // Must be read before SetCurrentFolder overwrites the setting; afterwards the folder left
    // behind is no longer known here.
    const std::string previous = FolderOf(StoredFolder());
    SetCurrentFolder(path);
    CreateFolderClipList(path);
    LoadFolder(StoredFolder());
    if (m_hWnd) {
        FillFolderBox();
        // A repeated listing of the same folder keeps the page, cut to the last one in case files
        // have gone: page 3 becomes 1 when two pages remain. Another folder starts at page 0.
        ShowPage(FolderOf(path) == previous ? std::min(GetPage(), GetPageCount() - 1) : 0);
    }
    // Comes last because the clip to be found exists only after the list has been rebuilt.
    if (select) SelectClipByName(path);
}

bool AudioAlbum::InitializeSkin() {
    Skin skin;
    if (!skin.Load(kSkin)) {
        TracePrintf("AudioAlbum::InitializeSkin - Failed to load skin\n");
        return false;
    }
    if (!Album::InitializeSkin()) return false;
    const RECT box = ToPage(ReferenceRect());
    const int bottom = AlbumRect().bottom - AlbumRect().top - 20;
    // The box is made only once, so the skin can be initialized again. For a drop-down list the
    // height given includes the opened list, hence the bottom edge near the album's own rather
    // than the reference rectangle's.
    if (!_folder_box.m_hWnd)
        _folder_box.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST,
                           RECT{box.left, box.top, box.right, std::max<LONG>(box.bottom, bottom)}, this, kFolderBox);
    const Dib* background = SharedBackground().IsValid() ? &SharedBackground() : nullptr;
    _browse_button.CreateFromSkin(0, kBrowseButton, 0, this, skin, kAlbumKey, kBrowseKey, background,
                                  DibButton::kNoOffset, false, true);
    _up_button.CreateFromSkin(0, kUpButton, 0, this, skin, kAlbumKey, kUpKey, background, DibButton::kNoOffset, false,
                              true);
    skin.Unload();
    FillFolderBox();
    return true;
}

// Lists the folder afresh, so folders added or removed meanwhile show up. Row i of the box must
// stay _places[i], because OnCommand uses the selected row as an index into _places.
void AudioAlbum::FillFolderBox() {
    if (!_folder_box.m_hWnd) return;
    LoadFolder(StoredFolder());
    _folder_box.ResetContent();
    for (size_t i = 0; i < _places.size(); ++i)
        _folder_box.InsertString(static_cast<int>(i), _places[i]->GetDisplayName());
    _folder_box.SetCurSel(GetPlaceSelection());
}

void AudioAlbum::OnUp() {
    const std::string up = GetUpFolder();
    if (!up.empty()) AudioAlbumOpenCommand(up).Execute(true);
}

void AudioAlbum::OnItemDoubleClick(AlbumSnapshot* cell) {
    Clip* clip = cell ? cell->GetClip() : nullptr;
    if (!clip || !clip->GetAsset()) return;
    const std::string path = clip->GetAsset()->GetPath();
    std::error_code error;
    // The error code form returns false for a path that has vanished or cannot be read, so such an
    // item simply does not open.
    if (std::filesystem::is_directory(path, error)) AudioAlbumOpenCommand(path).Execute(true);
}

BOOL AudioAlbum::OnCommand(WPARAM wparam, LPARAM lparam) {
    const UINT id = LOWORD(wparam), code = HIWORD(wparam);
    if (id == kUpButton) {
        OnUp();
        return TRUE;
    }
    if (id == kBrowseButton) {
        OnBrowse();
        return TRUE;
    }
    if (id == kFolderBox) {
        if (code == CBN_SELENDOK || code == CBN_SELCHANGE) {
            const int selection = _folder_box.GetCurSel();
            if (selection >= 0 && selection < static_cast<int>(_places.size()))
                AudioAlbumOpenCommand(_places[selection]->GetPath()).Execute(true);
        } else if (code == CBN_DROPDOWN) {
            // The places are listed again each time the box is about to open.
            FillFolderBox();
        }
        return TRUE;
    }
    return Album::OnCommand(wparam, lparam);
}

// The previous folder changes only on a real move: choosing another file in the same folder leaves
// it alone. The old value is taken before the setting is replaced.
void AudioAlbum::SetCurrentFolder(const std::string& path) {
    const std::string old_folder = FolderOf(StoredFolder());
    if (Settings* settings = GetSettings()) settings->SetSoundFile(path);
    const std::string new_folder = FolderOf(path);
    if (new_folder != old_folder) _previous_folder = old_folder;
}

void AudioAlbum::LoadFolder(const std::string& path) {
    const std::string folder = FolderOf(path);
    const std::string default_folder = DefaultFolder();
    const std::string music = GetMusicFolder();
    // The current folder is asked for only when the default and the music folder differ; otherwise
    // the box may hold no CURRENT_DIR entry.
    const int32_t places = Lower(default_folder) != Lower(music) ? CURRENT_DIR | DEFAULT_DIR | SYSTEM_DIR
                                                                  : DEFAULT_DIR | SYSTEM_DIR;
    const auto accept = [](const std::string& file) { return AcceptFile(file); };
    CreateFileList(_places, places, kSortByName, folder, _previous_folder, default_folder, music, accept);
    CreateFileList(_entries, CHILD_DIR | CUR_FILES, _sort_mode, folder, _previous_folder, default_folder, music, accept);
}

// Rebuilds _clips from a fresh listing: folders become folder assets, ".mp3" files MP3 assets and
// the other accepted files wave assets.
void AudioAlbum::CreateFolderClipList(const std::string& path) {
    _clips->RemoveAll();
    LoadFolder(path);
    for (const RefPtr<AlbumItem>& entry : _entries) {
        // The path as given is used, not the resolved one, so a linked item keeps its own name and
        // place; the shortcut flag set below records that it is a link.
        const std::string entry_path = WithoutSlash(entry->GetGivenPath());
        RefPtr<Asset> asset;
        const bool folder = IsFolder(entry_path);
        if (folder) {
            asset = new FolderAsset(entry_path, entry->GetKind() == PARENT_DIR);
        } else if (Lower(std::string(ExtensionOf(entry_path))) != ".mp3") {
            if (!AcceptFile(entry_path)) continue;
            asset = new WaveAsset(entry_path);
        } else {
            asset = new MP3Asset(entry_path);
        }
        if (!asset) continue;
        asset->SetShortcut(entry->GetIsShortcut() != 0);
        // A file whose length reads as zero gets no cell. Folders are exempt from the test.
        if (!folder && asset->GetDuration() == 0) continue;
        RefPtr<Clip> clip = new Clip(asset.Get(), 0, asset_track::kSoundEffect);
        _clips->AddTail(clip.Get());
    }
    // Called once, after the last clip has been added.
    _clips->FixTimes();
}

// A place whose path equals the folder shown beats the CURRENT_DIR entry, and the last such place
// wins. Letter case and a final slash do not count: "/Music/" matches "/music". The entry by kind
// is still needed, since an item made from a link carries its target's path and the texts then
// differ.
int AudioAlbum::GetPlaceSelection() const {
    const std::string current = Lower(WithoutSlash(FolderOf(StoredFolder())));
    int selection = -1;
    for (size_t i = 0; i < _places.size(); ++i) {
        if (selection == -1 && _places[i]->GetKind() == CURRENT_DIR) selection = static_cast<int>(i);
        if (Lower(WithoutSlash(_places[i]->GetPath())) == current) selection = static_cast<int>(i);
    }
    return selection;
}

// A stored file is first reduced to its folder, so both "/a/b/x.wav" and "/a/b" lead to "/a".
std::string AudioAlbum::GetUpFolder() const {
    std::string folder = WithoutSlash(StoredFolder());
    if (!IsFolder(folder))
        folder = FolderPart(folder);
    else if (IsRootFolder(folder))
        return {};
    return WithoutSlash(ParentFolder(folder));
}

}  // namespace fw
