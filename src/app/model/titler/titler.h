#pragma once

// The program's one host of the titler control. It keeps the current title as the control's
// private-data block inside a title file of its own ("qtl "), loads such files into the control,
// renders titles into bitmaps for the preview and render graphs and for thumbnails, and holds the
// lock under which every part of the program, on any thread, uses the control.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/foundation/timecode.h"
#include "platform/object/gdi_types.h"
#include "platform/object/types.h"
#include "platform/object/ref_ptr.h"

class CArchive;
class CWnd;

namespace fw {
class Clip;
class ClipList;
class Dib;
namespace titler {
class KiroCtrl;
}

// What the titler tells of a title once it has loaded it.
struct TitleFacts {
    std::string name;
    std::string background;
    bool background_only = false;
    bool background_has_alpha = true;
    bool menu = false;
    std::vector<std::string> textures;
    // A menu title's button places on one page and the texts typed into them.
    int buttons = 0;
    std::vector<std::string> button_texts;
};

class Titler {
public:
    static constexpr std::uint32_t kMagic = 0x206C7471;  // "qtl "
    static constexpr std::uint32_t kSchema = 0x80000002;
    // Flag bits of the title file.
    static constexpr std::uint16_t kFlagPreview = 1u << 0;
    static constexpr std::uint16_t kFlagNamedOld = 1u << 1;
    static constexpr std::uint16_t kFlagNamed = 1u << 2;
    static constexpr std::uint16_t kFlagTranslate = 1u << 3;
    static constexpr int kThumbnailHeight = 120;

    Titler();
    ~Titler();

    // Re-entrant for its owner; take it around every use of the control.
    std::recursive_mutex& GetLock() { return _lock; }
    // Sets the control up once (again when forced); false when there is no control.
    bool Initialize(bool force = false);
    titler::KiroCtrl* GetControl() { return _control.get(); }
    // The control's screen size class for an editor window of this area: the largest screen
    // (1 = 800 x 600 ... 4 = 1600 x 1200) that fits in it, so that its skins fit too.
    static int ScreenSizeClassFor(const RECT& area);

    // 1 when the title is in the control. The file already loaded at the same display aspect is
    // not read again. A file that cannot be read leaves no title and no remembered path.
    bool LoadFromFile(const std::string& path);
    // Takes the edited title from the control and writes it, aside and renamed over the old
    // file; a failure keeps the old file and answers false.
    bool SaveToFile(const std::string& path, bool with_thumbnail);
    // The title file's records; raises the archive's bad-class or bad-schema exception.
    void Serialize(CArchive& ar);
    void Clear();

    // Draws the current title at part/total of its motion (0/0: one screen into a roll or
    // crawl); an aspect of 0 means the project's.
    bool Render(Dib* target, double aspect, int part, int total);
    // How the next renders are laid out: 0 whole frames, 1 and 2 the two field orders.
    bool SetFrameType(int type);
    // 1 still, 2 roll, 3 crawl, 4 the fourth animated kind; 0 without a title.
    int GetFileType();
    float GetNumberOfPages();
    bool IsAnimated();
    // Frames for an animated title: a roll moves 4 lines and a crawl 4 columns per frame.
    int GetDefaultDuration(int fallback_frames, int frame_height);
    // Whether the title is a disc menu: it has menu buttons.
    bool HasButtons();
    // The title's picture or video background, as the control reports it.
    bool HasBackgroundOnly();
    std::string GetBackgroundFilename();
    bool BackgroundHasAlpha();
    // A picture or video file as the title's background (empty: none); the thumbnail goes.
    bool SetBackgroundFilename(const std::string& path);
    // Hands the control the frame of the video under the title being edited on the title track
    // (none elsewhere); the result of the control's call.
    bool UpdateBackground();
    // The facts the program asks of a loaded title.
    TitleFacts Facts();

