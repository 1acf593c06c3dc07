/*
 * Lets the user edit a title background in a modal dialog and turns the accepted choice into
 * editor commands. OpenBackgroundDialog picks a constructor from the kind of the current shader,
 * the constructor keeps copies of the colours, and OnInitDialog moves them into the swatches.
 * While the dialog runs, OnCommand keeps the mode, the enabled controls and the swatches in step.
 * After OK, ApplyBackgroundDialog reads the mode, the swatches and the file name, so the dialog
 * object must outlive its window.
 */
#include "titler/ui/panels/background_dialog.h"

#include <memory>

#include "platform/ui/file_dialog.h"
#include "resources/string_ids.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/ramp.h"
#include "titler/model/texture.h"
#include "titler/ui/panels/custom_color_dialog.h"
#include "titler/ui/panels/editor_commands.h"
#include "titler/ui/panels/editor_texts.h"

namespace fw::titler {
namespace {

// Red, green and blue in percent for swatches without a given colour: mid grey for the solid one,
// then red for both top corners and blue for both bottom ones.
constexpr double kDefaults[5][3] = {{50, 50, 50}, {100, 0, 0}, {100, 0, 0}, {0, 0, 100}, {0, 0, 100}};
constexpr int kSwatchStyle = 2;

// Null stays null, and OnInitDialog takes that as the sign to use the default colour.
KCOLOR* Copy(KCOLOR* colour) { return colour ? static_cast<KCOLOR*>(colour->Duplicate()) : nullptr; }

}  // namespace

BKG_DLG::BKG_DLG(CWnd* parent) : CDialog(kTemplate, parent) {}

// The colour is kept even when none is set, so switching to the solid choice offers it again.
BKG_DLG::BKG_DLG(KCOLOR* colour, bool none, CWnd* parent) : CDialog(kTemplate, parent) {
    _initial[0] = Copy(colour);
    mode = none ? kNone : kSolid;
}

BKG_DLG::BKG_DLG(KCOLOR* c1, KCOLOR* c2, KCOLOR* c3, KCOLOR* c4, bool none, CWnd* parent)
    : CDialog(kTemplate, parent) {
    // The corners go top left, top right, bottom left, bottom right. Slot 0 stays empty, so the
    // solid swatch starts on its default grey.
    _initial[1] = Copy(c1), _initial[2] = Copy(c2), _initial[3] = Copy(c3), _initial[4] = Copy(c4);
    mode = none ? kNone : kGradient;
}

BKG_DLG::BKG_DLG(const std::string& file, bool none, CWnd* parent) : CDialog(kTemplate, parent), file_name(file) {
    mode = none ? kNone : kPicture;
}

BOOL BKG_DLG::OnInitDialog() {
    CDialog::OnInitDialog();
    for (int i = 0; i < 5; ++i) {
        COLOR_BUTTON& swatch = _swatches[std::size_t(i)];
        // Swatch i sits on control 3005 + i: 0 is the solid colour, 1 to 4 are the corners 3006 to
        // 3009.
        swatch.AttachToItem(UINT(kSolidButton + i), this, kSwatchStyle);
        KPTR<KCOLOR> fallback = new KCOLOR(kSpaceRgb, kDefaults[i][0], kDefaults[i][1], kDefaults[i][2], 100);
        swatch.SetColor(_initial[std::size_t(i)] ? _initial[std::size_t(i)].get() : fallback.get());
    }
    EnableForMode();
    UpdateData(FALSE);
    return TRUE;
}

void BKG_DLG::EnableForMode() {
    auto enable = [&](int id, bool on) {
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(on);
    };
    enable(kSolidButton, mode == kSolid);
    for (int i = 0; i < 4; ++i)
        enable(kFirstCorner + i, mode == kGradient);
    for (int id : {kFileLabel, kFileEdit, kBrowse})
        enable(id, mode == kPicture);
}

void BKG_DLG::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, kFileEdit, file_name);
    // The radio's place in its group, counted from 3000, is the Mode value itself, so the button
    // order and the enum must agree.
    DDX_Radio(dx, kFirstRadio, mode);
}

