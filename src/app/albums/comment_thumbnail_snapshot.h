#pragma once

#include <memory>
#include <string>

#include "app/albums/text_thumbnail_snapshot.h"

namespace fw {

class SnapshotCommentEdit;

// The comment cell of the scenes page's comments view: the scene's comment, or a default text of
// its number, recording time and length; the comment is typed in place.
class CommentThumbnailSnapshot : public TextThumbnailSnapshot {
public:
    CommentThumbnailSnapshot();
    ~CommentThumbnailSnapshot() override;

    // "Scene n[: recording time]" and its duration on the second line; empty without clip.
    std::string MakeDefaultComment() const;
    std::string GetDisplayText() const override;
    // Opens the editor over the text with the comment (or the default text) selected.
    void BeginEditComment();
    // Closes the editor; with `commit` a text that is not the default text becomes the comment.
    void EndEditComment(bool commit);
    SnapshotCommentEdit* GetEditor() const { return _editor.get(); }

protected:
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    // Posted once the editor is open: whatever the click that opened it still does, the keyboard
    // then goes to the editor.
    static constexpr UINT kFocusEditor = WM_APP + 0x118;

    std::unique_ptr<SnapshotCommentEdit> _editor;
};

// The detail cell of the scenes page's file view with details: the item's details in three lines;
// a folder shows its folder picture only, its name on the second line.
class DetailThumbnailSnapshot : public TextThumbnailSnapshot {
public:
    static constexpr COLORREF kFolderKey = RGB(80, 255, 255), kFolderSelectedKey = RGB(90, 255, 255),
                              kShortcutFolderKey = RGB(100, 255, 255),
                              kShortcutFolderSelectedKey = RGB(110, 255, 255);

    // The folder pictures, then the small cell's tables.
    bool LoadSkin(Skin& skin) override;
    int GetTextLineCount() const override { return 3; }
    std::string GetDisplayText() const override;
    bool IsFolderItem() const;
    // A folder item: the background with the folder picture over it, nothing else.
    void Compose(Dib& target) override;
    // The folder picture for the item's state: plain, drawn selected, shortcut, both.
    static const Dib& FolderImage(bool shortcut, bool selected);
};

}  // namespace fw
