#pragma once

// The push buttons of the skinned panels. A button's looks are eight images, one per state, cut
// from the skin's state layers at the rectangle its colour marks in "Button reference" and laid
// over the piece of the panel background under it; drawing copies the one its state picks.

#include <array>
#include <cstdint>
#include <string>

#include "common/bitmap/dib.h"
#include "platform/ui/controls.h"
#include "titler/ui/kit/skin.h"
#include "titler/ui/kit/window_support.h"

namespace fw::titler {

class DibButton : public CButton {
public:
    // A left-button release inside the button skips the next drawing (its owner is about to
    // check or uncheck it), and the checked look is shifted like the pressed one.
    static constexpr uint32_t kToggle = 2;

    // Image indices; also the order in which they are loaded.
    enum State { kNormal = 0, kDown, kChecked, kDisabled, kOver, kCheckedOver, kCheckedDown, kCheckedDisabled };
    static constexpr int kStateCount = 8;
    // The skin layer of each state image.
    static const char* const kStateLayers[kStateCount];

    DibButton() = default;
    ~DibButton() override = default;

    // Creates the button at its "Button reference" rectangle moved by `offset`, or, when the
    // window exists, reloads its images and moves it. `background` is the parent's picture in
    // skin coordinates (the button's piece lies at its rectangle plus offset). False without a
    // skin or when the window cannot be made.
    bool CreateFromSkin(const std::string& text, UINT id, CWnd* parent, uint32_t flags, PhotoshopDoc* skin,
                        uint32_t reference_colour, POINT offset = {0, 0}, const Dib* background = nullptr);
    // The same for a button window that exists already (for example one of a template).
    bool AttachSkin(uint32_t flags, PhotoshopDoc* skin, uint32_t reference_colour, POINT offset = {0, 0},
                    const Dib* background = nullptr);
    // Draws a caption into the images; a null font picks the largest editor button font in which
    // the text fits the Normal image less 16.
    virtual void SetCaption(const std::string& text, COLORREF normal_colour = 0, COLORREF disabled_colour = 0x808080,
                            COLORREF checked_colour = 0, CFont* font = nullptr);
    virtual bool LoadImages(uint32_t flags, PhotoshopDoc* skin, int left, int top, int right, int bottom,
                            uint32_t reference_colour, POINT offset, const Dib* background, bool move);

    void SetChecked(bool checked);
    bool IsChecked() const { return _checked; }
    bool IsHovering() const { return _hover; }
    uint32_t Flags() const { return _flags; }
    int CaptionWidth() const { return _caption_width; }
    Dib& Image(int state) { return _images[size_t(state)]; }
    const Dib& Background() const { return _background; }
    // The image a drawing would copy now for the item state (ODS_ flags); null draws nothing.
    const Dib* ChooseImage(UINT item_state) const;

    void DrawItem(DRAWITEMSTRUCT* item) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    BOOL OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;
    // The user's pointer over the button is the toolkit's control's to handle and never comes
    // through the window procedure: the button follows it here on its way.
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    // What the button does with a mouse message besides the control's own handling of it: tells
    // the parent, lights up when the pointer comes over it, goes dark at a release.
    void FollowMouse(UINT message, WPARAM wparam, LPARAM lparam);
    // Fills `rect` of one image with a solid colour through a drawable section.
    static void FillImage(Dib& image, const RECT& rect, COLORREF colour);
    // Gives the keyboard focus back to the view of the current title, after a click.
    static void ReturnFocusToView();

    uint32_t _flags = 0;
    std::array<Dib, kStateCount> _images;
    Dib _background;
    bool _checked = false;
    bool _skip_draw = false;
    bool _hover = false;
    int _caption_width = 0;
};

// Where the editor's focus goes back to after a button click: the current title's view. The view
// sets it; null leaves the focus where it is.
void SetFocusReturnWindow(CWnd* window);
CWnd* FocusReturnWindow();

// A button with a colour swatch drawn into its images, for the colour and gradient pickers. The
// swatch is the "Button reference" rectangle of the button's colour with its low byte less 128,
// or the whole button.
class DibColorButton : public DibButton {
public:
    bool LoadImages(uint32_t flags, PhotoshopDoc* skin, int left, int top, int right, int bottom,
                    uint32_t reference_colour, POINT offset, const Dib* background, bool move) override;
    void SetColor(COLORREF colour);
    // A four-corner ramp: top left, top right, bottom left, bottom right.
    void SetGradient(COLORREF colour1, COLORREF colour2, COLORREF colour3, COLORREF colour4);
    const RECT& ColorRect() const { return _colour_rect; }

private:
    RECT _colour_rect{};
};

// A button that keeps sending kMsgStep to its parent while it is held and the pointer is on it:
// once at the press, then, after 20 ticks, at each tick of the repeat interval.
class StepButton : public DibButton {
public:
    static constexpr UINT_PTR kRepeatTimer = 3030;
    void SetRepeatInterval(int ms) { _interval = ms; }
    int RepeatInterval() const { return _interval; }

    // The toolkit's button takes a press itself, so a step button sees the press on its way
    // there; the moves and the release, which come to the window while it holds the pointer,
    // it sees before the button's own handling. So it steps, repeats and stops.
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;

protected:
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnTimer(UINT_PTR id) override;

private:
    void Track(CPoint point);
    void Release();

    HWND _previous_capture = nullptr;
    UINT_PTR _timer = 0;
    int _interval = 200;
    int _start_delay = 2;
    bool _inside = false;
    bool _pressed = false;
};

// A button whose picture is divided into nine cells, one of which can be marked with a colour.
// Cell i (1 to 9) is the "Button reference" rectangle of red = the button's red ^ 0x80, green =
// 110 + 10 * (i - 1), blue = the button's blue.
class TTTButton : public DibButton {
public:
    bool LoadImages(uint32_t flags, PhotoshopDoc* skin, int left, int top, int right, int bottom,
                    uint32_t reference_colour, POINT offset, const Dib* background, bool move) override;
    // Unmarks the marked cell, then paints and remembers `cell` when it is 1 to 9.
    void MarkCell(COLORREF colour, int cell);
    // Paints a cell into the state pictures; colour -1 restores the pictures from the skin.
    void PaintCell(COLORREF colour, int cell);
    int MarkedCell() const { return _marked; }
    const RECT& CellRect(int cell) const { return _cells[size_t(cell - 1)]; }

private:
    int _marked = 0;
    std::array<RECT, 9> _cells{};
    std::array<Dib, 5> _saved;  // Normal, Down, Checked, Disabled, Over as they came from the skin
};

}  // namespace fw::titler
