#pragma once

#include <memory>
#include <string>

#include "app/foundation/ref_object.h"
#include "app/foundation/timecode.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/tools/tool.h"
#include "app/uikit/caliper.h"
#include "app/uikit/dib_button.h"
#include "app/uikit/timecode_ctrl.h"
#include "app/uikit/x_edit.h"
#include "app/uikit/x_static.h"

namespace fw {

class Asset;
class Playee;
class Trimmer;

// The machinery of every tool that edits one clip: it finds the tool's clip, turns it into trim
// values on one timeline of frames that spans the clip's whole source, keeps a private preview
// list with its own playee so that the player can show the whole source while the movie stays
// as it is, and turns the user's changes into undoable commands. All values are timeline frames
// (source frames divided by the clip's speed). UI thread only.
class TrimmerTool : public Tool {
public:
    static constexpr UINT kNameEdit = 1072, kNameLabel = 1073, kDurationLabel = 1074, kDurationControl = 2210;
    static constexpr UINT kNameLabelText = 50632, kDurationLabelText = 50633;
    static constexpr UINT kPlayerPosition = 3029, kTimecodeValue = 3026;

    TrimmerTool();
    ~TrimmerTool() override;

    // Makes the preview list and the playee, then the window.
    BOOL Create(UINT id, const char* title, CWnd* parent, int x, int y) override;
    using Tool::Create;

    // ---- The operations of the trimming tools, in their order ------------------------------------
    virtual void SetTrimmer(Trimmer* trimmer) { _trimmer = trimmer; }
    virtual void ClearTrimmer() { _trimmer = nullptr; }
    virtual Clip* GetClip() const { return _clip.Get(); }
    virtual Playee* CreatePlayee(int id);
    // The clip the trimmer trims live, else the selected clip of the tool's kind at the position.
    virtual Clip* GetCurrentClip();
    // A clip that is not in the movie, edited directly; none in the base.
    virtual Clip* GetOwnClip() { return nullptr; }
    virtual void UpdateControls();
    virtual void OnPositionChanged() {}
    virtual void SetDuration(Timecode duration);
    virtual void SetComment(const std::string& text);
    virtual void ClearClip();
    virtual void SetClip(Clip* clip);
    virtual void ExtractClipValues(Clip* clip);
    virtual void SaveTrimValues();
    virtual void BuildPreviewList();
    virtual void SetPosition(Timecode position);
    virtual void PreviewTrimStart(Timecode value);
    virtual void PreviewTrimEnd(Timecode value);

    void UpdateDisplay() override;
    bool IsPreviewing() const override;
    bool InitializeSkin() override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

    void RefreshAtPosition();
    void SetPositionValue(Timecode position);
    // Where the movie stands while the tool is open: inside the clip, where the tool stands.
    Timecode GetMoviePosition() const;
    // For tools without a source: the duration field's maximum (when above 0) and value.
    void ShowDuration(Timecode duration, Timecode maximum);
    void SetPlayerLayout(bool tool_layout);
    // For a tool that showed the player in its tool layout and is now hidden: the player takes the
    // edit layout back (unless it shows layout 4) and shows the movie again, no longer frozen.
    void GiveBackPlayerLayout();
    void BeginTimelineTrim(bool end_edge);
    void EndTimelineTrim();

    Playee* GetPlayee() const { return _playee.get(); }
    ClipList* GetPreviewList() const { return _preview_list.Get(); }
    Trimmer* GetTrimmer() const { return _trimmer; }
    Timecode GetPosition() const { return _position; }
    Timecode GetTrimmedStart() const { return _trimmed_start; }
    Timecode GetTrimmedEnd() const { return _trimmed_end; }
    Timecode GetSourceLength() const { return _source_length; }
    const std::string& GetName() const { return _name; }

protected:
    // Whether the player plays this tool's playee now.
    bool PlayerPlaysOwn() const;
    void HandleEditDone(UINT control);

    std::unique_ptr<Playee> _playee;
    Trimmer* _trimmer = nullptr;
    RefPtr<Clip> _clip;
    RefPtr<ClipList> _preview_list;
    RefPtr<Asset> _asset;
    RefPtr<Clip> _own_clip;
    Timecode _trimmed_start = 0;
    Timecode _max_start = 0;
    Timecode _trimmed_end = 1;
    Timecode _min_end = 1;
    Timecode _duration = 1;
    Timecode _source_length = 1;
    Timecode _min_duration = 0;
    Timecode _position = 0;
    Timecode _asset_in = 0;
    std::string _name;
    Timecode _clip_start = 0;
    struct Saved {
        Timecode trimmed_start = 0, max_start = 0, trimmed_end = 1, min_end = 1, duration = 1, source_length = 1;
    } _saved;
    XEdit _name_edit;
    XStatic _name_label, _duration_label;
    TimecodeCtrl _duration_control;
};

// A trimming tool for a media clip: a caliper with a position handle and two trim handles,
// time-code fields for the position, the trimmed start and the trimmed end, buttons to jump
// between the marks, to play, to play the clip alone and to set the in and out points here.
class MediaTool : public TrimmerTool {
public:
    static constexpr UINT kSetStart = 1075, kSetEnd = 1076, kJumpEnds = 1068, kJumpMarks = 1069, kPlay = 1070,
                          kPlayClip = 1071;
    static constexpr UINT kPositionControl = 2213, kTrimStartControl = 2211, kTrimEndControl = 2212,
                          kCaliper = 2200;
    static constexpr UINT kSetStartTip = 50363, kSetEndTip = 50364;

    MediaTool();

    virtual void SetTrimStart(Timecode value);
    virtual void SetTrimEnd(Timecode value);
    virtual Timecode PreparePlay();
    virtual Timecode PrepareClipPlay();

    void Activate(bool active, bool following) override;
    void UpdateDisplay() override;
    void UpdateControls() override;
    void OnPositionChanged() override;
    bool InitializeSkin() override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    // The set-in and set-out buttons have tips of their own; the other controls the tool's.
    std::string ToolTipText(HWND control) override;

    void GoToTrimStart();
    void GoToTrimEnd();
    // The movie window's commands for the clip's start, end, in-point and out-point.
    bool OnMovieWindowCommand(UINT command);
    void OnPlayCommand();
    void OnPlayClipCommand();

protected:
    void OnCaliper(int part, int value);
    // Whether the Ctrl key makes a trim ripple; a test may press it.
    virtual bool RippleHeld() const;

    bool _position_control_on = true;
    bool _trim_controls_on = true;
    DibButton _set_start_button, _set_end_button;
    DibButton _jump_marks_button, _play_button, _play_clip_button, _jump_ends_button;
    TimecodeCtrl _position_control, _trim_start_control, _trim_end_control;
    Caliper _caliper;
};

}  // namespace fw
