// The title host's side that works with the program's windows: editing a title in the editor
// inside the main view, the editor's file commands with their dialogs and the title albums, and the
// title commands of the menus.

#include <cstring>
#include <filesystem>

#include "app/albums/graphic_album.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/foundation/trace_log.h"
#include "app/model/assets/asset_manager.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/disc_menu.h"
#include "app/model/movie.h"
#include "app/model/titler/title_modifier.h"
#include "app/model/titler/titler.h"
#include "app/model/track_info.h"
#include "app/shell/kestova_app.h"
#include "app/shell/kestova_view.h"
#include "app/uikit/library_panel.h"
#include "app/tools/graphic_tool.h"
#include "app/tools/toolbox.h"
#include "app/uikit/file_dialogs.h"
#include "app/uikit/message_box.h"
#include "platform/object/trace.h"
#include "platform/text/char_class.h"
#include "platform/ui/app.h"
#include "resources/command_ids.h"
#include "resources/string_ids.h"
#include "titler/control/kiro_ctrl.h"

namespace fw {

namespace {

constexpr UINT kOpenTitleEditorCommand = ids::kCommandToolTitle;
constexpr UINT kNewMenuCommand = ids::kCommandNewMenu;
constexpr char kUnsafeNameCharacters[] = ":/|?*\"\\";

std::string TitleExtension() {
    return text::ToLower(AString::LoadResourceString(ids::kTitleFileExtension, false, true));
}

std::string NameOfFile(const std::string& path) { return std::filesystem::path(path).filename().string(); }

GraphicAlbum* TitleAlbum(bool menu) {
    KestovaApp* app = GetApp();
    KestovaView* view = app ? app->GetMainView() : nullptr;
    LibraryPanel* library = view ? view->GetLibraryPanel() : nullptr;
    return library ? library->GetTitleAlbum(menu) : nullptr;
}

HWND MainViewWindow() {
    KestovaApp* app = GetApp();
    KestovaView* view = app ? app->GetMainView() : nullptr;
    return view ? view->GetSafeHwnd() : nullptr;
}

}  // namespace

int Titler::ScreenSizeClassFor(const RECT& area) {
    constexpr SIZE kScreens[] = {{1600, 1200}, {1280, 1024}, {1024, 768}};
    const LONG width = area.right - area.left, height = area.bottom - area.top;
    for (int i = 0; i < 3; ++i)
        if (width >= kScreens[i].cx && height >= kScreens[i].cy)
            return 4 - i;
    return 1;
}

bool Titler::CreateEditorWindow(CWnd* parent, const RECT& rect, UINT id) {
    std::lock_guard guard(_lock);
    if (!Initialize())
        return false;
    // The editor's accept and cancel go to the main view, which ends editing; its skins are
    // those of the largest screen that the editor's area holds.
    const LONG wide = ProjectAspect() > 1.5 ? 1 : 0;
    HWND host = MainViewWindow();
    _control->Initialize(Settings::GetProductFolderName(),
                         host ? reinterpret_cast<std::intptr_t>(host) : _control->HostWindow(),
                         ScreenSizeClassFor(rect), wide);
    return _control->CreateEditorWindow(parent, rect, id) != FALSE;
}

CWnd* Titler::GetEditorWindow() {
    std::lock_guard guard(_lock);
    return _control ? _control->EditorWindow() : nullptr;
}

void Titler::ShowEditorWindow(bool show) {
    std::lock_guard guard(_lock);
    if (CWnd* window = _control ? _control->ControlWindow() : nullptr; window && window->m_hWnd) {
        window->ShowWindow(show ? SW_SHOW : SW_HIDE);
        if (show)
            window->BringWindowToTop();
    }
}

void Titler::PlaceEditorWindow(const RECT& rect) {
    std::lock_guard guard(_lock);
    if (CWnd* window = _control ? _control->ControlWindow() : nullptr; window && window->m_hWnd)
        window->MoveWindow(rect);
}

void Titler::SetEditTarget(std::int32_t track, Timecode position) {
    _edit_track = track;
    _edit_position = position;
}

bool Titler::SetEditClip(Clip* clip) {
    // Background rendering and the waveforms wait while the title is edited.
    if (KestovaApp* app = GetApp())
        app->SuspendBackgroundWork();
    {
        std::lock_guard guard(_lock);
        if (!Initialize())
            return false;
        _control->SetAspect(ProjectAspect() > 1.5 ? 1 : 0);
        // An overlay title is edited over the frame of the video under it.
        UpdateBackground();
        Toolbox* toolbox = GetToolbox(false);
        if (clip) {
            _edit_pending = true;
            _edit_clip = clip;
            if (toolbox)
                toolbox->SetEditObject(clip);
            _pending_duration = clip->GetDuration(false);
        } else {
            if (!_edit_pending)
                _new_title_pending = true;
            _edit_clip = nullptr;
            Clear();
            if (toolbox)
                toolbox->SetEditObject(nullptr);
            Settings* settings = GetSettings();
            _pending_duration = Timecode(settings ? settings->GetGraphicDuration() : 150);
        }
        _last_file.clear();
    }
    KestovaApp* app = GetApp();
    KestovaView* view = app ? app->GetMainView() : nullptr;
    if (view && !view->IsTitleEditorActive()) {
        // The graphic tool's buttons open the editor; closing it goes back to that tool.
        Toolbox* toolbox = GetToolbox(false);
        _from_graphic_tool = toolbox && toolbox->GetCurrentTool() && toolbox->GetCurrentToolId() == Toolbox::kGraphicTool;
        view->PostMessage(WM_COMMAND, kOpenTitleEditorCommand, 0);
    }
    return true;
}

bool Titler::StartEditing() {
    // A menu's own lock comes before the titler's, as wherever a menu is drawn.
    std::unique_lock<std::recursive_mutex> menu_lock;
    if (auto* edited = _edit_clip ? dynamic_cast<DiscMenu*>(_edit_clip->GetAsset()) : nullptr)
        menu_lock = std::unique_lock(edited->GetLock());
    std::lock_guard guard(_lock);
    if (!Initialize() || _editing || !(_new_title_pending || _edit_pending))
        return false;
    _name_set = false;
    _pages = 1.0f;
    // The clip's title goes into the editor; any other clip, and a new title, start empty.
    Clip* clip = _edit_clip.Get();
    Asset* asset = clip ? clip->GetAsset() : nullptr;
    const std::string file = asset ? asset->GetPath() : std::string();
    std::string picture;
    if (clip && LoadFromFile(file)) {
        auto* menu = dynamic_cast<DiscMenu*>(asset);
        // The editor shows every button of the menu, each linked one with its scene's picture.
        if (menu) menu->PrepareTitler(_working_width, _working_height, true, false);
        const int menu_pages = menu ? menu->GetPageCount() : 0;
        _pages = IsAnimated() ? GetNumberOfPages() : float(menu_pages);
    } else {
        // Until the lock was taken here, the previews went on loading the titles they show, so
        // the control may hold one of them again: a new title would open on its text.
        Clear();
        // A picture clip is edited as a title over that picture.
        picture = file;
    }
    _control->EnableAdvancedMenuEditing(_edit_track != 6 ? 1 : 0);
    TraceTimedEvent("+ Kiro Control Start Compose", 2, 0);
    const bool composing = _control->StartCompose();
    TraceTimedEvent("- Kiro Control Start Compose", 2, 0);
    if (!composing) {
        TracePrintf("Titler::StartEditing - %s\n", FetchErrorText().c_str());
        // No edit follows to end: the background work goes on.
        if (KestovaApp* app = GetApp())
            app->ResumeBackgroundWork();
        return false;
    }
    // The picture goes under the title in the open editor, which lays it out at the editor's
    // frame.
    if (!picture.empty())
        SetBackgroundFilename(picture);
    _editing = true;
    std::string text;
    _control->GetTextString(&text);
    if (text != _name)
        _name_set = true;
    return true;
}

bool Titler::EndEditing(bool cancel) {
    std::string path;
    std::string name;
    bool saved = false;
    {
        std::lock_guard guard(_lock);
        if (!_editing)
            return false;
        _editing = false;
        if (CWnd* window = _control->ControlWindow(); window && window->m_hWnd)
            window->ShowWindow(SW_HIDE);
        if (!cancel) {
            path = GetAssetManager().MakeAuxiliaryFileName("title" + TitleExtension());
            if (path.empty() || !SaveToFile(path, false)) {
                TracePrintf("Titler::EndEditing - the title cannot be saved\n");
                path.clear();
            } else {
                saved = true;
                if (!_name_set) {
                    std::string text;
                    _control->GetTextString(&text);
                    _name = text;
                }
                name = _name;
            }
        } else {
            _file_path.clear();
        }
    }
    // A disc menu cannot go on the overlay video track.
    if (saved && _edit_track == track::kVideo2 && HasButtons()) {
        ShowMessageBox(AString::LoadResourceString(ids::kMenuNotOnOverlayTrack), {}, MB_OK | MB_ICONSTOP);
        saved = false;
    }
    const bool new_title = std::exchange(_new_title_pending, false);
    const bool edit = std::exchange(_edit_pending, false);
    RefPtr<Clip> clip = std::move(_edit_clip);
    if (saved && new_title) {
        const Timecode duration(GetDefaultDuration(int(_pending_duration), FrameHeight()));
        NewTitleCommand command(_edit_position, _edit_track, path, name, duration);
        command.Execute(true);
    }
    if (saved && edit) {
        EditTitleCommand command(_edit_position, _edit_track, path, name, _pending_duration, _pages);
        command.Execute(true);
    }
    if (KestovaApp* app = GetApp())
        app->ResumeBackgroundWork();
    return saved;
}

int Titler::FrameHeight() {
    // Every standard but NTSC (0) has 576 lines.
    Settings* settings = GetSettings();
    return settings ? settings->GetFrameHeight() : 576;
}

bool IsTitleEditorActive() {
    KestovaApp* app = GetApp();
    KestovaView* view = app ? app->GetMainView() : nullptr;
    return view && view->IsTitleEditorActive();
}

CWnd* GetTitlerWindow() { return GetTitler().GetEditorWindow(); }

bool TitlerUndoPossible() {
    Titler& titler = GetTitler();
    std::lock_guard guard(titler.GetLock());
    LONG flag = 0;
    return titler.GetControl() && titler.GetControl()->UndoPossible(&flag) && flag;
}

bool TitlerRedoPossible() {
    Titler& titler = GetTitler();
    std::lock_guard guard(titler.GetLock());
    LONG flag = 0;
    return titler.GetControl() && titler.GetControl()->RedoPossible(&flag) && flag;
}

bool Titler::OnCommand(UINT id, int code, void* extra) {
    constexpr UINT kNewTitle = 33105, kEditTitle = 33106, kTitleHere = ids::kCommandEditTitle,
                   kCreditsSample = 33247;
    if (id != kNewTitle && id != kEditTitle && id != kTitleHere && id != kCreditsSample)
        return false;
    if (code != CN_COMMAND && code != CN_UPDATE_COMMAND_UI)
        return false;
    if (id == kCreditsSample) {
        if (code == CN_COMMAND)
            ApplyCreditsSample();
        else if (extra)
            static_cast<CCmdUI*>(extra)->Enable(TRUE);
        return true;
    }
    const Timecode position = ToolboxMoviePosition();
    NewTitleCommand fresh(position, track::kVideo1, {}, {}, 0);
    EditTitleCommand edit(position, -1, {}, {}, 0, 0);
    bool enabled = false;
    if (id == kNewTitle)
        enabled = fresh.IsEnabled();
    else if (id == kEditTitle)
        enabled = edit.IsEnabled();
    else
        enabled = edit.IsEnabled() || fresh.IsEnabled();
    if (code == CN_UPDATE_COMMAND_UI) {
        if (extra)
            static_cast<CCmdUI*>(extra)->Enable(enabled);
        return true;
    }
    if (!enabled)
        return true;
    if (id == kNewTitle) {
        fresh.LoadIntoTitler();
    } else if (id == kEditTitle) {
        edit.LoadIntoTitler();
    } else if (Clip* clip = edit.IsEnabled() ? edit.FindTitleClip() : nullptr) {
        // On the last frame of a title that nothing follows, the user goes on with a new title
        // one frame later rather than editing this one.
        ClipList* list = Movie::GetCurrent() ? Movie::GetCurrent()->GetClipList() : nullptr;
        const Timecode next = clip->GetEnd(false);
        if (list && position == next - 1 &&
            !list->FindClipAt(next, clip->GetTrack(), asset_kind::kNotTransition)) {
            NewTitleCommand later(next, clip->GetTrack(), {}, {}, 0);
            if (later.IsEnabled()) {
                later.LoadIntoTitler();
                return true;
            }
        }
        edit.LoadIntoTitler();
    } else {
        fresh.LoadIntoTitler();
    }
    return true;
}

bool Titler::SetMacro(const std::string& description) {
    std::lock_guard guard(_lock);
    if (!Initialize())
        return false;
    _preview_picture = nullptr;
    if (!_control->SetMacro(description)) {
        TracePrintf("Titler::SetMacro - %s\n", FetchErrorText().c_str());
        return false;
    }
    return true;
}

bool LoadTitleClipIntoTitler(std::int32_t track, Timecode position, Clip* clip) {
    Titler& titler = GetTitler();
    titler.SetEditTarget(track, position);
    return titler.SetEditClip(clip);
}

bool LoadNewTitleIntoTitler(const NewTitleCommand& command) {
    Titler& titler = GetTitler();
    titler.SetEditTarget(command.GetTrack(), command.GetPosition());
    return titler.SetEditClip(nullptr);
}

// ---- file commands of the editor

void Titler::NewTitle(bool menu) {
    SetEditClip(nullptr);
    if (!menu)
        return;
    std::lock_guard guard(_lock);
    if (CWnd* editor = _control ? _control->EditorWindow() : nullptr; editor && editor->m_hWnd)
        editor->SendMessage(WM_COMMAND, kNewMenuCommand, 0);
}

std::string Titler::MakeDefaultFileName() {
    std::lock_guard guard(_lock);
    GraphicAlbum* album = TitleAlbum(HasButtons());
    std::string folder = album ? album->GetSaveFolder() : std::string();
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    std::string name;
    for (char c : _name)
        if (!std::strchr(kUnsafeNameCharacters, c) && c != '\n' && c != '\r' && c != '\t')
            name += c;
    const auto first = name.find_first_not_of(' ');
    name = first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of(' ') - first + 1);
    if (name.empty())
        name = AString::LoadResourceString(ids::kDefaultProjectName);
    return folder + name + TitleExtension();
}

