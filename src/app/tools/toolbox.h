#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "app/foundation/ref_object.h"
#include "app/uikit/toolbox_panel.h"
#include "app/uikit/skinned_window.h"
#include "resources/skin_ids.h"

namespace fw {

class Clip;
class FrameGrabberTool;
class GraphicTool;
class MediaTool;
class OverlayTool;
class PhotoTool;
class PiconWnd;
class Tool;
class ToolboxToolButtons;
class TrimmerTool;
class VideoTool;

// The panel in which the user edits the clip under the movie's position: it slides up over the
// library and shows the tool selector buttons on its left and exactly one tool to their right. It
// creates each tool on first use and keeps it until it is destroyed, and chooses the tool to show
// on the user's request or by following the movie's selection. Opening, closing and switching
// are undoable commands (toolbox_commands.h). UI thread only.
class Toolbox : public SkinnedWnd, public ToolboxPanel {
public:
    static constexpr UINT kWindowId = 10000;
    static constexpr uint32_t kSkin = ids::kSkinToolbox;
    static constexpr uint32_t kButtonsKey = 0x00FFFF;     // (255, 255, 0)
    static constexpr uint32_t kToolKey = 0x0AFFFF;        // (255, 255, 10)
    static constexpr uint32_t kTitleToolKey = 0x14FFFF;   // (255, 255, 20)
    static constexpr int kOpenSlideMs = 750, kCloseSlideMs = 250;
    static constexpr int kZoomInMs = 500, kZoomOutMs = 250, kZoomPauseMs = 300;
    static constexpr UINT kZoomPictureId = 2378;

    enum Page { kVideoPage = 0, kAudioPage = 1, kClosed = 2 };
    // Whether an id names a tool of the table (0, 1, 3-14).
    static bool IsToolId(int id);

    Toolbox();
    ~Toolbox() override;

    BOOL Create(CWnd* parent, int x, int y);
    using SkinnedWnd::Create;
    bool InitializeSkin() override;

    // ---- Access -----------------------------------------------------------------------------
    Tool* GetCurrentTool() const { return _current_tool; }
    int GetCurrentToolId() const override { return _current_id; }
    int GetPage() const override { return _page; }
    TrimmerTool* GetTrimmerTool() const;
    MediaTool* GetMediaTool() const;
    bool IsCurrentToolPreviewing() const;
    ToolboxToolButtons* GetButtons() const { return _buttons.get(); }

    // Each gives its tool, made and created at the tool origin on first use when `create`.
    VideoTool* GetVideoTool(bool create = true);
    GraphicTool* GetGraphicTool(bool create = true);
    PhotoTool* GetPhotoTool(bool create = true);
    FrameGrabberTool* GetFrameGrabberTool(bool create = true);
    OverlayTool* GetOverlayTool(bool create = true);
    // Tools whose classes live with their own subsystems; null while those are not built.
    Tool* GetMenuTool(bool create = true);
    Tool* GetKiroTool(bool create = true);
    Tool* GetTransitionTool(bool create = true);
    Tool* GetAudioTool(bool create = true);
    Tool* GetVolumeChangerTool(bool create = true);
    Tool* GetVoiceoverTool(bool create = true);
    Tool* GetMusicGeneratorTool(bool create = true);
    Tool* GetCdTool(bool create = true);
    Tool* GetEffectTool(bool create = true);
    Tool* GetMusicVideoTool(bool create = true);

    // ---- Selection ---------------------------------------------------------------------------
    // Makes the tool of `id` current and shows the toolbox; `page_mode` 0 or 1 names the page,
    // 2 lets the tool decide. `id` must name a tool (IsToolId).
    void SelectTool(int id, bool following, int page_mode);
    void OpenPage(int page);
    void Close(bool animate) override;
    void FollowSelection() override;
    Tool* GetClipTool(bool create = true);
    int GetGraphicKind();
    Tool* GetGraphicKindTool(bool create = true);
    int GetEffectKind(int id);
    void SetCommandRunning(bool running) { _command_running = running; }

    // ---- Title editor ------------------------------------------------------------------------
    void SetEditObject(RefObject* object) override;
    RefObject* GetEditObject() const { return _edit_object.Get(); }
    void SetEditRect(int left, int top, int right, int bottom) override {
        _edit_rect = {left, top, right, bottom};
    }
    RECT GetEditRect() const { return _edit_rect; }
    void SetEditState(int state) override { _edit_state = state; }
    int GetEditState() const { return _edit_state; }
    void ZoomTitleEditor(bool zoom_in) override;
    void UpdateZoomPicture();
    void AnimateZoom(const RECT& from, const RECT& to, int duration_ms);

    // ---- Layout and animation ----------------------------------------------------------------
    RECT GetFullRect() override;
    void ShowCurrentTool() override;
    void Slide(bool open) override;
    void SlideOpen(int duration_ms);
    void SlideClose(int duration_ms);