    // Editing a title. The control's window goes into the title tool once; the main view is the
    // host window that receives the editor's accept and cancel.
    bool CreateEditorWindow(CWnd* parent, const RECT& rect, UINT id);
    // The editor (the first child of the control's window), or none.
    CWnd* GetEditorWindow();
    void ShowEditorWindow(bool show);
    void PlaceEditorWindow(const RECT& rect);
    // Where the title goes: the track and the position.
    void SetEditTarget(std::int32_t track, Timecode position);
    std::int32_t EditTrack() const { return _edit_track; }
    Timecode EditPosition() const { return _edit_position; }
    // A new title (no clip) or the title of a clip is to be edited; opens the title tool.
    bool SetEditClip(Clip* clip);
    // The title tool became current: the control's editor opens on the pending title.
    bool StartEditing();
    // Editing ends: unless cancelled the title is saved to a new working file and goes into the
    // movie. 1 when a title was saved.
    bool EndEditing(bool cancel);
    bool IsEditing() const { return _editing; }
    // Whether a load asked for on this thread is refused: the editor is open and this is not the
    // UI thread. A refused load says nothing about the file; ask again once the editor closes.
    bool RefusesLoadsHere() const;
    // Whether the open editor was opened from the graphic tool.
    bool OpenedFromGraphicTool() const { return _from_graphic_tool; }
    // A new title in the open editor; a new menu (`menu`) also tells the editor so.
    void NewTitle(bool menu);
    void EditClip(Clip* clip) { SetEditClip(clip); }

    // The editor's file commands. Save writes to the last file, or asks for one.
    bool Save();
    bool SaveAs();
    // 0 when the user cancels; Yes saves.
    bool AskSaveChanges();
    // The album's folder, the title's cleaned name (or the default name) and the title extension.
    std::string MakeDefaultFileName();
    // Opens a title (or a menu) chosen by the user into the editor.
    void ImportTitle(bool menu);
    // A title made of the picture alone, saved to a new working file; empty when it fails.
    std::string SaveBackgroundAsTitle(const std::string& picture);

    // Pictures of the loaded title that are no longer where it names them are looked for and
    // renamed; `replaced` maps old names to new ones across calls. 1 when a name changed.
    bool RelinkTextures(std::map<std::string, std::string>& replaced, const std::string& folder);
    // Renames the pictures of the loaded title, each old name to its new one; 1 when one changed.
    bool ReplaceTextureNames(const std::vector<std::pair<std::string, std::string>>& names);
    // The same for a title clip: a changed title goes to a new working file, the clip's.
    bool RelinkClip(Clip* clip, std::map<std::string, std::string>& replaced, const std::string& folder);
    // A disc menu on the title track loses its picture background and so stands over the video.
    bool RemoveBackground(Clip* clip);
    // A clip of the title clip's picture or video background, for the main track; null when none.
    RefPtr<Clip> MakeBackgroundClip(Clip* title);
    // A dropped title with a background becomes the background clip and the title over it.
    bool SplitBackground(ClipList& list);
    // Turns the disc menus of an album's play list into clips the player can show moving: a menu
    // over a video becomes that video on the main track with the menu, without its background,
    // over it. A menu over a picture or over nothing stays as it is. 1 when a menu was turned.
    bool PrepareMenuPlayList(ClipList& list);
    // The main view's title commands: a new title at the play position, editing the title there,
    // and the title command of the movie views (the title there, else a new one).
    bool OnCommand(UINT id, int code, void* extra);
    // Replaces the title by a description in the titler's command language.
    bool SetMacro(const std::string& description);
    // The frame height of the video standard: 576 lines, or 480 for NTSC.
    static int FrameHeight();
    Timecode PendingDuration() const { return _pending_duration; }

