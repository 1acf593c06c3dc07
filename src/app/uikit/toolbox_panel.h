#pragma once

#include <cstdint>
#include <memory>

#include "app/foundation/timecode.h"
#include "platform/ui/win_types.h"

class CWnd;

namespace fw {

class Clip;
class EffectType;
class RefObject;
class Trimmer;

// What the main view, the movie window and the view state ask of the toolbox: its window, its
// page and tool, and its share of the main view's layout. The toolbox lives with the tools and
// answers through this. UI thread.
class ToolboxPanel {
public:
    // Tool ids: the vocabulary of the toolbox, the main view, the movie window and the commands.
    enum ToolId {
        kClipTool = 0,
        kVolumeTool = 1,
        kVoiceoverTool = 3,
        kMusicGeneratorTool = 4,
        kCdTool = 5,
        kFrameGrabber = 6,
        kVideoEffects = 7,
        kMusicVideoTool = 8,
        kTitleEditor = 9,
        kMenuTool = 10,
        kGraphicTool = 11,
        kAudioEffects = 12,
        kOverlayTool = 13,
        kPhotoTool = 14,
    };

    virtual ~ToolboxPanel() = default;

    virtual CWnd* Window() = 0;
    // 0 the video page is open, 1 the audio page, 2 closed.
    virtual int GetPage() const = 0;
    virtual int GetCurrentToolId() const = 0;
    virtual bool HasCurrentTool() const = 0;
    // Whether the tool of `id` is part of this program and can be shown: a command or button
    // that would open a tool that is absent stays disabled.
    virtual bool CanShowTool(int id) = 0;
    // The open tool's window, which takes the commands the main view routes to it; null for none.
    virtual CWnd* GetCurrentToolWindow() const { return nullptr; }
    // The current tool's selection state, -1 without one.
    virtual int GetCurrentSelectionState() const = 0;
    // The toolbox's rectangle in the view, joined from the selector buttons and the current tool.
    virtual RECT GetFullRect() = 0;
    virtual void ShowCurrentTool() = 0;
    virtual void Slide(bool open) = 0;
    virtual void ZoomTitleEditor(bool zoom_in) = 0;
    virtual void Close(bool animate) = 0;
    virtual void FollowSelection() = 0;
    virtual void SetAspect(int aspect) = 0;
    virtual void ApplyDeviceSettings() = 0;
    // At shut-down, before the player goes.
    virtual void StopCurrentMedia() = 0;

    // The open tool as the movie model sees it.
    virtual void RefreshCurrentTool() = 0;
    virtual bool IsMediaToolOpen() const = 0;
    virtual void RefreshMediaTool() = 0;
    virtual bool IsTrimmerToolOpen() const = 0;
    virtual void SetTrimmerPosition(Timecode position) = 0;
    // The trimming tool's idea of the movie position while it is open; -1 when it has none.
    virtual Timecode GetToolMoviePosition() const = 0;
    // The disc-menu tool: its menu clip while it is the open tool (else null), its link of the
    // picked button, and its chapter operation, which works whether it is open or not.
    virtual Clip* GetOpenMenuToolClip() const { return nullptr; }
    virtual bool MenuToolCanLinkTo(Timecode position) { return (void)position, false; }
    virtual void MenuToolLinkTo(Timecode position) { (void)position; }
    virtual bool CanSetMenuTrackEnd(Clip* menu) { return (void)menu, false; }
    virtual void SetMenuTrackEnd(Clip* menu) { (void)menu; }
    virtual void RebuildPhotoToolClip() = 0;
    // The effect tool, when there is one, after an effect command: the list is rebuilt when
    // `rebuild` is 1, with the entry `index` (-1 none, -2 the editor's) or the use of `type` chosen;
    // or it shows the entry `index` at once.
    virtual void SetEffectToolPendingSelection(int rebuild, int index) { (void)rebuild, (void)index; }
    virtual void SelectEffectAfterCommand(int rebuild, EffectType* type) { (void)rebuild, (void)type; }
    virtual void SelectEffectToolEntry(int index) { (void)index; }
    // The movie was replaced (new or opened movie) and clips were inserted.
    virtual void OnMovieReplaced() = 0;
    virtual void OnClipsInserted() = 0;
    // The undoable commands of the movie window's page buttons and of the main view's tool menu.
    virtual void RunOpenCommand(int page) = 0;
    virtual void RunCloseCommand() = 0;
    virtual void RunSelectCommand(int id, int selection_state) = 0;
    // The movie window's commands for the clip's start, end, in-point and out-point; false when
    // no media tool is open to take them.
    virtual bool MediaToolCommand(UINT command) = 0;

    // What the title editor opens on and grows from, before a title command opens it: the title
    // clip (null for a new title), the rectangle in screen coordinates, and the zoom state.
    virtual void SetEditObject(RefObject* object) = 0;
    virtual void SetEditRect(int left, int top, int right, int bottom) = 0;
    virtual void SetEditState(int state) = 0;
    // The effect that the open video effects tool shows; null while another tool or none is open.
    virtual EffectType* GetShownEffectType() const = 0;
    // The open trimming tool follows the timeline's trimmer while it drags; after the drag it lets
    // go of it (when it still holds that one) and shows the clip anew. Nothing while no trimming
    // tool is open.
    virtual void SetToolTrimmer(Trimmer* trimmer) = 0;
    virtual void ReleaseToolTrimmer(const Trimmer* trimmer) = 0;
    // The volume tool, when it exists: the press on a track's header, and the layout of its strips
    // for the tracks shown while it is the open tool.
    virtual void VolumeToolTrackPressed(int32_t track) = 0;
    virtual void LayOutVolumeTool(int strips) = 0;
};

// Makes the toolbox as a child of `parent` at x, y; null when it cannot be made.
std::unique_ptr<ToolboxPanel> CreateToolboxPanel(CWnd* parent, int x, int y);
// The main view's toolbox, made first when `create` is true, or the toolbox standing alone without
// a main view; null when there is none.
ToolboxPanel* GetToolboxPanel(bool create);

// The toolbox's commands that the movie views run, as undoable steps. The tools install them when
// the program is loaded; without them nothing runs and each answers false.
class ToolboxCommands {
public:
    virtual ~ToolboxCommands() = default;
    // Opens the tool of `id` with the entry `selection_state` chosen (-1: none).
    virtual void SelectTool(int id, int selection_state) = 0;
    // Opens the title editor on the title clip at `position` of `track`; false when there is none
    // or the editor cannot open.
    virtual bool EditTitle(Timecode position, int32_t track) = 0;
    // Whether a new title can be made at `position` of `track`, and opening the editor for it.
    virtual bool CanMakeTitle(Timecode position, int32_t track) = 0;
    virtual bool MakeTitle(Timecode position, int32_t track) = 0;
};

// Null takes them back. The object stays the caller's.
void InstallToolboxCommands(ToolboxCommands* commands);
void SelectToolboxTool(int id, int selection_state);
bool EditTitleAt(Timecode position, int32_t track);
bool CanMakeTitleAt(Timecode position, int32_t track);
bool MakeTitleAt(Timecode position, int32_t track);

}  // namespace fw
