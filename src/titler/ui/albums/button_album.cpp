#include "titler/ui/albums/button_album.h"

#include "platform/ui/dataobject.h"
#include "resources/string_ids.h"
#include "titler/control/control_settings.h"
#include "titler/model/button_info.h"
#include "titler/model/kgen_doc.h"
#include "titler/ui/kit/ui_fonts.h"
#include "titler/ui/panels/custom_color_dialog.h"
#include "titler/ui/panels/editor_commands.h"
#include "titler/ui/panels/editor_texts.h"
#include "titler/ui/view/kgen_view.h"

namespace fw::titler {
namespace {

constexpr const char* kDragFormat = "KiroButtonList";
constexpr uint32_t kLinkBoxMarker = SkinColor(0, 170, 255);
constexpr UINT kCaptionFormat = DT_SINGLELINE | DT_VCENTER;
constexpr int kLinkBoxDrop = 120;
// The theme's secondary text.
constexpr COLORREF kCaptionInk = RGB(0x9A, 0xA1, 0xAE);

struct ButtonRow {
    const char* name;
    UINT id;
    uint32_t marker;
    uint32_t flags;
};
constexpr ButtonRow kBrowseRow{"ALBUM_BUTTON_BROWSE_BTN", KiroButtonAlbum::kBrowse, SkinColor(0, 190, 255),
                               DibButton::kToggle};
constexpr ButtonRow kHighlightsRow{"ALBUM_BUTTON_SHOW_HIGHLIGHT_BTN", KiroButtonAlbum::kShowHighlights,
                                   SkinColor(0, 160, 255), DibButton::kToggle};
constexpr ButtonRow kModeRows[] = {
    {"ALBUM_BUTTON_HIGHLIGHT_BTN1", KiroButtonAlbum::kHighlightMode0, SkinColor(0, 150, 255), DibButton::kToggle},
    {"ALBUM_BUTTON_HIGHLIGHT_BTN2", KiroButtonAlbum::kHighlightMode0 + 1, SkinColor(0, 140, 255), DibButton::kToggle},
    {"ALBUM_BUTTON_HIGHLIGHT_BTN3", KiroButtonAlbum::kHighlightMode0 + 2, SkinColor(0, 130, 255), DibButton::kToggle},
};
constexpr ButtonRow kActiveRow{"ALBUM_BUTTON_ACTIVE_BTN", KiroButtonAlbum::kActiveColour, SkinColor(0, 120, 255), 1};
constexpr ButtonRow kSelectedRow{"ALBUM_BUTTON_SELECTED_BTN", KiroButtonAlbum::kSelectedColour,
                                 SkinColor(0, 110, 255), 1};

struct CaptionRow {
    unsigned text;
    uint32_t marker;
};
constexpr CaptionRow kCaptions[] = {
    {ids::kTitlerButtonCaptionLink, SkinColor(50, 50, 50)},
    {ids::kTitlerButtonCaptionHighlight, SkinColor(60, 60, 60)},
    {ids::kTitlerButtonCaptionColours, SkinColor(70, 70, 70)},
};
constexpr unsigned kLinkTexts[] = {ids::kTitlerButtonLinkNone,  ids::kTitlerButtonLinkButton,
                                   ids::kTitlerButtonLinkFrame, ids::kTitlerButtonLinkPrevious,
                                   ids::kTitlerButtonLinkNext,  ids::kTitlerButtonLinkRoot};
constexpr std::int32_t kLinkTypes[] = {kButtonNone, kButtonOrdinary, kButtonThumbnail,
                                       kButtonPrevious, kButtonNext, kButtonRoot};

bool SameColour(KCOLOR* a, KCOLOR* b) { return a == b || (a && b && a->IsEqual(b)); }

}  // namespace

KiroButtonAlbum::KiroButtonAlbum(CWnd* parent)
    : KiroAlbum(kTemplate, parent), _active(new KCOLOR(0xFF00FF00u)), _selected(new KCOLOR(0xFFFF0000u)) {}

BOOL KiroButtonAlbum::OnInitDialog() {
    KiroAlbum::OnInitDialog();
    SetWindowText("KiroButtonAlbum");
    return TRUE;
}

void KiroButtonAlbum::SetPath(const std::string& path) {
    StorePath(path);
    GetControlSettings().SetButtonPath(path);
}

int KiroButtonAlbum::LinkItemOf(std::int32_t type) {
    for (int item = 1; item < int(std::size(kLinkTypes)); ++item)
        if (kLinkTypes[item] == type)
            return item;
    return 0;
}

std::int32_t KiroButtonAlbum::LinkTypeOf(int item) {
    return item >= 0 && item < int(std::size(kLinkTypes)) ? kLinkTypes[item] : kButtonNone;
}

BUTTON_INFO* KiroButtonAlbum::SelectedButton() {
    KGEN_DOC* document = ActiveGraphicDoc();
    DNODE* node = document ? document->CurrentNode() : nullptr;
    if (auto* letter = dynamic_cast<LETTER*>(node))
        node = letter->GetField();
    return node ? dynamic_cast<BUTTON_INFO*>(node->GetButtonInfo()) : nullptr;
}

BOOL KiroButtonAlbum::CreateContents() {
    CWaitCursor wait;
    ShowWindow(SW_HIDE);
    Dib picture;
    POINT offset{};
    PhotoshopDoc* skin = PlaceOnSkin(kSkinButton, picture, offset);
    if (!skin)
        return FALSE;
    RECT link{};
    skin->GetColorRect(kButtonReference, kLinkBoxMarker, link);
    const auto make = [&](DibButton& button, const ButtonRow& row) {
        button.CreateFromSkin(row.name, row.id, this, row.flags, skin, row.marker, offset, &picture);
    };
    make(_browse, kBrowseRow);
    make(_show_highlights, kHighlightsRow);
    for (std::size_t i = 0; i < _modes.size(); ++i)
        make(_modes[i], kModeRows[i]);
    make(_active_button, kActiveRow);
    make(_selected_button, kSelectedRow);
    CFont* font = GetUiFonts() ? GetUiFonts()->DialogFont() : nullptr;
    for (std::size_t i = 0; i < _captions.size(); ++i) {
        _captions[i].CreateFromSkin(kCaptions[i].text, WS_CHILD | WS_VISIBLE | kCaptionFormat, this, skin,
                                    kCaptions[i].marker, nullptr, &_background);
        _captions[i]._format = kCaptionFormat;
        _captions[i]._font = font;
        _captions[i]._text_colour = kCaptionInk;
    }
    _link_box.Create(WS_CHILD | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST,
                     RECT{link.left, link.top, link.right, link.bottom + kLinkBoxDrop}, this, kLinkBox);
    if (font)
        _link_box.SetFont(font);
    for (unsigned text : kLinkTexts)
        _link_box.AddString(LoadTranslatedString(text));
    _link_box.SetCurSel(1);
    _link_box.EnableWindow(TRUE);
    _link_box.ShowWindow(SW_SHOW);
    // One off what the title shows, so that the first update shows both.
    BUTTON_INFO* button = SelectedButton();
    _shown_mode = (button ? button->GetHighlightType() : 0) + 1;
    _shown_link = LinkItemOf(button ? button->GetButtonType() : kButtonNone) + 1;
    _active_button.SetColor(ColorRefOf(_active.get()));
    _selected_button.SetColor(ColorRefOf(_selected.get()));
    Update();
    _show_highlights.SetChecked(GetControlSettings().GetShowButtonHighlights() != 0);
    ShowWindow(SW_SHOW);
    UpdateWindow();
    _list.Create(this, kListId, kSkinButton, &offset, true);
    _thumbnail_size = CSize(_list.ThumbWidth(), _list.ThumbHeight());
    _contents_loaded = 1;
    return TRUE;
}

void KiroButtonAlbum::Update() {
    BUTTON_INFO* button = SelectedButton();
    const int link = LinkItemOf(button ? button->GetButtonType() : kButtonNone);
    if (link != _shown_link && _link_box.m_hWnd) {
        _link_box.SetCurSel(link);
        _link_box.EnableWindow(TRUE);
        _shown_link = link;
    }
    const std::int32_t type = button ? button->GetHighlightType() : 0;
    const int mode = type == 1 || type == 2 ? type : 0;
    if (mode != _shown_mode) {
        for (int i = 0; i < int(_modes.size()); ++i)
            if (_modes[std::size_t(i)].m_hWnd) {
                _modes[std::size_t(i)].SetChecked(i == mode);
                _modes[std::size_t(i)].EnableWindow(TRUE);
            }
        _shown_mode = mode;
    }
    KGEN_DOC* document = ActiveGraphicDoc();
    if (!document)
        return;
    KCOLOR* active = document->GetActiveColor();
    if (active && !SameColour(active, _active.get())) {
        _active = static_cast<KCOLOR*>(active->Duplicate());
        if (_active_button.m_hWnd)
            _active_button.SetColor(ColorRefOf(_active.get()));
    }
    KCOLOR* selected = document->GetSelectColor();
    if (selected && !SameColour(selected, _selected.get())) {
        _selected = static_cast<KCOLOR*>(selected->Duplicate());
        if (_selected_button.m_hWnd)
            _selected_button.SetColor(ColorRefOf(_selected.get()));
    }
}

int KiroButtonAlbum::UpdateFromDocument() {
    Update();
    return 0;
}

BOOL KiroButtonAlbum::Show(bool show) {
    if (!show) {
        ShowWindow(SW_HIDE);
        return TRUE;
    }
    const std::string saved = GetControlSettings().GetButtonPath();
    if (_path != saved) {
        StorePath(saved);
        Refill(nullptr);
        _contents_loaded = 1;
    }
    _previewing_active = 0;
    ShowWindow(SW_SHOW);
    return TRUE;
}

void KiroButtonAlbum::InvalidateView() {
    KGEN_DOC* document = ActiveGraphicDoc();
    if (!document)
        return;
    document->RefreshViews();
    if (KGEN_VIEW* view = GetDocumentView(document); view && view->m_hWnd)
        view->Invalidate(FALSE);
}

void KiroButtonAlbum::ReplaceButton(std::int32_t mode, std::int32_t link) {
    BUTTON_INFO* button = SelectedButton();
    if (!button)
        return;
    const std::int32_t new_mode = mode >= 0 ? mode : button->GetHighlightType();
    const std::int32_t new_link = link != kButtonAny ? link : button->GetButtonType();
    if (new_mode == button->GetHighlightType() && new_link == button->GetButtonType())
        return;
    KPTR<BUTTON_INFO> changed(static_cast<BUTTON_INFO*>(button->Duplicate()));
    changed->highlight_type = new_mode;
    changed->SetButtonType(new_link);
    IssueCommand("button_replace", {ObjectArgument(changed.get())});
}

void KiroButtonAlbum::PickHighlightColour(bool active) {
    KPTR<KCOLOR> copy(static_cast<KCOLOR*>((active ? _active : _selected)->Duplicate()));
    if (PickColor(copy.get())) {
        IssueCommand(active ? "set_button_active" : "set_button_select", {ObjectArgument(copy.get())});
        Update();
    }
    // Confirmed or not, the view shows the state whose colour was chosen.
    _previewing_active = active ? 1 : 0;
    InvalidateView();
}

BOOL KiroButtonAlbum::OnCommand(WPARAM wparam, LPARAM lparam) {
    const UINT id = LOWORD(wparam);
    switch (id) {
    case kBrowse: Browse(); return TRUE;
    case kShowHighlights: {
        const std::int32_t shown = GetControlSettings().GetShowButtonHighlights() ? 0 : 1;
        GetControlSettings().SetShowButtonHighlights(shown);
        _show_highlights.SetChecked(shown != 0);
        InvalidateView();
        return TRUE;
    }
    case kHighlightMode0:
    case kHighlightMode0 + 1:
    case kHighlightMode0 + 2:
        ReplaceButton(std::int32_t(id - kHighlightMode0), kButtonAny);
        Update();
        return TRUE;
    case kLinkBox:
        if (HIWORD(wparam) != CBN_SELCHANGE)
            return KiroAlbum::OnCommand(wparam, lparam);
        ReplaceButton(-1, LinkTypeOf(_link_box.GetCurSel()));
        Update();
        return TRUE;
    case kActiveColour: PickHighlightColour(true); return TRUE;
    case kSelectedColour: PickHighlightColour(false); return TRUE;
    default: return KiroAlbum::OnCommand(wparam, lparam);
    }
}

LRESULT KiroButtonAlbum::OnItemChanged(int item, UINT new_state, UINT) {
    return GivePictureToSelection(item, new_state);
}

LRESULT KiroButtonAlbum::OnDoubleClick() {
    const int item = _list.HitTest();
    if (item < 0)
        return 0;
    const std::string path = GetFolder() + _list.GetItemText(item);
    SetPath(path);
    KGEN_DOC* document = ActiveGraphicDoc();
    if (document && !document->HasSelection())
        document->AddMenuButtonFromFile(path);
    return 0;
}

bool KiroButtonAlbum::ApplySelectedToDocument() {
    KGEN_DOC* document = ActiveGraphicDoc();
    if (!document || _list.GetItemCount() == 0)
        return false;
    const int item = _list.GetSelection() >= 0 ? _list.GetSelection() : 0;
    return document->AddMenuButtonFromFile(GetFolder() + _list.GetItemText(item));
}

LRESULT KiroButtonAlbum::OnBeginDrag(int item) { return BeginDrag(item, RegisterClipboardFormat(kDragFormat)); }

}  // namespace fw::titler
