#pragma once

// The album of disc-menu buttons, shown while a menu is edited: the button pictures of the button
// folder. A click gives the selected button that picture, a double click adds a new button, and
// the controls set the selected button's highlight style and link and the menu's two highlight
// colours. Every change is a command, so each is one undo step.

#include <array>

#include "platform/ui/controls.h"
#include "resources/dialog_ids.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/ui/albums/kiro_album.h"
#include "titler/ui/kit/dib_button.h"
#include "titler/ui/kit/x_static.h"

namespace fw::titler {

class BUTTON_INFO;

class KiroButtonAlbum : public KiroAlbum {
public:
    static constexpr UINT kTemplate = ids::kDialogTitlerButtonAlbum;
    static constexpr UINT kBrowse = 3140, kShowHighlights = 3139, kHighlightMode0 = 3141, kActiveColour = 3144,
                          kSelectedColour = 3145, kLinkBox = 3148;

    explicit KiroButtonAlbum(CWnd* parent);

    BOOL CreateContents() override;
    BOOL OnInitDialog() override;
    BOOL Show(bool show) override;
    int UpdateFromDocument() override;
    int ThumbnailStep() override { return FileThumbnailStep(); }
    void SetPath(const std::string& path) override;

    // Follows the selected button and the menu's colours.
    void Update();
    // The menu button of the active title's current object (a letter's field), or none.
    static BUTTON_INFO* SelectedButton();
    // Adds a button with the selected picture (the first without a selection); false without a
    // title or a picture.
    bool ApplySelectedToDocument();

    // The link item of a button type and back.
    static int LinkItemOf(std::int32_t type);
    static std::int32_t LinkTypeOf(int item);

    int ShownHighlightMode() const { return _shown_mode; }
    int ShownLinkItem() const { return _shown_link; }
    // Whether the view previews the active highlight colour (after it was edited) or the selected one.
    int PreviewingActive() const { return _previewing_active; }
    KCOLOR* ActiveColour() const { return _active.get(); }
    KCOLOR* SelectedColour() const { return _selected.get(); }
    DibButton& ModeButton(int mode) { return _modes[std::size_t(mode)]; }
    DibButton& ShowHighlightsButton() { return _show_highlights; }
    CComboBox& LinkBox() { return _link_box; }

protected:
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    LRESULT OnItemChanged(int item, UINT new_state, UINT old_state) override;
    LRESULT OnDoubleClick() override;
    LRESULT OnBeginDrag(int item) override;

private:
    void ReplaceButton(std::int32_t mode, std::int32_t link);
    void PickHighlightColour(bool active);
    void InvalidateView();

    DibButton _browse, _show_highlights;
    std::array<DibButton, 3> _modes;
    DibColorButton _active_button, _selected_button;
    CComboBox _link_box;
    std::array<XStatic, 3> _captions;
    int _shown_mode = -1;
    int _shown_link = -1;
    KPTR<KCOLOR> _active, _selected;
    int _previewing_active = 0;
};

}  // namespace fw::titler
