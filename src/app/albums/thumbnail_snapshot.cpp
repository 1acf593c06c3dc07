#include "app/albums/thumbnail_snapshot.h"

#include <cmath>
#include <mutex>

#include "app/albums/tape_album.h"
#include "app/foundation/settings.h"
#include "app/media/assets/asset.h"
#include "app/model/clip.h"
#include "app/model/commands/album_commands.h"
#include "app/model/scene.h"
#include "app/shell/app_services.h"
#include "app/shell/astring.h"
#include "app/shell/player/player.h"
#include "app/uikit/fonts.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "app/views/snapshot_comment_edit.h"
#include "platform/ui/gdi.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

RECT Relative(const RECT& r, const RECT& origin) {
    return RECT{r.left - origin.left, r.top - origin.top, r.right - origin.left, r.bottom - origin.top};
}

// The keys of one cell class's table.
struct LookKeys {
    COLORREF origin, thumbnail, bar, mark, motion_mark, frame, frame_selected, shortcut_frame, shortcut_selected,
        bar_fill;
};

// Cuts the image at the box of `key` out of the image layer; a missing box leaves it empty.
void CutImage(Skin& skin, int aspect, COLORREF key, Dib& image) {
    if (!key) return;
    RECT box{};
    if (!skin.GetLayerRect(ThumbnailSnapshot::ReferenceLayerOf(aspect), key, box) || Width(box) <= 0) return;
    skin.GetLayerImage(ThumbnailSnapshot::ImageLayer(aspect), image, box, 24, false);
}

// Loads one row of a table; a row already loaded is kept.
void LoadRow(Skin& skin, int aspect, const LookKeys& keys, ThumbnailLook& row) {
    if (row.frame.IsValid()) return;
    const char* reference = ThumbnailSnapshot::ReferenceLayerOf(aspect);
    skin.GetLayerRect(reference, keys.origin, row.origin);
    skin.GetLayerRect(reference, keys.thumbnail, row.thumbnail);
    skin.GetLayerRect(reference, keys.bar, row.bar);
    skin.GetLayerRect(reference, keys.mark, row.mark);
    if (keys.motion_mark) skin.GetLayerRect(reference, keys.motion_mark, row.motion_mark);
    CutImage(skin, aspect, keys.frame, row.frame);
    CutImage(skin, aspect, keys.frame_selected, row.frame_selected);
    CutImage(skin, aspect, keys.shortcut_frame, row.shortcut_frame);
    CutImage(skin, aspect, keys.shortcut_selected, row.shortcut_frame_selected);
    CutImage(skin, aspect, keys.bar, row.bar_image);
    CutImage(skin, aspect, keys.bar_fill, row.bar_fill);
    CutImage(skin, aspect, keys.mark, row.mark_image);
    CutImage(skin, aspect, keys.motion_mark, row.motion_mark_image);
    const RECT origin = row.origin;
    for (RECT* r : {&row.thumbnail, &row.bar, &row.mark, &row.motion_mark})
        if (Width(*r) > 0) *r = Relative(*r, origin);
    if (Width(row.bar) > 0 && Height(row.bar) > 0) row.bar_work.Create(Width(row.bar), Height(row.bar), 24);
}

struct Looks {
    std::mutex lock;
    std::array<ThumbnailLook, 2> rows;
};

Looks& SmallLooks() {
    static Looks looks;
    return looks;
}

Looks& LargeLooks() {
    static Looks looks;
    return looks;
}

bool LoadTable(Skin& skin, Looks& looks, const LookKeys& keys) {
    if (!skin.IsLoaded()) return false;
    std::lock_guard guard(looks.lock);
    for (int aspect = 0; aspect < 2; ++aspect) LoadRow(skin, aspect, keys, looks.rows[aspect]);
    return true;
}

RefPtr<Dib> NewThumbnailBuffer(const RECT& rect) {
    RefPtr<Dib> buffer = new Dib;
    if (Width(rect) > 0 && Height(rect) > 0) buffer->Create(Width(rect), Height(rect), 32);
    return buffer;
}

}  // namespace

// ---- The thumbnail cell -----------------------------------------------------------------------------

