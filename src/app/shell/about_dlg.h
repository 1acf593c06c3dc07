#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/uikit/dib_button.h"
#include "app/uikit/skinned_dialog.h"
#include "app/uikit/x_static.h"
#include "common/bitmap/dib.h"
#include "common/bitmap/xbitmap.h"
#include "resources/dialog_ids.h"
#include "resources/skin_ids.h"

namespace fw {

// The slowly scrolling credit texts inside the About box: rendered once into a picture, moved up
// one pixel every 80 ms after a pause of 3.2 s, and after each pass back at the top after 0.8 s.
class CopyrightWnd : public CWnd {
public:
    static constexpr UINT_PTR kTimer = 275;
    static constexpr UINT kTickMs = 80;
    static constexpr int kFirstPause = 40, kLaterPause = 10;
    // The credit texts, heading first.
    static constexpr UINT kCredits[] = {50207, 50100, 50101, 50102, 50103, 50104, 50105, 50106, 50107, 50108};

    ~CopyrightWnd() override;
    // Builds and starts the scroller inside `parent`; true when it exists.
    bool Create(CWnd* parent);
    // One timer tick; exposed so that a test can step the scroller.
    void Tick();
    int Offset() const { return _offset; }
    int Pause() const { return _pause; }
    int TextHeight() const { return _text.IsValid() ? _text.Height() : 0; }

protected:
    void OnTimer(UINT_PTR id) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnDestroy() override;

private:
    void Render();

    UINT_PTR _timer = 0;
    Dib _text;
    bool _created = false;
    int _offset = 0;
    int _pause = kFirstPause;
    RECT _rect{};
    int _visible_height = 0;
};

// The skinned About box: the program's version and the scrolling credits, with OK and a button
// that opens the credits roll.
class AboutDlg : public SkinnedDlg {
public:
    static constexpr UINT kTemplate = ids::kDialogAbout;
    static constexpr uint32_t kSkin = ids::kSkinAbout;
    static constexpr int kCreditsButton = 106, kVersionText = 2060, kScrollerPlace = 2664;

    explicit AboutDlg(CWnd* parent) : SkinnedDlg(kTemplate, parent) {}
    ~AboutDlg() override;

    BOOL OnInitDialog() override;
    bool InitializeSkin() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    void OnOK() override { EndDialog(IDOK); }
    void OnCancel() override { EndDialog(IDOK); }

    // The version shown for a file version: cut before its last ".".
    static std::string ShortVersion(const std::string& version);
    const std::string& VersionText() const { return _version; }
    CopyrightWnd* Scroller() const { return _scroller.get(); }

protected:
    BOOL OnEraseBkgnd(CDC* dc) override;

private:
    DibButton _ok, _credits;
    XStatic _version_label;
    std::unique_ptr<CopyrightWnd> _scroller;
    CWnd _scroller_host;
    XBitmap _background;
    Dib _background_dib;
    RECT _version_rect{}, _scroller_rect{};
    std::string _version;
};

// The plain black backdrop that covers the work area behind the maximised main frame.
class BackgroundWnd : public CWnd {
public:
    bool Create(CWnd* reference, UINT id);
    void SetOwnerWindow(CWnd* owner) { _owner = owner; }
    // Size types of WM_SIZE: restored and maximised show it behind the owner, minimised hides it.
    void Show(UINT size_type);
    void BringToFront();

protected:
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnLButtonDown(UINT flags, CPoint point) override;

private:
    CWnd* _owner = nullptr;
};

}  // namespace fw
