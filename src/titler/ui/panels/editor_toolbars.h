#pragma once

// The editor's two skinned tool bars. The text bar: the title's effect kind, menu, bold, italic,
// underline, text justification, typeface list and size. The object bar: drawing tools, kerning
// and moving, group, ungroup, align, justify, paste, copy, cut and delete. Buttons act on the
// active title, mostly by commands; UpdateButtons, run by the frame when the editor is idle and
// after each button, keeps every button in line with the title.

#include <array>
#include <string>
#include <vector>

#include "titler/ui/kit/dib_button.h"
#include "titler/ui/kit/edits.h"
#include "titler/ui/kit/list_controls.h"
#include "titler/ui/kit/skin_dialog.h"

namespace fw::titler {

// One button of a bar's table.
struct ToolButtonRow {
    const char* name;
    UINT id;
    uint32_t colour;
    enum Kind { kToggle, kPush, kStep, kNineCell } kind;
};

class KiroToolBar : public SkinDialog {
public:
    BOOL OnInitDialog() override;
    BOOL CreateContents() override { return CreateSkinControls(); }
    virtual BOOL CreateSkinControls();
    virtual void UpdateButtons() = 0;
    virtual void ResetState() {}
    // Makes the table's plain buttons once, as windows of their names and ids.
    virtual BOOL CreateButtons();
    void ShowBar(bool show) { ShowWindow(show ? SW_SHOW : SW_HIDE); }

    DibButton* Button(UINT id);

protected:
    KiroToolBar(const std::vector<ToolButtonRow>& rows, uint32_t area_colour);
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnPaint() override;
    // Opens a justification or alignment popup beside the button.
    void OpenPopup(UINT id);
    void SetChecked(UINT id, bool checked);
    void SetEnabled(UINT id, bool enabled);
    void SetShown(UINT id, bool shown);
    virtual bool CreatedAtStart(const ToolButtonRow& row) const;
    // Places what the bar has beyond its buttons.
    virtual void CreateExtras(PhotoshopDoc*, POINT) {}

    std::vector<ToolButtonRow> _rows;
    std::vector<std::unique_ptr<DibButton>> _buttons;
    uint32_t _area_colour;
    Dib _background_picture;
    RECT _bar_rect{};
};

class TextToolBar : public KiroToolBar {
public:
    static constexpr UINT kStill = 3120, kCrawl = 3118, kRoll = 3119, kReveal = 3116, kMenu = 3126, kBold = 3150,
                          kItalic = 3151, kUnderline = 3152, kJustify = 3106, kSizeUp = 3153, kSizeDown = 3154,
                          kFontList = 3105, kSizeBox = 3155;
    static constexpr double kMinSize = 1.0, kMaxSize = 960.0, kInitialSize = 80.0;

    TextToolBar();
    void UpdateButtons() override;
    void ResetState() override { _menu_buttons = -1; }
    // The size after a step of the size buttons from `n` (the box's value rounded).
    static int SteppedSize(int n, bool up);
    void OnStepSize(UINT id);
    XEditNumeric& SizeBox() { return _size_box; }
    XFocusListBox& TypefaceList() { return _typefaces; }

protected:
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    BOOL OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;
    bool CreatedAtStart(const ToolButtonRow& row) const override;
    void CreateExtras(PhotoshopDoc* skin, POINT offset) override;

private:
    void UpdateStatusText();

    XFocusListBox _typefaces;
    XEditNumeric _size_box;
    std::string _typeface;
    RECT _popup_anchor{};
    int _menu_buttons = -1;
    int _bold_checked = -1, _bold_enabled = -1, _italic_checked = -1, _italic_enabled = -1, _underline_checked = -1;
};

class ObjectToolBar : public KiroToolBar {
public:
    static constexpr UINT kArrow = 3112, kAddText = 3113, kAddRectangle = 3110, kAddEllipse = 3111,
                          kKerning = 3115, kMoving = 3117, kGroup = 3124, kUngroup = 3125, kAlign = 3114,
                          kJustify = 3127, kDelete = 3107, kPaste = 3121, kCopy = 3122, kCut = 3123;

    ObjectToolBar();
    void UpdateButtons() override;
    int ShownJustification() const { return _justification; }

protected:
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;

private:
    int _justification = -1;
};

// The text styles of the bar and of the editor frame's font bar: bold or italic turned to the
// opposite of the selected letters' state, and the current look's underline taken away or added.
void ToggleTextStyle(bool bold);
void ToggleUnderline();

}  // namespace fw::titler