bool Titler::Save() {
    std::lock_guard guard(_lock);
    if (_last_file.empty())
        return SaveAs();
    if (!SaveToFile(_last_file, true))
        return false;
    ShowSavedFileInAlbum(_last_file);
    return true;
}

bool Titler::SaveAs() {
    std::lock_guard guard(_lock);
    if (!Initialize())
        return false;
    const bool menu = HasButtons();
    const std::string proposed = _last_file.empty() ? MakeDefaultFileName() : _last_file;
    const std::string extension = TitleExtension();
    const std::string filter = GetFileDescription();
    TFileDialog dialog(FALSE, extension.substr(extension.empty() ? 0 : 1).c_str(), proposed.c_str(),
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter.c_str(), nullptr);
    dialog.m_title = AString::LoadResourceString(menu ? ids::kMenuSaveMenuAs : ids::kMenuSaveTitleAs);
    if (dialog.DoModal() != IDOK)
        return false;
    const std::string path = dialog.GetPathWithExtension();
    if (path.empty() || !SaveToFile(path, true))
        return false;
    ShowSavedFileInAlbum(path);
    return true;
}

bool Titler::AskSaveChanges() {
    const std::string title =
        _last_file.empty() ? AString::LoadResourceString(ids::kDefaultProjectName) : NameOfFile(_last_file);
    AString question;
    question.FormatResource(ids::kSaveChangesQuestion, title.c_str());
    switch (ShowMessageBox(question, {}, MB_YESNOCANCEL | MB_ICONQUESTION)) {
        case IDYES:
            return Save();
        case IDNO:
            return true;
        default:
            return false;
    }
}

