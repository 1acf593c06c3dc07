/*
 * Edits a private copy of a look. The constructor duplicates font and look, loads the first face,
 * edge and shadow into the three pages and notes their positions. A change on a page calls
 * ApplyPages, which puts the rebuilt details back at those positions, then UpdatePreview; a timer
 * draws the preview in slices. OK checks the page on show, applies once more and ends the sheet,
 * after which EditCurrentLook hands the copy to the style by a command.
 */
#include "titler/ui/panels/look_edit_sheet.h"

#include "platform/ui/controls.h"
#include "resources/string_ids.h"
#include "titler/model/style_doc.h"
#include "titler/ui/albums/album_sample.h"
#include "titler/ui/panels/editor_commands.h"
#include "titler/ui/panels/editor_texts.h"
#include "titler/ui/panels/look_details.h"

namespace fw::titler {
namespace {

// The pages reach the sheet through this. It is set at the end of the constructor and cleared by
// the destructor.
LOOKEDIT_PROP_SHEET* g_current = nullptr;
constexpr UINT_PTR kIdleTimer = 0x4C42;
constexpr UINT kIdleMs = 20;
// Half of the timer's period, which leaves time for input between slices.
constexpr int kSliceMs = 10;
constexpr int kNarrowScreen = 800;

// The pages can build just these two kinds of shader, so a detail painted with another is kept out
// of editing rather than overwritten.
bool PaintsWithColourOrRamp(DETAIL* detail) {
    return detail && (dynamic_cast<KCOLOR*>(detail->shader.get()) || dynamic_cast<RAMP*>(detail->shader.get()));
}

template <class T>
int FirstIndexOf(LOOK* look) {
    for (int i = 0; i < look->GetDetailCount(); ++i)
        if (dynamic_cast<T*>(look->GetDetail(i)))
            return i;
    return -1;
}

}  // namespace

LOOKEDIT_PROP_SHEET* LOOKEDIT_PROP_SHEET::GetCurrent() { return g_current; }

// The width must match exactly: 800 gives 0.6, while 1280 or 700 falls to 0.2.
double LOOKEDIT_PROP_SHEET::PreviewScale(int screen_width) {
    switch (screen_width) {
    case 640: return 0.85;
    case 800: return 0.6;
    case 1024: return 0.4;
    case 1152: return 0.3;
    default: return 0.2;
    }
}

LOOKEDIT_PROP_SHEET::LOOKEDIT_PROP_SHEET(UINT caption_id, FONT* font, LOOK* look, UINT start_page, CWnd* parent)
    : CPropertySheet(LoadTranslatedString(caption_id), parent, start_page) {
    _font = font ? static_cast<FONT*>(font->Duplicate()) : new FONT("Arial", 80);
    // A fixed size keeps the preview independent of the size of the font passed in.
    _font->SetSize(80);
    _look = look ? static_cast<LOOK*>(look->Duplicate()) : new LOOK;
    const bool simple = IsSimpleLook(_look.get());
    AddPage(&_face);
    AddPage(&_edge);
    AddPage(&_shadow);

    const int face = FirstIndexOf<FACE>(_look.get());
    _face.LoadDetail(face >= 0 ? _look->GetDetail(face) : nullptr);
    // The face needs just a shader the page can edit. Edge and shadow below also need a simple
    // look, as one page couldn't stand for two edges. A position of -1 keeps ApplyPages away from
    // the detail.
    const bool face_ok = face >= 0 && PaintsWithColourOrRamp(_look->GetDetail(face));
    _face_position = face_ok ? face : -1;
    _face.SetApplicable(face_ok);

    const int edge = FirstIndexOf<EDGE>(_look.get());
    _edge.LoadDetail(edge >= 0 ? _look->GetDetail(edge) : nullptr);
    const bool edge_ok = edge >= 0 && simple && PaintsWithColourOrRamp(_look->GetDetail(edge));
    _edge_position = edge_ok ? edge : -1;
    _edge.SetApplicable(edge_ok);

    const int shadow = FirstIndexOf<SHADOW>(_look.get());
    _shadow.LoadDetail(shadow >= 0 ? _look->GetDetail(shadow) : nullptr);
    const bool shadow_ok = shadow >= 0 && simple && PaintsWithColourOrRamp(_look->GetDetail(shadow));
    _shadow_position = shadow_ok ? shadow : -1;
    _shadow.SetApplicable(shadow_ok);
    g_current = this;
}

LOOKEDIT_PROP_SHEET::~LOOKEDIT_PROP_SHEET() {
    if (g_current == this)
        g_current = nullptr;
}

BOOL LOOKEDIT_PROP_SHEET::OnInitDialog() {
    CPropertySheet::OnInitDialog();
    RECT window{};
    GetWindowRect(&window);
    const int screen = GetSystemMetrics(SM_CXSCREEN);
    int left = window.left, top = window.top;
    if (screen < kNarrowScreen)
        left = 0, top = 0;
    MoveWindow(left, top, window.right - window.left, window.bottom - window.top + kGrowth);

    // Apply goes; Cancel takes its place and OK Cancel's.
    RECT apply{}, cancel{}, ok{};
    // Gives a button's rectangle in the sheet's client coordinates, which MoveWindow expects for a
    // child. For a missing button the rectangle stays zero and the result is null.
    auto rect_of = [&](int id, RECT* r) {
        if (CWnd* child = GetDlgItem(id)) {
            child->GetWindowRect(r);
            ScreenToClient(r);
            return child;
        }
        return static_cast<CWnd*>(nullptr);
    };
    // All three are measured before any is moved, because OK goes to the place Cancel had.
    CWnd* apply_button = rect_of(ID_APPLY_NOW, &apply);
    CWnd* cancel_button = rect_of(IDCANCEL, &cancel);
    CWnd* ok_button = rect_of(IDOK, &ok);
    if (apply_button) {
        apply_button->ShowWindow(SW_HIDE);
        apply_button->EnableWindow(FALSE);
        if (cancel_button)
            cancel_button->MoveWindow(apply.left, cancel.top, cancel.right - cancel.left, cancel.bottom - cancel.top);
        if (ok_button)
            ok_button->MoveWindow(cancel.left, ok.top, ok.right - ok.left, ok.bottom - ok.top);
    }
    // The preview: a sunken white frame at the tabs' left, in the row of the buttons, grown below.
    RECT tabs{};
    if (CTabCtrl* tab = GetTabControl()) {
        tab->GetWindowRect(&tabs);
        ScreenToClient(&tabs);
    }
    const RECT frame{tabs.left, cancel.top, tabs.left + kPreviewSize, cancel.top + kPreviewSize};
    _preview_frame.Create("", WS_CHILD | WS_VISIBLE | WS_BORDER | SS_WHITERECT, frame, this, kPreviewFrame);
    // Two pixels in from the frame on each side: 96 by 96 within 100 by 100.
    const RECT inner{frame.left + 2, frame.top + 2, frame.right - 2, frame.bottom - 2};
    _preview.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, inner, this, kPreviewButton);
    _preview.AttachToItem(kPreviewButton, this, OWNERDRAW_BUTTON::kNoFrame);
    UpdatePreview();
    // Started last, once there is a preview for RenderStep to draw.
    _idle_timer = SetTimer(kIdleTimer, kIdleMs, nullptr);
    return TRUE;
}

