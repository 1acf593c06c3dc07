// The graphic view's keys: typing into the current text field, moving the text cursor, nudging
// selected text and layers with the arrows, deleting, spacing and sizing with Ctrl and the
// arrows, choosing and reordering layers, scrolling rolls and crawls, and cancelling drags.
// Every edit is a command issued with the user-command option.

#include <cmath>

#include "platform/ui/input.h"
#include "resources/command_ids.h"
#include "titler/control/control_module.h"
#include "titler/control/debug_options.h"
#include "titler/klang/command_calls.h"
#include "titler/model/dnode.h"
#include "titler/model/handles.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/preference.h"
#include "titler/model/text_edit.h"
#include "titler/ui/kit/cursors.h"
#include "titler/ui/view/kgen_scroll.h"
#include "titler/ui/view/kgen_view.h"
#include "titler/ui/view/view_support.h"

namespace fw::titler {

namespace {

constexpr std::uint32_t kUserCommand = kPerformNow;

enum : UINT {
    kKeyBack = 8, kKeyTab = 9, kKeyReturn = 13, kKeyShift = 16, kKeyControl = 17, kKeyMenu = 18, kKeyEscape = 27,
    kKeyPrior = 33, kKeyNext = 34, kKeyEnd = 35, kKeyHome = 36, kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39,
    kKeyDown = 40, kKeyInsert = 45, kKeyDelete = 46, kKeyOemPlus = 187, kKeyOemMinus = 189, kKeyClear = 12,
};
// The layer-order commands of the graphic document.
enum : UINT {
    kLayerForward = ids::kCommandTitleBringForward,
    kLayerToFront = ids::kCommandTitleToFront,
    kLayerToBack = ids::kCommandTitleToBack,
    kLayerBackward = ids::kCommandTitleSendBackward
};
// NextLayer passes the first two with kNoInt for the layer number, while kWhichLayer goes with a
// real number.
enum : int { kWhichNext = 1, kWhichPrevious = 2, kWhichLayer = 0 };
enum : int { kPinSw = 0, kPinNw = 3 };
enum : int { kDirectionDown = 6, kDirectionRight = 4 };
constexpr int kSizeFieldText = 45;

// Command arguments are typed values, so whole numbers and reals are wrapped apart: R(1) passes a
// real 1.0 where I(1) would pass a 32-bit integer.
KVAL I(int value) { return KVAL(std::int32_t(value)); }
KVAL R(double value) { return KVAL(value); }

// The high bit of GetKeyState means the key is held. The state belongs to the message being
// handled, not to the moment of the call, so a modifier let go meanwhile still counts.
bool KeyDown(int key) { return (::GetKeyState(key) & 0x8000) != 0; }

// The preference `cursor_unit`: nudges in frame-buffer pixels, else in screen units.
bool CursorUnitPixels() {
    // Without a preference object nudges go by pixels.
    const PREFERENCE* preference = PREFERENCE::Get();
    return !preference || preference->cursor_unit == kCursorPixels;
}

// The preference `aura_style`: Home and End swap their plain and Ctrl meanings.
bool AuraStyle() {
    const PREFERENCE* preference = PREFERENCE::Get();
    return preference && preference->aura_style != 0;
}

}  // namespace

// A missing document or current node ends as a null pointer, for which both casts give null, so
// the answer is then false.
bool KGEN_VIEW::IsText() const {
    KGEN_DOC* document = GetGraphicDoc();
    DNODE* current = document ? document->CurrentNode() : nullptr;
    return dynamic_cast<FIELD*>(current) || dynamic_cast<LETTER*>(current);
}

// A dialog-style parent would otherwise take Tab, Return, Escape and the arrows for its own
// navigation before OnKeyDown saw them.
UINT KGEN_VIEW::OnGetDlgCode() { return UINT(DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTTAB); }

void KGEN_VIEW::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    // During a drag Escape alone gets through; it reaches CancelDragKey by way of KeyCommand.
    if (IsDragActive() && key != kKeyEscape)
        return;
    // The four arrow codes run from 37 to 40 without a gap, so a range test finds them. The
    // hold-off set here lasts until OnKeyUp clears it.
    if (key >= kKeyLeft && key <= kKeyDown)
        KiroModule::Get().SetIdleHoldOff(true);
    // A modifier does nothing by itself. KeyCommand asks for its state when another key comes
    // down.
    if ((key >= kKeyShift && key <= kKeyMenu) || (key >= 212 && key <= 214)) {
        CScrollView::OnKeyDown(key, repeat, flags);
        return;
    }
    if (KeyCommand(key))
        RefreshNow();
    else
        CScrollView::OnKeyDown(key, repeat, flags);
}

