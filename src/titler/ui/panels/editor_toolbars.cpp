/*
 * Builds the editor's text and object tool bars from tables of buttons and keeps them in step with
 * the active title. KiroToolBar makes one button object per table row, creates or skins the
 * windows in CreateSkinControls, and offers setters that act only on a change. The two derived
 * bars turn button messages into commands, style changes or tool modes, then call UpdateButtons,
 * which reads the document, selection and style again. Button state therefore follows the title
 * and not the click. Both bars work without an open document, since the helpers at the top accept
 * null.
 */
#include "titler/ui/panels/editor_toolbars.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

#include "common/bitmap/xbitmap.h"
#include "titler/control/kiro_ctrl.h"
#include "titler/klang/frame.h"
#include "titler/klang/perform.h"
#include "platform/ui/gdi.h"
#include "resources/string_ids.h"
#include "titler/model/button_manager.h"
#include "titler/model/handles.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/style_doc.h"
#include "titler/render/typeface.h"
#include "titler/ui/albums/font_popup.h"
#include "titler/ui/albums/kiro_library.h"
#include "titler/ui/frame/folio_frame.h"
#include "titler/ui/kit/cursors.h"
#include "titler/ui/panels/editor_commands.h"
#include "titler/ui/panels/editor_texts.h"
#include "titler/ui/panels/justify_popups.h"
#include "titler/ui/panels/panel_host.h"
#include "titler/ui/view/graphic_doc_commands.h"
#include "titler/ui/view/kgen_view.h"

