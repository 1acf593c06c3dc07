#pragma once

// The user's editing preferences of the title editor: what the editor shows while editing, how it
// works, the prompts it may show, the safe title margins, the window colour, the default folders
// and search paths of the five file kinds, and the vertical resolution of the screen units. One
// PREFERENCE is current; it is made by the `preference` command and installed by assigning
// @preference, which pushes every changed value into the parts of the editor that depend on it.
// UI thread only.

#include <cstdint>
#include <string>

#include "titler/klang/kobj.h"

namespace fw::titler {

class FBOX;
class KCOLOR;

enum : std::int32_t { kCursorScreenUnits = 0, kCursorPixels = 1 };
enum : std::int32_t { kPreRenderVerbose = 0, kPreRenderOff = 1, kPreRenderQuiet = 2 };
enum : std::int32_t { kRestrictNative = 0, kRestrictWriteKiro = 1, kRestrictUnlimitedLayersWriteKiro = 2 };

class PREFERENCE : public KOBJ {
    DECLARE_SERIAL(PREFERENCE)
    KOBJ_DECLARE_REGISTRATION
public:
    PREFERENCE();
    ~PREFERENCE() override;

    // The `preference` call with all current values.
    ACTION* MakeAction() override;
    KOBJ* Duplicate() override;

    // The current preference; the first call makes the defaults (with the field box shown),
    // applies them and makes them current.
    static PREFERENCE* Get();
    // The word wrap a new text field takes. Fields made while a title loads ask it, so it
    // reads the current preference and never makes one (which would rescale a half-read title).
    static std::uint8_t NewFieldWordwrap();
    // The current preference, none before the first Get.
    static PREFERENCE* Current();
    // The character list of fonts without one of their own (empty before any preference exists,
    // as the default preference has it).
    static std::string CharacterList();
    // What "preference" gives, or none.
    static KPTR<PREFERENCE> MakeDefault();
    // Installs a preference: applies it and makes it current.
    static void SetCurrent(PREFERENCE* preference);
    // Drops the current preference, as a new editor has none: the next Get makes the first.
    static void Forget();

    // Pushes the values that differ from the current preference's into the editor.
    void Apply();
    // Brings the margins into range and makes the safe title area from them.
    void ComputeSafeArea();
    // Kind 0 is the kind of the active template. Kind 2 is macros; 3, 6, 8 and 14 styles; 5 faces;
    // 16 motions; every other kind graphics. A bare drive gets its backslash.
    std::string GetDir(int kind) const;
    void SetDir(int kind, const std::string& folder);
    std::string GetGraphicDir() const { return GetDir(1); }
    std::string GetPath(int kind) const;
    void SetPath(int kind, const std::string& folders);
    std::uint32_t GetWindowColor() const;
    // 4 (fast) when the channel manager exists and `fast_render` is set (the settings' channel
    // mode is always 0), else 2.
    int GetViewRenderMode() const;
    static int GetFixedSwitch() { return 0; }
    static int AllowsUnlimitedLayers() { return 1; }
    static int ExcludesClipShader(KOBJ*) { return 0; }
    static int ExcludesVideoShader(KOBJ*) { return 0; }
    // Empties the text; 0, so that nothing is shown.
    static int FilterMessage(std::string& text);

    std::string startup_layout = "Graphic Compose";
    std::int32_t auto_select = 1;
    double resolution = 0;
    std::int32_t resolution_pending = 0;
    std::int32_t cap_size = 0;
    std::int32_t fast_render = 0;
    double timeout = 0.25;
    std::int32_t timeout_ms = 250;
    std::int32_t cursor_unit = kCursorPixels;
    std::int32_t ibeam = 1;
    std::int32_t decimal_tab = '.';
    std::int32_t wordwrap = 1;
    std::int32_t pre_render = kPreRenderOff;
    std::string character_list;
    std::int32_t field_box = 0;
    std::int32_t text_cursor = 1;
    std::int32_t safe_title = 1;
    std::int32_t tab_stops = 0;
    std::int32_t hard_return = 0;
    std::int32_t aura_style = 0;
    std::int32_t prompt_if_clearing = 0;
    std::int32_t prompt_if_closing = 0;
    std::int32_t prompt_if_exiting = 0;
    std::int32_t prompt_if_file_components_not_found = 0;
    std::int32_t prompt_if_converting = 0;
    std::int32_t prompt_if_extension_differs = 0;
    std::int32_t use_nonnative_bitmap = 1;
    std::int32_t auto_logon = 0;
    std::int32_t shaped_video = 1;
    KPTR<KCOLOR> window_color;
    double safe_left = 10, safe_top = 10, safe_right = 10, safe_bottom = 10;
    KPTR<FBOX> safe_fbox;
    std::string graphic_dir, style_dir, macro_dir, motion_dir, face_dir;
    std::string graphic_path, style_path, macro_path, motion_path, face_path;
    std::int32_t quickkey_function_keys = 0;
    std::int32_t enhanced_keypad = 0;
    std::int32_t restrict = kRestrictNative;

private:
    PREFERENCE(const PREFERENCE& other);
    std::string* DirSlot(int kind);
    std::string* PathSlot(int kind);
};

// What a preference change asks of the editor's windows, which the model does not know: the
// graphic views' render mode and every graphic document's markers. (The document templates read
// their folders from the current preference whenever they use them.)
struct PreferenceListener {
    virtual ~PreferenceListener() = default;
    virtual void SetViewRenderMode(int mode) = 0;
    virtual void RebuildMarkers() = 0;
    // Whether the editor frame and its channel manager exist.
    virtual bool ChannelManagerExists() = 0;
};
void SetPreferenceListener(PreferenceListener* listener);
// The kind of the active document template, for kind 0.
void SetActiveTemplateKindSource(int (*source)());

void InstallPreferenceCommand();

// The user's resolution: the current preference keeps it and the screen box takes it as its
// height; a change from a known height rescales every object with coordinates.
void SetResolution(double x);

}  // namespace fw::titler
