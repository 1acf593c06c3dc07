// The editor frame's own tool bars (view mode, undo, style, font and justification), their
// place in the frame, their tips and kept visibility, the context menu of the bars, and the
// frame commands that the bars and the host's menus send.

#include <algorithm>
#include <cstdio>

#include "common/bitmap/xbitmap.h"
#include "platform/object/trace.h"
#include "platform/system/registry.h"
#include "platform/text/resource_library.h"
#include "platform/ui/help_viewer.h"
#include "platform/ui/menu.h"
#include "resources/command_ids.h"
#include "resources/string_ids.h"
#include "titler/control/control_module.h"
#include "titler/control/control_settings.h"
#include "titler/control/kiro_ctrl.h"
#include "titler/control/system_settings.h"
#include "titler/klang/perform.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/look.h"
#include "titler/model/look_table.h"
#include "titler/model/style_doc.h"
#include "titler/model/undoer.h"
#include "titler/ui/frame/doc_template.h"
#include "titler/ui/frame/folio_frame.h"
#include "titler/ui/frame/layouts.h"
#include "titler/ui/kit/mode_toolbar.h"
#include "titler/ui/kit/skin.h"
#include "titler/ui/kit/vertical_justify_popup.h"
#include "titler/ui/panels/editor_commands.h"
#include "titler/ui/panels/editor_texts.h"
#include "titler/ui/panels/editor_toolbars.h"
#include "titler/ui/panels/justify_bar.h"
#include "titler/ui/panels/look_edit_sheet.h"
#include "titler/ui/panels/preview_lists.h"
#include "titler/ui/view/graphic_doc_commands.h"
#include "titler/ui/view/kgen_view.h"