// Keys pressed with Alt arrive here instead of in OnKeyDown. Escape is no exception during a drag.
void KGEN_VIEW::OnSysKeyDown(UINT key, UINT repeat, UINT flags) {
    if (IsDragActive())
        return;
    // Bit 0x100 marks an extended key. The separate arrow, paging and Insert keys have it and the
    // numeric keypad's do not, so Alt with the keypad stays with Windows for entering characters
    // by number, while Alt with the separate keys runs the view's commands.
    const bool extended = (flags & 0x100) != 0;
    if ((key >= kKeyShift && key <= kKeyMenu) || (key >= 96 && key <= 105) ||
        (!extended && (key == kKeyClear || (key >= kKeyPrior && key <= kKeyDown) || key == kKeyInsert))) {
        CScrollView::OnSysKeyDown(key, repeat, flags);
        return;
    }
    if (KeyCommand(key))
        RefreshNow();
    else
        CScrollView::OnSysKeyDown(key, repeat, flags);
}

// The release of any key ends the hold-off, not just that of an arrow.
void KGEN_VIEW::OnKeyUp(UINT key, UINT repeat, UINT flags) {
    KiroModule::Get().SetIdleHoldOff(false);
    CScrollView::OnKeyUp(key, repeat, flags);
}

// Returns whether the key was used; on false the callers hand it to CScrollView. The modifiers are
// tested in the order Alt, Shift, Ctrl and the first one held decides, so Ctrl+Shift+Tab acts as
// Shift+Tab. Ctrl+Shift with Home or End is singled out inside the Shift branch.
bool KGEN_VIEW::KeyCommand(UINT key) {
    KGEN_DOC* document = GetGraphicDoc();
    if (!document)
        return false;
    const bool alt = KeyDown(kKeyMenu), shift = KeyDown(kKeyShift), ctrl = KeyDown(kKeyControl);
    // The arrows leave before RunViewCommand because ArrowKey makes its own call to it.
    if (key >= kKeyLeft && key <= kKeyDown)
        return ArrowKey(key, alt, ctrl, shift);
    bool handled = false;
    // A return inside this block leaves the block only, so the refresh test below still runs. The
    // result comes back through `handled`, which is captured by reference.
    RunViewCommand([&] {
        if (alt) {
            switch (key) {
            case kKeyPrior: handled = NextLayer(true); break;
            case kKeyNext: handled = NextLayer(false); break;
            case kKeyInsert:
                // Outside text the key stays unhandled and goes on to the base class.
                if (IsText()) {
                    call_text_cursor(kUserCommand, Args({I(kCursorInsertRow), R(kNoReal), R(kNoReal), I(0), I(0)}));
                    handled = true;
                }
                break;
            case kKeyDelete: handled = DeleteToEnd(); break;
            case kKeyOemPlus: SendMessage(WM_COMMAND, kLayerToFront); handled = true; break;
            case kKeyOemMinus: SendMessage(WM_COMMAND, kLayerToBack); handled = true; break;
            default: break;
            }
            return;
        }
        if (shift) {
            if (ctrl && (key == kKeyEnd || key == kKeyHome)) {
                handled = HomeEnd(key, true, true);
                return;
            }
            switch (key) {
            case kKeyTab: handled = NextLayer(true); break;
            case kKeyReturn: handled = EnterAction(); break;
            case kKeyEnd:
            case kKeyHome: handled = HomeEnd(key, false, true); break;
            case kKeyOemPlus: SendMessage(WM_COMMAND, kLayerForward); handled = true; break;
            default: break;
            }
            return;
        }
        if (ctrl) {
            switch (key) {
            case kKeyPrior:
            case kKeyNext:
                // Ctrl with the paging keys scrolls sideways, which applies to a crawl. In other
                // documents the key is left unhandled.
                if (IsCrawl(document)) {
                    SendMessage(WM_HSCROLL, key == kKeyPrior ? SB_PAGELEFT : SB_PAGERIGHT, 0);
                    handled = true;
                }
                break;
            case kKeyEnd:
            case kKeyHome: handled = HomeEnd(key, true, false); break;
            case kKeyOemMinus: SendMessage(WM_COMMAND, kLayerBackward); handled = true; break;
            default: break;
            }
            return;
        }
        switch (key) {
        case kKeyBack: handled = DeleteBackward(); break;
        case kKeyTab: handled = NextLayer(false); break;
        case kKeyReturn: handled = EnterAction(); break;
        case kKeyEscape: handled = CancelDragKey(); break;
        case kKeyPrior:
            // In a roll the plain paging keys scroll; elsewhere they step through the layers like
            // Tab and Shift+Tab.
            if (document->IsRoll()) {
                SendMessage(WM_VSCROLL, SB_PAGEUP, 0);
                handled = true;
            } else {
                handled = NextLayer(true);
            }
            break;
        case kKeyNext:
            if (document->IsRoll()) {
                SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
                handled = true;
            } else {
                handled = NextLayer(false);
            }
            break;
        case kKeyEnd:
        case kKeyHome: handled = HomeEnd(key, false, false); break;
        case kKeyInsert:
            // The command takes the wanted state, not a toggle, so the opposite of the present
            // mode is sent: 0 when insert mode is on, 1 when it is off.
            call_insert(kUserCommand, Args({I(document->insert_mode ? 0 : 1)}));
            handled = true;
            break;
        case kKeyDelete: handled = DeleteForward(); break;
        default: break;
        }
    });
    if (handled && DEBUG_OPTIONS::Get().IdleSlice() == 0)
        RefreshNow();
    return handled;
}

