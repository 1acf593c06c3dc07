#pragma once

// The look editor: a modal property sheet with the face, edge and shadow pages and, beside OK and
// Cancel, a preview of two sample letters in the current font dressed in the look being edited.
// It works on private copies; after OK the caller runs `look_replace` with the working look, so
// the edit is one undo step. Cancel discards the copies.

#include <memory>

#include "platform/ui/dialog.h"
#include "titler/model/font.h"
#include "titler/model/look.h"
#include "titler/ui/panels/letter_button.h"
#include "titler/ui/panels/look_edit_pages.h"

namespace fw::titler {

class LOOKEDIT_PROP_SHEET : public CPropertySheet {
public:
    static constexpr UINT kPreviewButton = 1568, kPreviewFrame = 1569, kApplyButton = 12321;
    static constexpr int kPreviewSize = 100, kGrowth = 100;
    static constexpr std::uint32_t kPreviewBackground = 0xFFE6E6E6u;

    LOOKEDIT_PROP_SHEET(UINT caption_id, FONT* font, LOOK* look, UINT start_page, CWnd* parent);
    ~LOOKEDIT_PROP_SHEET() override;

    static LOOKEDIT_PROP_SHEET* GetCurrent();

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    void ApplyPages();
    void UpdatePreview();
    // One rendering slice of the preview from the idle loop; whether more is wanted.
    BOOL OnKickIdle();

    LOOK* WorkingLook() const { return _look.get(); }
    LOOKEDIT_FACE_PAGE& FacePage() { return _face; }
    LOOKEDIT_EDGE_PAGE& EdgePage() { return _edge; }
    LOOKEDIT_SHADOW_PAGE& ShadowPage() { return _shadow; }
    LETTER_BUTTON& Preview() { return _preview; }
    int FacePosition() const { return _face_position; }
    int EdgePosition() const { return _edge_position; }
    int ShadowPosition() const { return _shadow_position; }

    // The preview's scale for a screen width.
    static double PreviewScale(int screen_width);

protected:
    void OnTimer(UINT_PTR id) override;
    // The sheet's own area, the preview's row below the pages included, in the dialogs' colour.
    BOOL OnEraseBkgnd(CDC* dc) override;

private:
    LOOKEDIT_FACE_PAGE _face;
    LOOKEDIT_EDGE_PAGE _edge;
    LOOKEDIT_SHADOW_PAGE _shadow;
    LETTER_BUTTON _preview;
    CStatic _preview_frame;
    KPTR<LOOK> _look;
    KPTR<FONT> _font;
    int _face_position = -1, _edge_position = -1, _shadow_position = -1;
    UINT_PTR _idle_timer = 0;
};

// Opens the look editor on the style's current font and look; after OK the working look becomes
// the style's look by `look_replace`. IDOK or IDCANCEL.
INT_PTR EditCurrentLook(CWnd* parent = nullptr);

}  // namespace fw::titler
