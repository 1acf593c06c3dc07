#pragma once

#include <cstdint>

#include "app/uikit/dib_button.h"
#include "app/uikit/skinned_window.h"
#include "app/uikit/tip_text.h"
#include "resources/skin_ids.h"

namespace fw {

// The base of every toolbox tool: a skinned child window with a close button, dialog-like keys,
// tool tips from the string resources and one colour scheme for its edit and list boxes. The
// toolbox creates each tool once, then activates, refreshes and asks it through the virtual
// operations below. UI thread only.
class Tool : public SkinnedWnd {
public:
    static constexpr UINT kCloseButton = 1412;
    static constexpr UINT kCloseCaption = 3040;
    static constexpr uint32_t kCloseKey = 0xFF0000;  // (0, 0, 255) in the button reference

    Tool();
    ~Tool() override;

    // Creates the hidden window (the skin sizes it); true when it exists already.
    virtual BOOL Create(UINT id, const char* title, CWnd* parent, int x, int y);
    using SkinnedWnd::Create;
    // The movie aspect the skin is laid out for: 1 for 16:9, 0 for 4:3. True when it changed.
    virtual bool SetAspect(int aspect);
    virtual int GetAspect() const { return _aspect; }
    // The toolbox makes the tool current (true) or takes it away (false); `following` when the
    // switch comes from following the movie's selection.
    virtual void Activate(bool active, bool following);
    // Reads the tool's clip again and shows it.
    virtual void UpdateDisplay() {}
    // A new movie was made or another one opened.
    virtual void OnMovieReplaced() {}
    // Lets go of media the tool plays by itself (at shut-down, before the player goes).
    virtual void StopMedia() {}
    // The clip kind and track filter with which the tool looks for its clip (ClipList::FindClipAt).
    virtual int GetClipKind() const { return 0; }
    virtual int GetTrackFilter() const { return -1; }
    // The player plays the tool's own preview.
    virtual bool IsPreviewing() const { return false; }
    virtual bool IsVideoTool() const { return false; }
    virtual bool IsAudioTool() const { return false; }
    // While true the toolbox does not switch tools when the selection changes.
    virtual bool KeepsClip() const { return false; }
    // The state a tool switch carries from the old tool to the new one; -1 none.
    virtual void SetSelectionState(int state) { (void)state; }
    virtual int GetSelectionState() const { return -1; }

    // Needs a skin loaded by the derived tool; lays the window out and adds the close button.
    bool InitializeSkin() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    // A control's tip is the string of its id.
    std::string ToolTipText(HWND control) override { return ControlIdTip(control); }
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctl_colour) override;

    // The brush every tool paints its edit and list boxes with; made on first use, dropped when
    // any tool is destroyed.
    static HBRUSH EditBrush();
    static bool HasEditBrush();


protected:
    // The close button: ends title editing, gives the player its edit layout and closes the toolbox.
    void OnCloseButton();

    DibButton _close_button;
    int _aspect = 0;
};

// The column of tool selector buttons at the toolbox's left edge: a video set and an audio set,
// of which one is shown at a time.
class ToolboxToolButtons : public SkinnedWnd {
public:
    static constexpr UINT kWindowId = 10001;
    static constexpr uint32_t kVideoSkin = ids::kSkinToolboxVideoTab, kAudioSkin = ids::kSkinToolboxAudioTab;
    static constexpr int kButtonCount = 13;
    enum Set { kNoSet = 0, kVideoSet = 1, kAudioSet = 2 };

    struct ButtonInfo {
        UINT command;
        UINT caption;
        uint32_t key;  // in the button reference, 0xBBGGRR
        Set set;
        int tool;
    };
    // In the order of the buttons.
    static const ButtonInfo kButtons[kButtonCount];

    BOOL Create(CWnd* parent, int x, int y);
    using SkinnedWnd::Create;
    bool InitializeSkin() override;
    std::string ToolTipText(HWND control) override { return ControlIdTip(control); }

    void ShowSet(int set);
    void SetPressed(int tool);
    int GetShownSet() const { return _shown_set; }
    DibButton& Button(int index) { return _buttons[index]; }

private:
    void ApplySet(int set);
    void OnButton(int index);
    bool CreateButtons(Set set);

    DibButton _buttons[kButtonCount];
    int _shown_set = kNoSet;
};

}  // namespace fw