// A current layer that is not selected, as while typing in it, is selected first, and only the
// next press moves on. With the cursor in layer 3, Tab asks for layer 3 by number; once that layer
// is selected, Tab asks for the next one. The document is used untested, since KeyCommand has
// checked it.
bool KGEN_VIEW::NextLayer(bool previous) {
    KGEN_DOC* document = GetGraphicDoc();
    LAYER* current = document->GetCurrentLayer();
    if (!current || current->IsSelected())
        call_layer_select(kUserCommand, Args({I(previous ? kWhichPrevious : kWhichNext), I(kNoInt)}));
    else
        call_layer_select(kUserCommand, Args({I(kWhichLayer), I(GetLayerNumber(current))}));
    return true;
}

// Selected items go first; without a selection the command is told to take a single letter.
// DeleteBackward differs in naming the previous one.
bool KGEN_VIEW::DeleteForward() {
    call_text_delete(kUserCommand, Args({I(GetGraphicDoc()->HasSelection() ? kSelectSelected : kSelectLetter)}));
    return true;
}

bool KGEN_VIEW::DeleteBackward() {
    call_text_delete(kUserCommand, Args({I(GetGraphicDoc()->HasSelection() ? kSelectSelected : kSelectPrevious)}));
    return true;
}

bool KGEN_VIEW::DeleteToEnd() {
    // A tab from the cursor on in its row makes the end the tab field's.
    bool tab_follows = false;
    // Without a current text field the search is skipped and the row's end is used.
    if (FIELD* field = CurrentTextField(false))
        for (LETTER* letter = field->CursorLetter(); letter; letter = letter->NextLetter()) {
            // The tab test comes before the row-end test, so a tab that is itself the last letter
            // of the row still counts.
            if (letter->Code() == 9) {
                tab_follows = true;
                break;
            }
            if (letter->EndsRow())
                break;
        }
    call_text_delete(kUserCommand, Args({I(tab_follows ? kSelectTabEnd : kSelectRowEnd)}));
    return true;
}