namespace fw::titler {
namespace {

// Colours that stand for areas of the skin: GetColorRect turns each into a rectangle, so these
// values have to match the skin's artwork.
constexpr uint32_t kToolBarArea = 0x0000C8;
constexpr uint32_t kTextBarArea = 0x00FFAA, kObjectBarArea = 0x00FFA0;
constexpr uint32_t kTypefaceListArea = 0x00FF64, kPopupAnchorArea = 0x00FF78, kSizeBoxArea = 0x00FF6E;
constexpr int kStepRepeat = 50;
constexpr int kDeleteSelection = 31;
constexpr int kClipboardSelection = 2;
constexpr int kUnderlinePosition = 2;

using Row = ToolButtonRow;
// The order of rows counts: a button is found through the index of its row, and CreateButtons
// takes the first button's window as the sign that it has already run. The first row must
// therefore be one that CreatedAtStart accepts.
const std::vector<Row> kTextRows = {
    {"StillButton", TextToolBar::kStill, 0xFF0A00, Row::kToggle},
    {"CrawlButton", TextToolBar::kCrawl, 0xFF1E00, Row::kToggle},
    {"RollButton", TextToolBar::kRoll, 0xFF1400, Row::kToggle},
    {"RevealButton", TextToolBar::kReveal, 0xFFFA00, Row::kToggle},
    {"MenuButton", TextToolBar::kMenu, 0xFF2800, Row::kToggle},
    {"Bold Button", TextToolBar::kBold, 0xFF0F00, Row::kToggle},
    {"Italic Button", TextToolBar::kItalic, 0xFF1900, Row::kToggle},
    {"Underline Button", TextToolBar::kUnderline, 0xFF2300, Row::kToggle},
    {"TOOLBAR_FONT_JUSTIFY_BTN", TextToolBar::kJustify, 0xFF2D00, Row::kPush},
    {"TOOLBAR_FONT_SIZE_UP_BTN", TextToolBar::kSizeUp, 0xFF4100, Row::kStep},
    {"TOOLBAR_FONT_SIZE_DN_BTN", TextToolBar::kSizeDown, 0xFF4B00, Row::kStep},
    {"TOOLBAR_FONT_LIST_BTN", TextToolBar::kFontList, 0xFF3700, Row::kPush},
};
// CreatedAtStart recognises "DeleteButton" by this name, so renaming the row also changes how its
// window is made.
const std::vector<Row> kObjectRows = {
    {"ArrowButton", ObjectToolBar::kArrow, 0xFF6E00, Row::kToggle},
    {"AddTextButton", ObjectToolBar::kAddText, 0xFF7800, Row::kToggle},
    {"AddRectangleButton", ObjectToolBar::kAddRectangle, 0xFF8C00, Row::kToggle},
    {"AddEllipseButton", ObjectToolBar::kAddEllipse, 0xFF8200, Row::kToggle},
    {"EnableKerningButton", ObjectToolBar::kKerning, 0xFFA000, Row::kToggle},
    {"EnableMovingButton", ObjectToolBar::kMoving, 0xFF9600, Row::kToggle},
    {"GroupButton", ObjectToolBar::kGroup, 0xFFAA00, Row::kToggle},
    {"UngroupButton", ObjectToolBar::kUngroup, 0xFFB400, Row::kToggle},
    {"AlignButton", ObjectToolBar::kAlign, 0xFFBE00, Row::kToggle},
    {"JustifyButton", ObjectToolBar::kJustify, 0xFFF000, Row::kNineCell},
    {"DeleteButton", ObjectToolBar::kDelete, 0xFFE600, Row::kToggle},
    {"PasteButton", ObjectToolBar::kPaste, 0xFFDC00, Row::kToggle},
    {"CopyButton", ObjectToolBar::kCopy, 0xFFD200, Row::kToggle},
    {"CutButton", ObjectToolBar::kCut, 0xFFC800, Row::kToggle},
};

// Every node of the title's tree, parents first.
template <class F>
void ForEachNode(KNODE* node, F&& visit) {
    // The next sibling is read after the visit and the descent, so a visitor must not remove or
    // move the node it is given. The starting node itself is not visited.
    for (KNODE* child = node->FirstChild(); child; child = child->Next()) {
        visit(child);
        ForEachNode(child, visit);
    }
}

// Lists the selected nodes in tree order. The pointers are plain ones into the tree, so use them
// before anything changes it; without a document or root the list is empty.
std::vector<DNODE*> SelectedNodes(KGEN_DOC* document) {
    std::vector<DNODE*> nodes;
    if (document && document->GetRoot())
        ForEachNode(document->GetRoot(), [&](KNODE* node) {
            if (auto* d = dynamic_cast<DNODE*>(node); d && d->IsSelected())
                nodes.push_back(d);
        });
    return nodes;
}

// Counts the layers that carry button info. Zero, also the answer without a document, is what the
// text bar takes to mean that the title is no menu.
int MenuButtonCount(KGEN_DOC* document) {
    int count = 0;
    if (document && document->GetRoot())
        ForEachNode(document->GetRoot(), [&](KNODE* node) {
            if (auto* layer = dynamic_cast<LAYER*>(node); layer && layer->GetButtonInfo())
                ++count;
        });
    return count;
}

bool AnySelectedLetter(KGEN_DOC* document) {
    const auto nodes = SelectedNodes(document);
    return std::any_of(nodes.begin(), nodes.end(), [](DNODE* node) { return dynamic_cast<LETTER*>(node) != nullptr; });
}

// The current node may be the field itself or a letter inside one; both lead to the field, and any
// other node gives null.
FIELD* CurrentField(KGEN_DOC* document) {
    DNODE* current = document ? document->CurrentNode() : nullptr;
    if (auto* field = dynamic_cast<FIELD*>(current))
        return field;
    if (auto* letter = dynamic_cast<LETTER*>(current))
        return letter->GetField();
    return nullptr;
}

// A text field that is selected or has its current letter set takes text styles.
bool HasStyleableText(KGEN_DOC* document) {
    FIELD* field = CurrentField(document);
    return field && (field->IsSelected() || field->CursorLetter() || AnySelectedLetter(document));
}

// Index, counted from 0, of the first underline that is not hidden, or -1 when there is none or
// the look is null.
int UnderlineIndex(LOOK* look) {
    for (int i = 0; look && i < look->GetDetailCount(); ++i)
        if (auto* underline = dynamic_cast<UNDERLINE*>(look->GetDetail(i)); underline && !underline->IsHidden())
            return i;
    return -1;
}

}  // namespace

void ToggleTextStyle(bool bold) {
    KGEN_DOC* document = ActiveGraphicDoc();
    if (!document || !HasStyleableText(document) || !TypefaceOffersStyle(document, bold))
        return;
    // Only text that has the style throughout is switched off. With a partly bold selection the
    // state is not 1, so the first click sends 1 and makes it all bold, and the next click sends
    // 0.
    const bool wholly = TextStyleState(document, bold ? &FONT::bold : &FONT::italic) == 1;
    IssueCommand(bold ? "bold" : "italic", {IntArgument(wholly ? 0 : 1)});
}

void ToggleUnderline() {
    STYLE_DOC* style = GetStyleDoc(false);
    LOOK* look = style ? style->LookSlot() : nullptr;
    const int index = UnderlineIndex(look);
    if (index >= 0) {
        // The command counts details from 1 while GetDetail counts from 0: an underline at index 1
        // is deleted as number 2.
        IssueCommand("detail_delete", {IntArgument(index + 1)});
        return;
    }
    std::string error;
    // The underline is first made as an object of its own and then handed to the insert command;
    // if no object comes back, the look stays as it is.
    KVAL made = k_execute_safe("underline", error);
    if (KOBJ* underline = k_object_or_null(&made))
        IssueCommand("detail_insert", {ObjectArgument(underline), IntArgument(kUnderlinePosition)});
}

// ---- the bar base ----

KiroToolBar::KiroToolBar(const std::vector<ToolButtonRow>& rows, uint32_t area_colour)
    : _rows(rows), _area_colour(area_colour) {
    // Only the button objects are made here, one per row and in the same order, so that
    // _buttons[i] belongs to _rows[i]. Their windows follow in CreateButtons or
    // CreateSkinControls, and until then m_hWnd is null.
    for (const ToolButtonRow& row : _rows) {
        if (row.kind == ToolButtonRow::kStep) {
            auto step = std::make_unique<StepButton>();
            step->SetRepeatInterval(kStepRepeat);
            _buttons.push_back(std::move(step));
        } else if (row.kind == ToolButtonRow::kNineCell) {
            _buttons.push_back(std::make_unique<TTTButton>());
        } else {
            _buttons.push_back(std::make_unique<DibButton>());
        }
    }
}

BOOL KiroToolBar::OnInitDialog() {
    SkinDialog::OnInitDialog();
    SetWindowText("KiroToolBar");
    return TRUE;
}

// Gives null for an id that is not on this bar. A button that is found may still lack its window,
// which is why the callers test m_hWnd as well.
DibButton* KiroToolBar::Button(UINT id) {
    for (std::size_t i = 0; i < _rows.size(); ++i)
        if (_rows[i].id == id)
            return _buttons[i].get();
    return nullptr;
}

// Rows refused here get their window later from CreateFromSkin instead of from CreateButtons.
// Derived bars can narrow the choice further.
bool KiroToolBar::CreatedAtStart(const ToolButtonRow& row) const {
    return row.kind != ToolButtonRow::kNineCell && std::string(row.name) != "DeleteButton";
}

BOOL KiroToolBar::CreateButtons() {
    // A window on the first button means an earlier call did the work, so setting up the bar again
    // does not create the windows twice.
    if (!_buttons.empty() && _buttons.front()->m_hWnd)
        return TRUE;
    bool made = true;
    for (std::size_t i = 0; i < _rows.size(); ++i)
        if (CreatedAtStart(_rows[i]))
            made &= _buttons[i]->Create(_rows[i].name, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 1, 1), this,
                                        _rows[i].id) != 0;
    return made;
}

