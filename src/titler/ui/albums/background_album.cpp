#include "titler/ui/albums/background_album.h"

#include <cstring>

#include "platform/ui/dataobject.h"
#include "resources/string_ids.h"
#include "titler/control/control_settings.h"
#include "titler/klang/edit.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/ramp.h"
#include "titler/ui/albums/kiro_album.h"
#include "titler/ui/panels/custom_color_dialog.h"
#include "titler/ui/panels/editor_commands.h"
#include "titler/ui/panels/editor_texts.h"
#include "titler/ui/panels/gradient_dialog.h"
#include "titler/ui/panels/panel_host.h"

namespace fw::titler {
namespace {

constexpr const char* kDragFormat = "KiroBgdList";
constexpr int kClearGraphic = 3, kClearCurrent = -1;
constexpr int kCurrentDocument = -1, kPadAspect = 2, kScaleResolution = 0;

struct ButtonRow {
    const char* name;
    UINT id;
    uint32_t marker;
    uint32_t flags;
};
constexpr ButtonRow kButtons[] = {
    {"ALBUM_BGD_SOLID_BTN", KiroBgdAlbum::kSolidColour, SkinColor(0, 160, 255), 1},
    {"ALBUM_BGD_GRADIENT_BTN", KiroBgdAlbum::kGradientColour, SkinColor(0, 140, 255), 1},
    {"ALBUM_BGD_BROWSE_BTN", KiroBgdAlbum::kBrowse, SkinColor(0, 110, 255), 1},
    {"ALBUM_BGD_SOLID_CHK", KiroBgdAlbum::kSolidKind, SkinColor(0, 170, 255), DibButton::kToggle},
    {"ALBUM_BGD_GRADIENT_CHK", KiroBgdAlbum::kGradientKind, SkinColor(0, 150, 255), DibButton::kToggle},
    {"ALBUM_BGD_TRANSP_CHK", KiroBgdAlbum::kTransparentKind, SkinColor(0, 130, 255), DibButton::kToggle},
    {"ALBUM_BGD_PICTURE_CHK", KiroBgdAlbum::kPictureKind, SkinColor(0, 120, 255), DibButton::kToggle},
};

bool IsPictureShader(const SHADER* shader) {
    return shader && std::strcmp(shader->GetRuntimeClass()->m_lpszClassName, "TEXTURE") == 0;
}

std::string Lower(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

KiroBgdAlbum::KiroBgdAlbum(CWnd* parent) : KiroAlbum(kTemplate, parent) {}

BOOL KiroBgdAlbum::OnInitDialog() {
    KiroAlbum::OnInitDialog();
    SetWindowText("KiroBgdAlbum");
    return TRUE;
}

DibButton& KiroBgdAlbum::KindButton(int kind) {
    switch (kind) {
    case kSolid: return _solid_kind;
    case kGradient: return _gradient_kind;
    case kPicture: return _picture_kind;
    default: return _transparent_kind;
    }
}

bool KiroBgdAlbum::IsAlbumFile(const std::string& name) {
    const std::string lower = Lower(name);
    const auto dot = lower.find_last_of('.');
    if (dot != std::string::npos && (lower.substr(dot) == ".avi" || lower.substr(dot) == ".mpg"))
        return true;
    return KiroAlbum::IsAlbumFile(name);
}

std::string KiroBgdAlbum::FileFilter() { return LoadTranslatedString(ids::kTitlerBackgroundFilter); }

void KiroBgdAlbum::SetPath(const std::string& path) {
    StorePath(path);
    GetControlSettings().SetBackgroundPath(path);
}

int KiroBgdAlbum::DocumentBackgroundKind() {
    KGEN_DOC* document = ActiveGraphicDoc();
    if (!document)
        return -1;
    if (document->GetBackgroundMode() != 0)
        return kTransparent;
    SHADER* shader = document->GetBackgroundShader();
    if (dynamic_cast<KCOLOR*>(shader))
        return kSolid;
    if (dynamic_cast<RAMP*>(shader))
        return kGradient;
    if (IsPictureShader(shader))
        return kPicture;
    return -1;
}

void KiroBgdAlbum::SetKind(int kind) {
    if (kind == _shown_kind)
        return;
    if (_checked && _checked->m_hWnd)
        _checked->SetChecked(false);
    if (kind >= kTransparent && kind <= kPicture)
        _checked = &KindButton(kind);
    if (kind == kSolid)
        if (KGEN_DOC* document = ActiveGraphicDoc())
            if (auto* colour = dynamic_cast<KCOLOR*>(document->GetBackgroundShader())) {
                _solid = static_cast<KCOLOR*>(colour->Duplicate());
                if (_solid_button.m_hWnd)
                    _solid_button.SetColor(ColorRefOf(_solid.get()));
            }
    if (_checked && _checked->m_hWnd)
        _checked->SetChecked(true);
    _shown_kind = kind;
}

void KiroBgdAlbum::SelectDocumentPicture() {
    KGEN_DOC* document = ActiveGraphicDoc();
    SHADER* shader = document ? document->GetBackgroundShader() : nullptr;
    if (!IsPictureShader(shader))
        return;
    KVAL name_param;
    k_set_string("name", &name_param);
    const KVAL* name = kedit::extract(shader, &name_param, 0);
    if (!name || name->kind != kString)
        return;
    const std::string path = k_string(const_cast<KVAL*>(name));
    int current = _list.GetSelection();
    if (current < 0 && _list.GetItemCount() > 0)
        current = 0;
    if (current >= 0 && path == GetFolder() + _list.GetItemText(current))
        return;
    const int found = _list.FindItem(FileNameOf(path));
    if (found >= 0)
        _list.SelectItem(found, false);
}

void KiroBgdAlbum::LoadColorsFromDocument() {
    KGEN_DOC* document = ActiveGraphicDoc();
    SHADER* shader = document ? document->GetBackgroundShader() : nullptr;
    if (auto* colour = dynamic_cast<KCOLOR*>(shader))
        _solid = static_cast<KCOLOR*>(colour->Duplicate());
    else
        _solid = new KCOLOR(kSpaceRgb, 25, 25, 25, 100);
    if (auto* ramp = dynamic_cast<RAMP*>(shader)) {
        _corners = {static_cast<KCOLOR*>(KOBJ::Dup(ramp->top_left.get())),
                    static_cast<KCOLOR*>(KOBJ::Dup(ramp->top_right.get())),
                    static_cast<KCOLOR*>(KOBJ::Dup(ramp->bottom_left.get())),
                    static_cast<KCOLOR*>(KOBJ::Dup(ramp->bottom_right.get()))};
    } else {
        _corners = {new KCOLOR(kSpaceRgb, 100, 0, 0, 100), new KCOLOR(kSpaceRgb, 100, 0, 0, 100),
                    new KCOLOR(kSpaceRgb, 0, 0, 100, 100), new KCOLOR(kSpaceRgb, 0, 0, 100, 100)};
    }
    if (_solid_button.m_hWnd)
        _solid_button.SetColor(ColorRefOf(_solid.get()));
    if (_gradient_button.m_hWnd)
        _gradient_button.SetGradient(ColorRefOf(_corners[0].get()), ColorRefOf(_corners[1].get()),
                                     ColorRefOf(_corners[2].get()), ColorRefOf(_corners[3].get()));
    if (_updates_enabled) {
        const int kind = DocumentBackgroundKind();
        SetKind(kind);
        if (kind == kPicture)
            SelectDocumentPicture();
    }
}

void KiroBgdAlbum::ApplyGradient() {
    KPTR<RAMP> ramp = new RAMP(_corners[0].get(), _corners[1].get(), _corners[2].get(), _corners[3].get(), 100.0,
                               100.0, 100.0, false, 0.0, 0.0, 2.0, 2.0, nullptr, kGroupLetter);
    IssueCommand("background_shader", {ObjectArgument(ramp.get())});
}

void KiroBgdAlbum::ApplySolid() { IssueCommand("background_shader", {ObjectArgument(_solid.get())}); }

void KiroBgdAlbum::ReplaceBackground(const std::string& path) {
    CWaitCursor wait;
    IssueCommand("replace_background", {TextArgument(path), IntArgument(kCurrentDocument), IntArgument(kPadAspect),
                                        IntArgument(kScaleResolution)});
}

int KiroBgdAlbum::AdjustPathForAspect() {
    const std::string normal = LoadTranslatedString(ids::kTitlerBackgroundsFolder);
    const std::string wide = LoadTranslatedString(ids::kTitlerWideBackgroundsFolder);
    // Either folder name may stand in the path: a 16:9 path must find its way back to 4:3 too.
    const std::string from = "/" + (PanelAspectMode() == 1 ? normal : wide) + "/";
    const std::string to = "/" + (PanelAspectMode() == 1 ? wide : normal) + "/";
    if (normal.empty() || wide.empty() ||
        (_path.find("/" + normal + "/") == std::string::npos && _path.find("/" + wide + "/") == std::string::npos))
        return 0;
    std::string adjusted = _path;
    for (auto at = adjusted.find(from); at != std::string::npos; at = adjusted.find(from, at + to.size()))
        adjusted.replace(at, from.size(), to);
    SetPath(adjusted);
    return 1;
}

BOOL KiroBgdAlbum::CreateContents() {
    CWaitCursor wait;
    Dib picture;
    POINT offset{};
    PhotoshopDoc* skin = PlaceOnSkin(kSkinBackground, picture, offset);
    if (!skin)
        return FALSE;
    DibButton* buttons[] = {&_solid_button,  &_gradient_button,  &_browse,      &_solid_kind,
                            &_gradient_kind, &_transparent_kind, &_picture_kind};
    for (std::size_t i = 0; i < std::size(kButtons); ++i)
        buttons[i]->CreateFromSkin(kButtons[i].name, kButtons[i].id, this, kButtons[i].flags, skin, kButtons[i].marker,
                                   offset, &picture);
    _checked = &_transparent_kind;
    ShowWindow(SW_SHOW);
    _list.Create(this, kListId, kSkinBackground, &offset, true);
    _thumbnail_size = CSize(_list.ThumbWidth(), _list.ThumbHeight());
    SelectCurrentFile();
    LoadColorsFromDocument();
    _contents_loaded = 1;
    return TRUE;
}

BOOL KiroBgdAlbum::Show(bool show) {
    if (!show) {
        ShowWindow(SW_HIDE);
        return TRUE;
    }
    const std::string remembered = _path;
    StorePath(GetControlSettings().GetBackgroundPath());
    if (_path.empty())
        StorePath(GetControlSettings().GetBackgroundsFolder());
    AdjustPathForAspect();
    if (remembered != GetControlSettings().GetBackgroundPath() || _files.empty()) {
        Refill(nullptr);
        if (_path.empty())
            StorePath(GetControlSettings().GetBackgroundsFolder());
        _contents_loaded = 1;
    }
    ShowWindow(SW_SHOW);
    return TRUE;
}

int KiroBgdAlbum::UpdateFromDocument() {
    if (_updates_enabled) {
        const int kind = DocumentBackgroundKind();
        SetKind(kind);
        if (kind == kPicture)
            SelectDocumentPicture();
    }
    return 0;
}

BOOL KiroBgdAlbum::OnCommand(WPARAM wparam, LPARAM lparam) {
    switch (LOWORD(wparam)) {
    case kSolidColour: {
        _updates_enabled = 0;
        SetKind(kSolid);
        KPTR<KCOLOR> copy(static_cast<KCOLOR*>(_solid->Duplicate()));
        if (PickColor(copy.get())) {
            _solid = copy;
            _solid_button.SetColor(ColorRefOf(_solid.get()));
        }
        // Confirmed or not, choosing the button makes the colour the background.
        ApplySolid();
        _updates_enabled = 1;
        return TRUE;
    }
    case kGradientColour: {
        _updates_enabled = 0;
        SetKind(kGradient);
        RECT anchor{};
        _gradient_button.GetWindowRect(&anchor);
        GradientColorDlg dialog(_corners[0].get(), _corners[1].get(), _corners[2].get(), _corners[3].get(),
                                anchor.left, anchor.top, anchor.right, anchor.bottom, this);
        dialog.DoModal();
        if (dialog.IsChanged()) {
            for (int i = 0; i < 4; ++i)
                _corners[std::size_t(i)] = static_cast<KCOLOR*>(KOBJ::Dup(dialog.GetCornerColor(i)));
            _gradient_button.SetGradient(ColorRefOf(_corners[0].get()), ColorRefOf(_corners[1].get()),
                                         ColorRefOf(_corners[2].get()), ColorRefOf(_corners[3].get()));
        }
        ApplyGradient();
        _updates_enabled = 1;
        return TRUE;
    }
    case kBrowse: Browse(); return TRUE;
    case kSolidKind:
        if (_shown_kind != kSolid) {
            ApplySolid();
            SetKind(kSolid);
        }
        return TRUE;
    case kGradientKind:
        if (_shown_kind != kGradient) {
            ApplyGradient();
            SetKind(kGradient);
        }
        return TRUE;
    case kTransparentKind:
        if (_shown_kind != kTransparent) {
            IssueCommand("clear", {IntArgument(kClearGraphic), IntArgument(kClearCurrent)});
            SetKind(kTransparent);
        }
        return TRUE;
    case kPictureKind:
        if (_shown_kind != kPicture && ActiveGraphicDoc() && IsUsableFile(_path))
            ReplaceBackground(_path);
        return TRUE;
    default: return KiroAlbum::OnCommand(wparam, lparam);
    }
}

LRESULT KiroBgdAlbum::OnItemChanged(int item, UINT new_state, UINT) {
    if (!(new_state & LVIS_SELECTED) || item < 0)
        return 0;
    const std::string path = GetFolder() + _list.GetItemText(item);
    SetPath(path);
    if (ActiveGraphicDoc())
        ReplaceBackground(path);
    return 0;
}

LRESULT KiroBgdAlbum::OnDoubleClick() {
    const int item = _list.HitTest();
    if (item >= 0)
        ReplaceBackground(GetFolder() + _list.GetItemText(item));
    return 0;
}

LRESULT KiroBgdAlbum::OnBeginDrag(int item) { return BeginDrag(item, RegisterClipboardFormat(kDragFormat)); }

}  // namespace fw::titler
