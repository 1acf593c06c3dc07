#pragma once

// The end of a preview graph's video and audio chains: a child window of the player that hosts the
// video renderer's window, the small chain that makes the preview look right (a quality controller,
// the video info changer that imposes the project's display aspect, a colour space converter and the
// renderer), and the audio renderer. It also takes the video full screen and passes mouse activity
// over the video to the window that owns it.
//
// UI thread only. The mouse hook is process-wide: at most one target tracks the mouse at a time.

#include "app/graph/preview_target.h"
#include "common/graph/egraph.h"
#include "platform/object/com_ptr.h"
#include "platform/ui/wnd.h"

namespace fw {

struct IVideoInfoChanger;

// Sent to the parent window: the mouse flags in wparam, the client point as y * 65536 + x in lparam.
// The renderer's word that a new picture is on the screen (VideoPictureShownMessage) goes to the parent
// too, as it came, so that the time shown beside the picture can follow it.
inline constexpr UINT kMsgVideoLButtonUp = 3067;
inline constexpr UINT kMsgVideoLButtonDown = 3068;
inline constexpr UINT kMsgVideoLButtonDblClk = 3069;
inline constexpr UINT kMsgVideoMouseMove = 3071;
inline constexpr UINT kMsgVideoMouseLeave = 3072;

// The string shown once per run when the audio renderer cannot be connected.
inline constexpr UINT kIdsNoAudioRenderer = 50214;

class OnscreenTarget : public CWnd, public PreviewTarget {
public:
    OnscreenTarget();
    ~OnscreenTarget() override;

    // The video renderer class of the next Connect; back to the default after every Disconnect.
    void SetRendererClsid(const CLSID& clsid) { _renderer_clsid = clsid; }
    static CLSID GetDefaultRendererClsid();
    // Sends the audio to the program's own audio renderer instead of the system's.
    void SetOwnAudioRenderer(bool own) override { _own_audio_renderer = own ? 1 : 0; }

    // Builds the video chain into a child window of `owner` over `rect` (when there are an owner and
    // a video pin) and the audio renderer (when there is an audio pin); false when the video chain
    // cannot be built. A missing audio renderer only warns, once per run.
    bool Connect(CWnd* owner, const RECT& rect, EGraphBuilder& graph, const EPin& video_pin,
                 const EPin& audio_pin) override;
    // Moves and shows the window over `rect` (the owner's coordinates) and sets the aspect.
    bool SetWindowPosition(const RECT& rect, int aspect_x, int aspect_y) override;
    void Show() override;
    void Hide() override;
    void Disconnect() override;

    bool EnterFullScreen();
    bool ExitFullScreen();
    bool IsFullScreen() const { return _full_screen != 0; }

    IVideoWindow* GetVideoWindow() const { return _video_window.Get(); }
    EFilter& GetRenderer() { return _renderer; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    void OnContextMenu(CWnd* wnd, CPoint point) override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

private:
    bool ConnectVideo(EGraphBuilder& graph, const EPin& video_pin, const RECT& rect);
    void ConnectAudio(EGraphBuilder& graph, const EPin& audio_pin);
    void SendToParent(UINT message, UINT flags, CPoint point);
    void StopTracking();

    ComPtr<IVideoWindow> _video_window;
    ComPtr<IVideoInfoChanger> _info_changer;
    EFilter _renderer;
    CLSID _renderer_clsid;
    int32_t _full_screen = 0;
    int32_t _tracking_mouse = 0;
    CWnd* _owner = nullptr;
    int32_t _own_audio_renderer = 0;
    int32_t _aspect_x = 4, _aspect_y = 3;  // the display shape last given to the video
};

}  // namespace fw