// Sets the bar up from the editor skin, and may run again on a bar that already has its windows.
// Without a skin it fails before creating anything.
BOOL KiroToolBar::CreateSkinControls() {
    PhotoshopDoc* skin = GetSkinManager()->GetSkin(kSkinEditor);
    if (!skin)
        return FALSE;
    CreateButtons();
    RECT area{};
    skin->GetColorRect(kWindowReference, kToolBarArea, area);
    skin->GetColorRect(kWindowReference, _area_colour, _bar_rect);
    // Filled before the buttons are set up, because each of them is given the address of this
    // picture.
    skin->GetLayerImage(kBackgroundLayer, _background_picture, _bar_rect, 24);
    // The bar's place is taken relative to the tool bar area. With that area starting at (10, 20)
    // and the bar covering (60, 20) to (360, 50), the window goes to (50, 0) and is 300 wide and
    // 30 high.
    MoveWindow(_bar_rect.left - area.left, _bar_rect.top - area.top, _bar_rect.right - _bar_rect.left,
               _bar_rect.bottom - _bar_rect.top);
    ShowWindow(SW_SHOW);
    // Shifts skin coordinates to the bar's own: with the bar's left edge at 60, something at 75 in
    // the skin lands at 15 in the window.
    const POINT offset{-_bar_rect.left, -_bar_rect.top};
    for (std::size_t i = 0; i < _rows.size(); ++i) {
        const uint32_t flags = _rows[i].kind == ToolButtonRow::kToggle ? DibButton::kToggle : 1;
        // A button with a window only takes on the skin. The others are created from it: those
        // that CreatedAtStart left out, and any whose creation failed. On a later run these have
        // windows too and come through the first branch.
        if (_buttons[i]->m_hWnd)
            _buttons[i]->AttachSkin(flags, skin, _rows[i].colour, offset, &_background_picture);
        else
            _buttons[i]->CreateFromSkin(_rows[i].name, _rows[i].id, this, flags, skin, _rows[i].colour, offset,
                                        &_background_picture);
    }
    CreateExtras(skin, offset);
    return TRUE;
}