bool ThumbnailSnapshot::CreateFromSkin(CWnd* parent, Skin& skin, const std::string& reference, uint32_t reference_key,
                                       uint32_t window_key, const Dib& background, UINT id) {
    _aspect = 0;
    if (!AlbumSnapshot::CreateFromSkin(parent, skin, reference, reference_key, window_key, background, id)) return false;
    _thumbnail = NewThumbnailBuffer(GetThumbnailRect());
    return true;
}

void ThumbnailSnapshot::SetAspect(int aspect) {
    if (aspect == _aspect) return;
    _aspect = aspect;
    _thumbnail = NewThumbnailBuffer(GetThumbnailRect());
    SetState(0, false);
}

void ThumbnailSnapshot::InvalidatePositionBar() {
    if (!m_hWnd) return;
    const RECT bar = GetBarRect();
    InvalidateRect(&bar, TRUE);
}

void ThumbnailSnapshot::Compose(Dib& target) {
    const int width = _background.IsValid() ? _background.Width() : 0;
    const int height = _background.IsValid() ? _background.Height() : 0;
    if (width <= 0 || height <= 0 || !target.Create(width, height, 32)) return;
    target.Copy(&_background);
    target.SetAlpha(255);
    const Dib& frame = GetFrameImage();
    if (frame.IsValid()) {
        const RECT at{0, 0, frame.Width(), frame.Height()};
        target.Copy(&frame, &at);
    }
    if (_state == 0) return;
    if (_thumbnail && _thumbnail->IsValid()) {
        const RECT thumb = GetThumbnailRect();
        target.Copy(_thumbnail.Get(), &thumb, nullptr, true);
    }
    if (_in_use_shown) {
        const Dib& mark = GetMarkImage();
        const RECT at = GetMarkRect();
        if (mark.IsValid()) target.Copy(&mark, &at);
    }
    Album* album = GetAlbum();
    Player* player = Player::GetCurrent();
    if (_clip && IsDrawnSelected() && album && album->ShowsPlayPositions() && player && album->GetPlayee() &&
        player->GetPlayee() == album->GetPlayee()) {
        // The album names the cell of the clip that spans the position.
        const Timecode position = player->GetPosition();
        if (album->GetCellAt(position) == this) DrawPlayPosition(target, position);
    }
}

void ThumbnailSnapshot::DrawPlayPosition(Dib& target, Timecode position) {
    if (!_clip || !IsDrawnSelected()) return;
    const RECT bar = GetBarRect();
    const int width = Width(bar);
    const double duration = _clip->GetDuration(false).GetValue();
    const double start = _clip->GetStart(false).GetValue();
    const double f = duration > 0 ? (position.GetValue() - start) / duration : 0.0;
    int x = static_cast<int>(std::floor(width * f + 0.5));
    if (x < 3) x = 3;
    Dib& work = GetBarBuffer();
    if (!work.IsValid()) return;
    const Dib& image = GetBarImage();
    if (image.IsValid()) work.Copy(&image);
    const Dib& fill = GetBarFillImage();
    if (fill.IsValid()) {
        const RECT left{0, 0, x, Height(bar)};
        work.Copy(&fill, &left);
    }
    target.Copy(&work, &bar);
}

void ThumbnailSnapshot::OnPaint() {
    CPaintDC dc(this);
    if (!_clip) return;
    Compose(_compose);
    if (!_compose.IsValid()) return;
    const RECT at{0, 0, _compose.Width(), _compose.Height()};
    _compose.Draw(&dc, &at);
}

// ---- The small cell -------------------------------------------------------------------------------

namespace {

const LookKeys& SmallKeys() {
    using S = SmallThumbnailSnapshot;
    static const LookKeys keys{S::kOriginKey,    S::kThumbnailKey,         S::kBarKey,
                               S::kMarkKey,      0,                        S::kFrameKey,
                               S::kFrameSelectedKey, S::kShortcutFrameKey, S::kShortcutFrameSelectedKey,
                               S::kBarFillKey};
    return keys;
}

const LookKeys& LargeKeys() {
    using L = LargeThumbnailSnapshot;
    static const LookKeys keys{L::kOriginKey, L::kThumbnailKey,      L::kBarKey, L::kMarkKey, L::kMotionMarkKey,
                               L::kFrameKey,  L::kFrameSelectedKey, 0,          0,           L::kBarFillKey};
    return keys;
}

}  // namespace