    // ---- Other -------------------------------------------------------------------------------
    void SetAspect(int aspect) override;
    void ApplyDeviceSettings() override;

    // ---- ToolboxPanel -------------------------------------------------------------------------
    CWnd* Window() override { return this; }
    bool HasCurrentTool() const override { return _current_tool != nullptr; }
    bool CanShowTool(int id) override;
    CWnd* GetCurrentToolWindow() const override;
    int GetCurrentSelectionState() const override;
    void StopCurrentMedia() override;
    void RefreshCurrentTool() override;
    bool IsMediaToolOpen() const override;
    void RefreshMediaTool() override;
    bool IsTrimmerToolOpen() const override;
    void SetTrimmerPosition(Timecode position) override;
    Timecode GetToolMoviePosition() const override;
    Clip* GetOpenMenuToolClip() const override;
    bool MenuToolCanLinkTo(Timecode position) override;
    void MenuToolLinkTo(Timecode position) override;
    bool CanSetMenuTrackEnd(Clip* menu) override;
    void SetMenuTrackEnd(Clip* menu) override;
    void RebuildPhotoToolClip() override;
    void SetEffectToolPendingSelection(int rebuild, int index) override;
    void SelectEffectAfterCommand(int rebuild, EffectType* type) override;
    void SelectEffectToolEntry(int index) override;
    void OnMovieReplaced() override;
    void OnClipsInserted() override;
    bool MediaToolCommand(UINT command) override;
    void RunOpenCommand(int page) override;
    void RunCloseCommand() override;
    void RunSelectCommand(int id, int selection_state) override;
    EffectType* GetShownEffectType() const override;
    void SetToolTrimmer(Trimmer* trimmer) override;
    void ReleaseToolTrimmer(const Trimmer* trimmer) override;
    void VolumeToolTrackPressed(int32_t track) override;
    void LayOutVolumeTool(int strips) override;


private:
    // The switch itself; whether the new tool is an audio tool.
    bool ActivateTool(int id);
    // The clip at the movie's position that the choices look at (selected first, then any).
    Clip* FindChoiceClip(int track_filter, int kind, int selection_filter);
    void UpdateMovieWindowButtons();
    template <class T>
    T* GetOwnTool(std::unique_ptr<T>& slot, bool create, POINT origin);
    Tool* GetPendingTool(std::unique_ptr<Tool>& slot, bool create, int id, POINT origin);

    std::unique_ptr<ToolboxToolButtons> _buttons;
    int32_t _page = kClosed;
    int32_t _current_id = 0;
    int32_t _last_audio_id = 1;
    int32_t _last_video_id = 0;
    POINT _buttons_origin{}, _tool_origin{}, _title_tool_origin{};
    Tool* _current_tool = nullptr;
    Tool* _previous_tool = nullptr;
    bool _command_running = false;
    std::unique_ptr<VideoTool> _video_tool;
    std::unique_ptr<GraphicTool> _graphic_tool;
    std::unique_ptr<PhotoTool> _photo_tool;
    std::unique_ptr<Tool> _menu_tool;
    std::unique_ptr<Tool> _kiro_tool;
    std::unique_ptr<Tool> _transition_tool;
    std::unique_ptr<Tool> _audio_tool;
    std::unique_ptr<Tool> _volume_changer_tool;
    std::unique_ptr<Tool> _voiceover_tool;
    std::unique_ptr<Tool> _music_generator_tool;
    std::unique_ptr<Tool> _cd_tool;
    std::unique_ptr<FrameGrabberTool> _frame_grabber_tool;
    std::unique_ptr<Tool> _effect_tool;
    std::unique_ptr<Tool> _music_video_tool;
    std::unique_ptr<OverlayTool> _overlay_tool;
    std::unique_ptr<PiconWnd> _zoom_picture;
    RefPtr<RefObject> _edit_object;
    RECT _edit_rect{};
    int32_t _edit_state = 0;
    // Where the toolbox stood in its parent before the title editor moved it to the tool origin;
    // it goes back there when the editor closes.
    std::optional<RECT> _place_before_editor;
    bool _open = false;
};

// The main view's toolbox; with `create` it is made on first use. Without a main view, the
// toolbox set with SetStandaloneToolbox (a test's), else null.
Toolbox* GetToolbox(bool create);
void SetStandaloneToolbox(Toolbox* toolbox);

// What makes the CD tool, whose tracks are assets of the shell, the automatic movie's tool, which
// runs the shell's commands, and the music generator, whose clips are the shell's; the shell names
// them here. Without one the toolbox has no such tool.
using ToolMaker = std::unique_ptr<Tool> (*)(CWnd* toolbox, int x, int y);
void SetCdToolMaker(ToolMaker maker);
void SetMusicVideoToolMaker(ToolMaker maker);
void SetMusicGeneratorToolMaker(ToolMaker maker);

// Where the movie stands: the player's position while it shows the movie, else the position the
// movie's playee keeps while a tool's own preview is shown.
Timecode ToolboxMoviePosition();


}  // namespace fw