    const std::string& GetName() const { return _name; }
    void SetName(const std::string& name) {
        _name = name;
        _name_set = true;
    }
    const std::string& FilePath() const { return _file_path; }
    // The stored name, or else the file name of the title's file, which it then keeps.
    const std::string& GetStoredName();
    // The title files' type for the file dialogs.
    static std::string GetFileDescription();
    Dib* PreviewPicture() const { return _preview_picture.Get(); }
    // The project's display aspect used for loads and saves; tests set it.
    void SetDisplayAspect(double aspect) { _project_aspect = aspect; }
    double ProjectAspect() const;
    void SetTranslate(bool on) { _translate = on; }

private:
    bool FetchPrivateData();
    std::string FetchErrorText();
    // Saves the loaded title to a new working file without a thumbnail; empty when it fails.
    std::string SaveToWorkingFile();
    void SetSourceFile(const std::string& path, bool menu);
    // The album of titles, or of menus when the title has buttons, shows the file just saved.
    void ShowSavedFileInAlbum(const std::string& path);
    // A copy of the clip's asset on the new file, the clip refreshed.
    void GiveClipFile(Clip* clip, const std::string& path);

    std::unique_ptr<titler::KiroCtrl> _control;
    std::recursive_mutex _lock;
    std::string _file_path;
    double _display_aspect = 0;
    double _project_aspect = 0;
    std::string _last_file;
    std::uint32_t _reserved = 0;
    // The size of the video frame the editor shows under a title: a quarter of the frame.
    int _working_width = 360;
    int _working_height = 288;
    std::string _name;
    std::vector<std::uint8_t> _blob;
    RefPtr<Dib> _preview_picture;
    bool _named = false;
    bool _translate = false;
    std::string _stored_name;
    std::string _ui_language = "en";
    std::uint16_t _file_flags = 0;
    std::string _file_language;
    bool _name_set = false;
    bool _initialized = false;
    std::int32_t _edit_track = 0;
    Timecode _edit_position = 0;
    Timecode _pending_duration = 0;
    bool _new_title_pending = false;
    bool _edit_pending = false;
    RefPtr<Clip> _edit_clip;
    float _pages = 1.0f;
    bool _editing = false;
    bool _from_graphic_tool = false;
    // A menu file's copy without its background, made once for the previews.
    std::map<std::string, std::string> _menu_previews;
};

// The program's titler host.
Titler& GetTitler();

// A picture's header, colour table and pixels as the one packed block the control draws into,
// and the pixels back from it into the same picture.
std::vector<std::uint8_t> PackDib(const Dib& dib);
void UnpackDibBits(const std::vector<std::uint8_t>& packed, Dib& dib);

class NewTitleCommand;
// Whether the title editor of the title tool is open, and its window and undo state.
bool IsTitleEditorActive();
CWnd* GetTitlerWindow();
bool TitlerUndoPossible();
bool TitlerRedoPossible();
// Hands a new title to the title editor, which then opens; false when it cannot.
bool LoadNewTitleIntoTitler(const NewTitleCommand& command);
// Hands the title clip to the title editor for that track and position.
bool LoadTitleClipIntoTitler(std::int32_t track, Timecode position, Clip* clip);

// The control's frame of a video file: the frame as a 24-bit packed bitmap of the movie's shape
// in a movable global block (`out`) that the caller frees. Non-zero when a frame was made.
int TitlerGetFrame(const char* path, int frame, void** out);

// Whether the file is a title file: its extension and its first four bytes.
bool IsTitleFile(const std::string& path);
std::optional<TitleFacts> LoadTitle(const std::string& path);
// Draws the title into `target` (its size and depth) for a movie of that aspect.
bool RenderTitle(const std::string& path, Dib& target, float aspect);
bool RenderTitleThumbnail(const std::string& path, Dib& target);
// Saves the title under `new_path` with each texture name replaced by its new path.
bool SaveTitleWithTextures(const std::string& path, const std::vector<std::pair<std::string, std::string>>& textures,
                           const std::string& new_path);

}  // namespace fw