bool SmallThumbnailSnapshot::LoadLooks(Skin& skin) { return LoadTable(skin, SmallLooks(), SmallKeys()); }

const ThumbnailLook& SmallThumbnailSnapshot::Look(int aspect) { return SmallLooks().rows[aspect == 1 ? 1 : 0]; }

bool SmallThumbnailSnapshot::LoadSkin(Skin& skin) { return LoadLooks(skin); }

bool SmallThumbnailSnapshot::IsShortcutItem() const {
    return _clip && _clip->GetAsset() && _clip->GetAsset()->IsShortcut();
}

const Dib& SmallThumbnailSnapshot::GetFrameImage() const {
    const ThumbnailLook& row = Row();
    const bool selected = IsDrawnSelected();
    Settings* settings = GetSettings();
    if (IsShortcutItem() && !(settings && settings->GetAlbumView() == 1))
        return selected ? row.shortcut_frame_selected : row.shortcut_frame;
    return selected ? row.frame_selected : row.frame;
}

// ---- The large cell -------------------------------------------------------------------------------

bool LargeThumbnailSnapshot::LoadLooks(Skin& skin) { return LoadTable(skin, LargeLooks(), LargeKeys()); }

const ThumbnailLook& LargeThumbnailSnapshot::Look(int aspect) { return LargeLooks().rows[aspect == 1 ? 1 : 0]; }

bool LargeThumbnailSnapshot::LoadSkin(Skin& skin) { return LoadLooks(skin); }

const Dib& LargeThumbnailSnapshot::GetFrameImage() const {
    return IsDrawnSelected() ? Row().frame_selected : Row().frame;
}

void LargeThumbnailSnapshot::Compose(Dib& target) {
    ThumbnailSnapshot::Compose(target);
    if (_state == 0 || !_motion_background || !target.IsValid()) return;
    const Dib& mark = GetMotionMarkImage();
    const RECT at = GetMotionMarkRect();
    if (mark.IsValid()) target.Copy(&mark, &at);
}

// ---- The text cells -------------------------------------------------------------------------------

namespace {

constexpr COLORREF kCellText = RGB(0xe8, 0xea, 0xee);
constexpr COLORREF kHighlightedText = RGB(0x06, 0x23, 0x1d);
constexpr COLORREF kHighlightedBack = RGB(0x2f, 0xc6, 0xa8);

// The grey of a text cell's text rectangle: the same byte in red, green and blue.
uint32_t TextKey(UINT id) { return ((id + 36) % 256) * 0x010101u; }

}  // namespace

bool TextThumbnailSnapshot::CreateFromSkin(CWnd* parent, Skin& skin, const std::string& reference,
                                           uint32_t reference_key, uint32_t window_key, const Dib& background,
                                           UINT id) {
    if (!SmallThumbnailSnapshot::CreateFromSkin(parent, skin, reference, reference_key, window_key, background, id))
        return false;
    RECT cell{}, text{};
    skin.GetLayerRect(reference, reference_key, cell);
    _text_rect = RECT{};
    if (skin.GetLayerRect(reference, TextKey(id), text) && text.right > text.left)
        _text_rect = Relative(text, cell);
    return true;
}

std::string TextThumbnailSnapshot::GetTipText() const {
    if (!_clip || !_clip->GetAsset()) return {};
    return _clip->GetAsset()->GetDetailText(_clip.Get());
}

bool TextThumbnailSnapshot::Intersects(const RECT& screen_rect) const {
    if (!m_hWnd) return false;
    RECT own{};
    GetWindowRect(&own);
    if (_state != 0) {
        const Dib& frame = Look(_aspect).frame_selected;
        const POINT at{own.left + (frame.IsValid() ? frame.Width() / 2 : 0), (own.top + own.bottom) / 2};
        return at.x >= screen_rect.left && at.x < screen_rect.right && at.y >= screen_rect.top &&
               at.y < screen_rect.bottom;
    }
    const RECT shrunk{own.left + 5, own.top + 5, own.right - 5, own.bottom - 5};
    return shrunk.left < screen_rect.right && screen_rect.left < shrunk.right && shrunk.top < screen_rect.bottom &&
           screen_rect.top < shrunk.bottom;
}