bool KGEN_VIEW::EnterAction() {
    if (!IsText())
        return false;
    // In insert mode Return breaks the row; in overwrite mode it only moves the cursor to the next
    // row and leaves the text as it is.
    if (GetGraphicDoc()->insert_mode)
        call_newline(kUserCommand, Args({KVAL(static_cast<KOBJ*>(nullptr)), KVAL(static_cast<KOBJ*>(nullptr)),
                                         R(0.0), R(0.0), I(1)}));
    else
        call_text_cursor(kUserCommand, Args({I(kCursorNextRow), R(kNoReal), R(kNoReal), I(0), I(0)}));
    return true;
}

bool KGEN_VIEW::HomeEnd(UINT key, bool ctrl, bool shift) {
    if (!IsText())
        return false;
    // Comparing ctrl with swap by != reverses the Ctrl key's meaning when the preference is on.
    // Plain Home gives kCursorRowBegin normally and kCursorHome when swapped; Ctrl+Home gives the
    // reverse. End follows the same pattern.
    const bool swap = AuraStyle();
    int direction;
    if (key == kKeyHome)
        direction = (ctrl != swap) ? kCursorHome : kCursorRowBegin;
    else
        direction = (ctrl != swap) ? kCursorEnd : kCursorRowEnd;
    call_text_cursor(kUserCommand, Args({I(direction), R(kNoReal), R(kNoReal), I(shift ? 1 : 0), I(0)}));
    return true;
}

// Returns true even when no branch below issues a command, so an arrow key does not reach the base
// class.
bool KGEN_VIEW::ArrowKey(UINT key, bool alt, bool ctrl, bool shift) {
    KGEN_DOC* document = GetGraphicDoc();
    if (!document)
        return true;
    const bool selection = document->HasSelection();
    const bool text = IsText();
    const bool pixels = CursorUnitPixels();
    // In screen units the step is a share of the screen's height for both axes: with a height of
    // 480 it is 0.96, or 9.6 with Shift. In pixels it is 1 or 10. The `pixel` argument tells the
    // commands which unit the number is in, so the two must change together.
    const double step = pixels ? (shift ? 10.0 : 1.0) : GetScreenBox().Height() * (shift ? 0.02 : 0.002);
    const int pixel = pixels ? 1 : 0;
    // Shrinking uses 1 / factor, so a press one way and a press back multiply to 1 and return to
    // the starting size.
    const double factor = shift ? 1.1 : 1.01;
    double x = 0, y = 0;
    switch (key) {
    case kKeyLeft: x = -step; break;
    case kKeyRight: x = step; break;
    // Title space has y growing upward, so Up is the positive step.
    case kKeyUp: y = step; break;
    default: y = -step; break;
    }
    RunViewCommand([&] {
        // The order of these cases matters. Alt moves a selection whatever the current node is; a
        // plain arrow moves it only when the current node is not text. Selected text with a plain
        // arrow therefore falls through to the cursor movement at the end.
        if (selection && (alt || (!text && !ctrl))) {
            call_position(kUserCommand, Args({R(x), R(y), I(kSelectSelected), I(pixel)}));
            return;
        }
        // With no selection, Alt in text moves what kSelectRowEnd covers from the cursor, not the
        // whole field.
        if (!selection && alt && text) {
            call_position(kUserCommand, Args({R(x), R(y), I(kSelectRowEnd), I(pixel)}));
            return;
        }
        if (selection && ctrl) {
            const int what = dynamic_cast<FIELD*>(document->CurrentNode()) ? kSizeFieldText : kSelectSelected;
            if (GetHandleMode() == kHandleSpacing) {
                if (key == kKeyLeft || key == kKeyRight) {
                    // The direction stays to the right for both keys; the sign of the amount tells
                    // tightening from widening.
                    call_kern(kUserCommand, Args({R(key == kKeyLeft ? -step : step), I(kDirectionRight),
                                                  I(kSelectSelected), I(pixel)}));
                    return;
                }
                call_leading(kUserCommand, Args({R(key == kKeyUp ? -step : step), I(kDirectionDown), I(1), I(pixel), I(1)}));
            }
            // The first factor is the overall one and the second the width alone. Left and Right
            // therefore change just the width, while Up and Down size the whole: Shift+Up passes
            // 1.1, 1, 1 and Shift+Right passes 1, 1.1, 1.
            switch (key) {
            case kKeyLeft: call_size(kUserCommand, Args({R(1), R(1 / factor), R(1), I(kPinNw), I(what)})); break;
            case kKeyRight: call_size(kUserCommand, Args({R(1), R(factor), R(1), I(kPinNw), I(what)})); break;
            case kKeyUp: call_size(kUserCommand, Args({R(factor), R(1), R(1), I(kPinSw), I(what)})); break;
            default: call_size(kUserCommand, Args({R(1 / factor), R(1), R(1), I(kPinSw), I(what)})); break;
            }
            return;
        }
        // Ctrl gets here only without a selection, and Alt not at all, because the cases above
        // have returned for them.
        if (text) {
            int direction;
            switch (key) {
            case kKeyLeft: direction = ctrl ? kCursorPrevWord : kCursorLeft; break;
            case kKeyRight: direction = ctrl ? kCursorNextWord : kCursorRight; break;
            case kKeyUp: direction = ctrl ? kCursorPrevRow : kCursorUp; break;
            default: direction = ctrl ? kCursorNextRow : kCursorDown; break;
            }
            call_text_cursor(kUserCommand, Args({I(direction), R(kNoReal), R(kNoReal), I(shift ? 1 : 0), I(0)}));
        }
    });
    if (DEBUG_OPTIONS::Get().IdleSlice() == 0)
        RefreshNow();
    return true;
}