namespace fw::titler {

namespace {

// Each bar is made once by CreateBars and held in _bars. The other methods mostly reach the bars
// through Bars(), which leaves out a bar that was not made, so one failure does not stop the rest.
// Whether a bar is shown is kept only in its window's WS_VISIBLE bit: LoadBarState and ShowBar
// change it, while PlaceBars, SaveBarState and the menu's check marks read it. ReadBarRow has to
// run before PlaceBars for the skin's row to count. OnBarUpdate sets the look of a command and
// OnBarCommand carries it out; both return FALSE for an id they do not handle.
constexpr UINT kModeBarId = 0xE804, kUndoBarId = 0xE805, kStyleBarId = 0xE806, kFontBarId = 0xE807,
               kSpareBarId = 0xE808, kJustifyBarId = JustifyBar::kId;
constexpr UINT kUndoBarBitmap = 341, kStyleBarBitmap = 342, kFontBarBitmap = 343;
// WS_VISIBLE makes a new bar start shown; it stays so unless LoadBarState finds a kept value that
// hides it.
constexpr DWORD kBarStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC;
constexpr DWORD kTipBits = CBRS_TOOLTIPS | CBRS_FLYBY;
// The colour has red in its low byte: 0x82 is 130, 0xFF is 255, and blue is 0.
constexpr std::uint32_t kBarRowKey = 0x00FF82;  // red 130, green 255
constexpr int kBarGap = 4;
constexpr UINT kBarMenu = 189;

enum : UINT {
    kStillMode = 33220,
    kRollMode = 33221,
    kCrawlMode = 33222,
    kStillMode2 = 33223,
    kRemovedItem = 33224,
    kChooseTypeface = 33264,
    kChooseLook = 32779,
    kBold = ids::kCommandTitleBold,
    kItalic = ids::kCommandTitleItalic,
    kUnderline = ids::kCommandTitleUnderline,
    kFocusDocument = ids::kCommandTitlerActivate,
    kLayerJustify = 32782,
    kTextJustify = 32783,
    kRowsJustify = 32784,
    kUndoCommand = ids::kCommandUndo,
    kRedoCommand = ids::kCommandRedo,
    kStatusPane = 33301,
    kInsertPane = 33304,
    kBlankPane = 33305,
    kAbout = ids::kCommandAbout,
    kFileNew = ids::kCommandFileNew,
    kFileOpen = ids::kCommandFileOpen,
    kFileSave = ids::kCommandFileSave,
    kFileSaveAs = ids::kCommandFileSaveAs,
    kDisabled1 = 32770,
    kDisabled2 = 32773,
    kHelp = 57670,
    kToolTips = ids::kCommandTitlerToolTips,
    kNoCommand1 = 33369,
    kNoCommand2 = 33370,
    kEditLook = 33380,
    kMacroWindow = ids::kCommandTitlerMacroWindow
};
constexpr int kHelpContext = 10;

// Every id but roll and crawl counts as still, so kStillMode and kStillMode2 give the same kind.
int ModeOf(UINT id) { return id == kRollMode ? ModeToolBar::kRoll : id == kCrawlMode ? ModeToolBar::kCrawl : ModeToolBar::kStill; }

// Takes the pointer by reference to leave the field null: Bars() then skips the bar, and a second
// call does nothing. The window is destroyed before the delete so that its last messages still
// find a whole object.
template <class Bar>
void DestroyBar(Bar*& bar) {
    if (!bar)
        return;
    if (bar->m_hWnd)
        bar->DestroyWindow();
    delete bar;
    bar = nullptr;
}

// Gives a complete bar that the caller owns, or null with nothing left behind.
CToolBar* MakeBar(CWnd* frame, UINT id, UINT bitmap, std::initializer_list<UINT> buttons) {
    auto* bar = new CToolBar;
    XBitmap pictures;
    const std::vector<UINT> ids(buttons);
    // The steps run left to right and stop at the first failure; the window must exist before it
    // gets pictures and buttons.
    if (!bar->Create(frame, kBarStyle, id) || !pictures.Load(bitmap) || !bar->SetBitmap(&pictures) ||
        !bar->SetButtons(ids.data(), int(ids.size()))) {
        // When Create itself failed there may be no window to destroy, only the object to delete.
        if (bar->m_hWnd)
            bar->DestroyWindow();
        delete bar;
        return nullptr;
    }
    bar->EnableDocking(CBRS_ALIGN_ANY);
    return bar;
}

// The key under which the bars' visibility is kept: the control's settings key and the section.
std::string BarStateKey(const std::string& section) {
    // With base path "A" and section "B" the result is "A\B"; a base that already ends in a
    // backslash gets no second one. An empty base gives the section alone, which then lies
    // directly under HKEY_CURRENT_USER.
    std::string path = GetControlSettings().BasePath();
    if (!path.empty() && path.back() != '\\')
        path += '\\';
    return path + section;
}

// The id goes in as at least four upper-case hex digits: 0xE804 gives "BarE804". These names are
// the stored format, so a changed bar id or pattern loses the kept visibility. Even eight digits
// fit the buffer.
std::string BarValueName(UINT id) {
    char name[16];
    std::snprintf(name, sizeof name, "Bar%04X", id);
    return name;
}

// All documents of the editor show their state again.
void RefreshAllDocuments() {
    // The null sender means that no view is left out of the update. The registry may not exist yet
    // or any more.
    if (DocRegistry* registry = GetDocTemplateList())
        for (const auto& doc_template : registry->Templates())
            for (FOLIO_DOC* document : doc_template->Documents())
                document->UpdateAllViews(nullptr);
    // The module's two documents are told separately, whether or not a template lists them; one
    // found in both places is updated twice.
    KiroModule& module = KiroModule::Get();
    for (KGEN_DOC* document : {module.PreviewDocument(), module.ProgramDocument()})
        if (document)
            document->UpdateAllViews(nullptr);
    RequestEditorIdle();
}

}  // namespace

// Returns TRUE even when bars are missing: a failed bar is only traced and its field stays null,
// so code that uses _bars directly must test the field first.
BOOL FOLIO_FRAME::CreateBars() {
    // The spare bar of the set is not made: nothing of the editor puts buttons on it.
    auto* mode_bar = new ModeToolBar;
    // The field is set only after Create succeeds, so _bars.mode never points to a half-made bar.
    if (mode_bar->Create(this, kBarStyle, kModeBarId)) {
        _bars.mode = mode_bar;
    } else {
        if (mode_bar->m_hWnd)
            mode_bar->DestroyWindow();
        delete mode_bar;
    }
    _bars.undo = MakeBar(this, kUndoBarId, kUndoBarBitmap, {kUndoCommand, kRedoCommand});
    _bars.style = MakeBar(this, kStyleBarId, kStyleBarBitmap, {kChooseTypeface, kChooseLook, ID_SEPARATOR, kEditLook});
    _bars.font = MakeBar(this, kFontBarId, kFontBarBitmap, {kBold, kItalic, kUnderline});
    auto* justify = new JustifyBar;
    if (justify->Create(this)) {
        _bars.justify = justify;
    } else {
        if (justify->m_hWnd)
            justify->DestroyWindow();
        delete justify;
    }
    if (!_bars.mode || !_bars.undo || !_bars.style || !_bars.font || !_bars.justify)
        TracePrintf("FOLIO_FRAME - a tool bar could not be made\n");
    // Has to come after the bars are made, since it goes through Bars() and would find none
    // earlier.
    LoadBarState();
    return TRUE;
}

// The list is built in rising id order, and PlaceBars takes its left-to-right order from it. The
// casts give the braced list one element type. The pointers are good only until DestroyBars.
std::vector<CToolBar*> FOLIO_FRAME::Bars() const {
    std::vector<CToolBar*> bars;
    for (CToolBar* bar : {static_cast<CToolBar*>(_bars.mode), _bars.undo, _bars.style, _bars.font,
                          static_cast<CToolBar*>(_bars.justify)})
        if (bar && bar->m_hWnd)
            bars.push_back(bar);
    return bars;
}

// Gives null for an unknown id, for a bar that could not be made, and for the spare id 0xE808,
// which has no bar.
CToolBar* FOLIO_FRAME::Bar(UINT id) const {
    for (CToolBar* bar : Bars())
        if (UINT(bar->GetDlgCtrlID()) == id)
            return bar;
    return nullptr;
}

// The row is cleared first, so a null skin or one without the key colour leaves an empty row at
// 0,0 and not the row of an earlier skin.
void FOLIO_FRAME::ReadBarRow(PhotoshopDoc* skin) {
    _bar_row = RECT{0, 0, 0, 0};
    RECT r{};
    if (skin && skin->GetColorRect(kWindowReference, kBarRowKey, r))
        _bar_row = r;
}

void FOLIO_FRAME::PlaceBars() {
    // The shown bars stand side by side from the left of their row, in the order of their ids;
    // a bar that no longer fits starts a second line below the first.
    // The row stands below the view and grows with it.
    const int right = _bar_row.right + _view_grow.x;
    int x = _bar_row.left, y = _bar_row.top + _view_grow.y, line_height = 0;
    for (CToolBar* bar : Bars()) {
        // The style bit is tested and not IsWindowVisible, which would also be false while a
        // parent window is hidden and would leave every bar unplaced.
        if (!(bar->GetStyle() & WS_VISIBLE))
            continue;
        // These are screen coordinates, good here only for the size; the position set below is
        // relative to the frame.
        RECT own{};
        bar->GetWindowRect(&own);
        const int width = own.right - own.left, height = own.bottom - own.top;
        // For a row from 10 to 210 and bars 120 and 100 wide, the first stands at 10 and x moves
        // to 134; 134 + 100 passes 210, so the second starts a new line at 10. The test against
        // the left edge keeps a bar wider than the whole row from leaving an empty line above
        // itself.
        if (x > _bar_row.left && x + width > right) {
            x = _bar_row.left;
            y += line_height + kBarGap;
            line_height = 0;
        }
        bar->SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        bar->BringWindowToTop();
        x += width + kBarGap;
        // The tallest bar of a line decides how far down the next line starts.
        line_height = std::max(line_height, height);
    }
}

// Here IsWindowVisible is right: bars in a hidden frame need no update. FALSE keeps buttons that
// no handler answers from being greyed.
void FOLIO_FRAME::UpdateBars() {
    for (CToolBar* bar : Bars())
        if (bar->IsWindowVisible())
            bar->OnUpdateCmdUI(this, FALSE);
}

// The bar is shown or hidden before PlaceBars runs, because only shown bars get a place; the
// others then close the gap or make room. The repaint clears the spot a bar has left.
void FOLIO_FRAME::ShowBar(UINT id, BOOL show) {
    CToolBar* bar = Bar(id);
    if (!bar)
        return;
    bar->ShowWindow(show ? SW_SHOW : SW_HIDE);
    PlaceBars();
    Invalidate(TRUE);
}

// Changes just the two tip bits and leaves docking and sizing bits alone. The child frame list is
// asked for hidden frames too, so one shown later already has the right setting.
void FOLIO_FRAME::SetToolTips(BOOL on) {
    for (CToolBar* bar : Bars())
        bar->SetBarStyle(on ? bar->GetBarStyle() | kTipBits : bar->GetBarStyle() & ~kTipBits);
    // Child frames carry no bar of their own here, but one that does follows the setting too.
    for (CHILD_FRAME_LIST list(false, false, false); CHILD_FRAME* child = list.Next();)
        if (auto* bar = dynamic_cast<CToolBar*>(child->GetControlBar()))
            bar->SetBarStyle(on ? bar->GetBarStyle() | kTipBits : bar->GetBarStyle() & ~kTipBits);
}

// The style bar speaks for all bars, as SetToolTips switches them together. Without that bar the
// tooltips field keeps its value, and with a null state the visibility is still saved. Call this
// before DestroyBars: afterwards there are no bars to save.
void FOLIO_FRAME::SaveToolbarState(TOOLBARS* state) {
    if (state)
        if (CToolBar* style = Bar(kStyleBarId))
            state->tooltips = (style->GetBarStyle() & CBRS_TOOLTIPS) ? 1 : 0;
    SaveBarState(LoadTranslatedString(ids::kTitlerBarsSection));
}

void FOLIO_FRAME::SaveBarState(const std::string& section) {
    if (section.empty())
        return;
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, BarStateKey(section).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                       nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    // A bar that was not made is not written, so its earlier value stays in the registry.
    for (CToolBar* bar : Bars()) {
        // The bar's own style bit is stored, so saving while the frame is hidden does not record
        // every bar as hidden.
        const DWORD visible = (bar->GetStyle() & WS_VISIBLE) ? 1 : 0;
        RegSetValueEx(key, BarValueName(UINT(bar->GetDlgCtrlID())).c_str(), 0, REG_DWORD,
                      reinterpret_cast<const BYTE*>(&visible), sizeof visible);
    }
    RegCloseKey(key);
}

// Only shows or hides the bars; their positions must come from a later PlaceBars. With no key, as
// on a first run, they stay as created.
void FOLIO_FRAME::LoadBarState() {
    const std::string section = LoadTranslatedString(ids::kTitlerBarsSection);
    HKEY key = nullptr;
    if (section.empty() ||
        RegOpenKeyEx(HKEY_CURRENT_USER, BarStateKey(section).c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return;
    for (CToolBar* bar : Bars()) {
        // The size is set anew for each bar because the query overwrites it. A value that is
        // missing, too long or not a DWORD leaves the bar unchanged.
        DWORD visible = 1, size = sizeof visible, type = 0;
        if (RegQueryValueEx(key, BarValueName(UINT(bar->GetDlgCtrlID())).c_str(), nullptr, &type,
                            reinterpret_cast<BYTE*>(&visible), &size) == ERROR_SUCCESS &&
            type == REG_DWORD)
            bar->ShowWindow(visible ? SW_SHOW : SW_HIDE);
    }
    RegCloseKey(key);
}

void FOLIO_FRAME::DestroyBars() {
    DestroyBar(_bars.mode);
    DestroyBar(_bars.undo);
    DestroyBar(_bars.style);
    DestroyBar(_bars.font);
    DestroyBar(_bars.justify);
}

bool FOLIO_FRAME::OpenBarMenu(const MSG* msg) {
    // A right press on one of the frame's bars opens the bars' menu there.
    if (!msg || msg->message != WM_RBUTTONDOWN)
        return false;
    CToolBar* pressed = nullptr;
    // Only a press on the bar's own window matches; a control inside a bar has another window
    // handle and opens no menu here.
    for (CToolBar* bar : Bars())
        if (bar->m_hWnd == msg->hwnd)
            pressed = bar;
    if (!pressed)
        return false;
    // The popup belongs to this menu, so the menu has to live until TrackPopupMenu returns.
    CMenu menu;
    if (!menu.LoadMenu(kBarMenu))
        return false;
    CMenu* popup = menu.GetSubMenu(0);
    if (!popup)
        return false;
    // The casts to short keep the sign: a low word of 0xFFFE is -2, not 65534.
    POINT at{short(LOWORD(msg->lParam)), short(HIWORD(msg->lParam))};
    ::ClientToScreen(msg->hwnd, &at);
    // The menu's entries show the bars' state before it opens.
    for (int i = 0; i < int(popup->GetMenuItemCount()); ++i) {
        // A separator has id 0 and an entry that opens a submenu has -1; neither has a command to
        // update.
        const UINT id = popup->GetMenuItemID(i);
        if (id == 0 || id == UINT(-1))
            continue;
        // Passes the answers of OnBarUpdate on to the menu entry by its position. Texts are
        // ignored, so the entries keep the captions from the resource.
        struct MenuUi : CCmdUI {
            void SetCheck(int check) override { m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED)); }
            void Enable(BOOL on) override {
                m_bEnableChanged = true;
                m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
            }
            void SetText(const std::string&) override {}
        } ui;
        ui.m_nID = id;
        ui.m_nIndex = UINT(i);
        ui.m_pMenu = popup;
        ui.DoUpdate(this, FALSE);
    }
    popup->TrackPopupMenu(TPM_RIGHTBUTTON, at.x, at.y, this);
    return true;
}

// TRUE means the command is used up, even when there was nothing to act on; FALSE leaves it for
// others to handle. The document may be null, so each case that uses it tests it.
BOOL FOLIO_FRAME::OnBarCommand(UINT id) {
    KGEN_DOC* document = CurrentGraphicDoc();
    switch (id) {
    case kStillMode:
    case kRollMode:
    case kCrawlMode:
    case kStillMode2:
        // The bar shows the choice and the document takes it; with no title open only the bar
        // changes.
        if (_bars.mode)
            _bars.mode->SetKind(ModeOf(id));
        if (document)
            document->SetEffectKind(ModeOf(id));
        RequestEditorIdle();
        return TRUE;
    // These commands do nothing, but answering TRUE keeps them from going further.
    case kRemovedItem:
    case kNoCommand1:
    case kNoCommand2:
    case kFileOpen:
        return TRUE;
    case kChooseTypeface: {
        PrepareChooserList(PreviewGenerator::kTypefaces);
        PreviewListDialog chooser(PreviewGenerator::kTypefaces, nullptr);
        if (chooser.DoModal() == IDOK && !chooser.ChosenName().empty())
            if (STYLE_DOC* style = GetStyleDoc(false))
                style->ApplyFont(chooser.ChosenName(), 0);
        RequestEditorIdle();
        return TRUE;
    }
    case kChooseLook: {
        PrepareChooserList(PreviewGenerator::kLooks);
        PreviewListDialog chooser(PreviewGenerator::kLooks, nullptr);
        // Cancelling, or closing with no entry selected, changes nothing. The look is replaced
        // through the `look_replace` command and not by a direct call on the document.
        if (chooser.DoModal() == IDOK && chooser.SelectedIndex() >= 0)
            if (LOOK* look = GetLookTable().GetLook(chooser.SelectedIndex()))
                IssueCommand("look_replace", {ObjectArgument(look)});
        RequestEditorIdle();
        return TRUE;
    }
    case kBold:
    case kItalic:
        ToggleTextStyle(id == kBold);
        return TRUE;
    case kUnderline: ToggleUnderline(); return TRUE;
    case kFocusDocument:
        // Nothing happens while the frame itself has the focus. Otherwise EnsureFrame supplies the
        // title's child frame, making it if needed; with no document there is no child to focus.
        if (GetFocus() != this)
            if (CHILD_FRAME* child = document ? _channels.EnsureFrame(document) : nullptr)
                child->SetFocus();
        return TRUE;
    case kLayerJustify:
    case kTextJustify:
    case kRowsJustify: OpenJustifyPopup(id); return TRUE;
    case kAbout:
        if (_control)
            _control->AboutBox();
        return TRUE;
    case kFileNew:
        // The current title starts again empty.
        if (document) {
            document->OnNewDocument();
            document->UpdateAllViews(nullptr);
            RequestEditorIdle();
        }
        return TRUE;
    case kHelp: {
        // The help pages lie beside the program; a missing page is no error here.
        ui::ShowHelpPage(resources::Folder() + "/help", kHelpContext);
        return TRUE;
    }
    case kMacroWindow:
        // The macro window is shown (made when there is none) and made active.
        LAYOUT_LIST::ShowDocument(kDocMacro, 1, 1, kChannelEither, 1, 0, 0);
        return TRUE;
    case kToolTips:
        if (SETTINGS* settings = SETTINGS::Get()) {
            // The setting is changed first and then read back, so the bars follow what the
            // settings hold.
            settings->SetTooltips(!settings->GetTooltips());
            SetToolTips(settings->GetTooltips());
        }
        return TRUE;
    default:
        // Relies on the bar ids being consecutive with the justification bar's the highest. The
        // spare id falls in the range too and is used up without effect.
        if (id >= kModeBarId && id <= kJustifyBarId) {
            if (CToolBar* bar = Bar(id))
                ShowBar(id, !(bar->GetStyle() & WS_VISIBLE));
            return TRUE;
        }
        return FALSE;
    }
}

// Answers for both menu entries and bar buttons, so `ui` must not be null, while its menu may be.
// TRUE means the id was dealt with, even where nothing on it was changed.
BOOL FOLIO_FRAME::OnBarUpdate(UINT id, CCmdUI* ui) {
    KGEN_DOC* document = CurrentGraphicDoc();
    switch (id) {
    case kStillMode:
    case kRollMode:
    case kCrawlMode:
    case kStillMode2:
        ui->Enable(TRUE);
        // kStillMode2 maps to the same kind as kStillMode and is left out so that two entries are
        // not checked at once. The kind is read only once the box that shows it has a window.
        ui->SetCheck(id != kStillMode2 && _bars.mode && _bars.mode->KindBox().m_hWnd && _bars.mode->GetKind() == ModeOf(id));
        return TRUE;
    case kRemovedItem:
        if (ui->m_pMenu)
            ui->m_pMenu->DeleteMenu(id, MF_BYCOMMAND);
        return TRUE;
    case kNoCommand1:
    case kNoCommand2:
    case kFileOpen:
    case kFileSave:
    case kFileSaveAs:
        return TRUE;
    case kDisabled1:
    case kDisabled2:
        ui->Enable(FALSE);
        return TRUE;
    case kUndoCommand:
        ui->SetText(LoadTranslatedString(ids::kTitlerUndoMenu) + LoadTranslatedString(ids::kTitlerUndoKey));
        ui->Enable(UndoAvailable());
        return TRUE;
    case kRedoCommand: {
        UNDOER* undoer = KiroModule::Get().Undoer();
        ui->SetText(LoadTranslatedString(ids::kTitlerRedoMenu) + LoadTranslatedString(ids::kTitlerRedoKey));
        // Redo tests the closing state here, whereas for undo UndoAvailable covers it.
        ui->Enable(undoer && undoer->CanRedo() && _closing_state == 0);
        return TRUE;
    }
    case kStatusPane:
        // The && binds before the ?:, so with no document the short text is shown, and the pane is
        // disabled below.
        ui->SetText(LoadTranslatedString(document && GetStatusBarMode() ? ids::kTitlerStatusFull : ids::kTitlerStatusShort));
        ui->Enable(document != nullptr);
        return TRUE;
    case kInsertPane:
        ui->SetText(LoadTranslatedString(document && document->insert_mode ? ids::kTitlerInsertMode
                                                                            : ids::kTitlerOverwriteMode));
        ui->Enable(TRUE);
        return TRUE;
    case kBlankPane:
        ui->SetText("");
        ui->Enable(TRUE);
        return TRUE;
    case kBold:
    case kItalic: {
        const bool bold = id == kBold;
        ui->Enable(document && TypefaceOffersStyle(document, bold));
        // The member pointer picks which font flag is looked up. Only a state of exactly 1 sets
        // the check mark.
        ui->SetCheck(document && TextStyleState(document, bold ? &FONT::bold : &FONT::italic) == 1 ? 1 : 0);
        return TRUE;
    }
    case kUnderline: {
        STYLE_DOC* style = GetStyleDoc(false);
        LOOK* look = style ? style->LookSlot() : nullptr;
        bool underlined = false;
        // Underlining is not a font flag but a detail of the look, so the details are searched
        // until an UNDERLINE turns up. Without a style document or look the button is unchecked.
        for (int i = 0; look && i < look->GetDetailCount() && !underlined; ++i)
            underlined = dynamic_cast<UNDERLINE*>(look->GetDetail(i)) != nullptr;
        ui->SetCheck(underlined ? 1 : 0);
        return TRUE;
    }
    case kAbout:
        ui->SetText(LoadTranslatedString(ids::kTitlerAboutMenu) + KiroModule::ApplicationName() + "...");
        return TRUE;
    case kToolTips:
        ui->SetCheck(SETTINGS::Current() && SETTINGS::Current()->GetTooltips());
        return TRUE;
    default:
        // Unlike in OnBarCommand, the spare id is excluded here and gets FALSE. A bar that could
        // not be made is greyed and unchecked.
        if (id >= kModeBarId && id <= kJustifyBarId && id != kSpareBarId) {
            CToolBar* bar = Bar(id);
            ui->Enable(bar != nullptr);
            ui->SetCheck(bar && (bar->GetStyle() & WS_VISIBLE));
            return TRUE;
        }
        return FALSE;
    }
}

void FOLIO_FRAME::OpenJustifyPopup(UINT id) {
    // Without a justification bar the popups get an empty rectangle and top alignment.
    RECT bar{0, 0, 0, 0};
    DWORD bar_style = CBRS_ALIGN_TOP;
    if (_bars.justify && _bars.justify->m_hWnd) {
        _bars.justify->GetWindowRect(&bar);
        bar_style = _bars.justify->GetBarStyle();
    }
    if (id == kLayerJustify) {
        LayerJustifyPopup popup(this, bar, bar_style);
        popup.DoModal();
    } else if (id == kTextJustify) {
        TextJustifyPopup popup(this, bar, bar_style);
        popup.DoModal();
    } else {
        // The alignment bits are tested one after another, left, right, then bottom; with none of
        // them set, the popup docks as for a bar at the top.
        const VerticalJustifyPopup::Dock dock = (bar_style & CBRS_ALIGN_LEFT)     ? VerticalJustifyPopup::kDockLeft
                                                : (bar_style & CBRS_ALIGN_RIGHT)  ? VerticalJustifyPopup::kDockRight
                                                : (bar_style & CBRS_ALIGN_BOTTOM) ? VerticalJustifyPopup::kDockBottom
                                                                                  : VerticalJustifyPopup::kDockTop;
        VerticalJustifyPopup popup(this, bar, dock);
        popup.DoModal();
    }
    // Typing goes on in the title that was justified.
    ActivateDocument(0, 0);
    // This has to wait until the modal popup has closed, as the focus is in the popup until then.
    if (KGEN_DOC* document = CurrentGraphicDoc())
        if (CView* view = GetDocumentView(document); view && view->m_hWnd)
            view->SetFocus();
    // Runs however the popup was closed, since the results of DoModal are not looked at.
    RefreshAllDocuments();
}

}  // namespace fw::titler
