/*
 * Shows the active document's layer placement and the current field's justification on a
 * three-button tool bar, and offers two popups that change them. Each idle update reads the model
 * anew and turns it into a picture number and a check mark, which Show applies to the button. The
 * popups mark the present choice when they open, and a choice issues a command instead of writing
 * to the model; the bar picks up the result at a later update. Both popups are placed by the edge
 * at which the bar is docked.
 */
#include "titler/ui/panels/justify_bar.h"

#include "common/bitmap/xbitmap.h"
#include "resources/string_ids.h"
#include "titler/model/dnode.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/text_edit.h"
#include "titler/ui/frame/doc_template.h"
#include "titler/ui/frame/folio_frame.h"
#include "titler/ui/kit/vertical_justify_popup.h"
#include "titler/ui/panels/editor_commands.h"
#include "titler/ui/panels/editor_texts.h"
#include "titler/ui/panels/justify_popups.h"

namespace fw::titler {
namespace {

constexpr UINT kButtons[] = {JustifyBar::kLayerCommand, JustifyBar::kTextCommand, JustifyBar::kRowsCommand};
constexpr int kAttachStyle = 4;  // the check state follows the button's value
constexpr int kKeepVertical = 10;
// The pictures of the bar with nothing set: layer arrangement, justification, row placement.
constexpr int kNoLayerPicture = 0, kNoTextPicture = 1, kNoRowsPicture = 2;

// Pairs a justification code with its picture on the bar. The tables come in twos because vertical
// text swaps the axes: its letters run along the vertical code and its rows are placed by the
// horizontal one.
struct CodePicture {
    int code, picture;
};

// The picture of a code by a table; -1 for a code it does not list.
template <size_t N>
int PictureOf(const CodePicture (&table)[N], int code) {
    for (const CodePicture& entry : table)
        if (entry.code == code)
            return entry.picture;
    return -1;
}

constexpr CodePicture kAlongHorizontal[] = {{2, 12}, {3, 14}, {4, 13}, {5, 15}, {6, 16}};
constexpr CodePicture kAlongVertical[] = {{4, 13}, {5, 15}, {6, 16}, {7, 14}, {8, 12}};
// The same picture can stand for different codes: 17 is code 7 in horizontal text and code 2 in
// vertical text.
constexpr CodePicture kRowsHorizontal[] = {{4, 18}, {5, 20}, {7, 17}, {8, 19}};
constexpr CodePicture kRowsVertical[] = {{2, 17}, {3, 19}, {4, 18}, {5, 20}};

void ReturnFocusToDocument() { ActivateDocument(0, 0); }

}  // namespace

// ---- the bar ----

BOOL JustifyBar::Create(CWnd* frame) {
    // The buttons have to exist before Show is called, as it finds them by their command ids.
    if (!CToolBar::Create(frame, kStyle, kId))
        return FALSE;
    XBitmap pictures;
    if (!pictures.Load(kBitmap) || !SetBitmap(&pictures) || !SetButtons(kButtons, int(std::size(kButtons))))
        return FALSE;
    // The pictures with nothing set, in the order of the buttons.
    Show(kLayerCommand, State{kNoLayerPicture, false});
    Show(kTextCommand, State{kNoTextPicture, false});
    Show(kRowsCommand, State{kNoRowsPicture, false});
    return TRUE;
}

// States above 0 follow the three blank pictures: state 1 shows picture 3 and state 9 shows
// picture 11, just below the first justification picture, 12.
JustifyBar::State JustifyBar::LayerState() {
    KGEN_DOC* document = ActiveGraphicDoc();
    const int state = document ? document->GetJustifyState() : 0;
    return state > 0 ? State{state + 2, true} : State{kNoLayerPicture, false};
}

// No document, no current field or a code outside the table all give the blank, unchecked picture.
// A horizontal field with code 4 shows picture 13.
JustifyBar::State JustifyBar::TextState() {
    FIELD* field = ActiveGraphicDoc() ? CurrentTextField() : nullptr;
    if (!field)
        return State{kNoTextPicture, false};
    const int picture = field->IsVertical() ? PictureOf(kAlongVertical, field->vertical)
                                            : PictureOf(kAlongHorizontal, field->horizontal);
    return picture >= 0 ? State{picture, true} : State{kNoTextPicture, false};
}

// Reads the axis that TextState does not: the horizontal code for vertical text, the vertical code
// otherwise.
JustifyBar::State JustifyBar::RowsState() {
    FIELD* field = ActiveGraphicDoc() ? CurrentTextField() : nullptr;
    if (!field)
        return State{kNoRowsPicture, false};
    const int picture = field->IsVertical() ? PictureOf(kRowsVertical, field->horizontal)
                                            : PictureOf(kRowsHorizontal, field->vertical);
    return picture >= 0 ? State{picture, true} : State{kNoRowsPicture, false};
}

// Starts from the button's present style, so flags other than the check ones survive. The picture
// is set only when it differs; otherwise the style alone is updated. An id that is not on the bar
// is ignored.
void JustifyBar::Show(UINT id, State state) {
    const int index = CommandToIndex(id);
    if (index < 0)
        return;
    UINT current_id = 0, style = 0;
    int picture = 0;
    GetButtonInfo(index, current_id, style, picture);
    const UINT wanted = state.checked ? (style | TBBS_CHECKBOX | TBBS_CHECKED) : (style & ~TBBS_CHECKED);
    if (picture != state.picture)
        SetButtonInfo(index, id, wanted, state.picture);
    else
        SetButtonStyle(index, wanted);
}

void JustifyBar::OnUpdateCmdUI(CCmdTarget* target, BOOL disable_if_no_handler) {
    // While the editor is busy the model is not read and the bar keeps its last look.
    if (EditorIsBusy())
        return;
    // The base update runs first, so that the states set below have the last word on the check
    // marks.
    CToolBar::OnUpdateCmdUI(target, disable_if_no_handler);
    Show(kLayerCommand, LayerState());
    Show(kTextCommand, TextState());
    Show(kRowsCommand, RowsState());
}

BOOL JustifyBar::OnCommand(WPARAM wparam, LPARAM lparam) {
    // Enter and Escape send these ids in dialog-style windows; here they hand the focus back to
    // the document.
    if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {
        ReturnFocusToDocument();
        return TRUE;
    }
    return CToolBar::OnCommand(wparam, lparam);
}

// Puts the popup on the inner side of a docked bar: right of a left bar, left of a right one,
// above a bottom one, and below it in any other case. A popup 120 wide beside a right bar that
// starts at 1000 goes to x 880. The text popup is also shifted along the bar, by 30 down or 31
// across.
POINT PlaceBesideJustifyBar(const RECT& bar, DWORD bar_style, SIZE popup, bool text_popup) {
    const int along = text_popup ? 30 : 0, across = text_popup ? 31 : 0;
    if (bar_style & CBRS_ALIGN_LEFT)
        return POINT{bar.right, bar.top + along};
    if (bar_style & CBRS_ALIGN_RIGHT)
        return POINT{bar.left - popup.cx, bar.top + along};
    return POINT{bar.left + across, (bar_style & CBRS_ALIGN_BOTTOM) ? bar.top - popup.cy : bar.bottom};
}

namespace {

// Needs the dialog's window to exist, since its real size decides the place. SWP_NOSIZE makes the
// two zero sizes ignored.
void PlacePopup(CDialog* popup, const RECT& bar, DWORD bar_style, bool text_popup) {
    RECT own{};
    popup->GetWindowRect(&own);
    const POINT at = PlaceBesideJustifyBar(bar, bar_style, SIZE{own.right - own.left, own.bottom - own.top}, text_popup);
    popup->SetWindowPos(nullptr, at.x, at.y, 0, 0, SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOZORDER);
}

}  // namespace

// ---- the rows' justification ----

TextJustifyPopup::TextJustifyPopup(CWnd* parent, const RECT& bar, DWORD bar_style)
    : CDialog(kTemplate, parent), _bar(bar), _bar_style(bar_style) {}

BOOL TextJustifyPopup::OnInitDialog() {
    for (size_t i = 0; i < kChoices.size(); ++i)
        _buttons[i].AttachWithCaptionBitmap(kChoices[i].id, this, kAttachStyle);
    CDialog::OnInitDialog();
    PlacePopup(this, _bar, _bar_style, true);
    const int current = CurrentHorizontalJustify();
    size_t marked = 0;  // "none" for any code without a button of its own
    // Starts at 1 because entry 0 is already the fallback.
    for (size_t i = 1; i < kChoices.size(); ++i)
        if (kChoices[i].code == current)
            marked = i;
    _buttons[marked].SetFocus();
    _buttons[marked].SendMessage(BM_SETCHECK, BST_CHECKED);
    // FALSE tells the dialog manager to leave the focus on the button chosen above.
    return FALSE;
}

// Any click on a choice closes the popup, but the command is issued only when there is a field and
// the code differs from the current one, so picking the marked button changes nothing.
BOOL TextJustifyPopup::OnCommand(WPARAM wparam, LPARAM lparam) {
    const UINT id = LOWORD(wparam);
    for (const Choice& choice : kChoices) {
        if (choice.id != id || HIWORD(wparam) != BN_CLICKED)
            continue;
        // The popup picks a horizontal code only, so the constant fills the vertical argument.
        if (CurrentTextField() && choice.code != CurrentHorizontalJustify())
            IssueCommand("justify_text", {IntArgument(choice.code), IntArgument(kKeepVertical)});
        EndDialog(IDOK);
        return TRUE;
    }
    return CDialog::OnCommand(wparam, lparam);
}

// ---- the layer's place ----

LayerJustifyPopup::LayerJustifyPopup(CWnd* parent, const RECT& bar, DWORD bar_style)
    : CDialog(kTemplate, parent), _bar(bar), _bar_style(bar_style) {}

// Shared by the buttons and the digit keys. `state` indexes kLayerPlacements, hence the 0 to 9
// limit. A state that already holds is not issued again, except 0, which always goes through when
// a document is active.
void LayerJustifyPopup::Choose(int state) {
    if (state < 0 || state > 9)
        return;
    KGEN_DOC* document = ActiveGraphicDoc();
    if (!document)
        return;
    if (state != 0 && document->GetJustifyState() == state)
        return;
    const LayerPlacement& place = kLayerPlacements[state];
    IssueCommand("justify_layer", {IntArgument(place.horizontal), IntArgument(place.vertical)});
}

BOOL LayerJustifyPopup::OnInitDialog() {
    for (size_t i = 0; i < _buttons.size(); ++i)
        _buttons[i].AttachWithCaptionBitmap(kFirst + UINT(i), this, kAttachStyle);
    CDialog::OnInitDialog();
    SetWindowText(LoadTranslatedString(ids::kTitlerLayerJustifyCaption));
    PlacePopup(this, _bar, _bar_style, false);
    KGEN_DOC* document = ActiveGraphicDoc();
    int state = document ? document->GetJustifyState() : 0;
    // The state also picks a button, so a value outside the ten falls back to the first one.
    if (state < 0 || state > 9)
        state = 0;
    JUSTIFY_BUTTON& current = _buttons[size_t(state)];
    current.SetFocus();
    current.SendMessage(BM_SETCHECK, BST_CHECKED);
    // Makes Enter confirm the present placement: with state 5 the default button is kFirst + 5.
    SetDefID(kFirst + UINT(state));
    return FALSE;
}

BOOL LayerJustifyPopup::OnCommand(WPARAM wparam, LPARAM lparam) {
    const UINT id = LOWORD(wparam);
    // Button ids run on from kFirst in the order of the states, so the difference is the state
    // itself.
    if (id >= kFirst && id < kFirst + _buttons.size() && HIWORD(wparam) == BN_CLICKED) {
        Choose(int(id - kFirst));
        EndDialog(IDOK);
        return TRUE;
    }
    return CDialog::OnCommand(wparam, lparam);
}

// Looks at keys before the dialog does, so a digit chooses and closes at once whichever button has
// the focus. A negative answer means the message is no placement digit, and it takes the usual
// way.
BOOL LayerJustifyPopup::PreTranslateMessage(MSG* msg) {
    if (const int digit = PlacementDigit(msg); digit >= 0) {
        Choose(digit);
        EndDialog(IDOK);
        return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

}  // namespace fw::titler
