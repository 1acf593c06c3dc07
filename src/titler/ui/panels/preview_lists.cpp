/*
 * Draws thumbnails of typefaces and looks into image lists and shows them in a dialog to choose
 * from. PrepareChooserList must run before the dialog opens: it has Build collect the names and
 * fill the list with placeholders. The dialog then takes names and images from the one shared
 * generator, and its timer calls RenderNextIdle, which draws one entry at a time, the visible ones
 * first. RenderEntry lays out the sample letters in a small document, renders it and stores the
 * bitmap. The generator outlives the dialog, so finished thumbnails are there the next time.
 */
#include "titler/ui/panels/preview_lists.h"

#include <algorithm>
#include <strings.h>

#include "platform/ui/gdi.h"
#include "resources/string_ids.h"
#include "titler/control/system_settings.h"
#include "titler/klang/frame.h"
#include "titler/model/dnode.h"
#include "titler/model/geometry/tform.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/look_table.h"
#include "titler/model/presets_doc.h"
#include "titler/render/renderer.h"
#include "titler/render/typeface.h"
#include "titler/ui/albums/album_sample.h"
#include "titler/ui/albums/look_album.h"
#include "titler/ui/panels/editor_texts.h"

namespace fw::titler {
namespace {

constexpr double kFontSize = 80.0;
constexpr UINT_PTR kIdleTimer = 0x5052;
constexpr UINT kIdleMs = 10;
// Screens at least this wide let the dialog be maximised.
constexpr int kWideScreen = 1024;
constexpr int kThumbnailWidth = 64, kThumbnailHeight = 48;

// The sample's text box, y up from the thumbnail's centre.
DBOX SampleBox(int kind, int w, int h) {
    // For a 64 by 48 thumbnail the typeface box runs from -24 to 24 across and from 12 down to
    // -20, the look box from -14 to 14 and from 10 down to -10.
    if (kind == PreviewGenerator::kTypefaces)
        return DBOX{8 - w / 2.0, h / 2.0 - 12, w / 2.0 - 8, 4 - h / 2.0};
    return DBOX{18 - w / 2.0, h / 2.0 - 14, w / 2.0 - 18, 14 - h / 2.0};
}

// The rendered picture over the background, with its alpha cleared, as a bitmap of the list.
bool ToBitmap(const FBUF& buffer, COLORREF background, CBitmap& bitmap) {
    std::vector<std::uint32_t> pixels(std::size_t(buffer.Width()) * buffer.Height());
    // A COLORREF has red in its low byte, the pixels have blue there, so the two swap places.
    const std::uint32_t back = (std::uint32_t(GetRValue(background)) << 16) |
                               (std::uint32_t(GetGValue(background)) << 8) | GetBValue(background);
    for (int y = 0; y < buffer.Height(); ++y)
        for (int x = 0; x < buffer.Width(); ++x) {
            const std::uint32_t p = buffer.Row(y)[x];
            // The picture's colours are already multiplied by their alpha, so the background is
            // added with the rest of the weight. A channel of 128 at alpha 128 over 230 gives 128
            // + 230 * 127 / 255 = 242.
            const std::uint32_t keep = 255 - (p >> 24);
            std::uint32_t out = 0;
            for (int shift : {0, 8, 16})
                out |= std::min<std::uint32_t>(((p >> shift) & 0xFF) + ((back >> shift) & 0xFF) * keep / 255, 255)
                       << shift;
            pixels[std::size_t(y) * buffer.Width() + x] = out;
        }
    return bitmap.CreateBitmap(buffer.Width(), buffer.Height(), 1, 32, pixels.data()) != 0;
}

}  // namespace

PreviewGenerator::PreviewGenerator() : _background(GetSysColor(COLOR_HIGHLIGHT)) {}
PreviewGenerator::~PreviewGenerator() = default;

// Made on the first call and kept until the program ends, so both lists and their thumbnails are
// shared by all callers.
PreviewGenerator& GetPreviewGenerator() {
    static PreviewGenerator generator;
    return generator;
}

// The flags are empty until Build sizes them, so the range test also answers false for a list not
// built.
bool PreviewGenerator::IsRendered(int kind, int index) const {
    const auto& flags = kind == kTypefaces ? _typeface_rendered : _look_rendered;
    return index >= 0 && index < int(flags.size()) && flags[std::size_t(index)] != 0;
}

// A script that doesn't yield a look leaves _sample_look as it was; if that is null, RenderEntry
// sets no look on the field.
void PreviewGenerator::MakeSampleLook() {
    std::string error;
    KVAL made = k_execute_safe("look (face (rgb 0. 0. 0.))", error);
    if (auto* look = dynamic_cast<LOOK*>(k_object_or_null(&made)))
        _sample_look = look;
}

KPTR<FONT> PreviewGenerator::MakeFont(const std::string& name) const {
    KPTR<FONT> font = new FONT(name, kFontSize);
    font->width = 100;
    return font;
}

// Draws one entry and stores its image. Build must have set the names, sizes and flags, and index
// must lie within them. With replace the image takes the place of a placeholder; without it the
// image is appended, so entries must then come in order.
void PreviewGenerator::RenderEntry(int kind, int index, bool replace) {
    const int w = kind == kTypefaces ? _typeface_width : _look_width;
    const int h = kind == kTypefaces ? _typeface_height : _look_height;
    KPTR<FONT> font = kind == kTypefaces ? MakeFont(_typefaces[std::size_t(index)]) : _sample_font;
    KPTR<LOOK> look = kind == kTypefaces ? _sample_look : KPTR<LOOK>(GetLookTable().GetLook(index));
    // The document is made on first use and kept between entries; Release drops it.
    if (!_document) {
        _document = std::make_unique<KGEN_DOC>();
        _document->OnNewDocument();
    }
    // Clears away the previous entry's letters, or they would show in this thumbnail too.
    _document->SetRoot(nullptr);
    auto* field = new FIELD;
    const DBOX box = SampleBox(kind, w, h);
    field->SetFbox(KPTR<FBOX>(new FBOX(box.left, box.top, box.right, box.bottom)).get());
    if (look)
        field->SetLookSilently(look.get());
    field->SetFont(font.get());
    // The two letters, at whatever size the font gives them, shrink into the thumbnail's box,
    // keeping their shape, and stand in its middle.
    field->auto_size = kShrinkToFit;
    field->maintain_aspect = 1;
    field->horizontal = kJustifyCenter;
    field->vertical = kJustifyCenter;
    _document->GetRoot()->Attach(field, kAttachLastChild);
    for (char16_t c : _sample)
        if (c)
            field->Attach(new LETTER(std::uint16_t(c), font.get(), look.get(), 0, 0), kAttachLastChild);
    field->Reformat();

    MAT4 view;
    // Turns y-up coordinates from the centre into pixels from the top left: in 64 by 48 the point
    // (-24, 12) lands on (8, 12).
    view.SetScale(1, -1, 1);
    view.AddTranslate(w / 2.0, h / 2.0, 0);
    const RECT area{0, 0, w, h};
    KPTR<KGEN_RENDERER> renderer = new KGEN_RENDERER(_document.get(), nullptr, area, view, area, kClientThumbnail,
                                                     kRenderFull);
    renderer->AddDirtyBox(area);
    renderer->RenderToCompletion(false);
    CBitmap bitmap;
    if (!renderer->Target() || !ToBitmap(*renderer->Target(), _background, bitmap))
        return;
    CImageList& images = Images(kind);
    if (replace)
        images.Replace(index, &bitmap, nullptr);
    else
        images.Add(&bitmap, COLORREF(0));
    (kind == kTypefaces ? _typeface_rendered : _look_rendered)[std::size_t(index)] = 1;
    if (kind == kTypefaces && FontList::Get().Contains(_typefaces[std::size_t(index)]))
        TYPEFACE::PurgeAll();
}

void PreviewGenerator::Release() { _document.reset(); }

// Puts both lists back to not built, so the next PrepareChooserList starts afresh. The image lists
// go too, so no dialog may be showing them.
void PreviewGenerator::Clear() {
    Release();
    for (const int kind : {kTypefaces, kLooks})
        Images(kind).DeleteImageList();
    _typefaces.clear(), _looks.clear();
    _typeface_rendered.clear(), _look_rendered.clear();
    _typefaces_built = _looks_built = _typefaces_finished = _looks_finished = false;
    _next_typeface = _next_look = 0;
}

// Fills one list. The first render_now entries are drawn at once and the rest get the placeholder
// for RenderNextIdle to replace; 10 asked of a list of 3 draws 3. The other list's names and
// images stay as they are.
void PreviewGenerator::Build(int kind, int render_now, int width, int height, CBitmap* placeholder,
                             COLORREF background) {
    _background = background;
    MakeSampleLook();
    _sample = u"Aa";
    if (PRESETS_DOC* presets = GetPresetsDoc(false))
        if (FONT* first = presets->GetFont(1))
            _sample = FontSampleCharacters(first);
    std::vector<std::string>& names = kind == kTypefaces ? _typefaces : _looks;
    names.clear();
    int count = 0;
    if (kind == kTypefaces) {
        std::vector<std::string> typefaces = FontList::Get().Names();
        // Sorted without regard to case, as plain byte order would put lower-case names after all
        // the capitals.
        std::sort(typefaces.begin(), typefaces.end(),
                  [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
        names = typefaces;
        _typeface_width = width, _typeface_height = height;
    } else {
        // Kept in table order, because RenderEntry passes the index to GetLook.
        for (int i = 0; i < GetLookTable().GetCount(); ++i)
            names.push_back(GetLookTable().GetName(i));
        _look_width = width, _look_height = height;
        _sample_font = MakeSampleFont();
    }
    count = int(names.size());
    auto& flags = kind == kTypefaces ? _typeface_rendered : _look_rendered;
    // Must be sized before the loop, as RenderEntry marks its entry here.
    flags.assign(std::size_t(count), 0);
    CImageList& images = Images(kind);
    images.DeleteImageList();
    images.Create(width, height, ILC_COLOR32, count, 0);
    CBitmap fallback;
    if (!placeholder) {
        std::vector<std::uint32_t> grey(std::size_t(width) * height, GetSysColor(COLOR_BTNFACE));
        fallback.CreateBitmap(width, height, 1, 32, grey.data());
        placeholder = &fallback;
    }
    const int now = std::min(render_now, count);
    // Images go in by entry order, so that image i belongs to entry i; the dialog and the later
    // Replace rely on it.
    for (int i = 0; i < count; ++i) {
        if (i < now)
            RenderEntry(kind, i, false);
        else
            images.Add(placeholder, COLORREF(0));
    }
    (kind == kTypefaces ? _next_typeface : _next_look) = now;
    (kind == kTypefaces ? _typefaces_built : _looks_built) = true;
    (kind == kTypefaces ? _typefaces_finished : _looks_finished) = false;
    if (now == count)
        Release();
}

void PreviewGenerator::BuildTypefaceList(int render_now, int width, int height, CBitmap* placeholder,
                                         COLORREF background) {
    Build(kTypefaces, render_now, width, height, placeholder, background);
}

void PreviewGenerator::BuildLookList(int render_now, int width, int height, CBitmap* placeholder,
                                     COLORREF background) {
    Build(kLooks, render_now, width, height, placeholder, background);
}

// Draws at most one missing entry per call, so the dialog can handle input in between. Visible
// entries come first, then the one after the last drawn, then the first gap from the start. With
// 10 entries, 0 to 3 drawn and 5 to 7 visible, it takes 5 and sets next to 6. False means not
// built or nothing left.
bool PreviewGenerator::RenderNextIdle(int kind, int first_visible, int last_visible, int* rendered) {
    if (IsFinished(kind) || !IsBuilt(kind))
        return false;
    const int count = int(Names(kind).size());
    int& next = kind == kTypefaces ? _next_typeface : _next_look;
    int entry = -1;
    // With nothing in view the range comes as -1, -1 and this loop doesn't run.
    for (int i = std::max(0, first_visible); i <= last_visible && i < count && entry < 0; ++i)
        if (!IsRendered(kind, i))
            entry = i;
    if (entry < 0 && next < count && !IsRendered(kind, next))
        entry = next;
    for (int i = 0; i < count && entry < 0; ++i)
        if (!IsRendered(kind, i))
            entry = i;
    if (entry < 0) {
        (kind == kTypefaces ? _typefaces_finished : _looks_finished) = true;
        Release();
        return false;
    }
    RenderEntry(kind, entry, true);
    next = entry + 1 < count ? entry + 1 : 0;
    if (rendered)
        *rendered = entry;
    return true;
}

void PrepareLookPreviews(int render_now, int width, int height, CBitmap* placeholder, COLORREF value) {
    GetPreviewGenerator().BuildLookList(render_now, width, height, placeholder, value);
}

void PrepareChooserList(int kind) {
    PreviewGenerator& generator = GetPreviewGenerator();
    if (generator.IsBuilt(kind))
        return;
    // The samples stand on the light grey of the look sheet's preview: black typeface samples
    // and coloured looks both show on it, where a black ground would hide the typefaces, and no
    // entry looks chosen as one on the selection colour would.
    const COLORREF ground = RGB(0xE6, 0xE6, 0xE6);
    if (kind == PreviewGenerator::kTypefaces)
        generator.BuildTypefaceList(0, kThumbnailWidth, kThumbnailHeight, nullptr, ground);
    else
        PrepareLookPreviews(0, kThumbnailWidth, kThumbnailHeight, nullptr, ground);
}

// ---- the list dialog ----

int& PreviewListDialog::LastChosen(int kind) {
    // One remembered entry per kind, starting at the first. The reference lets OnOK store through
    // it.
    static int chosen[3] = {0, 0, 0};
    return chosen[kind == PreviewGenerator::kTypefaces ? 1 : 2];
}

PreviewListDialog::PreviewListDialog(int kind, CWnd* parent) : CDialog(kTemplate, parent), _kind(kind) {}

BOOL PreviewListDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    _list.SubclassDlgItem(kList, this);
    const bool typefaces = _kind == PreviewGenerator::kTypefaces;
    SetWindowText(LoadTranslatedString(typefaces ? ids::kTitlerTypefaceListCaption : ids::kTitlerLookListCaption));
    SetDlgItemText(kLabel, LoadTranslatedString(typefaces ? ids::kTitlerTypefaceListLabel : ids::kTitlerLookListLabel));
    PreviewGenerator& generator = GetPreviewGenerator();
    const auto& names = generator.Names(_kind);
    if (generator.IsBuilt(_kind))
        _list.SetImageList(&generator.Images(_kind), LVSIL_NORMAL);
    for (std::size_t i = 0; i < names.size(); ++i)
        _list.InsertItem(int(i), names[i], int(i));
    const int chosen = LastChosen(_kind);
    // The list may have become shorter since the last choice.
    if (chosen >= 0 && chosen < int(names.size())) {
        _list.SetItemState(chosen, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        _list.EnsureVisible(chosen, FALSE);
        _selected = chosen;
    }
    CenterWindow();
    // The size at opening is the smallest; the dialog may be maximised on wide screens only.
    CRect window, client;
    GetWindowRect(&window);
    // Measured before the saved placement is applied, or a large saved window would become the
    // minimum.
    _min_width = window.Width(), _min_height = window.Height();
    const bool wide = GetSystemMetrics(SM_CXSCREEN) >= kWideScreen;
    ModifyStyle(wide ? 0 : WS_MAXIMIZEBOX, WS_THICKFRAME | (wide ? WS_MAXIMIZEBOX : 0));
    GetClientRect(&client);
    _last_width = client.Width(), _last_height = client.Height();
    // Set before the saved box is applied: MoveWindow then goes through OnSize, which shifts the
    // buttons and the list from the size just noted.
    _initialised = true;
    // Where the user left it last time.
    if (SETTINGS* settings = SETTINGS::Current()) {
        const KBOX saved = settings->GetBrowserBox();
        // An empty box means there is no usable placement, and the dialog stays centred.
        if (saved.right > saved.left && saved.bottom > saved.top)
            MoveWindow(saved.left, saved.top, saved.right - saved.left, saved.bottom - saved.top);
        if (wide && settings->IsBrowserMaximized())
            ShowWindow(SW_MAXIMIZE);
    }
    _idle_timer = SetTimer(kIdleTimer, kIdleMs, nullptr);
    return TRUE;
}

void PreviewListDialog::RecordPlacement() {
    if (SETTINGS* settings = SETTINGS::Current())
        settings->RecordBrowserPlacement(this);
}

void PreviewListDialog::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    // The last size is kept, so coming back from minimised to the same size gives a difference of
    // 0.
    if (type == SIZE_MINIMIZED)
        return;
    if (_initialised) {
        // Growing from 400 by 300 to 460 by 340 moves the buttons by 60 and 40 and makes the list
        // that much larger; its top left corner stays.
        const int dx = cx - _last_width, dy = cy - _last_height;
        for (int id : {IDOK, IDCANCEL})
            if (CWnd* button = GetDlgItem(id)) {
                CRect r;
                button->GetWindowRect(&r);
                ScreenToClient(&r);
                button->MoveWindow(r.left + dx, r.top + dy, r.Width(), r.Height());
            }
        if (_list.m_hWnd) {
            CRect r;
            _list.GetWindowRect(&r);
            ScreenToClient(&r);
            _list.MoveWindow(r.left, r.top, std::max(0, r.Width() + dx), std::max(0, r.Height() + dy));
        }
        RecordPlacement();
    }
    _last_width = cx, _last_height = cy;
}

void PreviewListDialog::OnMove(int x, int y) {
    CDialog::OnMove(x, y);
    if (_initialised)
        RecordPlacement();
}

BOOL PreviewListDialog::OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    // The message also comes while the window is being created, before OnInitDialog has measured
    // it; the base handles it then.
    if (message == WM_GETMINMAXINFO && lparam && _min_width > 0) {
        auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
        info->ptMinTrackSize = POINT{_min_width, _min_height};
        info->ptMaxSize.x = 2 * _min_width;
        if (result)
            *result = 0;
        return TRUE;
    }
    return CDialog::OnWndMsg(message, wparam, lparam, result);
}

// The first and last entries whose cells show in the list's client area.
void VisibleRange(CListCtrl& list, int* first, int* last) {
    *first = -1, *last = -1;
    RECT client{};
    list.GetClientRect(&client);
    for (int i = 0; i < list.GetItemCount(); ++i) {
        RECT cell{};
        if (!list.GetItemRect(i, &cell, LVIR_BOUNDS))
            continue;
        // A cell that merely touches the edge doesn't count. With none in view both results stay
        // -1.
        if (cell.bottom > client.top && cell.top < client.bottom && cell.right > client.left &&
            cell.left < client.right) {
            if (*first < 0)
                *first = i;
            *last = i;
        }
    }
}

bool PreviewListDialog::IdleStep() {
    int rendered = -1, first = -1, last = -1;
    VisibleRange(_list, &first, &last);
    if (!GetPreviewGenerator().RenderNextIdle(_kind, first, last, &rendered))
        return false;
    RECT cell{};
    if (_list.GetItemRect(rendered, &cell, LVIR_BOUNDS))
        _list.InvalidateRect(&cell, FALSE);
    return true;
}

void PreviewListDialog::OnTimer(UINT_PTR id) {
    if (id == kIdleTimer) {
        // False from IdleStep means no work is left, so the timer stops.
        if (!IdleStep() && _idle_timer) {
            KillTimer(_idle_timer);
            _idle_timer = 0;
        }
        return;
    }
    CDialog::OnTimer(id);
}

BOOL PreviewListDialog::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    const auto* item = reinterpret_cast<const NMLISTVIEW*>(lparam);
    if (item && item->hdr.idFrom == kList) {
        if (item->hdr.code == LVN_ITEMCHANGED) {
            // When the selection moves, the old item's loss may be reported after the new item's
            // gain; comparing with _selected keeps that from clearing the new choice.
            if (item->uNewState & LVIS_SELECTED)
                _selected = item->iItem;
            else if (item->iItem == _selected)
                _selected = -1;
        } else if (item->hdr.code == NM_DBLCLK) {
            OnOK();
        }
    }
    return CDialog::OnNotify(wparam, lparam, result);
}

void PreviewListDialog::OnOK() {
    if (_idle_timer)
        KillTimer(_idle_timer), _idle_timer = 0;
    RecordPlacement();
    // Without a selection OK ends like Cancel, so a caller that gets IDOK has a chosen entry.
    if (_selected < 0) {
        EndDialog(IDCANCEL);
        return;
    }
    _chosen = _list.GetItemText(_selected, 0);
    LastChosen(_kind) = _selected;
    EndDialog(IDOK);
}

}  // namespace fw::titler
