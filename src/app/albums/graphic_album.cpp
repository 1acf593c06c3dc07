#include "app/albums/graphic_album.h"

#include <filesystem>

#include "app/foundation/settings.h"
#include "app/model/clip.h"
#include "app/model/graphic_asset.h"
#include "app/model/track_info.h"
#include "app/shell/app_services.h"
#include "app/shell/astring.h"
#include "platform/system/paths.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

bool IsFolder(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}

std::string WithSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

std::string WithoutSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// A path that is no folder stands for the folder it lies in; the result ends in "/".
std::string Normalised(const std::string& path) {
    if (path.empty() || IsFolder(path)) return WithSlash(path);
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool IsInside(const std::string& path, const std::string& folder) {
    return !folder.empty() && path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    if (from.empty()) return text;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

GraphicAlbum::GraphicAlbum() : _clips(new ClipList) {}

std::string GraphicAlbum::GetFourThreeFolderName() {
    return AString::LoadResourceString(ids::kTitlesFolder);
}

std::string GraphicAlbum::GetWideFolderName() {
    return AString::LoadResourceString(ids::kTitlesFolderWide);
}

std::string GraphicAlbum::ToAspectFolder(const std::string& path) const {
    const std::string four_three = "/" + GetFourThreeFolderName() + "/", wide = "/" + GetWideFolderName() + "/";
    return _aspect == 1 ? ReplaceAll(path, four_three, wide) : ReplaceAll(path, wide, four_three);
}

std::string GraphicAlbum::GetBaseFolder() const {
    Settings* settings = GetSettings();
    const std::string title = settings ? ToAspectFolder(Normalised(settings->GetTitlePath())) : std::string();
    if (title.empty()) return {};
    return ParentFolder(title);
}

std::string GraphicAlbum::GetDefaultFolder() const {
    return GetBaseFolder() + AString::LoadResourceString(ids::kTitlesLanguageFolder) + "/";
}

std::string GraphicAlbum::GetOwnFolder() const {
    const std::string folder = GetBaseFolder() + AString::LoadResourceString(ids::kOwnTitlesFolder) + "/";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return folder;
}

std::string GraphicAlbum::GetFolder() const {
    Settings* settings = GetSettings();
    return settings ? Normalised(settings->GetTitleWorkingPath()) : std::string();
}

std::string GraphicAlbum::GetSaveFolder() const {
    const std::string folder = GetFolder(), base = GetBaseFolder();
    return IsInside(folder, base) ? GetOwnFolder() : folder;
}

void GraphicAlbum::ChangeFolder(const std::string& path) {
    Settings* settings = GetSettings();
    if (!settings) return;
    const std::string folder = Normalised(path);
    const std::string base = GetBaseFolder();
    if (folder != base && !IsInside(folder, base)) settings->SetTitleCustomPath(folder);
    settings->SetTitleWorkingPath(folder);
}

std::string GraphicAlbum::SwitchFolderToAspect() {
    const std::string folder = ToAspectFolder(GetFolder());
    if (Settings* settings = GetSettings()) settings->SetTitleWorkingPath(folder);
    return folder;
}

RefPtr<Clip> GraphicAlbum::CreateClip(const std::string& path, int32_t track) {
    if (!GraphicAsset::IsGraphicExtension(std::string(ExtensionOf(path)))) return nullptr;
    RefPtr<GraphicAsset> asset = new GraphicAsset(path);
    RefPtr<Clip> clip = new Clip(asset.Get(), 0, track < 0 ? 0 : track);
    if (Settings* settings = GetSettings()) clip->SetDuration(settings->GetGraphicDuration(), false);
    return clip;
}

void GraphicAlbum::LoadFolder(const std::string& folder) {
    _clips->RemoveAll();
    std::error_code error;
    for (std::filesystem::directory_iterator it(Normalised(folder), error), end; !error && it != end;
         it.increment(error)) {
        if (RefPtr<Clip> clip = CreateClip(it->path().string(), 0)) _clips->InsertSortedByName(clip.Get());
    }
    _clips->FixTimes();
}

bool GraphicAlbum::FillFolderBox() {
    Settings* settings = GetSettings();
    const std::string custom = settings ? settings->GetTitleCustomPath() : std::string();
    const auto any = [](const std::string&) { return true; };
    CreateFileList(_folders, custom.empty() ? CHILD_DIR : CHILD_DIR | DEFAULT_DIR, kSortByName, GetBaseFolder(), {},
                   custom, {}, any);
    _box_texts.clear();
    _box_selection = -1;
    const std::string current = WithoutSlash(GetFolder());
    bool matched = false;
    for (size_t i = 0; i < _folders.size(); ++i) {
        if (_box_selection < 0 && _folders[i]->GetKind() == CURRENT_DIR) _box_selection = static_cast<int>(i);
        AString text(_folders[i]->GetDisplayName());
        text.Translate();
        _box_texts.push_back(text);
        if (WithoutSlash(_folders[i]->GetPath()) == current) {
            _box_selection = static_cast<int>(i);
            matched = true;
        }
    }
    return matched || _box_texts.empty();
}

void GraphicAlbum::Open(const std::string& path) {
    const std::string folder = path.empty() ? GetFolder() : path;
    ChangeFolder(folder);
    LoadFolder(folder);
    if (FillFolderBox()) return;
    // The folder shown has no entry: the default folder is shown instead, and only once, as the
    // default folder may be missing too.
    const std::string fallback = GetDefaultFolder();
    ChangeFolder(fallback);
    LoadFolder(fallback);
    FillFolderBox();
}

void GraphicAlbum::ShowForAspect(int aspect) {
    if (aspect != _aspect) {
        _aspect = aspect;
        SwitchFolderToAspect();
    }
    Open(GetFolder());
}

void GraphicAlbum::AddFile(const std::string& path) {
    const std::string folder = Normalised(path);
    if (folder != GetFolder()) {
        if (!IsInside(folder, GetBaseFolder())) return;
        Open(path);
    } else if (Clip* existing = _clips->FindClipByName(path, track::kAll)) {
        existing->Update();
    } else if (RefPtr<Clip> clip = CreateClip(path, 0)) {
        _clips->InsertSortedByName(clip.Get());
    }
    ChangeFolder(path);
    _clips->FixTimes();
}

}  // namespace fw
