// The editor frame's panels: the album library beside the view, the text and object tool bars
// and the font popup; their creation, placement, idle upkeep and the frame commands that reach
// them.

#include <algorithm>
#include <cmath>

#include "platform/object/trace.h"
#include "resources/command_ids.h"
#include "resources/dialog_ids.h"
#include "titler/ui/albums/font_popup.h"
#include "titler/ui/albums/kiro_library.h"
#include "titler/ui/frame/folio_frame.h"
#include "titler/ui/panels/editor_toolbars.h"
#include "titler/ui/panels/look_edit_sheet.h"

namespace fw::titler {

namespace {

constexpr UINT kToolBarTemplate = ids::kDialogTitlerToolBar;
// Album tabs the frame's commands select.
constexpr UINT kShowButtonsAlbum = ids::kCommandTitleButtonsAlbum,
               kShowLooksAlbum = ids::kCommandTitleLooksAlbum,
               kShowPicturesAlbum = ids::kCommandTitlePicturesAlbum,
               kShowBackgroundAlbum = ids::kCommandTitleBackgroundsAlbum;
constexpr UINT kEditLookCommand = 33380;

template <class Bar>
Bar* MakeBar(CWnd* parent) {
    auto* bar = new Bar;
    if (!bar->Create(kToolBarTemplate, parent)) {
        delete bar;
        return nullptr;
    }
    return bar;
}

template <class Panel>
void DestroyPanel(Panel*& panel) {
    if (!panel)
        return;
    if (panel->m_hWnd)
        panel->DestroyWindow();
    delete panel;
    panel = nullptr;
}

// Moves a child window of `parent` by `dx`, `dy`.
void ShiftChild(CWnd* parent, CWnd* child, LONG dx, LONG dy) {
    if (!child || !child->m_hWnd || (dx == 0 && dy == 0))
        return;
    CRect place;
    child->GetWindowRect(&place);
    parent->ScreenToClient(&place);
    child->SetWindowPos(nullptr, place.left + dx, place.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

void FOLIO_FRAME::GrowToClient() {
    // The frame is laid out for the skin's size; what it has beyond that goes to the view, which
    // keeps the skin's shape. The album column keeps its size at the right edge and the bars
    // below the view move down with it.
    CRect client;
    GetClientRect(&client);
    const LONG view_width = _view_rectangle.right - _view_rectangle.left;
    const LONG view_height = _view_rectangle.bottom - _view_rectangle.top;
    POINT grow{0, 0}, view_grow{0, 0};
    if (_skin_size.cx > 0 && _skin_size.cy > 0 && view_width > 0 && view_height > 0) {
        grow = POINT{std::max<LONG>(0, client.Width() - _skin_size.cx),
                     std::max<LONG>(0, client.Height() - _skin_size.cy)};
        const double scale = std::min(double(view_width + grow.x) / view_width, double(view_height + grow.y) / view_height);
        view_grow = POINT{std::clamp<LONG>(LONG(std::lround(view_width * scale)) - view_width, 0, grow.x),
                          std::clamp<LONG>(LONG(std::lround(view_height * scale)) - view_height, 0, grow.y)};
    }
    const LONG dx = grow.x - _grow.x;
    for (CWnd* panel : {static_cast<CWnd*>(_library), static_cast<CWnd*>(_text_bar), static_cast<CWnd*>(_object_bar)})
        ShiftChild(this, panel, dx, 0);
    _grow = grow;
    _view_grow = view_grow;
    _client.Stretch(_view_rectangle, _column, grow, view_grow);
    if (_reference_window.m_hWnd)
        _reference_window.MoveWindow(ViewRectangle());
}

BOOL FOLIO_FRAME::CreatePanels() {
    _library = new KiroLibrary(this);
    if (!_library->Create(KiroLibrary::kTemplate, this)) {
        TracePrintf("FOLIO_FRAME - the album library could not be made\n");
        delete _library;
        _library = nullptr;
    } else {
        SetLibrary(_library);
    }
    _text_bar = MakeBar<TextToolBar>(this);
    _object_bar = MakeBar<ObjectToolBar>(this);
    return _library && _text_bar && _object_bar;
}

void FOLIO_FRAME::SetupPanels() {
    // The panels take their places and pictures from the editor's skin, which Setup has loaded.
    if (_library) {
        _library->CreateContents();
        _library->SelectAlbum(kAlbumLooks);
    }
    for (KiroToolBar* bar : {static_cast<KiroToolBar*>(_text_bar), static_cast<KiroToolBar*>(_object_bar)})
        if (bar) {
            bar->CreateSkinControls();
            bar->UpdateButtons();
        }
}

void FOLIO_FRAME::ShowPanels() {
    // The panels lie over the client window, which fills the frame behind them.
    if (_library) {
        _library->Show(true);
        _library->BringWindowToTop();
    }
    for (KiroToolBar* bar : {static_cast<KiroToolBar*>(_text_bar), static_cast<KiroToolBar*>(_object_bar)})
        if (bar) {
            bar->ShowBar(true);
            bar->BringWindowToTop();
        }
}

KiroFontPopup* FOLIO_FRAME::GetFontPopup() {
    if (KiroFontPopup* open = KiroLibrary::FontPopup())
        return open;
    // The popup opens in the album column, which stands at the frame's right edge.
    RECT place = _popup_rectangle;
    place.left += _grow.x, place.right += _grow.x;
    auto* popup = new KiroFontPopup(place, this);  // the frame's until it closes
    if (!popup->Open()) {
        delete popup;
        return nullptr;
    }
    return popup;
}

void FOLIO_FRAME::UpdatePanels(int pass) {
    // After the documents' pending work the bars show the title's state.
    if (pass != 0)
        return;
    if (_text_bar && _text_bar->m_hWnd)
        _text_bar->UpdateButtons();
    if (_object_bar && _object_bar->m_hWnd)
        _object_bar->UpdateButtons();
    UpdateBars();
}

int FOLIO_FRAME::PanelIdle() {
    // The albums make the thumbnails that need the title model one a call; the worker decodes
    // files in the meantime and is woken whenever it has gone idle.
    int more = 0;
    if (_library && _library->m_hWnd && _library->IsWindowVisible()) {
        more |= _library->UpdateFromDocument();
        if (_library->IsWorkerIdle())
            _library->ResumeWorker();
    }
    return more;
}

BOOL FOLIO_FRAME::OnPanelCommand(UINT id) {
    switch (id) {
    case kShowButtonsAlbum:
    case kShowLooksAlbum:
    case kShowPicturesAlbum:
    case kShowBackgroundAlbum: {
        if (!_library)
            return TRUE;
        const unsigned kind = id == kShowButtonsAlbum  ? kAlbumButtons
                              : id == kShowLooksAlbum  ? kAlbumLooks
                              : id == kShowPicturesAlbum ? kAlbumPictures
                                                         : kAlbumBackground;
        _library->SelectAlbum(kind);
        return TRUE;
    }
    case kEditLookCommand: EditCurrentLook(this); return TRUE;
    default: return FALSE;
    }
}

void FOLIO_FRAME::DestroyLibraryAndPopup() {
    if (KiroFontPopup* popup = KiroLibrary::FontPopup()) {
        KiroLibrary::SetFontPopup(nullptr);
        if (popup->m_hWnd)
            popup->DestroyWindow();
        delete popup;
    }
    if (_library) {
        _library->StopWorker();
        if (GetLibrary() == _library)
            SetLibrary(nullptr);
        DestroyPanel(_library);
    }
}

void FOLIO_FRAME::DestroyPanels() {
    DestroyLibraryAndPopup();
    DestroyPanel(_text_bar);
    DestroyPanel(_object_bar);
}

}  // namespace fw::titler
