#pragma once

#include <cstdint>
#include <string>

#include "app/uikit/caption_painter.h"
#include "app/uikit/msg_hook.h"
#include "app/uikit/skin.h"
#include "common/bitmap/dib.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "resources/skin_ids.h"

namespace fw {

// A window built from a dialog template whose look comes from a skin. Enter and Escape do not
// close it by themselves: each derived dialog decides what they do.
class SkinnedDlg : public CDialog {
public:
    SkinnedDlg() = default;
    SkinnedDlg(UINT template_id, CWnd* parent) : CDialog(template_id, parent) {}

    virtual bool InitializeSkin() = 0;

    // Loads the skin and translates the window's texts with the skin id.
    bool LoadSkin(uint32_t skin_id);
    void FreeSkin() { _skin.Unload(); }

    bool GetSkinRect(const std::string& name, uint32_t key, RECT& rect) { return _skin.GetLayerRect(name, key, rect); }
    bool GetLayerBounds(const std::string& name, RECT& rect) { return _skin.GetLayerBounds(name, rect); }
    bool GetWindowReference(uint32_t key, RECT& rect) { return _skin.GetWindowReference(key, rect); }
    bool GetButtonReference(uint32_t key, RECT& rect) { return _skin.GetButtonReference(key, rect); }
    bool GetLayerImage(const std::string& name, Dib& dib, const RECT& rect, int bits, bool mask) {
        return _skin.GetLayerImage(name, dib, rect, bits, mask);
    }
    bool GetLayerImageAt(const std::string& name, const std::string& reference, uint32_t key, Dib& dib, int bits,
                         bool mask) {
        return _skin.GetLayerImageAt(name, reference, key, dib, bits, mask);
    }
    bool GetWindowImage(const std::string& name, uint32_t key, Dib& dib, int bits, bool mask) {
        return _skin.GetWindowImage(name, key, dib, bits, mask);
    }
    bool GetButtonImage(const std::string& name, uint32_t key, Dib& dib, int bits, bool mask) {
        return _skin.GetButtonImage(name, key, dib, bits, mask);
    }

    void OnOK() override {}
    void OnCancel() override {}
    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* info) const override;

protected:
    Skin _skin;
};

// Paints a dialog's background with the shared dialog pieces and gives its standard controls the
// skin's colours.
class TDialogBgdHook : public CMsgHook {
    DECLARE_DYNAMIC(TDialogBgdHook)

public:
    ~TDialogBgdHook() override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    void SetNoBorders(bool no_borders) { _no_borders = no_borders; }

private:
    CBrush* ControlBrush();
    void ControlColours(HDC dc);

    bool _no_borders = false;
    CBrush* _hollow = nullptr;
    CBrush* _control = nullptr;
    CBrush* _pattern = nullptr;
    CBrush* _static_palette = nullptr;
};

// The base of every modal dialog of the program: the tiled dialog background with thin borders,
// all cut once per process from the shared dialog skin.
class TDialog : public SkinnedDlg {
public:
    static constexpr uint32_t kDialogSkin = ids::kSkinDialogBitmaps;
    static constexpr UINT kCloseMessage = 3049;

    TDialog(UINT template_id, CWnd* parent);
    ~TDialog() override;

    BOOL OnInitDialog() override;
    bool InitializeSkin() override;

    static const Dib& GetBackgroundDib();
    static const Dib& GetLeftBorderDib();
    static const Dib& GetRightBorderDib();
    static const Dib& GetBottomBorderDib();

    // Prepared from the dialog skin, but not hooked: a kit dialog keeps the system's caption.
    CaptionPainter* GetCaptionPainter() const { return _caption_painter; }

    void ShowControlText(int control_id, const char* text);
    void ReplaceProductTokenInControl(int control_id);

    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;

protected:
    CWnd* _parent_window;
    TDialogBgdHook _background_hook;
    CaptionPainter* _caption_painter = nullptr;
    UINT _template;

private:
    static void FillPieces();
};

}  // namespace fw
