/*
 * Holds the one shared Ui object, with its colour table and the rectangle and offset for laying
 * out the main window. Until LoadColors has filled the table ColorOf gives black, and until
 * ComputeScreenLayout has run the rectangle and offset are zero. The helpers for control
 * rectangles and 16-bit strings at the end share none of this state.
 */
#include "app/uikit/ui_colors.h"

#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "platform/object/trace.h"
#include "platform/object/utf.h"
#include "platform/ui/app.h"
#include "platform/ui/wnd.h"
#include "resources/skin_ids.h"

namespace fw {

Ui* GetUi() {
    static Ui ui;
    return &ui;
}

// LoadColors releases the document when it is done, so later callers get black here and have to
// use ColorOf.
uint32_t Ui::GetColor(uint32_t key) {
    RECT mark{};
    uint32_t colour = 0;
    if (_color_document && _color_document->FindColorRect("Color reference", key, mark) &&
        _color_document->GetLayerColor("Colors", (mark.left + mark.right) / 2, (mark.top + mark.bottom) / 2, colour))
        return colour;
    TracePrintf("Ui::GetColor() -- color not found\n");
    return 0;
}

void Ui::LoadColors() {
    _color_document = GetSkinCache()->Get(ids::kSkinColors);
    if (!_color_document) {
        TracePrintf("Ui.cpp: Unable to load skin file for colors\n");
        return;
    }
    for (int i = 0; i < kColorCount; ++i) _colors[i] = GetColor(kKeys[i]);
    // This reference is dropped before the flush, so that the Ui object is not what keeps the
    // document in memory.
    _color_document.reset();
    GetSkinCache()->Flush();
}

Ui::Screen Ui::CurrentScreen() {
    // The layer offers the screen itself as the work area: no panel reserves a strip of it.
    Screen screen;
    screen.width = GetSystemMetrics(SM_CXSCREEN);
    screen.height = GetSystemMetrics(SM_CYSCREEN);
    screen.work_area = RECT{0, 0, screen.width, screen.height};
    screen.frame_height = GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYMENU);
    return screen;
}

void Ui::ComputeScreenLayout(bool use_frame_client_area) {
    RECT client{};
    CWnd* frame = AfxGetMainWnd();
    if (frame) frame->GetClientRect(&client);
    const ResourceModules* modules = GetResourceModules();
    // Without a main window the flag is dropped and the rectangle comes from the screen and skin
    // sizes.
    ComputeScreenLayout(use_frame_client_area && frame, CurrentScreen(), frame ? &client : nullptr,
                        modules->GetSkinSize(), modules->SizeDiffers());
}

void Ui::ComputeScreenLayout(bool use_frame_client_area, const Screen& screen, const RECT* frame_client, SIZE skin,
                             bool size_differs) {
    if (use_frame_client_area && frame_client) {
        _screen_rect = *frame_client;
    } else {
        const RECT& w = screen.work_area;
        int uncovered = w.top + screen.height - w.bottom;
        if (screen.height > 768 && uncovered > 28) uncovered = 28;
        _screen_rect.left = 0;
        _screen_rect.top = 0;
        _screen_rect.right = size_differs ? skin.cx : w.right - 10;
        // CurrentScreen's values always lead into the first branch. On a screen of 1280 by 1024,
        // with a skin of 1024 by 768 whose size does not differ and a frame height of 50, the
        // right edge is 1270 and the bottom 768 - 50 = 718.
        const bool work_area_is_screen_high = w.bottom - w.top == screen.height;
        if (work_area_is_screen_high) {
            _screen_rect.bottom = skin.cy - screen.frame_height - uncovered;
        } else if (!size_differs) {
            _screen_rect.bottom = w.bottom - screen.frame_height - 10;
        } else {
            _screen_rect.bottom = skin.cy - screen.frame_height;
        }
    }
    _layout_computed = true;
    if (skin.cx > 800) {
        if (size_differs || skin.cx <= 1024) {
            _centring_offset = POINT{0, 0};
        } else {
            // Centres an area of 1024 by 768: a screen of 1600 by 1200 gives (288, 216). This
            // applies only to skins wider than 1024 whose size does not differ.
            _centring_offset = POINT{screen.width / 2 - 512, screen.height / 2 - 384};
        }
    } else {
        _centring_offset = POINT{0, 0};
    }
}

POINT Ui::GetCentringOffset() const {
    CWnd* frame = AfxGetMainWnd();
    if (frame && frame->IsZoomed()) return _centring_offset;
    return POINT{0, 0};
}

RECT WndUtil::GetChildControlRect(int control_id) const {
    CWnd* child = _window ? _window->GetDlgItem(control_id) : nullptr;
    // This also catches a null _window, so the conversion from screen to client coordinates below
    // always has a window to work with.
    if (!child) {
        TracePrintf("WndUtil::GetChildControlRect: id %d not found\n", control_id);
        return RECT{0, 0, 0, 0};
    }
    RECT rect{};
    child->GetWindowRect(&rect);
    _window->ScreenToClient(&rect);
    return rect;
}

WideString::WideString(const std::string& multibyte) {
    _text = Utf8ToUtf16(multibyte);
}

WideString& WideString::operator=(const std::u16string& wide) {
    if (&wide != &_text) _text = wide;
    return *this;
}

}  // namespace fw