void KiroToolBar::OnPaint() {
    // Constructed even when there is no picture to draw: it marks the window as painted, and
    // without that the paint message would keep coming back.
    CPaintDC dc(this);
    if (_background_picture.IsValid()) {
        XBitmap picture(_background_picture);
        picture.Draw(&dc);
    }
}

// Leaves the button alone when it already has the wanted state, so UpdateButtons can run often
// without needless changes. An id without a button or window is ignored; the two setters below
// follow the same rule.
void KiroToolBar::SetChecked(UINT id, bool checked) {
    if (DibButton* button = Button(id); button && button->m_hWnd && button->IsChecked() != checked)
        button->SetChecked(checked);
}

void KiroToolBar::SetEnabled(UINT id, bool enabled) {
    // The window call answers a BOOL, so comparing it with 0 first makes it a real bool that can
    // be matched against the flag.
    if (DibButton* button = Button(id); button && button->m_hWnd && (button->IsWindowEnabled() != 0) != enabled)
        button->EnableWindow(enabled);
}

void KiroToolBar::SetShown(UINT id, bool shown) {
    if (DibButton* button = Button(id); button && button->m_hWnd && (button->IsWindowVisible() != 0) != shown)
        button->ShowWindow(shown ? SW_SHOW : SW_HIDE);
}

// Opens the popup that belongs to the button, placed by the button's rectangle on the screen.
// DoModal returns only when the popup has closed, so the caller goes on after the choice is made.
void KiroToolBar::OpenPopup(UINT id) {
    DibButton* button = Button(id);
    if (!button || !button->m_hWnd)
        return;
    CRect anchor;
    button->GetClientRect(&anchor);
    button->ClientToScreen(&anchor);
    // Ids of both bars are tested in one chain, so the two kJustify values have to differ;
    // otherwise the object bar would open the text popup.
    if (id == TextToolBar::kJustify) {
        TextJustifyDlg popup(anchor, nullptr);
        popup.DoModal();
    } else if (id == ObjectToolBar::kAlign) {
        AlignmentDlg popup(anchor, nullptr);
        popup.DoModal();
    } else if (id == ObjectToolBar::kJustify) {
        JustifyHorDlg popup(anchor, nullptr);
        popup.DoModal();
    }
}

// ---- the text bar ----

TextToolBar::TextToolBar() : KiroToolBar(kTextRows, kTextBarArea) {}

