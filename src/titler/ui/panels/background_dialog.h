#pragma once

// The classic background dialog: none, one colour, a four-corner gradient or a picture file. The
// graphic document's background command opens it on the current background and applies the
// choice with commands after OK (ApplyBackgroundDialog).

#include <array>
#include <string>

#include "platform/ui/dialog.h"
#include "resources/dialog_ids.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/ui/panels/color_button.h"

namespace fw::titler {

class BKG_DLG : public CDialog {
public:
    static constexpr UINT kTemplate = ids::kDialogTitleBackground;
    static constexpr int kFirstRadio = 3000, kSolidButton = 3005, kFirstCorner = 3006, kFileEdit = 3011,
                         kBrowse = 3013, kFileLabel = 3014;
    enum Mode { kNone = 0, kSolid = 1, kGradient = 2, kPicture = 3 };

    explicit BKG_DLG(CWnd* parent = nullptr);
    BKG_DLG(KCOLOR* colour, bool none, CWnd* parent = nullptr);
    BKG_DLG(KCOLOR* c1, KCOLOR* c2, KCOLOR* c3, KCOLOR* c4, bool none, CWnd* parent = nullptr);
    BKG_DLG(const std::string& file, bool none, CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    int mode = kNone;
    std::string file_name;
    COLOR_BUTTON& Swatch(int i) { return _swatches[std::size_t(i)]; }
    void EnableForMode();

protected:
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;

private:
    std::array<COLOR_BUTTON, 5> _swatches;
    std::array<KPTR<KCOLOR>, 5> _initial;
};

// Runs the background dialog's choice as commands on the current title: none `clear` (3, -1),
// a colour or gradient `background_shader`, a picture `replace_background`.
void ApplyBackgroundDialog(BKG_DLG& dialog);

class KGEN_DOC;
// The document's background command: the dialog opens on the title's background (a colour, a
// gradient's four corners or a picture's file, set to none while the title shows no background)
// and OK applies the choice. The dialog's result.
INT_PTR OpenBackgroundDialog(KGEN_DOC* document, CWnd* parent);

}  // namespace fw::titler
