#pragma once

// The editor's system settings, beside the user preferences: the window states and boxes of the
// editor's windows, the tool-bar switches, the 24 style presets with 16 custom colours, and the
// file settings. Each is a K object made by a command of its own name and read through a system
// variable of that name; one SETTINGS, which bundles the four, is current at a time. Also the
// registry keys that are named after the persistent system variables. UI thread only.

#include <array>
#include <cstdint>
#include <string>

#include "platform/system/registry.h"
#include "titler/klang/kobj.h"
#include "titler/klang/settings.h"

class CWnd;

namespace fw::titler {

class FONT;
class KBOX;
class LOOK;

// A window state.
enum : std::int32_t { kWindowMinimized = 0, kWindowRestored = 1, kWindowMaximized = 2 };
// Kinds of exported pictures.
enum : std::int32_t { kExportStill = 17, kExportRoll = 15, kExportCrawl = 16 };

class WINDOWS : public KOBJ {
    DECLARE_SERIAL(WINDOWS)
    KOBJ_DECLARE_REGISTRATION
public:
    WINDOWS();
    ACTION* MakeAction() override;
    // The states and boxes (the boxes shared); the tracking flags start at 0.
    KOBJ* Duplicate() override;
    int EditInPlace(KOBJ* other) override;

    std::int32_t startup_window = kWindowMinimized;
    KPTR<KBOX> restore_box;
    std::int32_t graphic_window = kWindowMinimized;
    KPTR<KBOX> graphic_box;
    std::int32_t styles_window = kWindowMinimized;
    KPTR<KBOX> styles_box;
    std::int32_t browser_window = kWindowMinimized;
    KPTR<KBOX> browser_box;
    std::int32_t graphic_tracking = 0;
    std::int32_t styles_tracking = 0;
};

class TOOLBARS : public KOBJ {
    DECLARE_SERIAL(TOOLBARS)
    KOBJ_DECLARE_REGISTRATION
public:
    TOOLBARS();
    ACTION* MakeAction() override;
    KOBJ* Duplicate() override;
    int EditInPlace(KOBJ* other) override;

    std::int32_t tooltips = 0;
    std::int32_t save_settings_on_exit = 0;
    std::int32_t cxscreen = 0;  // pixels
    std::int32_t cyscreen = 0;
    double resolution = 0;  // vertical screen units
    std::int32_t undo_enabled = 0;
};

class STYLES : public KOBJ {
    DECLARE_SERIAL(STYLES)
    KOBJ_DECLARE_REGISTRATION
public:
    static constexpr int kPresets = 24;
    static constexpr int kColours = 16;

    STYLES();
    ACTION* MakeAction() override;
    // The fonts and looks shared, the colours copied.
    KOBJ* Duplicate() override;
    int EditInPlace(KOBJ* other) override;

    // Into the presets document (when there is one) and the colour dialog's custom colours.
    void Apply() const;
    // The inverse: from the presets document and the custom colours.
    void Capture();

    std::array<KPTR<FONT>, kPresets> fonts;
    std::array<KPTR<LOOK>, kPresets> looks;
    std::array<std::int32_t, kColours> colors{};  // 0x00BBGGRR
};

// Nothing in the editor reads these; they are copied and written as K text.
class FILES : public KOBJ {
    DECLARE_SERIAL(FILES)
    KOBJ_DECLARE_REGISTRATION
public:
    FILES();
    ACTION* MakeAction() override;
    KOBJ* Duplicate() override;
    int EditInPlace(KOBJ* other) override;

    std::int32_t video_standard = 0;
    std::int32_t custom_hz_res = 0;
    std::int32_t custom_vt_res = 0;
    std::int32_t vii_export_type = 0;
};

class SETTINGS : public KOBJ {
    DECLARE_SERIAL(SETTINGS)
    KOBJ_DECLARE_REGISTRATION
public:
    SETTINGS();
    ACTION* MakeAction() override;
    // Shares the toolbars, windows and styles; no files part.
    KOBJ* Duplicate() override;
    int EditInPlace(KOBJ* other) override;
    // The settings about to replace the current ones are applied first.
    void BeforeEdit(KOBJ* other) override;

    // The current settings, made from the defaults on first use.
    static SETTINGS* Get();
    // The current settings or none, without making any.
    static SETTINGS* Current();
    static void SetCurrent(SETTINGS* settings);
    // Pushes the styles into the presets and the colour dialog (only while the editor's frame
    // exists); 0.
    int Apply();
    // Writes the style presets to the registry; 1.
    static int SavePresets();
    // Screen size, resolution, undo state and tool-tip state from the live editor.
    void RefreshToolbars();
    // SW_SHOWMAXIMIZED when the editor starts maximized, else SW_SHOW.
    static int GetStartupShowCommand();

    void SetStartupWindow(std::int32_t state);
    KBOX* GetRestoreBox() const;
    void SetRestoreBox(KBOX* box);
    bool GetTooltips() const;
    void SetTooltips(bool on);
    bool GetSaveSettingsOnExit() const;
    bool GetUndoEnabled() const;
    // The browser's box, empty when there is none, and whether it is maximized.
    KBOX GetBrowserBox() const;
    bool IsBrowserMaximized() const;

    // Record where a window lies once it asked to be tracked. The graphic and styles recorders
    // answer the show command minus 3 for a window not shown normally, else 0.
    int RecordGraphicPlacement(CWnd* window, bool start_tracking);
    int RecordStylesPlacement(CWnd* window, bool start_tracking);
    void RecordBrowserPlacement(CWnd* window);
    // New default window states, keeping the main frame's unless `keep` is set.
    void ResetWindows(bool keep);

    // Fixed switches that the editor's parts consult.
    static int GetChannelMode() { return 0; }
    static int DocSwitch1() { return 1; }
    static int DocSwitch2() { return 1; }
    static int LoadSwitch1() { return 0; }
    static int LoadSwitch2() { return 0; }
    static int LoadSwitch3() { return 0; }
    static int LoadSwitch4() { return 1; }
    static int LoadSwitch5() { return 1; }
    static int StartupHook() { return 0; }
    static int ChannelSwitch() { return 0; }
    static int ChildFrameSwitch() { return 0; }
    static int SysCommandSwitch() { return 0; }
    static void SetChannelHint(int) {}

    KPTR<TOOLBARS> toolbars;
    KPTR<WINDOWS> windows;
    KPTR<STYLES> styles;
    KPTR<FILES> files;

private:
    int RecordPlacement(CWnd* window, bool start_tracking, std::int32_t WINDOWS::*tracking,
                        std::int32_t WINDOWS::*state, KPTR<KBOX> WINDOWS::*box);
};

// The K commands and system variables of the settings.
void InstallSettingsCommands();

// "Software\<maker>\<titler>\<name>" for a system variable, with or without its '@'.
std::string ObjectKeyPath(const std::string& name);
// The per-user key of a system variable below the control's settings; null when refused.
HKEY CreatePerUserKey(HKEY root, const std::string& name);
// The object key of a system variable opened for reading; null when it cannot be opened.
HKEY OpenObjectKey(HKEY root, const std::string& name);
// The editor's stored start-up state (0 minimized, 1 restored, 2 maximized).
int ReadStartupWindowState();

}  // namespace fw::titler
