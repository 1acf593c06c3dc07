#pragma once

// The drop-down list of typefaces of the editor's text bar: each installed typeface shows its own
// name written in itself (symbol typefaces write their name in the sample font and "AbCd" in
// themselves). Picking one applies it to the current style and closes the popup; a click outside
// closes it without a change.

#include <string>

#include "titler/model/font.h"
#include "titler/model/look.h"
#include "titler/ui/albums/album_sample.h"
#include "titler/ui/albums/kiro_album.h"

namespace fw::titler {

class KiroFontPopup : public KiroAlbum {
public:
    static constexpr double kPreviewScale = 0.95;
    static constexpr double kPreviewSize = 80.0;

    // At `rect`, relative to `frame` (the editor frame window); the popup has no parent.
    KiroFontPopup(const RECT& rect, CWnd* frame);
    ~KiroFontPopup() override;

    // Makes the window and its contents, which also shows it.
    bool Open();
    BOOL OnInitDialog() override;
    BOOL CreateContents() override;
    BOOL Show(bool show) override;
    int UpdateFromDocument() override;
    int ThumbnailStep() override;
    bool StepsOnWorker() const override { return false; }
    void FreePreviewData();

    void FillList();
    void SelectCurrentFont();
    void RenderFontPreview(int index);
    const RECT& PopupRect() const { return _rect; }
    FONT* LastPreviewFont() const { return _preview_font.get(); }

protected:
    BOOL OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;
    LRESULT OnItemChanged(int item, UINT new_state, UINT old_state) override;

private:
    void Place();

    KPTR<LOOK> _preview_look;
    KPTR<FONT> _preview_font;
    KPTR<FONT> _fallback_font;
    RECT _rect{};
    CWnd* _frame = nullptr;
    PreviewRecord _preview;
};

}  // namespace fw::titler
