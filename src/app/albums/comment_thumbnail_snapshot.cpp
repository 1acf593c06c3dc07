/*
 * Shows and edits a scene's comment in place, and draws the detail cell of a file or folder item.
 * BeginEditComment puts an editor over the text and raises the album's number of open edits;
 * EndEditComment, called back by the editor, lowers it and hands a committed text to a
 * CommentAlbumCommand. Whichever way an editor goes, the number must drop by one again. Detail
 * cells share four folder pictures, cut from the first loaded skin that LoadSkin is given; until
 * then Compose shows a folder item as bare background.
 */
#include "app/albums/comment_thumbnail_snapshot.h"

#include <array>
#include <cstdio>
#include <mutex>

#include "app/albums/tape_album.h"
#include "app/model/assets/asset.h"
#include "app/model/clip.h"
#include "app/model/commands/album_commands.h"
#include "app/model/scene.h"
#include "app/foundation/astring.h"
#include "app/uikit/skin.h"
#include "app/views/snapshot_comment_edit.h"
#include "platform/ui/gdi.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

int Width(const RECT& r) { return r.right - r.left; }

}  // namespace

// ---- The comment cell -----------------------------------------------------------------------------

CommentThumbnailSnapshot::CommentThumbnailSnapshot() = default;

CommentThumbnailSnapshot::~CommentThumbnailSnapshot() {
    // An open edit is dropped, not kept.
    std::unique_ptr<SnapshotCommentEdit> editor = std::move(_editor);
    // The move has left _editor null, so a call of EndEditComment while the editor is being
    // destroyed returns at its first check.
    if (editor) {
        if (TapeAlbum* album = dynamic_cast<TapeAlbum*>(GetAlbum())) album->SetCommentEdits(-1);
    }
}

std::string CommentThumbnailSnapshot::MakeDefaultComment() const {
    if (!_clip) return {};
    char first[256];
    // _index counts from 0 and the label from 1, so the cell with index 0 is numbered 1. A label
    // longer than the buffer is cut, not overrun.
    std::snprintf(first, sizeof first, "%s %d", AString::LoadResourceString(ids::kAlbumSceneLabel).c_str(),
                  static_cast<int>(_index) + 1);
    std::string line = first;
    // Only a Scene has a recording time; with another asset, or an empty time, the first line ends
    // after the number.
    if (auto* scene = dynamic_cast<Scene*>(_clip->GetAsset())) {
        const std::string when = scene->GetRecordingDateTime();
        if (!when.empty()) line += ": " + when;
    }
    const std::string second = AString::LoadResourceString(ids::kDurationLabel) + " = " +
                               _clip->GetDuration(false).FormatShort();
    // The break has to be "\r\n", the form EndEditComment converts to. With a bare "\n" an
    // untouched default text would compare as different and be taken for a typed comment.
    return line + "\r\n" + second;
}

std::string CommentThumbnailSnapshot::GetDisplayText() const {
    if (!_clip) return {};
    const std::string comment = _clip->GetComment();
    // The default text is built anew on each call and never stored here, so it follows a change of
    // the cell's index or the clip's duration.
    return comment.empty() ? MakeDefaultComment() : comment;
}

void CommentThumbnailSnapshot::BeginEditComment() {
    if (!_clip || !m_hWnd) return;
    if (std::unique_ptr<SnapshotCommentEdit> open = std::move(_editor)) {
        // An edit still open is dropped, and no longer counts as open.
        open.reset();
        if (TapeAlbum* album = dynamic_cast<TapeAlbum*>(GetAlbum())) album->SetCommentEdits(-1);
    }
    CClientDC dc(this);
    CFont* font = GetTextFont();
    // The font is selected first because GetTextRect measures with this dc, and the old one goes
    // back before the dc is released.
    CFont* old = font ? dc.SelectObject(font) : nullptr;
    RECT r = GetTextRect(dc);
    if (old) dc.SelectObject(old);
    // The editor reaches past the text by 5 pixels at the sides and 2 above and below: {10, 20,
    // 110, 50} becomes {5, 18, 115, 52}.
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
        // The message is posted, so the edit may have ended by the time it arrives; then there is
        // nothing to focus.
        if (_editor && _editor->m_hWnd) _editor->SetFocus();
        return 0;
    }
    return TextThumbnailSnapshot::WindowProc(message, wparam, lparam);
}

void CommentThumbnailSnapshot::EndEditComment(bool commit) {
    // A second call for the same edit ends here, which keeps the album's number from being lowered
    // twice.
    if (!_editor || !_clip) return;
    // The field gives its lines as "\n"; comments keep "\r\n", as the default text does.
    std::string text;
    for (const char c : _editor->GetWindowText()) {
        // "a\nb" becomes "a\r\nb", while "a\r\nb" stays as it is because the character before the
        // break is already "\r".
        if (c == '\n' && (text.empty() || text.back() != '\r')) text += '\r';
        text += c;
    }
    // Forgotten before it goes: the focus it loses on the way ends nothing.
    std::unique_ptr<SnapshotCommentEdit> editor = std::move(_editor);
    editor.reset();
    if (TapeAlbum* album = dynamic_cast<TapeAlbum*>(GetAlbum())) album->SetCommentEdits(-1);
    // Committing the untouched default text runs no command, so the cell keeps its computed text.
    // An emptied field differs from the default and does reach the command.
    if (commit && text != MakeDefaultComment()) CommentAlbumCommand(_index, text).Execute(true);
    if (m_hWnd) Invalidate(TRUE);
    TapeAlbum::FocusMainView();
}

// ---- The detail cell ------------------------------------------------------------------------------

namespace {

// One set for all detail cells; the lock covers the check of `loaded` and the filling that
// follows.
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
        // From the second successful call on, the base class's LoadSkin is not reached either.
        if (folders.loaded) return true;
        if (!skin.IsLoaded()) return false;
        // The order of the keys is the order of the images, and FolderImage computes its index
        // from it.
        const COLORREF keys[] = {kFolderKey, kFolderSelectedKey, kShortcutFolderKey, kShortcutFolderSelectedKey};
        for (size_t i = 0; i < folders.images.size(); ++i) {
            RECT box{};
            if (skin.GetLayerRect(ReferenceLayerOf(0), keys[i], box) && Width(box) > 0)
                skin.GetLayerImage(ImageLayer(0), folders.images[i], box, 32, false);
        }
        // Set even if a box was not found, so a picture missing from the skin is not looked for
        // again.
        folders.loaded = true;
    }
    return SmallThumbnailSnapshot::LoadSkin(skin);
}

const Dib& DetailThumbnailSnapshot::FolderImage(bool shortcut, bool selected) {
    // Shortcut adds 2 and selected adds 1: a selected shortcut takes picture 3, a selected plain
    // folder picture 1.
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
    // Without a valid background there is no size to create the target with, and it is left as it
    // came.
    if (width <= 0 || height <= 0 || !target.Create(width, height, 32)) return;
    target.Copy(&_background);
    target.SetAlpha(255);
    const Dib& folder = FolderImage(IsShortcutItem(), IsDrawnSelected());
    if (!folder.IsValid()) return;
    const RECT thumb = GetThumbnailRect();
    // The picture keeps its own size at the thumbnail's corner: 60 by 45 pixels at (4, 3) fill {4,
    // 3, 64, 48}.
    const RECT at{thumb.left, thumb.top, thumb.left + folder.Width(), thumb.top + folder.Height()};
    target.Composite(&folder, &folder, &at);
}

}  // namespace fw
