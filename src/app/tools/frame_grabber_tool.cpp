/*
 * Grabs a still picture from the movie scene under the play position or from the capture device,
 * shows it in the toolbox, and turns it into a clip or a saved picture file. UpdateDisplay is the
 * hub: it looks up the movie clip, enables the buttons, sets the player's layout and starts or
 * stops the device preview to suit the current source. Grab fills _grabbed_frame through one of
 * two paths, lets the tool's layout follow the frame's shape, and ends in UpdateDisplay. Both ways
 * of saving go through GetScaledFrame and finish with a command: inserting writes a JPEG and runs
 * InsertGrabbedFrameCommand, saving under a chosen name opens the file in the photo album.
 */
#include "app/tools/frame_grabber_tool.h"

#include <cmath>

#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/capture_services.h"
#include "app/foundation/settings.h"
#include "app/media/files/media_file.h"
#include "app/model/assets/asset.h"
#include "app/model/assets/asset_manager.h"
#include "app/model/clip.h"
#include "app/model/command_fields.h"
#include "app/model/commands/album_commands.h"
#include "app/model/graphic_asset.h"
#include "app/model/movie.h"
#include "app/tools/toolbox.h"
#include "app/uikit/grab_dialog.h"
#include "app/uikit/main_windows.h"
#include "app/uikit/playee.h"
#include "app/uikit/player_panel.h"
#include "common/bitmap/dib.h"
#include "common/bitmap/dib_scale.h"
#include "components/imaging/file_dib.h"
#include "platform/object/trace.h"
#include "resources/string_ids.h"

