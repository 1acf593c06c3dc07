#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/psd/photoshop_doc.h"
#include "platform/ui/win_types.h"

class CWnd;

namespace fw {

// The 92 colour keys of the colour table, in table order: X(decimal key, key). Each colour is read
// from the colour skin at its key; the accessor of a colour is named after its key in decimal.
#define FW_UI_COLOR_KEYS(X) \
    X(10, 0x00000A) X(20, 0x000014) X(30, 0x00001E) X(40, 0x000028) X(50, 0x000032) X(60, 0x00003C) \
    X(70, 0x000046) X(80, 0x000050) X(90, 0x00005A) X(100, 0x000064) X(110, 0x00006E) X(120, 0x000078) \
    X(130, 0x000082) X(140, 0x00008C) X(150, 0x000096) X(160, 0x0000A0) X(170, 0x0000AA) X(180, 0x0000B4) \
    X(190, 0x0000BE) X(200, 0x0000C8) X(210, 0x0000D2) X(220, 0x0000DC) X(230, 0x0000E6) X(240, 0x0000F0) \
    X(2560, 0x000A00) X(5120, 0x001400) X(7680, 0x001E00) X(8960, 0x002300) X(41120, 0x00A0A0) X(10240, 0x002800) \
    X(12800, 0x003200) X(15360, 0x003C00) X(17920, 0x004600) X(20480, 0x005000) X(23040, 0x005A00) X(25600, 0x006400) \
    X(28160, 0x006E00) X(30720, 0x007800) X(33280, 0x008200) X(35840, 0x008C00) X(38400, 0x009600) X(40960, 0x00A000) \
    X(43520, 0x00AA00) X(46080, 0x00B400) X(48640, 0x00BE00) X(51200, 0x00C800) X(53760, 0x00D200) X(56320, 0x00DC00) \
    X(655360, 0x0A0000) X(1310720, 0x140000) X(1966080, 0x1E0000) X(2621440, 0x280000) X(3276800, 0x320000) X(3932160, 0x3C0000) \
    X(4587520, 0x460000) X(5242880, 0x500000) X(5898240, 0x5A0000) X(6553600, 0x640000) X(7208960, 0x6E0000) X(7864320, 0x780000) \
    X(8519680, 0x820000) X(30840, 0x007878) X(33410, 0x008282) X(35980, 0x008C8C) X(38550, 0x009696) X(8650752, 0x840000) \
    X(8781824, 0x860000) X(8912896, 0x880000) X(9175040, 0x8C0000) X(9830400, 0x960000) X(10485760, 0xA00000) X(11141120, 0xAA0000) \
    X(11796480, 0xB40000) X(12451840, 0xBE0000) X(13107200, 0xC80000) X(13762560, 0xD20000) X(14417920, 0xDC0000) X(15073280, 0xE60000) \
    X(15728640, 0xF00000) X(16384000, 0xFA0000) X(2570, 0x000A0A) X(5140, 0x001414) X(7710, 0x001E1E) X(10280, 0x002828) \
    X(12850, 0x003232) X(15420, 0x003C3C) X(16705, 0x004141) X(17990, 0x004646) X(20560, 0x005050) X(23130, 0x005A5A) \
    X(25700, 0x006464) X(28270, 0x006E6E) \

// The colours every skinned window draws with in code, read from the colour skin, and the screen
// rectangle the main window is laid out in.
class Ui {
public:
    static constexpr int kColorCount = 92;
    static constexpr uint32_t kKeys[kColorCount] = {
#define FW_UI_KEY(decimal, key) key,
        FW_UI_COLOR_KEYS(FW_UI_KEY)
#undef FW_UI_KEY
    };

    // The colour at the centre of the key's mark on the "Color reference" layers, read from the
    // "Colors" layer; black, traced, when either is missing. Needs the colour document loaded.
    uint32_t GetColor(uint32_t key);
    // The colour of a key from the table LoadColors filled; black for a key the table lacks.
    uint32_t ColorOf(uint32_t key) const {
        const int index = IndexOf(key);
        return index < 0 ? 0 : _colors[index];
    }
    // Reads every colour from skin 6011; a missing skin leaves the table as it was.
    void LoadColors();
    static int NoColor() { return -1; }

#define FW_UI_ACCESSOR(decimal, key) \
    uint32_t GetColor##decimal() const { return _colors[IndexOf(key)]; }
    FW_UI_COLOR_KEYS(FW_UI_ACCESSOR)
#undef FW_UI_ACCESSOR

    // What the layout needs to know of the screen.
    struct Screen {
        RECT work_area{};     // the desktop's work area
        int height = 0;       // the screen's height
        int width = 0;
        int frame_height = 0; // sizing frame, caption and menu heights together
    };
    static Screen CurrentScreen();

    void ComputeScreenLayout(bool use_frame_client_area);
    // The same against a given screen and main-frame client rectangle.
    void ComputeScreenLayout(bool use_frame_client_area, const Screen& screen, const RECT* frame_client, SIZE skin,
                             bool size_differs);
    RECT GetScreenRect() const { return _screen_rect; }
    // The centring offset when the main frame is maximised, else (0, 0).
    POINT GetCentringOffset() const;
    POINT CentringOffsetWhenMaximised() const { return _centring_offset; }
    bool LayoutComputed() const { return _layout_computed; }

private:
    static constexpr int IndexOf(uint32_t key) {
        for (int i = 0; i < kColorCount; ++i)
            if (kKeys[i] == key) return i;
        return -1;
    }

    bool _layout_computed = false;
    std::shared_ptr<psd::PhotoshopDoc> _color_document;
    RECT _screen_rect{};
    POINT _centring_offset{};
    uint32_t _colors[kColorCount] = {};
};

Ui* GetUi();

// Finds a child control's rectangle in its parent's client coordinates.
class WndUtil {
public:
    explicit WndUtil(CWnd* window) : _window(window) {}
    RECT GetChildControlRect(int control_id) const;

private:
    CWnd* _window;
};

// An owned string of 16-bit characters, never null; the multibyte form is the system's UTF-8.
class WideString {
public:
    WideString() = default;
    explicit WideString(const std::string& multibyte);
    explicit WideString(const std::u16string& wide) : _text(wide) {}
    WideString& operator=(const std::u16string& wide);
    size_t Length() const { return _text.size(); }
    size_t ByteSize() const { return 2 * _text.size() + 2; }
    char16_t At(size_t index) const { return index < _text.size() ? _text[index] : u'\0'; }
    const char16_t* c_str() const { return _text.c_str(); }
    bool operator==(const WideString& other) const { return _text == other._text; }
    void Clear() { _text.clear(); }

private:
    std::u16string _text;
};

}  // namespace fw
