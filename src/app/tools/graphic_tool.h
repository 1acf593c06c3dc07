#pragma once

#include <string>

#include "app/model/clip_list_command.h"
#include "app/uikit/picon_wnd.h"
#include "app/tools/trimmer_tool.h"
#include "common/bitmap/xbitmap.h"
#include "resources/skin_ids.h"

namespace fw {

// The tool for title clips: the title under the position as a picture, its length, and a way into
// the title editor; without a title it offers a new full-screen or overlay title.
class GraphicTool : public TrimmerTool {
public:
    static constexpr UINT kWindowId = 10011;
    static constexpr uint32_t kSkin = ids::kSkinToolGraphic;
    static constexpr UINT kPicture = 1094, kHint = 1104, kOverlayTitle = 1096, kFullScreenTitle = 1095,
                          kEditTitle = 1097;

    virtual BOOL Create(CWnd* parent, int x, int y);
    using TrimmerTool::Create;
    virtual bool UpdateSkin(bool reload);

    int GetClipKind() const override { return 3; }
    bool IsVideoTool() const override { return true; }
    bool SetAspect(int aspect) override;
    void SetClip(Clip* clip) override;
    void UpdateControls() override;
    bool InitializeSkin() override;
    std::string GetReferenceLayerName() override { return AspectLayerName("Window reference", _aspect == 1); }
    std::string GetBackgroundLayerName() override { return AspectLayerName("Background", _aspect == 1); }
    BOOL OnEraseBkgnd(CDC* dc) override;

    void SetPictureRefresh(bool on) { _picture_refresh = on; }
    void BeginTitleEdit();

    const PiconWnd& Picture() const { return _picture; }

private:
    void OnNewTitle(int32_t track);
    void OnEditTitle();

    PiconWnd _picture;
    XStatic _hint;
    DibButton _overlay_title, _full_screen_title, _edit_title;
    bool _picture_refresh = true;
    RECT _picture_rect{};
    RECT _picture_frame_rect{};
    XBitmap _picture_frame;
};

// Makes a title: a new one for the editor (an empty file) or one of a file, on the main video
// track (0) or the title track (1), from a position.
class NewTitleCommand : public ClipListCommand {
    DECLARE_SERIAL(NewTitleCommand)

public:
    NewTitleCommand() = default;
    NewTitleCommand(Timecode position, int32_t track, std::string file, std::string comment, Timecode duration)
        : _position(position), _track(track), _file(std::move(file)), _comment(std::move(comment)),
          _duration(duration) {}

    void Serialize(CArchive& ar) override;
    int GetNameId() const override { return 51067; }
    // In edit mode, on a video track.
    bool IsEnabled() const override;
    // Opens the title editor for this title; false when it cannot open.
    bool LoadIntoTitler();
    // A clip of the title file at the position on the track, selected.
    void Do(CArchive& ar) override;

    Timecode GetPosition() const { return _position; }
    int32_t GetTrack() const { return _track; }
    const std::string& GetFile() const { return _file; }
    const std::string& GetComment() const { return _comment; }
    Timecode GetDuration() const { return _duration; }

private:
    Timecode _position = 0;
    int32_t _track = 0;
    std::string _file;
    std::string _comment;
    Timecode _duration = 0;
};

// Replaces the title clip at a position by a copy that shows the title as edited in a new file;
// undo brings back the clip with its old file.
class EditTitleCommand : public ClipListCommand {
    DECLARE_SERIAL(EditTitleCommand)

public:
    EditTitleCommand() = default;
    // Track -1: the title clip at the position on the main video track, or a title file's clip on
    // the title track.
    EditTitleCommand(Timecode position, int32_t track, std::string file, std::string comment, Timecode duration,
                     float start_pages)
        : _position(position), _track(track), _file(std::move(file)), _comment(std::move(comment)),
          _duration(duration), _start_pages(start_pages) {}

    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    // In edit mode, with a title clip at the position.
    bool IsEnabled() const override;
    // The title clip (a title, else a disc menu) that the command edits, or none.
    Clip* FindTitleClip() const;
    // Opens the title editor on the clip's title; false when there is none or it cannot open.
    bool LoadIntoTitler();
    void Do(CArchive& ar) override;

    Timecode GetPosition() const { return _position; }
    int32_t GetTrack() const { return _track; }
    const std::string& GetFile() const { return _file; }
    Timecode GetDuration() const { return _duration; }

private:
    Timecode _position = 0;
    int32_t _track = 0;
    std::string _file;
    std::string _comment;
    Timecode _duration = 0;
    float _start_pages = 0;
};

}  // namespace fw
