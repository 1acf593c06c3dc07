// The title host's file names, the maintenance of title clips (pictures
// relinked, backgrounds split off or removed) and the frames of video files that titles show.

#include <cmath>
#include <cstring>
#include <filesystem>

#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/model/assets/asset_manager.h"
#include "app/media/files/media_file.h"
#include "app/model/titler/titler.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/disc_menu.h"
#include "app/model/graphic_asset.h"
#include "app/model/movie.h"
#include "app/model/scene.h"
#include "app/model/source_tape.h"
#include "app/model/track_info.h"
#include "common/bitmap/dib.h"
#include "common/bitmap/dib_scale.h"
#include "platform/object/memory.h"
#include "platform/object/trace.h"
#include "platform/text/char_class.h"
#include "resources/string_ids.h"
#include "titler/control/kiro_ctrl.h"

namespace fw {

namespace {

constexpr int kScaleSmooth = 5;

std::string Extension() {
    return text::ToLower(AString::LoadResourceString(ids::kTitleFileExtension, false, true));
}

std::string NameOfFile(const std::string& path) { return std::filesystem::path(path).filename().string(); }

bool Exists(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::exists(path, error);
}

// Without a current movie the settings ratio decides, and 1.5 parts the two formats: 1.33 gives
// 4:3 and 1.78 gives 16:9. With neither movie nor settings the answer is 4:3.
double MovieAspect() {
    Movie* movie = Movie::GetCurrent();
    if (movie)
        return movie->GetAspect() == 1 ? 16.0 / 9.0 : 4.0 / 3.0;
    Settings* settings = GetSettings();
    return settings && settings->GetAspectRatio() > 1.5 ? 16.0 / 9.0 : 4.0 / 3.0;
}

}  // namespace

// ---- the title's background

bool Titler::HasBackgroundOnly() {
    std::lock_guard guard(_lock);
    return _control && _control->HasBackgroundOnly();
}

std::string Titler::GetBackgroundFilename() {
    std::lock_guard guard(_lock);
    std::string name;
    if (_control)
        _control->GetBackgroundFilename(&name);
    return name;
}

bool Titler::BackgroundHasAlpha() {
    std::lock_guard guard(_lock);
    LONG flag = 0;
    if (_control)
        _control->BackgroundHasAlpha(&flag);
    return flag != 0;
}

bool Titler::SetBackgroundFilename(const std::string& path) {
    std::lock_guard guard(_lock);
    if (!_control)
        return false;
    _preview_picture = nullptr;
    return _control->SetBackgroundFilename(path);
}

// Gives the control a still of the video under the title being edited. When there is no such clip
// or its picture cannot be drawn, the control's background is cleared and the result is false, so
// false does not mean that nothing changed.
bool Titler::UpdateBackground() {
    std::lock_guard guard(_lock);
    if (!_control)
        return false;
    Movie* movie = Movie::GetCurrent();
    ClipList* list = movie ? movie->GetClipList() : nullptr;
    Clip* under = _edit_track == track::kGraphic && list
                      ? list->FindClipAt(_edit_position, track::kVideo1, asset_kind::kNotTransition)
                      : nullptr;
    if (under && under->GetAsset()) {
        RefPtr<Dib> picture = new Dib(_working_width, _working_height, 24);
        // The distance from the clip's start picks the frame of a scene: an edit at frame 450 over
        // a clip starting at 300 asks for offset 150. Other assets are drawn without an offset.
        const Timecode offset = _edit_position - under->GetStart(false);
        auto* scene = dynamic_cast<Scene*>(under->GetAsset());
        const bool drawn = picture->IsValid() && (scene ? scene->CreatePicon(picture.Get(), under, offset)
                                                        : under->GetAsset()->CreatePicon(picture.Get(), under));
        if (drawn) {
            // Header and pixels are packed into one block because SetBackground gets a single
            // pointer and no size; the pixels have to begin right where the header ends.
            const std::size_t header = picture->HeaderSize();
            std::vector<std::uint8_t> packed(header + picture->ImageSize());
            std::memcpy(packed.data(), picture->Info(), header);
            std::memcpy(packed.data() + header, picture->Bits(), picture->ImageSize());
            return _control->SetBackground(packed.data());
        }
    }
    _control->SetBackground(nullptr);
    return false;
}

// ---- file commands of the editor

const std::string& Titler::GetStoredName() {
    if (_stored_name.empty())
        _stored_name = NameOfFile(_file_path);
    return _stored_name;
}

std::string Titler::GetFileDescription() { return AString::LoadResourceString(ids::kTitleFileFilter); }

void Titler::SetSourceFile(const std::string& path, bool menu) {
    _last_file = path;
    if (Settings* settings = GetSettings()) {
        if (menu)
            settings->SetDiskMenuPath(path);
        else
            settings->SetGraphicFile(path);
    }
}

// An empty result means that no name could be made or the save failed. The clip methods below test
// for it before they exchange a clip's file.
std::string Titler::SaveToWorkingFile() {
    const std::string path = GetAssetManager().MakeAuxiliaryFileName("title" + Extension());
    if (path.empty() || !SaveToFile(path, false))
        return {};
    return path;
}

std::string Titler::SaveBackgroundAsTitle(const std::string& picture) {
    std::lock_guard guard(_lock);
    if (!Initialize())
        return {};
    Clear();
    _control->SetBackground(nullptr);
    _control->SetBackgroundFilename(picture);
    return SaveToWorkingFile();
}

// ---- title clips

bool Titler::RelinkTextures(std::map<std::string, std::string>& replaced, const std::string& folder) {
    std::lock_guard guard(_lock);
    if (!_control)
        return false;
    // The names first: each rename changes the control's list.
    std::vector<std::string> names;
    for (LONG i = 0;; ++i) {
        std::string name;
        _control->GetTextureName(i, &name);
        if (name.empty())
            break;
        names.push_back(name);
    }
    bool changed = false;
    Movie* movie = Movie::GetCurrent();
    for (const std::string& name : names) {
        if (Exists(name))
            continue;
        std::string found;
        if (auto known = replaced.find(name); known != replaced.end()) {
            found = known->second;
        } else if (movie) {
            std::string search = folder;
            found = movie->FindMissingFile(name, asset_type::kGraphic, true, search);
        }
        if (found.empty())
            found = name;
        replaced[name] = found;
        if (found != name && _control->ReplaceTextureName(name, found))
            changed = true;
    }
    return changed;
}

bool Titler::ReplaceTextureNames(const std::vector<std::pair<std::string, std::string>>& names) {
    std::lock_guard guard(_lock);
    if (!_control)
        return false;
    bool changed = false;
    for (const auto& [old_name, new_name] : names)
        if (_control->ReplaceTextureName(old_name, new_name))
            changed = true;
    return changed;
}

// The clip gets a changed clone instead of a changed asset, since another holder of the same asset
// would otherwise switch files too. The clip must have an asset when this is called.
void Titler::GiveClipFile(Clip* clip, const std::string& path) {
    RefPtr<RefObject> copy = clip->GetAsset()->Clone();
    auto* asset = dynamic_cast<Asset*>(copy.Get());
    if (!asset)
        return;
    asset->SetWorkingFile(path);
    clip->SetAsset(asset);
    clip->Update();
}

// Loads the clip's title into the control, relinks it and saves it as a new file. The clip changes
// only after all of this succeeds; a title in which no name was exchanged returns false and writes
// no file.
bool Titler::RelinkClip(Clip* clip, std::map<std::string, std::string>& replaced, const std::string& folder) {
    auto* asset = clip ? dynamic_cast<GraphicAsset*>(clip->GetAsset()) : nullptr;
    if (!asset || !asset->Load())
        return false;
    // Held from load to save, so that no other thread puts a different title into the control in
    // between. RelinkTextures takes the lock again, which needs one that a thread may acquire
    // repeatedly.
    std::lock_guard guard(_lock);
    if (!LoadFromFile(asset->GetPath()) || !RelinkTextures(replaced, folder))
        return false;
    const std::string path = SaveToWorkingFile();
    if (path.empty())
        return false;
    GiveClipFile(clip, path);
    return true;
}

bool Titler::RemoveBackground(Clip* clip) {
    if (!clip || clip->GetAssetType() != asset_type::kDiscMenu || clip->GetTrack() != track::kGraphic ||
        !clip->GetAsset())
        return false;
    std::lock_guard guard(_lock);
    if (!LoadFromFile(clip->GetAsset()->GetPath()))
        return false;
    // Only a picture without alpha is removed, and a title with neither text nor buttons keeps its
    // picture as well.
    const bool picture = !GetBackgroundFilename().empty() && !BackgroundHasAlpha();
    std::string name;
    if (_control)
        _control->GetTextString(&name);
    if (!picture || (name.empty() && !HasButtons()))
        return false;
    const std::string old_file = clip->GetAsset()->GetPath();
    SetBackgroundFilename({});
    const std::string path = SaveToWorkingFile();
    if (path.empty())
        return false;
    // The new file has a generated name, so the former file name lives on as the comment, unless
    // the clip already has one.
    if (clip->GetComment().empty())
        clip->SetComment(std::filesystem::path(old_file).filename().string());
    GiveClipFile(clip, path);
    return true;
}

RefPtr<Clip> Titler::MakeBackgroundClip(Clip* title) {
    auto* asset = title ? dynamic_cast<GraphicAsset*>(title->GetAsset()) : nullptr;
    const std::string background = asset ? asset->GetBackgroundFilename() : std::string();
    if (background.empty() || !Exists(background))
        return nullptr;
    RefPtr<Clip> clip;
    if (asset->HasVideoBackground()) {
        clip = Scene::CreateClipForFile(background, track::kVideo1);
        Movie* movie = Movie::GetCurrent();
        if (clip && movie)
            if (SourceTape* tape = clip->GetAsset()->GetSourceTape())
                tape->SetAspect(movie->GetAspect());
    } else {
        clip = new Clip(RefPtr<Asset>(new GraphicAsset(background)).Get(), 0, track::kVideo1);
        Settings* settings = GetSettings();
        clip->SetDuration(Timecode(settings ? settings->GetGraphicDuration() : 150), false);
    }
    if (!clip)
        return nullptr;
    const std::int32_t second = Timecode::GetFramesPerSecond();
    std::int32_t length = clip->GetDuration(false);
    // From four seconds on, two are cut off, so at least two remain; shorter backgrounds keep
    // their length. At 30 frames a second 150 frames become 90, while 100 stay 100.
    if (length >= 4 * second)
        length -= 2 * second;
    // The scene gets the length without the cap, and only the clip is held to 60 seconds: 100
    // seconds of video leave a scene of 98 and a clip of 60.
    if (clip->GetAssetType() == asset_type::kScene)
        clip->GetAsset()->SetDuration(length);
    clip->SetDuration(std::min(length, 60 * second), false);
    return clip;
}

// Only the first clip is looked at. On success the list holds two clips with the same start and
// length, the background on Video_1 and the title on the graphic track.
bool Titler::SplitBackground(ClipList& list) {
    if (list.IsEmpty())
        return false;
    // Only a title that takes the main track's place: one on the title track already stands over
    // the movie's video, which must not be pushed aside by its picture.
    Clip* title = list.Clips().front().Get();
    if (title->GetTrack() != track::kVideo1)
        return false;
    RefPtr<Clip> background = MakeBackgroundClip(title);
    if (!background)
        return false;
    // The list may hold the last reference to the title; without this one, RemoveAll could destroy
    // it before it is inserted again.
    RefPtr<Clip> held = title;
    background->SetPosition(title->GetStart(false));
    // The track has to change before RemoveBackground is called, since that method refuses clips
    // that are not on the graphic track.
    title->SetTrack(track::kGraphic);
    title->SetDuration(background->GetDuration(false), false);
    RemoveBackground(title);
    list.RemoveAll();
    list.AddTail(background.Get());
    list.InsertSorted(held.Get());
    list.UpdateTimes(false);
    return true;
}

bool Titler::PrepareMenuPlayList(ClipList& list) {
    // Menus are collected first because InsertSorted changes the list that the loop would be
    // walking.
    std::vector<RefPtr<Clip>> menus;
    for (const RefPtr<Clip>& clip : list.Clips())
        if (clip->GetAssetType() == asset_type::kDiscMenu && clip->GetAsset())
            menus.push_back(clip);
    bool turned = false;
    for (const RefPtr<Clip>& menu : menus) {
        auto* asset = dynamic_cast<GraphicAsset*>(menu->GetAsset());
        if (!asset || !asset->HasVideoBackground())
            continue;
        RefPtr<Clip> background = MakeBackgroundClip(menu.Get());
        if (!background || background->GetAssetType() != asset_type::kScene)
            continue;
        const std::string source = asset->GetPath();
        std::lock_guard guard(_lock);
        // The title in the editor is the user's work: it is not swapped out for a preview.
        if (_editing)
            return turned;
        // One file without background is kept per source title and reused by later calls. The
        // entry is emptied before the work starts, so after a failure, or when the file has
        // vanished, the next call tries again.
        std::string& bare = _menu_previews[source];
        if (bare.empty() || !Exists(bare)) {
            bare.clear();
            if (!LoadFromFile(source))
                continue;
            SetBackgroundFilename({});
            bare = SaveToWorkingFile();
            if (bare.empty())
                continue;
        }
        // The shorter length rules both clips: a menu of 10 seconds with a background of 6 gives
        // two clips of 6.
        const Timecode length = std::min(menu->GetDuration(false), background->GetDuration(false));
        background->SetPosition(menu->GetStart(false));
        background->SetDuration(length, false);
        background->SetSelected(true);
        background->SetShownSelected(true);
        GiveClipFile(menu.Get(), bare);
        menu->SetTrack(track::kGraphic);
        menu->SetDuration(length, false);
        list.InsertSorted(background.Get());
        turned = true;
    }
    if (turned)
        list.UpdateTimes(false);
    return turned;
}

// ---- frames of video files for the control

int TitlerGetFrame(const char* path, int frame, void** out) {
    if (!path || !*path || !out)
        return 0;
    *out = nullptr;
    RefPtr<SourceTape> tape = new SourceTape(path, 0);
    MediaFile* file = tape->GetVideoFile();
    if (!file)
        return 0;
    RefPtr<Dib> picture;
    file->GetFrame(picture, unsigned(std::max(frame, 0)), nullptr, nullptr);
    if (!picture || !picture->IsValid() || picture->Height() <= 0)
        return 0;
    const int height = picture->Height();
    // The height is kept and the width follows the movie's aspect, cut to a whole number: a 720 by
    // 480 frame becomes 640 by 480 at 4:3 and 853 by 480 at 16:9.
    RefPtr<Dib> shaped = new Dib(int(height * MovieAspect()), height, 24);
    if (!shaped->IsValid())
        return 0;
    DibScale(shaped.Get(), picture.Get(), kScaleSmooth);
    const std::size_t header = shaped->HeaderSize();
    const std::size_t size = header + shaped->ImageSize();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block)
        return 0;
    auto* bytes = static_cast<std::uint8_t*>(GlobalLock(block));
    if (!bytes) {
        GlobalFree(block);
        return 0;
    }
    std::memcpy(bytes, shaped->Info(), header);
    std::memcpy(bytes + header, shaped->Bits(), shaped->ImageSize());
    GlobalUnlock(block);
    *out = block;
    return 1;
}

}  // namespace fw