BOOL KGEN_VIEW::PreTranslateMessage(MSG* msg) { return CScrollView::PreTranslateMessage(msg); }

void KGEN_VIEW::OnChar(UINT key, UINT repeat, UINT flags) {
    if (IsDragActive())
        return;
    ClearStatusIfAuto();
    KGEN_DOC* document = GetGraphicDoc();
    DNODE* current = document ? document->CurrentNode() : nullptr;
    // The window layer delivers characters as Unicode code points.
    const std::uint32_t code = key;
    // Backspace, Tab and Escape also arrive as characters after their key press, which KeyCommand
    // has already dealt with; leaving out codes below 32 keeps them from being typed. 127 is what
    // Ctrl+Backspace sends.
    const bool typeable = code >= 32 ? code != 127 : (code == 4 || code == 13);
    // TypeCode takes 16 bits, so a code point above 0xFFFF is refused here rather than cut to a
    // different character. A current node of another kind, such as a shape, does not take typing
    // either.
    if (!document || !typeable || code > 0xFFFF ||
        !(dynamic_cast<ROOT*>(current) || dynamic_cast<FIELD*>(current) || dynamic_cast<LETTER*>(current) || !current)) {
        CScrollView::OnChar(key, repeat, flags);
        return;
    }
    TypeCode(std::uint16_t(code));
}

// Expects a document, which OnChar has checked. The deletion or cursor move must come before the
// character, since either one settles where it lands. If the field itself is the current node,
// there is no cursor letter, so typing continues at its end.
void KGEN_VIEW::TypeCode(std::uint16_t code) {
    KGEN_DOC* document = GetGraphicDoc();
    RunViewCommand([&] {
        // A character typed over selected letters takes their place, as in any text field.
        if (FIELD::HasSelectedLetters(CurrentTextField(false)))
            call_text_delete(kUserCommand, Args({I(kSelectSelected)}));
        else if (dynamic_cast<FIELD*>(document->CurrentNode()))
            call_text_cursor(kUserCommand, Args({I(kCursorEnd), R(kNoReal), R(kNoReal), I(0), I(0)}));
        TypeCharacter(code);
    });
    RefreshNow();
}

}  // namespace fw::titler