BOOL BKG_DLG::OnCommand(WPARAM wparam, LPARAM lparam) {
    const int id = LOWORD(wparam), code = HIWORD(wparam);
    if (code == BN_CLICKED && id >= kFirstRadio && id <= kFirstRadio + 3) {
        // Id 3002 gives 3002 - 3000 = 2, kGradient. The mode is set first because EnableForMode
        // reads it.
        mode = id - kFirstRadio;
        EnableForMode();
        UpdateData(TRUE);
        return TRUE;
    }
    if (code == BN_CLICKED && id >= kSolidButton && id < kSolidButton + 5) {
        COLOR_BUTTON& swatch = _swatches[std::size_t(id - kSolidButton)];
        // The picker edits a copy, so cancelling leaves the swatch as it was.
        KPTR<KCOLOR> copy(static_cast<KCOLOR*>(swatch.GetColor()->Duplicate()));
        if (EditColorWithDialog(copy.get(), this))
            swatch.SetColor(copy.get());
        return TRUE;
    }
    if (code == BN_CLICKED && id == kBrowse) {
        std::string filter = LoadTranslatedString(ids::kTitlerBackgroundDialogFilter);
        if (filter.empty())
            filter = LoadTranslatedString(ids::kTitlerBackgroundDialogFilter);
        const std::string extension = LoadTranslatedString(ids::kTitlerBackgroundDialogExtension);
        CFileDialog browse(TRUE, extension.c_str(), file_name.c_str(), OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                           filter.c_str(), this);
        if (browse.DoModal() == IDOK) {
            file_name = browse.GetPathName();
            // Without this the edit box would keep its old text, and the transfer on OK would read
            // that back over the picked path.
            UpdateData(FALSE);
        }
        return TRUE;
    }
    return CDialog::OnCommand(wparam, lparam);
}

void ApplyBackgroundDialog(BKG_DLG& dialog) {
    switch (dialog.mode) {
    case BKG_DLG::kNone: IssueCommand("clear", {IntArgument(3), IntArgument(-1)}); break;
    case BKG_DLG::kSolid: {
        KPTR<KCOLOR> colour(static_cast<KCOLOR*>(dialog.Swatch(0).GetColor()->Duplicate()));
        IssueCommand("background_shader", {ObjectArgument(colour.get()), IntArgument(0)});
        break;
    }
    case BKG_DLG::kGradient: {
        KPTR<RAMP> ramp = new RAMP(dialog.Swatch(1).GetColor(), dialog.Swatch(2).GetColor(),
                                   dialog.Swatch(3).GetColor(), dialog.Swatch(4).GetColor(), 100, 100, 100, false, 0,
                                   0, 0, 0, nullptr, kGroupLetter);
        IssueCommand("background_shader", {ObjectArgument(ramp.get())});
        break;
    }
    case BKG_DLG::kPicture: {
        // Stays in force until the end of this block, so it covers the whole command.
        CWaitCursor wait;
        IssueCommand("replace_background", {TextArgument(dialog.file_name)});
        break;
    }
    // A mode outside the four, such as the -1 that DDX_Radio gives when no button is checked,
    // issues nothing.
    default: break;
    }
}

INT_PTR OpenBackgroundDialog(KGEN_DOC* document, CWnd* parent) {
    if (!document)
        return IDCANCEL;
    SHADER* shader = document->GetBackgroundShader();
    const bool none = document->GetBackgroundMode() != 0;
    // A null shader, or one of another kind, fails all three casts and opens the dialog with mode
    // none and default swatches.
    std::unique_ptr<BKG_DLG> dialog;
    if (auto* colour = dynamic_cast<KCOLOR*>(shader))
        dialog = std::make_unique<BKG_DLG>(colour, none, parent);
    else if (auto* ramp = dynamic_cast<RAMP*>(shader))
        dialog = std::make_unique<BKG_DLG>(ramp->top_left.get(), ramp->top_right.get(), ramp->bottom_left.get(),
                                           ramp->bottom_right.get(), none, parent);
    else if (auto* texture = dynamic_cast<TEXTURE*>(shader))
        dialog = std::make_unique<BKG_DLG>(texture->Name(), none, parent);
    else
        dialog = std::make_unique<BKG_DLG>(parent);
    const INT_PTR result = dialog->DoModal();
    if (result == IDOK)
        ApplyBackgroundDialog(*dialog);
    return result;
}

}  // namespace fw::titler