bool TextToolBar::CreatedAtStart(const ToolButtonRow& row) const {
    // The justification popup button, the size steps and the list button come from the skin.
    return KiroToolBar::CreatedAtStart(row) && row.id != kJustify && row.id != kSizeUp && row.id != kSizeDown &&
           row.id != kFontList;
}

void TextToolBar::CreateExtras(PhotoshopDoc* skin, POINT offset) {
    // Read before the early return, so that each set-up refreshes the anchor while the list and
    // the size box are made just once.
    skin->GetColorRect(kWindowReference, kPopupAnchorArea, _popup_anchor);
    if (_typefaces.m_hWnd)
        return;  // made at an earlier set-up
    _typefaces.CreateFromSkin(kFontList, this, skin, kTypefaceListArea,
                              WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, &offset);
    std::vector<std::string> names = FontList::Get().Names();
    // Sorted without regard to case, so "arial" stands before "Bodoni"; a plain comparison would
    // put every lower-case name after the capitals.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    for (const std::string& name : names)
        _typefaces.AddString(name);
    CRect size_area;
    skin->GetColorRect(kWindowReference, kSizeBoxArea, size_area);
    // The rectangle comes in skin coordinates and has to be moved into the bar's before the box is
    // created in it.
    size_area.OffsetRect(offset);
    _size_box.Create(this, size_area, kSizeBox, nullptr, "80");
    _size_box.SetRange(kMinSize, kMaxSize);
    _size_box.SetValue(kInitialSize);
}

// Steps by 2 and stays within the limits: 80 goes up to 82 or down to 78, both 3 and 2 go down to
// 1, and 1 stays at 1. Going up stops at kMaxSize.
int TextToolBar::SteppedSize(int n, bool up) {
    if (up)
        return std::min(n + 2, int(kMaxSize));
    return n >= 3 ? n - 2 : 1;
}

void TextToolBar::OnStepSize(UINT id) {
    // Steps start from the nearest whole size: 12.4 counts as 12 and steps up to 14, while 12.5
    // counts as 13 and steps up to 15.
    const int n = int(_size_box.GetValue() + 0.5);
    const int stepped = SteppedSize(n, id == kSizeUp);
    // At either end of the range nothing would change, so the style is not touched.
    if (stepped == n)
        return;
    _size_box.SetValue(stepped);
    if (STYLE_DOC* style = GetStyleDoc(false))
        style->ApplyFont("", stepped);
}

BOOL TextToolBar::OnCommand(WPARAM wparam, LPARAM lparam) {
    const UINT id = LOWORD(wparam), code = HIWORD(wparam);
    KGEN_DOC* document = ActiveGraphicDoc();
    switch (id) {
    case kStill:
    case kCrawl:
    case kRoll:
    case kReveal: {
        static constexpr int kKinds[] = {14, 16, 15, 17};
        const int kind = id == kReveal ? kKinds[0] : id == kCrawl ? kKinds[1] : id == kRoll ? kKinds[2] : kKinds[3];
        if (document)
            document->SetEffectKind(kind);
        // Runs without a document too, so that the checks are set from the title's actual state
        // after each click.
        UpdateButtons();
        RequestEditorIdle();
        return TRUE;
    }
    case kMenu:
        // A title without menu buttons becomes a menu through the button album; on a menu the
        // button only shows that it is one.
        if (MenuButtonCount(document) == 0)
            if (KiroLibrary* library = GetLibrary())
                library->NewMenu();
        UpdateButtons();
        return TRUE;
    case kBold:
    case kItalic:
        ToggleTextStyle(id == kBold);
        UpdateButtons();
        return TRUE;
    case kUnderline:
        ToggleUnderline();
        UpdateButtons();
        return TRUE;
    case kJustify: OpenPopup(id); return TRUE;
    case kFontList:
        // The typeface list and the button that opens the popup share this id, so the notification
        // code tells which of them is meant.
        if (code == LBN_KILLFOCUS) {
            // The pick counts when the list is left: it keeps its selection then.
            std::string name;
            // Leaving the list without a new pick must not apply the font again, so the name is
            // compared with the last one known.
            if (_typefaces.GetSelText(name) && name != _typeface) {
                if (STYLE_DOC* style = GetStyleDoc(false))
                    style->ApplyFont(name, 0);
                // Stored before UpdateButtons, which selects the list entry again whenever the
                // style's typeface differs from this name.
                _typeface = name;
                UpdateButtons();
                RequestEditorIdle();
            }
        } else if (code == BN_CLICKED) {
            KiroFontPopup* popup = KiroLibrary::FontPopup();
            FOLIO_FRAME* frame = FOLIO_FRAME::Get();
            // A popup that already exists is just shown again. Otherwise the frame is asked for
            // one, and only when there is no frame does the bar open its own at the anchor.
            if (!popup && frame) {
                frame->GetFontPopup();
            } else if (!popup) {
                popup = new KiroFontPopup(_popup_anchor, GetTopLevelParent());
                popup->Open();
            } else {
                popup->Show(true);
            }
        }
        return TRUE;
    default: return KiroToolBar::OnCommand(wparam, lparam);
    }
}

