#pragma once

#include <string>

#include "app/model/clip_list_command.h"
#include "app/uikit/picon_wnd.h"
#include "app/tools/tool.h"
#include "app/uikit/x_button.h"
#include "app/uikit/x_static.h"
#include "resources/skin_ids.h"

namespace fw {

class Dib;
class GrabCapturer;

// Takes a still picture from the movie (the frame of the scene under the position, decoded from
// its file) or from the video input, shows it, and inserts it into the movie as a picture clip or
// saves it as a picture file of a chosen size, which the photo album then shows.
class FrameGrabberTool : public Tool {
public:
    static constexpr UINT kWindowId = 10012;
    static constexpr uint32_t kSkin = ids::kSkinToolFrameGrabber;
    static constexpr UINT kGrab = 1086, kInsert = 1087, kSave = 1088, kVideoInput = 1089, kMovie = 1090,
                          kLabel = 1091, kPicture = 1092, kReduceFlicker = 1117;
    enum Source { kVideoInputSource = 0, kMovieSource = 1 };

    FrameGrabberTool();
    ~FrameGrabberTool() override;

    virtual BOOL Create(CWnd* parent, int x, int y);
    using Tool::Create;
    virtual bool UpdateSkin(bool reload);

    bool InitializeSkin() override;
    std::string GetReferenceLayerName() override { return AspectLayerName("Window reference", _aspect == 1); }
    std::string GetBackgroundLayerName() override { return AspectLayerName("Background", _aspect == 1); }
    bool IsVideoTool() const override { return true; }
    bool SetAspect(int aspect) override;
    void Activate(bool active, bool following) override;
    void UpdateDisplay() override;
    void StopMedia() override;

    void SetSource(int source);
    int GetSource() const { return _source; }
    void Grab();
    // The insert command: the frame as a JPEG in the auxiliary folder, then a picture clip.
    void SaveToFile();
    // The save command: the dialog, then SaveFrameTo.
    void SaveFrameAs(CWnd* owner);
    // Saves the frame at that size (0: the natural size) in the format the path's extension
    // names, and shows it in the photo album; false when nothing was saved.
    bool SaveFrameTo(const std::string& path, int width, int height);
    // The frame at that size, square pixels kept by black bars; the frame itself when it already fits.
    RefPtr<Dib> GetScaledFrame(int width, int height);
    Dib* GetGrabbedFrame() const { return _grabbed_frame.Get(); }
    const std::string& GetLastSavedFile() const { return _last_saved_file; }

private:
    void GrabFromMovie();
    void GrabFromDevice();
    void StartDevicePreview();
    void StopDevicePreview(bool hide_video);
    void ShowFrame();

    int32_t _save_filter_index = 0;
    int32_t _source = kVideoInputSource;
    std::string _last_saved_file;
    RefPtr<Clip> _movie_clip;
    GrabCapturer* _capturer = nullptr;
    bool _active = false;
    bool _offline_grab = false;
    bool _reduce_flicker = true;
    bool _preview_failed = false;
    POINT _camcorder_origin{};
    RefPtr<Dib> _grabbed_frame;
    PiconWnd _picture;
    XCheckbox _reduce_flicker_box;
    XRadioButton _video_input_choice, _movie_choice;
    XStatic _label;
    DibButton _save_button, _grab_button, _insert_button;
    int32_t _camcorder_layout = 0;
};

// Puts a grabbed picture file into the movie as a picture clip at a position of a track.
class InsertGrabbedFrameCommand : public ClipListCommand {
    DECLARE_SERIAL(InsertGrabbedFrameCommand)

public:
    InsertGrabbedFrameCommand() = default;
    InsertGrabbedFrameCommand(Timecode position, int32_t track, std::string file, Timecode duration)
        : _position(position), _track(track), _file(std::move(file)), _duration(duration) {}
    void Serialize(CArchive& ar) override;
    int GetNameId() const override { return 51001; }
    void Do(CArchive& ar) override;

private:
    Timecode _position = 0;
    int32_t _track = 0;
    std::string _file;
    Timecode _duration = 0;
};

}  // namespace fw