// The user's own saves: the thumbnail refresh of the renderer thread saves too, and shows nothing.
void Titler::ShowSavedFileInAlbum(const std::string& path) {
    GraphicAlbum* album = TitleAlbum(HasButtons());
    if (!album)
        return;
    album->AddFile(path);
    // Reading the menus of a folder goes through the control: the title just saved comes back.
    LoadFromFile(path);
}

void Titler::ImportTitle(bool menu) {
    GraphicAlbum* album = TitleAlbum(menu);
    std::string folder = album ? album->GetFolder() : std::string();
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    const std::string initial = folder + "*" + TitleExtension();
    const std::string filter = GetFileDescription();
    TFileDialog dialog(TRUE, nullptr, initial.c_str(), OFN_HIDEREADONLY, filter.c_str(), nullptr);
    dialog.m_title = AString::LoadResourceString(menu ? ids::kMenuOpenMenu : ids::kOpenTitleCaption);
    if (dialog.DoModal() != IDOK)
        return;
    const std::string path = dialog.GetPathName();
    std::lock_guard guard(_lock);
    // The chosen file is read again even when it is the one in the control.
    _file_path.clear();
    if (!LoadFromFile(path)) {
        _last_file.clear();
        return;
    }
    SetSourceFile(path, menu);
    std::map<std::string, std::string> replaced;
    if (RelinkTextures(replaced, {}))
        _control->SetModified(1);
}

}  // namespace fw