// Takes the messages that do not arrive as commands: the steps of the size buttons, and a size
// accepted in the box. For both, wparam is the control's id.
BOOL TextToolBar::OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    if (message == kMsgStep && (wparam == kSizeUp || wparam == kSizeDown)) {
        OnStepSize(UINT(wparam));
        *result = 0;
        return TRUE;
    }
    // An accepted size is applied as typed, without the rounding that the step buttons use. Focus
    // then goes back to the view, so that the next keys reach the title and not the box.
    if (message == kMsgEditAccepted && wparam == kSizeBox) {
        if (STYLE_DOC* style = GetStyleDoc(false))
            style->ApplyFont("", _size_box.GetValue());
        UpdateButtons();
        if (CWnd* view = FocusReturnWindow())
            view->SetFocus();
        *result = 0;
        return TRUE;
    }
    return KiroToolBar::OnWndMsg(message, wparam, lparam, result);
}

// Picks the hint from the checks and visibility of the buttons, not from the document's kind, so
// it must run after those have been set. A shown and checked menu button comes first, then still,
// roll and crawl; with none checked the text is cleared.
void TextToolBar::UpdateStatusText() {
    KGEN_DOC* document = ActiveGraphicDoc();
    DibButton* menu = Button(kMenu);
    if (menu && menu->m_hWnd && menu->IsChecked() && menu->IsWindowVisible()) {
        const int count = MenuButtonCount(document);
        if (!document || count == 0)
            return;
        // One button has a text of its own; for three, the number is put into the general text as
        // "3".
        ShowStatusText(count == 1 ? LoadTranslatedString(ids::kTitlerHintOneMenuButton)
                                  : FormatTranslatedString(ids::kTitlerHintMenuButtons, std::to_string(count)));
        return;
    }
    auto checked = [&](UINT id) { return Button(id) && Button(id)->m_hWnd && Button(id)->IsChecked(); };
    if (checked(kStill))
        ShowStatusText(LoadTranslatedString(ids::kTitlerHintStill));
    else if (checked(kRoll))
        ShowStatusText(LoadTranslatedString(ids::kTitlerHintRoll));
    else if (checked(kCrawl))
        ShowStatusText(LoadTranslatedString(ids::kTitlerHintCrawl));
    else
        ShowStatusText("");
}