namespace fw {

// MFC finds the class by its name when a stored command is read back and makes it with the default
// constructor. With VERSIONABLE_SCHEMA a differing schema number does not throw on loading;
// Serialize would have to ask for it with GetObjectSchema.
IMPLEMENT_SERIAL(InsertGrabbedFrameCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)

namespace {

// The keys are laid out as COLORREF, with red in the low byte, so a control key such as 0xFF0A00
// further down is the colour (0, 10, 255).
constexpr uint32_t kFrameKey = 0x00FF00;
constexpr uint32_t kCamcorderKey = 0x00FFFF;  // (255, 255, 0)
constexpr uint32_t kPictureKey = 0x0AFFFF;    // (255, 255, 10)
constexpr int kEditLayout = 2, kToolLayout = 0, kDeviceLayout = 6;
// The capturer's GetState gives this while a preview is on; starting and stopping both test it, so
// neither is done twice.
constexpr int kPreviewState = 4;
constexpr int kScaleForPicture = 5, kScaleFilter = 7, kFitAspect = 3;
constexpr int kJpegQuality = 20;
constexpr double kWide = 16.0 / 9.0, kNormal = 4.0 / 3.0;
constexpr int kVideoTracks = -3, kSceneKind = 2;

Timecode MoviePosition() { return ToolboxMoviePosition(); }

bool IsWide(const Dib& frame) { return std::fabs(frame.GetAspectRatio() / kWide - 1.0) < 0.001; }

// Without settings the length falls back to four seconds, counted in frames.
Timecode GraphicDuration() {
    Settings* settings = GetSettings();
    return settings ? Timecode(settings->GetGraphicDuration()) : Timecode(4 * Timecode::GetFramesPerSecond());
}

}  // namespace

// ---- InsertGrabbedFrameCommand ----------------------------------------------------------------------

void InsertGrabbedFrameCommand::Serialize(CArchive& ar) {
    // Reading and writing share this one sequence, so the order of the fields is the stored
    // format; reordering them would misread commands already archived.
    ClipListCommand::Serialize(ar);
    SerializeText(ar, _file);
    SerializeTime(ar, _position);
    SerializeTime(ar, _duration);
    SerializeLong(ar, _track);
}

void InsertGrabbedFrameCommand::Do(CArchive&) {
    ClipList* list = MovieList();
    if (!list || _file.empty()) return;
    RefPtr<GraphicAsset> asset = new GraphicAsset(_file);
    RefPtr<Clip> clip = new Clip(asset.Get(), _position, _track);
    // Inside a clip the picture goes to that clip's start, so the clip is not split. If the clip
    // ends at 200 and the position is 150, the end is not 151 and p moves to the start after the
    // transition; at 199 the end equals p + 1 and p stays 199.
    Timecode p = _position;
    if (Clip* under = list->FindClipAt(p, _track, 0, 0, 0); under && under->GetEnd(false) != p + 1)
        p = under->GetStartAfterTransition();
    clip->SetTrack(_track);
    clip->SetPosition(p);
    clip->SetDuration(_duration, false);
    // The seek counts from the original _position, not from the moved p: position 150 and duration
    // 100 lead to 250. When the insertion fails, selection and play position are left alone.
    if (InsertClip(clip.Get(), false)) SelectAndSeek(_position + _duration);
}

// ---- FrameGrabberTool -------------------------------------------------------------------------------

FrameGrabberTool::FrameGrabberTool() {
    if (Settings* settings = GetSettings()) _reduce_flicker = settings->GetReduceFlicker() != 0;
}

FrameGrabberTool::~FrameGrabberTool() = default;

BOOL FrameGrabberTool::Create(CWnd* parent, int x, int y) {
    return Tool::Create(kWindowId, "Frame Grabber Tool", parent, x, y);
}

bool FrameGrabberTool::InitializeSkin() {
    // The skin stays loaded while the controls below take their places from it, and
    // UpdateSkin(false) relies on it too. Each later exit therefore has to free it.
    if (!LoadSkin(kSkin)) return false;
    if (!Tool::InitializeSkin()) {
        FreeSkin();
        return false;
    }
    RECT frame{}, camcorder{};
    GetWindowReference(kFrameKey, frame);
    // The origin is kept relative to the tool's frame, and stays as it was when the skin has no
    // such rectangle.
    if (GetWindowReference(kCamcorderKey, camcorder))
        _camcorder_origin = {camcorder.left - frame.left, camcorder.top - frame.top};
    _label.CreateAtWindowReference(kLabel, 52096, this, _skin, kFrameKey, 0x000000, &_background_bitmap);
    _movie_choice.CreateFromSkin(kMovie, 52098u, this, _skin, kFrameKey, 0xFF0A00, &_background_bitmap);
    _video_input_choice.CreateFromSkin(kVideoInput, 52099u, this, _skin, kFrameKey, 0xFF1400, &_background_bitmap);
    _reduce_flicker_box.CreateFromSkin(kReduceFlicker, 52097u, this, _skin, kFrameKey, 0xFF1E00, &_background_bitmap);
    for (XButton* button : {static_cast<XButton*>(&_movie_choice), static_cast<XButton*>(&_video_input_choice),
                            static_cast<XButton*>(&_reduce_flicker_box)})
        if (button->m_hWnd) button->ShowWindow(SW_SHOW);
    _reduce_flicker_box.SetCheck(_reduce_flicker ? BST_CHECKED : BST_UNCHECKED);
    struct Spec {
        DibButton& button;
        UINT id, caption;
        uint32_t key;
    };
    const Spec buttons[] = {{_grab_button, kGrab, 52095, 0xFF2800},
                            {_insert_button, kInsert, 52093, 0xFF3200},
                            {_save_button, kSave, 52094, 0xFF3C00}};
    for (const Spec& b : buttons)
        b.button.CreateFromSkin(0, b.id, b.caption, this, _skin, kFrameKey, b.key, &_background_image,
                                DibButton::kNoOffset, true, false);
    auto& table = Commands();
    table.On(kVideoInput, [this] { SetSource(kVideoInputSource); });
    table.On(kMovie, [this] { SetSource(kMovieSource); });
    table.On(kReduceFlicker, [this] {
        _reduce_flicker = !_reduce_flicker;
        _reduce_flicker_box.SetCheck(_reduce_flicker ? BST_CHECKED : BST_UNCHECKED);
        if (Settings* settings = GetSettings()) settings->SetReduceFlicker(_reduce_flicker ? 1 : 0);
    });
    table.On(kGrab, [this] { Grab(); });
    // Inserting goes through a file because the command builds its graphic asset from a path.
    table.On(kInsert, [this] { SaveToFile(); });
    table.On(kSave, [this] {
        if (_grabbed_frame) SaveFrameAs(AfxGetMainWnd());
    });
    UpdateSkin(false);
    Settings* settings = GetSettings();
    // A stored value of 1 selects the movie; other values, or no settings at all, select the video
    // input. The member is set directly, since SetSource would write the setting back and touch
    // the player while the window is still being set up.
    _source = settings && settings->GetGrabberSource() == 1 ? kMovieSource : kVideoInputSource;
    FreeSkin();
    return true;
}

// With reload the method loads and frees the skin itself; without it the caller must have the skin
// loaded and remains responsible for freeing it. The result is true only when the rectangles, the
// picture window and the background image were all obtained.
bool FrameGrabberTool::UpdateSkin(bool reload) {
    if (reload && !LoadSkin(kSkin)) {
        TracePrintf("FrameGrabberTool::UpdateSkin - Failed to load skin\n");
        return false;
    }
    const std::string reference = GetReferenceLayerName();
    RECT frame{}, picture{};
    bool ok = false;
    if (!_skin.GetLayerRect(reference, kFrameKey, frame)) {
        // Each branch traces its own failure and then those of the steps it prevents, so the first
        // message names the real cause.
        TracePrintf("FrameGrabberTool::UpdateSkin - Failed to get SKIN_CONTAINER rect\n");
        TracePrintf("FrameGrabberTool::UpdateSkin - Failed to get TOOL_FRAMEGRAB_GRABBED_PICON_WND rect\n");
        TracePrintf("FrameGrabberTool::UpdateSkin - Failed to create picon\n");
        TracePrintf("FrameGrabberTool::UpdateSkin - Failed to get bgd_dib\n");
    } else if (!_skin.GetLayerRect(reference, kPictureKey, picture)) {
        TracePrintf("FrameGrabberTool::UpdateSkin - Failed to get TOOL_FRAMEGRAB_GRABBED_PICON_WND rect\n");
        TracePrintf("FrameGrabberTool::UpdateSkin - Failed to create picon\n");
        TracePrintf("FrameGrabberTool::UpdateSkin - Failed to get bgd_dib\n");
    } else if (!_picture.Create(kPicture, this, picture, POINT{frame.left, frame.top})) {
        TracePrintf("FrameGrabberTool::UpdateSkin - Failed to create picon\n");
        TracePrintf("FrameGrabberTool::UpdateSkin - Failed to get bgd_dib\n");
    } else {
        Dib background;
        ok = _skin.GetLayerImage(GetBackgroundLayerName(), background, frame, 24, false);
        if (ok) {
            // The background members are refilled in place, not replaced, because the controls
            // were given their addresses in InitializeSkin.
            _background_image.Free();
            _background_image.Create(background.Width(), background.Height(), 24);
            _background_image.Copy(&background);
            _background_bitmap.Release();
            _background_bitmap.Create(background.Width(), background.Height(), 24);
            _background_bitmap.CopyFromDib(background);
        } else {
            TracePrintf("FrameGrabberTool::UpdateSkin - Failed to get bgd_dib\n");
        }
    }
    if (reload) FreeSkin();
    return ok;
}

bool FrameGrabberTool::SetAspect(int aspect) {
    // Any value other than 1 means the normal layout.
    const int value = aspect == 1 ? 1 : 0;
    if (value == _aspect) return true;
    // A held frame that fits the current layout keeps it: with a wide frame in the wide layout,
    // SetAspect(0) changes nothing and still returns true.
    if (_grabbed_frame && (IsWide(*_grabbed_frame) ? 1 : 0) == _aspect) return true;
    _aspect = value;
    const bool ok = UpdateSkin(true);
    // UpdateSkin has set up the picture window again, so a held frame has to be scaled into it
    // anew.
    ShowFrame();
    if (m_hWnd) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    return ok;
}

// Ends a running preview like StopDevicePreview, but leaves the player's video window as it is.
void FrameGrabberTool::StopMedia() {
    if (_capturer && _capturer->GetState() == kPreviewState) {
        _capturer->StopPreview();
        _capturer->SetActive(false);
        if (PlayerPanel* player = GetPlayerPanel()) player->SetMode(kEditLayout);
    }
}

void FrameGrabberTool::SetSource(int source) {
    // This early return also ends the recursion between UpdateDisplay, StartDevicePreview and
    // SetSource when the source falls back to the movie.
    if (source == _source) return;
    _source = source;
    if (Settings* settings = GetSettings()) settings->SetGrabberSource(source);
    if (PlayerPanel* player = GetPlayerPanel()) {
        player->UpdateControls();
        player->SetPlayee(player->GetMoviePlayee());
    }
    UpdateDisplay();
}

void FrameGrabberTool::Activate(bool active, bool) {
    // The capturer is fetched anew on each call, before StopDevicePreview and the caption choice
    // below use it.
    _capturer = CurrentGrabCapturer();
    _active = active;
    if (active) {
        // A failed preview is remembered until the next activation; clearing the flag here gives
        // the device another try.
        _preview_failed = false;
    } else {
        // Leaving the tool drops the grabbed frame, so a picture that was neither inserted nor
        // saved is gone.
        _grabbed_frame = nullptr;
        _offline_grab = false;
        StopDevicePreview(true);
    }
    // No capturer counts as a plain video input. The caption and button are touched only when the
    // kind of device differs from the last one seen.
    const int layout = _capturer && _capturer->IsDvDevice() ? 1 : 2;
    if (layout != _camcorder_layout) {
        _camcorder_layout = layout;
        const std::string caption = AString::LoadResourceString(layout == 1 ? ids::kGrabberCamcorderCaption
                                                                            : ids::kGrabberVideoInputCaption);
        if (_video_input_choice.m_hWnd) {
            _video_input_choice.SetWindowText(caption.c_str());
            CRect r;
            _video_input_choice.GetWindowRect(&r);
            ScreenToClient(&r);
            // The button keeps its left, top and height and is made as wide as the new caption
            // plus 20 pixels, so a text 100 wide gives 120. SetWindowPos needs client coordinates,
            // hence the conversion above.
            _video_input_choice.SetWindowPos(nullptr, r.left, r.top, _video_input_choice.GetTextExtent().cx + 20,
                                             r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
            _video_input_choice.Invalidate();
        }
        if (m_hWnd) Invalidate();
    }
}

void FrameGrabberTool::UpdateDisplay() {
    // While the tool is inactive this does nothing, so a SetSource call then changes the stored
    // source without starting a preview.
    if (!_active || !m_hWnd) return;
    // Without a capture device the video input cannot give a picture: it is the failed source.
    const bool no_input = !_capturer || _preview_failed;
    _movie_choice.SetCheck(_source == kMovieSource ? BST_CHECKED : BST_UNCHECKED);
    _video_input_choice.SetCheck(_source == kVideoInputSource ? BST_CHECKED : BST_UNCHECKED);
    _insert_button.EnableWindow(_grabbed_frame && !_offline_grab);
    _save_button.EnableWindow(_grabbed_frame != nullptr);
    _picture.ShowWindow(_grabbed_frame ? SW_SHOW : SW_HIDE);
    bool can_grab = true;
    if (_source == kMovieSource) {
        _movie_clip = nullptr;
        if (ClipList* list = Movie::GetCurrentClipList()) {
            const Timecode position = MoviePosition();
            // The second search runs only when the first finds nothing. GrabFromMovie uses the
            // clip stored here, so this search decides both whether Grab is enabled and which clip
            // it reads.
            Clip* clip = list->FindClipAt(position, kVideoTracks, kSceneKind, 2);
            if (!clip) clip = list->FindClipAt(position, kVideoTracks, kSceneKind, 0);
            _movie_clip = clip;
        }
        can_grab = _movie_clip != nullptr;
    } else {
        can_grab = !no_input;
    }
    _grab_button.EnableWindow(can_grab);
    _video_input_choice.EnableWindow(!no_input);
    _grab_button.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    _grab_button.Invalidate();
    if (PlayerPanel* player = GetPlayerPanel()) {
        if (_source == kMovieSource)
            player->SetMode(kEditLayout);
        else
            player->SetMode(_capturer && _capturer->HasPreviewFlag() && _capturer->GetPreviewType() == 2 ? kDeviceLayout
                                                                                                        : kToolLayout);
    }
    // StartDevicePreview may fall back to SetSource(kMovieSource), which runs UpdateDisplay again
    // from the top. That inner run sees the movie source and takes the stop branch, so the nesting
    // ends after one level.
    if (_source == kVideoInputSource)
        StartDevicePreview();
    else
        StopDevicePreview(true);
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void FrameGrabberTool::StartDevicePreview() {
    // Without a capture device the movie is the only source there is.
    if (!_capturer) {
        SetSource(kMovieSource);
        return;
    }
    PlayerPanel* player = GetPlayerPanel();
    // UpdateDisplay and GrabFromDevice both call this freely; a preview that is already on is left
    // running.
    if (_capturer->GetState() == kPreviewState) return;
    if (_preview_failed) {
        SetSource(kMovieSource);
        return;
    }
    BeginWaitCursor();
    CWnd* video = player ? player->ShowVideoWindow(true, true, this) : nullptr;
    // The order of the tests matters: video is null when there is no player, so the short circuit
    // keeps a null player from being used for the rectangle.
    if (!video || !_capturer->StartPreview(video, player->GetVideoRect()) || !_capturer->IsPreviewRunning()) {
        // The failure is only noted here. The source stays on the video input until the next call
        // that finds no preview on, which then switches to the movie.
        _preview_failed = true;
        if (player) {
            player->ShowVideoWindow(false, false, this);
            player->Window()->Invalidate();
        }
    }
    EndWaitCursor();
}

void FrameGrabberTool::StopDevicePreview(bool hide_video) {
    // Without a running preview nothing is touched, neither the player's layout nor its video
    // window, so callers need not check first.
    if (!_capturer || _capturer->GetState() != kPreviewState) return;
    PlayerPanel* player = GetPlayerPanel();
    if (hide_video && player) {
        player->ShowVideoWindow(false, false, this);
        player->Window()->Invalidate();
    }
    _capturer->StopPreview();
    _capturer->SetActive(false);
    if (player) player->SetMode(kEditLayout);
}

void FrameGrabberTool::Grab() {
    // The old frame goes first, so a failed grab leaves none and the closing UpdateDisplay hides
    // the picture and disables Insert and Save.
    _grabbed_frame = nullptr;
    _offline_grab = false;
    if (_source == kMovieSource)
        GrabFromMovie();
    else
        GrabFromDevice();
    if (_grabbed_frame) {
        const int shape = IsWide(*_grabbed_frame) ? 1 : 0;
        if (shape != _aspect) {
            // The layout follows the frame while one is shown; the frame is set aside for the change.
            RefPtr<Dib> frame = _grabbed_frame;
            // With no frame held, the ShowFrame inside SetAspect draws nothing, and the picture is
            // first drawn below, after deinterlacing.
            _grabbed_frame = nullptr;
            SetAspect(shape);
            _grabbed_frame = frame;
        }
        if (_reduce_flicker) _grabbed_frame->Deinterlace(0);
        ShowFrame();
    }
    UpdateDisplay();
}

void FrameGrabberTool::ShowFrame() {
    if (!_grabbed_frame || !_picture.Picture().IsValid()) return;
    DibScale(&_picture.Picture(), _grabbed_frame.Get(), kScaleForPicture);
    _picture.Invalidate(FALSE);
}

void FrameGrabberTool::GrabFromMovie() {
    if (!_movie_clip) return;
    Asset* asset = _movie_clip->GetAsset();
    MediaFile* file = asset ? asset->GetVideoMediaFile() : nullptr;
    if (!file) return;
    const Timecode offset = _movie_clip->UnscaleBySpeed(MoviePosition() - _movie_clip->GetStart(false));
    // At least 1, because the step is the divisor in the next line.
    const int step = std::max(1, file->GetFrameStep());
    // The play position becomes an offset into the clip, is corrected for speed, moved by the
    // mark-in and counted in file steps: an unscaled offset of 50, a mark-in of 100 and a step of
    // 5 give index 30.
    const int index = (offset + _movie_clip->GetMarkIn()) / step;
    RefPtr<Dib> frame;
    file->GetFrameAt(frame, index, nullptr, nullptr);
    if (!frame || !frame->IsValid()) return;
    // The frame is the tool's own: the media file may hand out a picture it keeps.
    RefPtr<Dib> own = frame->Clone();
    // If the copy cannot be made, the frame from the file is used itself, so the grab is not lost.
    _grabbed_frame = own ? own : frame;
    // A frame only comes from a scene whose file is there, so a grab from the movie is never offline.
    _offline_grab = false;
    // The shape comes from the asset, not from the pixel counts: 720 x 480 would suggest 1.5, but
    // the frame is marked 4:3 or 16:9. Grab's choice of layout and the saved width both follow
    // this ratio.
    _grabbed_frame->SetAspectRatio(asset->IsWidescreen() ? kWide : kNormal, true);
}

void FrameGrabberTool::GrabFromDevice() {
    if (!_capturer) return;
    BeginWaitCursor();
    if (PlayerPanel* player = GetPlayerPanel()) player->UpdateControls();
    StartDevicePreview();
    _grabbed_frame = _capturer->GrabFrame(_reduce_flicker);
    // A capturer that does not keep the frame's aspect gets the ratio from the settings, or 4:3
    // without settings.
    if (_grabbed_frame && !_capturer->KeepsFrameAspect()) {
        Settings* settings = GetSettings();
        _grabbed_frame->SetAspectRatio(settings ? settings->GetAspectRatio() : kNormal, true);
    }
    EndWaitCursor();
}

// A zero side stands for the frame's own. The result may be the held frame itself and not a copy,
// so callers must not change it; it is null without a frame or when the new picture cannot be
// created.
RefPtr<Dib> FrameGrabberTool::GetScaledFrame(int width, int height) {
    if (!_grabbed_frame) return nullptr;
    if (width == 0) width = _grabbed_frame->Width();
    if (height == 0) height = _grabbed_frame->Height();
    const double wanted = height ? double(width) / height : kNormal;
    // Matching pixel counts are not enough, the shape must match too. A 720 x 480 frame marked 4:3
    // and asked for at 720 x 480 differs by 1.5 - 1.333 = 0.167 and is redrawn.
    if (width == _grabbed_frame->Width() && height == _grabbed_frame->Height() &&
        std::fabs(_grabbed_frame->GetAspectRatio() - wanted) < 0.01)
        return _grabbed_frame;
    RefPtr<Dib> scaled = new Dib;
    if (!scaled->Create(width, height, 24)) return nullptr;
    scaled->SetAspectRatio(wanted, true);
    // Black is laid down first, so parts of the target that the fitted frame does not cover come
    // out black.
    scaled->Set(RGB(0, 0, 0));
    int result = 0;
    DibScale(&result, scaled.Get(), _grabbed_frame.Get(), kScaleFilter, kFitAspect);
    return scaled;
}

void FrameGrabberTool::SaveToFile() {
    if (!_grabbed_frame) return;
    if (_offline_grab)
        ShowStatusMessage(AString::LoadResourceString(ids::kGrabberOfflineGrab), true, 4500);
    AssetManager* manager = ApplicationAssetManager();
    const std::string path = manager ? manager->MakeAuxiliaryFileName("*.jpg") : std::string();
    const int height = _grabbed_frame->Height();
    // The width is derived from the height and the aspect ratio, which gives square pixels: a 720
    // x 480 frame at 4:3 is written as 640 x 480, at 16:9 as 853 x 480, the fraction being cut
    // off.
    const int width = static_cast<int>(height * _grabbed_frame->GetAspectRatio());
    RefPtr<Dib> picture = GetScaledFrame(width, height);
    // The path is empty when there is no asset manager; nothing is written or inserted then.
    if (!picture || path.empty()) return;
    imaging::FileDib file;
    const bool made = file.Create(picture->Width(), picture->Height(), 24);
    if (made) file.Copy(picture.Get());
    if (!made || !file.SaveJpeg(path, kJpegQuality)) {
        TracePrintf("FrameGrabberTool::SaveToFile failed\n");
        return;
    }
    // The command comes last, once the JPEG is on disk, since its asset is made from that file.
    InsertGrabbedFrameCommand command(MoviePosition(), 0, path, GraphicDuration());
    command.Execute(true, false);
}

bool FrameGrabberTool::SaveFrameTo(const std::string& path, int width, int height) {
    if (!_grabbed_frame || path.empty()) return false;
    RefPtr<Dib> picture = GetScaledFrame(width, height);
    if (!picture) return false;
    imaging::FileDib file;
    if (!file.Create(picture->Width(), picture->Height(), 24)) return false;
    file.Copy(picture.Get());
    file.SetAspectRatio(picture->GetAspectRatio(), true);
    if (!file.SaveToFile(path)) return false;
    // Remembered only after a successful write; SaveFrameAs proposes this path the next time. The
    // album command likewise needs the finished file.
    _last_saved_file = path;
    PhotoAlbumOpenCommand command(path);
    command.Execute(true, false);
    return true;
}

void FrameGrabberTool::SaveFrameAs(CWnd* owner) {
    if (!_grabbed_frame) return;
    const std::string filter = AString::LoadResourceString(ids::kPictureSaveFilter);
    AString proposed = _last_saved_file;
    if (proposed.empty()) {
        Settings* settings = GetSettings();
        std::string folder = settings ? settings->GetGrabberPath() : std::string();
        if (!folder.empty() && folder.back() != '/') folder += '/';
        proposed = folder + AString::LoadResourceString(ids::kGrabberFileName) +
                   AString::LoadResourceString(ids::kPictureFileExtension);
        // The name is made unique while it still has its extension, and the extension is removed
        // afterwards; the path saved in the end takes its extension from the dialog.
        proposed.MakeUniqueName();
        proposed.ChangeExtension("");
    }
    TGrabDlg dialog(FALSE, nullptr, proposed.c_str(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter.c_str(), owner);
    // If either custom side is still zero, both are replaced by the frame's pixel size, so the
    // pair stays consistent. This happens before the dialog is shown.
    if (Settings* settings = GetSettings();
        settings && (settings->GetFrameGrabCustomWidth() == 0 || settings->GetFrameGrabCustomHeight() == 0)) {
        settings->SetFrameGrabCustomWidth(_grabbed_frame->Width());
        settings->SetFrameGrabCustomHeight(_grabbed_frame->Height());
    }
    const int natural_height = _grabbed_frame->Height();
    // The dialog is told the square-pixel size, computed as in SaveToFile, so a 720 x 480 frame at
    // 4:3 is offered as 640 x 480.
    dialog.SetSourceSize(static_cast<int>(natural_height * _grabbed_frame->GetAspectRatio()), natural_height);
    if (dialog.DoModal() != IDOK) return;
    BeginWaitCursor();
    int width = 0, height = 0;
    dialog.GetGrabSize(width, height);
    // A size with a zero side saves nothing.
    if (width > 0 && height > 0) SaveFrameTo(dialog.GetPathWithExtension(), width, height);
    EndWaitCursor();
}

}  // namespace fw