void LOOKEDIT_PROP_SHEET::ApplyPages() {
    struct Edited {
        LookEditPage* page;
        int position;
    };
    for (const Edited& edited : {Edited{&_face, _face_position}, Edited{&_edge, _edge_position},
                                 Edited{&_shadow, _shadow_position}}) {
        // A page that isn't initialised has no user input to apply, so its detail stays untouched.
        if (!edited.page->m_hWnd || edited.page->phase != LookEditPage::kInitialised ||
            !edited.page->IsApplicable() || edited.position < 0)
            continue;
        KPTR<DETAIL> detail = edited.page->BuildDetail();
        _look->ReplaceDetail(edited.position, detail.get());
        // An underline takes on the face's shader. It gets a duplicate, so the two details don't
        // share one object.
        if (edited.page == &_face && (_look->Flags() & kLookHasUnderline))
            for (int i = 0; i < _look->GetDetailCount(); ++i)
                if (auto* underline = dynamic_cast<UNDERLINE*>(_look->GetDetail(i))) {
                    KPTR<UNDERLINE> copy(static_cast<UNDERLINE*>(underline->Duplicate()));
                    copy->shader = static_cast<SHADER*>(KOBJ::Dup(detail->shader.get()));
                    _look->ReplaceDetail(i, copy.get());
                }
    }
    _look->Analyse();
}

void LOOKEDIT_PROP_SHEET::UpdatePreview() {
    // With fewer than two sample characters, 0 is passed for a missing letter.
    const std::u16string letters = FontSampleCharacters(_font.get());
    _preview.SetLetters(letters.size() > 0 ? letters[0] : 0, letters.size() > 1 ? letters[1] : 0, _font.get(),
                        _look.get(), kPreviewBackground, PreviewScale(GetSystemMetrics(SM_CXSCREEN)), false);
}

BOOL LOOKEDIT_PROP_SHEET::OnKickIdle() {
    if (!_preview.m_hWnd)
        return FALSE;
    return _preview.RenderStep(kSliceMs) != 0;
}

BOOL LOOKEDIT_PROP_SHEET::OnEraseBkgnd(CDC* dc) {
    if (!dc)
        return FALSE;
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, GetThemeColor("panel"));
    // TRUE tells Windows that the background is already painted.
    return TRUE;
}

void LOOKEDIT_PROP_SHEET::OnTimer(UINT_PTR id) {
    if (id == kIdleTimer) {
        OnKickIdle();
        return;
    }
    CPropertySheet::OnTimer(id);
}

BOOL LOOKEDIT_PROP_SHEET::OnCommand(WPARAM wparam, LPARAM lparam) {
    if (LOWORD(wparam) == IDOK && HIWORD(wparam) == BN_CLICKED) {
        // The page on show keeps its typed values only when they pass its checks.
        if (CPropertyPage* page = GetActivePage(); page && !page->UpdateData(TRUE))
            return TRUE;
        ApplyPages();
        if (_idle_timer)
            KillTimer(_idle_timer), _idle_timer = 0;
        EndDialog(IDOK);
        return TRUE;
    }
    return CPropertySheet::OnCommand(wparam, lparam);
}

INT_PTR EditCurrentLook(CWnd* parent) {
    STYLE_DOC* style = GetStyleDoc();
    if (!style)
        return IDCANCEL;
    LOOKEDIT_PROP_SHEET sheet(ids::kTitlerLookEditCaption, style->GetFont(), style->GetLook(), 0, parent);
    const INT_PTR result = sheet.DoModal();
    // The style is changed here, while the sheet still holds the working look; after any other
    // result the copy goes away with the sheet.
    if (result == IDOK)
        IssueCommand("look_replace", {ObjectArgument(sheet.WorkingLook())});
    return result;
}

}  // namespace fw::titler