// Brings the whole bar into line with the active document and style. The menu and movement buttons
// come first because the status text is read from them, then the text controls, and last the size
// and typeface of the style.
void TextToolBar::UpdateButtons() {
    KGEN_DOC* document = ActiveGraphicDoc();
    const int buttons = MenuButtonCount(document);
    // Compares with the count of the previous update, so the warning belongs to the step from one
    // button to none and does not come up at every update of a title without any.
    if (_menu_buttons == 1 && buttons == 0)
        ::MessageBox(m_hWnd, LoadTranslatedString(ids::kTitlerLastMenuButtonText),
                     LoadTranslatedString(ids::kTitlerLastMenuButtonCaption), MB_OK | MB_ICONWARNING);
    _menu_buttons = buttons;

    const int kind = document ? document->GetEffectKind() : kEffectStill;
    // Without a panel control, roll and crawl count as available.
    const bool moving = PanelControl() ? PanelControl()->RollAndCrawlEnabled() : true;
    SetShown(kCrawl, moving);
    SetShown(kRoll, moving);
    SetChecked(kCrawl, kind == kEffectCrawl);
    SetChecked(kRoll, kind == kEffectRoll);
    SetEnabled(kCrawl, buttons == 0);
    SetEnabled(kRoll, buttons == 0);
    // A menu is never shown as still: with two menu buttons and the still kind, the menu button is
    // checked, and still is unchecked and disabled along with roll and crawl.
    SetChecked(kStill, kind == kEffectStill && buttons == 0);
    SetEnabled(kStill, buttons == 0);
    if (document)
        SetShown(kReveal, false);
    SetShown(kMenu, MenuEditingEnabled());
    SetChecked(kMenu, buttons > 0);
    UpdateStatusText();

    const bool text = HasStyleableText(document);
    for (UINT id : {kUnderline, kJustify, kSizeUp, kSizeDown, kFontList})
        SetEnabled(id, text);
    if (!document) {
        SetEnabled(kBold, text), SetEnabled(kItalic, text);
        // The value -1 equals neither 0 nor 1, so the first update with a document again sets both
        // buttons, whatever they showed before.
        _bold_enabled = _italic_enabled = -1;
    }
    if (_typefaces.m_hWnd)
        _typefaces.EnableWindow(text);
    if (_size_box.m_hWnd)
        _size_box.EnableWindow(text);

    if (document) {
        const int bold = TextStyleState(document, &FONT::bold) == 1;
        const int italic = TextStyleState(document, &FONT::italic) == 1;
        // Needs both text that can take a style and a typeface that offers it, the same two
        // conditions ToggleTextStyle checks before it acts.
        const int can_bold = text && TypefaceOffersStyle(document, true);
        const int can_italic = text && TypefaceOffersStyle(document, false);
        if (bold != _bold_checked)
            SetChecked(kBold, bold), _bold_checked = bold;
        if (can_bold != _bold_enabled)
            SetEnabled(kBold, can_bold), _bold_enabled = can_bold;
        if (italic != _italic_checked)
            SetChecked(kItalic, italic), _italic_checked = italic;
        if (can_italic != _italic_enabled)
            SetEnabled(kItalic, can_italic), _italic_enabled = can_italic;
        STYLE_DOC* style = GetStyleDoc(false);
        const int underline = style && UnderlineIndex(style->LookSlot()) >= 0;
        if (underline != _underline_checked)
            SetChecked(kUnderline, underline), _underline_checked = underline;
    }
    if (STYLE_DOC* style = GetStyleDoc(false); style && style->FontSlot()) {
        FONT* font = style->FontSlot();
        // The small tolerance keeps the box from being rewritten when the two sizes differ only by
        // floating-point noise.
        if (_size_box.m_hWnd && std::fabs(_size_box.GetValue() - font->size) > 1e-9)
            _size_box.SetValue(font->size);
        // _typeface holds the name last matched with the style, not the entry now highlighted. A
        // change made elsewhere therefore reaches the list, while a pick the user has not yet left
        // is not overwritten by an update.
        if (_typefaces.m_hWnd && font->typeface != _typeface) {
            _typefaces.SelectString(font->typeface);
            _typeface = font->typeface;
        }
    }
}

// ---- the object bar ----

ObjectToolBar::ObjectToolBar() : KiroToolBar(kObjectRows, kObjectBarArea) {}