std::string TextThumbnailSnapshot::GetText() const { return _clip ? _clip->GetComment() : std::string(); }

CFont* TextThumbnailSnapshot::GetTextFont() const {
    Fonts* fonts = GetFonts();
    if (!fonts) return nullptr;
    ResourceModules* modules = GetResourceModules();
    return modules && modules->GetScreenSizeIndex() == 4 ? fonts->GetText16() : fonts->GetText14();
}

RECT TextThumbnailSnapshot::GetTextRect(CDC& dc) const {
    const int lines = GetTextLineCount();
    TEXTMETRIC metrics{};
    dc.GetTextMetrics(&metrics);
    const int line = metrics.tmHeight > 0 ? static_cast<int>(metrics.tmHeight) : 14;
    RECT r{};
    r.left = _text_rect.left + 5;
    r.right = _text_rect.right - 2;
    r.top = (_text_rect.top + _text_rect.bottom) / 2 - lines * line / 2;
    r.bottom = r.top + lines * line;
    return r;
}

void TextThumbnailSnapshot::DrawCellText(CDC& dc, const std::string& text, const RECT& rect, bool highlighted,
                                         UINT format) const {
    if (highlighted) {
        dc.SetTextColor(kHighlightedText);
        dc.SetBkColor(kHighlightedBack);
        dc.SetBkMode(OPAQUE);
        dc.FillSolidRect(&rect, kHighlightedBack);
    } else {
        dc.SetTextColor(kCellText);
        dc.SetBkMode(TRANSPARENT);
    }
    RECT r = rect;
    dc.DrawText(text, &r, format);
}

void TextThumbnailSnapshot::OnPaint() {
    ThumbnailSnapshot::OnPaint();
    if (!_clip) return;
    CClientDC dc(this);
    CFont* font = GetTextFont();
    CFont* old = font ? dc.SelectObject(font) : nullptr;
    const RECT rect = GetTextRect(dc);
    DrawCellText(dc, GetDisplayText(), rect, IsDrawnSelected(), DT_WORDBREAK | DT_WORD_ELLIPSIS | DT_NOPREFIX);
    if (old) dc.SelectObject(old);
}

// ---- The comment cell -----------------------------------------------------------------------------

CommentThumbnailSnapshot::CommentThumbnailSnapshot() = default;

CommentThumbnailSnapshot::~CommentThumbnailSnapshot() {
    // An open edit is dropped, not kept.
    std::unique_ptr<SnapshotCommentEdit> editor = std::move(_editor);
    if (editor) {
        if (TapeAlbum* album = dynamic_cast<TapeAlbum*>(GetAlbum())) album->SetCommentEdits(-1);
    }
}

std::string CommentThumbnailSnapshot::MakeDefaultComment() const {
    if (!_clip) return {};
    char first[256];
    std::snprintf(first, sizeof first, "%s %d", AString::LoadResourceString(ids::kAlbumSceneLabel).c_str(),
                  static_cast<int>(_index) + 1);
    std::string line = first;
    if (auto* scene = dynamic_cast<Scene*>(_clip->GetAsset())) {
        const std::string when = scene->GetRecordingDateTime();
        if (!when.empty()) line += ": " + when;
    }
    const std::string second = AString::LoadResourceString(ids::kDurationLabel) + " = " +
                               _clip->GetDuration(false).FormatShort();
    return line + "\r\n" + second;
}

std::string CommentThumbnailSnapshot::GetDisplayText() const {
    if (!_clip) return {};
    const std::string comment = _clip->GetComment();
    return comment.empty() ? MakeDefaultComment() : comment;
}

void CommentThumbnailSnapshot::BeginEditComment() {
    if (!_clip || !m_hWnd) return;
    _editor.reset();
    CClientDC dc(this);
    CFont* font = GetTextFont();
    CFont* old = font ? dc.SelectObject(font) : nullptr;
    RECT r = GetTextRect(dc);
    if (old) dc.SelectObject(old);
    r = RECT{r.left - 5, r.top - 2, r.right + 5, r.bottom + 2};
    _editor = std::make_unique<SnapshotCommentEdit>(this, r, font, [this](bool commit) { EndEditComment(commit); });
    const std::string comment = _clip->GetComment();
    _editor->SetWindowText(comment.empty() ? MakeDefaultComment() : comment);
    _editor->SetSel(0, -1);
    if (TapeAlbum* album = dynamic_cast<TapeAlbum*>(GetAlbum())) album->SetCommentEdits(1);
    Invalidate(TRUE);
    PostMessage(kFocusEditor);
}