BOOL ObjectToolBar::OnCommand(WPARAM wparam, LPARAM lparam) {
    const UINT id = LOWORD(wparam);
    KGEN_DOC* document = ActiveGraphicDoc();
    switch (id) {
    case kArrow:
    case kAddText:
    case kAddRectangle:
    case kAddEllipse:
        // The creation tool is a mode of the editor and no change to the title, so it is set
        // directly and not through a command.
        if (document)
            SetCreationTool(id == kArrow ? kToolSelect : id == kAddText ? kToolField
                            : id == kAddRectangle ? kToolRectangle : kToolEllipse);
        UpdateButtons();
        return TRUE;
    case kKerning:
    case kMoving:
        if (document) {
            // Likewise only a mode, here of the handles, so the document is merely asked to
            // redraw.
            SetHandleMode(id == kKerning ? kHandleSpacing : kHandleSize);
            document->RequestRedraw(2);
        }
        UpdateButtons();
        return TRUE;
    case kGroup: IssueCommand("group", {}); UpdateButtons(); return TRUE;
    case kUngroup: IssueCommand("ungroup", {}); UpdateButtons(); return TRUE;
    case kAlign:
    case kJustify: OpenPopup(id); return TRUE;
    case kDelete: IssueCommand("text_delete", {IntArgument(kDeleteSelection)}); UpdateButtons(); return TRUE;
    case kPaste: IssueCommand("paste", {}); UpdateButtons(); return TRUE;
    case kCopy: IssueCommand("copy", {IntArgument(kClipboardSelection)}); UpdateButtons(); return TRUE;
    case kCut: IssueCommand("cut", {IntArgument(kClipboardSelection)}); UpdateButtons(); return TRUE;
    default: return KiroToolBar::OnCommand(wparam, lparam);
    }
}

// Sets the object bar from the tool, the selection and the document. All of these are read again
// on each call; only the justification state is remembered between calls.
void ObjectToolBar::UpdateButtons() {
    KGEN_DOC* document = ActiveGraphicDoc();
    const int tool = GetCreationTool();
    const bool may_add = document && document->CanAddLayer();
    // The loop compares the tool with the index, so this order must follow the numbers of the
    // creation tools: tool 2 checks kAddRectangle.
    static constexpr UINT kTools[] = {kArrow, kAddText, kAddRectangle, kAddEllipse};
    for (int i = 0; i < 4; ++i) {
        SetChecked(kTools[i], tool == i);
        SetEnabled(kTools[i], may_add);
    }
    const auto selected = SelectedNodes(document);
    const bool any = !selected.empty();
    const bool shapes = std::any_of(selected.begin(), selected.end(),
                                    [](DNODE* node) { return dynamic_cast<SHAPE*>(node) != nullptr; });
    // Spacing does not go with shapes, so selecting one switches the mode back to size. This comes
    // before the checks below, so that they show the new mode in the same update.
    if (shapes && GetHandleMode() == kHandleSpacing)
        SetHandleMode(kHandleSize);
    SetChecked(kMoving, GetHandleMode() == kHandleSize);
    SetEnabled(kMoving, any);
    SetChecked(kKerning, GetHandleMode() == kHandleSpacing);
    SetEnabled(kKerning, !shapes);
    // Aligning needs at least two selected nodes to line up with each other.
    SetEnabled(kAlign, selected.size() > 1);
    // Groups are the menu buttons the selected layers share.
    const bool shares = document && document->Buttons().SelectionSharesButton();
    const bool several = document && document->Buttons().SelectionHasSeveralButtons();
    SetChecked(kGroup, shares);
    SetEnabled(kGroup, shares || several);
    SetChecked(kUngroup, several);
    SetEnabled(kUngroup, shares);
    SetEnabled(kPaste, document && document->GetPasteKind() != 0);
    for (UINT id : {kCopy, kCut, kDelete})
        SetEnabled(id, any);
    if (document) {
        const int state = document->GetJustifyState();
        if (state != _justification) {
            _justification = state;
            // Button answers the base type; the cast reaches the nine-cell button that the
            // constructor made for this row.
            if (auto* nine = dynamic_cast<TTTButton*>(Button(kJustify)); nine && nine->m_hWnd)
                nine->MarkCell(RGB(47, 198, 168), state);
        }
        DNODE* current = document->CurrentNode();
        // A current letter is enough even when it is not selected, so justification stays
        // available while text is being edited; any other current node has to be selected.
        SetEnabled(kJustify, current && (current->IsSelected() || dynamic_cast<LETTER*>(current)));
    }
}

}  // namespace fw::titler