LRESULT CommentThumbnailSnapshot::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kFocusEditor) {
        if (_editor && _editor->m_hWnd && ::GetFocus() != _editor->m_hWnd) _editor->SetFocus();
        return 0;
    }
    return TextThumbnailSnapshot::WindowProc(message, wparam, lparam);
}

void CommentThumbnailSnapshot::EndEditComment(bool commit) {
    if (!_editor || !_clip) return;
    // The field gives its lines as "\n"; comments keep "\r\n", as the default text does.
    std::string text;
    for (const char c : _editor->GetWindowText()) {
        if (c == '\n' && (text.empty() || text.back() != '\r')) text += '\r';
        text += c;
    }
    // Forgotten before it goes: the focus it loses on the way ends nothing.
    std::unique_ptr<SnapshotCommentEdit> editor = std::move(_editor);
    editor.reset();
    if (TapeAlbum* album = dynamic_cast<TapeAlbum*>(GetAlbum())) album->SetCommentEdits(-1);
    if (commit && text != MakeDefaultComment()) CommentAlbumCommand(_index, text).Execute(true);
    if (m_hWnd) Invalidate(TRUE);
    TapeAlbum::FocusMainView();
}

// ---- The detail cell ------------------------------------------------------------------------------

namespace {

struct FolderImages {
    std::mutex lock;
    bool loaded = false;
    std::array<Dib, 4> images;  // plain, selected, shortcut, shortcut and selected
};

FolderImages& SharedFolderImages() {
    static FolderImages images;
    return images;
}

}  // namespace

bool DetailThumbnailSnapshot::LoadSkin(Skin& skin) {
    FolderImages& folders = SharedFolderImages();
    {
        std::lock_guard guard(folders.lock);
        if (folders.loaded) return true;
        if (!skin.IsLoaded()) return false;
        const COLORREF keys[] = {kFolderKey, kFolderSelectedKey, kShortcutFolderKey, kShortcutFolderSelectedKey};
        for (size_t i = 0; i < folders.images.size(); ++i) {
            RECT box{};
            if (skin.GetLayerRect(ReferenceLayerOf(0), keys[i], box) && Width(box) > 0)
                skin.GetLayerImage(ImageLayer(0), folders.images[i], box, 32, false);
        }
        folders.loaded = true;
    }
    return SmallThumbnailSnapshot::LoadSkin(skin);
}

const Dib& DetailThumbnailSnapshot::FolderImage(bool shortcut, bool selected) {
    return SharedFolderImages().images[(shortcut ? 2 : 0) + (selected ? 1 : 0)];
}

bool DetailThumbnailSnapshot::IsFolderItem() const {
    return _clip && _clip->GetAsset() && _clip->GetAsset()->GetType() == asset_type::kFolder;
}

std::string DetailThumbnailSnapshot::GetDisplayText() const {
    if (!_clip || !_clip->GetAsset()) return {};
    const std::string text = _clip->GetAsset()->GetDetailText(_clip.Get());
    return IsFolderItem() ? "\n" + text : text;
}

void DetailThumbnailSnapshot::Compose(Dib& target) {
    if (!IsFolderItem()) {
        TextThumbnailSnapshot::Compose(target);
        return;
    }
    const int width = _background.IsValid() ? _background.Width() : 0;
    const int height = _background.IsValid() ? _background.Height() : 0;
    if (width <= 0 || height <= 0 || !target.Create(width, height, 32)) return;
    target.Copy(&_background);
    target.SetAlpha(255);
    const Dib& folder = FolderImage(IsShortcutItem(), IsDrawnSelected());
    if (!folder.IsValid()) return;
    const RECT thumb = GetThumbnailRect();
    const RECT at{thumb.left, thumb.top, thumb.left + folder.Width(), thumb.top + folder.Height()};
    target.Composite(&folder, &folder, &at);
}

}  // namespace fw
