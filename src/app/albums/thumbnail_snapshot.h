#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "app/albums/album.h"
#include "common/bitmap/dib.h"
#include "app/foundation/timecode.h"

class CDC;
class CFont;

namespace fw {

class SnapshotCommentEdit;

// An album cell that draws a picture of its item inside a skinned frame. Every paint composes one
// 32-bit image from the background under the cell, the frame (plain or drawn selected), the
// rendered thumbnail, the "used in the movie" mark and, on the clip that is playing, a play-position
// bar. The images and rectangles come from the album skin, once for 4:3 and once for 16:9
// thumbnails; `_aspect` picks the row.
class ThumbnailSnapshot : public AlbumSnapshot {
public:
    // The image layer and reference layer of an aspect's row.
    static const char* ImageLayer(int aspect) { return aspect == 1 ? "Thumbnail 16:9" : "Thumbnail"; }
    static const char* ReferenceLayerOf(int aspect) {
        return aspect == 1 ? "Thumbnail reference 16:9" : "Thumbnail reference";
    }

    virtual const Dib& GetFrameImage() const = 0;
    virtual const Dib& GetMarkImage() const = 0;
    virtual Dib& GetBarBuffer() const = 0;
    virtual const Dib& GetBarImage() const = 0;
    virtual const Dib& GetBarFillImage() const = 0;
    RECT GetThumbnailRect() const override = 0;
    virtual RECT GetBarRect() const = 0;
    virtual RECT GetMarkRect() const = 0;
    // The cell's image into `target`, sized to the cell's background.
    virtual void Compose(Dib& target);

    // `_aspect` falls to 0 and the thumbnail buffer takes row 0's thumbnail size.
    bool CreateFromSkin(CWnd* parent, Skin& skin, const std::string& reference, uint32_t reference_key,
                        uint32_t window_key, const Dib& background, UINT id) override;
    bool LoadSkin(Skin&) override { return true; }
    // A new aspect drops the thumbnail: a new buffer of the other row's size, to be rendered again.
    void SetAspect(int aspect) override;
    int GetAspect() const override { return _aspect; }
    void InvalidatePositionBar() override;

    // The position bar of a drawn-selected clip for position `position` of the album's playee.
    void DrawPlayPosition(Dib& target, Timecode position);
    // The image the last paint composed.
    const Dib& GetComposition() const { return _compose; }

protected:
    void OnPaint() override;

    int _aspect = 0;
    Dib _compose;
};

// The cells' rectangles and images of one aspect, cut from the skin; rectangles are relative to the
// cell's origin.
struct ThumbnailLook {
    RECT origin{}, thumbnail{}, bar{}, mark{}, motion_mark{};
    Dib frame, frame_selected, shortcut_frame, shortcut_frame_selected;
    Dib bar_image, bar_fill, mark_image, motion_mark_image;
    mutable Dib bar_work;
};

// The small thumbnail: the base of the album's text cells.
class SmallThumbnailSnapshot : public ThumbnailSnapshot {
public:
    static constexpr COLORREF kOriginKey = RGB(60, 255, 255), kThumbnailKey = RGB(230, 255, 255),
                              kBarKey = RGB(200, 255, 255), kMarkKey = RGB(190, 255, 255),
                              kFrameKey = RGB(40, 255, 255), kFrameSelectedKey = RGB(50, 255, 255),
                              kShortcutFrameKey = RGB(120, 255, 255), kShortcutFrameSelectedKey = RGB(130, 255, 255),
                              kBarFillKey = RGB(210, 255, 255);

    bool LoadSkin(Skin& skin) override;
    bool IsShortcutItem() const;

    const Dib& GetFrameImage() const override;
    const Dib& GetMarkImage() const override { return Row().mark_image; }
    Dib& GetBarBuffer() const override { return Row().bar_work; }
    const Dib& GetBarImage() const override { return Row().bar_image; }
    const Dib& GetBarFillImage() const override { return Row().bar_fill; }
    RECT GetThumbnailRect() const override { return Row().thumbnail; }
    RECT GetBarRect() const override { return Row().bar; }
    RECT GetMarkRect() const override { return Row().mark; }

    // Both rows, loaded once for the program run; false when the skin is not loaded.
    static bool LoadLooks(Skin& skin);
    static const ThumbnailLook& Look(int aspect);

private:
    const ThumbnailLook& Row() const { return Look(_aspect); }
};

// A small thumbnail cell with a block of text beside it (the item's comment or its details), in the
// text rectangle that the skin gives the cell: the grey ((control id + 36) mod 256) in each of red,
// green and blue of the cell's reference layer.
class TextThumbnailSnapshot : public SmallThumbnailSnapshot {
public:
    // The small cell, then its text rectangle, relative to the cell.
    bool CreateFromSkin(CWnd* parent, Skin& skin, const std::string& reference, uint32_t reference_key,
                        uint32_t window_key, const Dib& background, UINT id) override;
    // The item's own text; empty without item.
    std::string GetTipText() const override;
    // A rendered cell is hit where its frame's middle lies; an unrendered one by its window shrunk
    // by 5 pixels.
    bool Intersects(const RECT& screen_rect) const override;
    // The item's comment.
    virtual std::string GetText() const;
    // What the cell shows in its text block.
    virtual std::string GetDisplayText() const { return GetText(); }
    // 16 pixels high on the largest screens, else 14.
    virtual CFont* GetTextFont() const;
    virtual int GetTextLineCount() const { return 2; }
    // The lines' block, centred in the text rectangle, for the font selected into `dc`.
    RECT GetTextRect(CDC& dc) const;
    void DrawCellText(CDC& dc, const std::string& text, const RECT& rect, bool highlighted, UINT format) const;
    RECT GetTextRectangle() const { return _text_rect; }

protected:
    void OnPaint() override;

    RECT _text_rect{};
};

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

// The large thumbnail of the scenes view and of the title, photo and disc-menu pages.
class LargeThumbnailSnapshot : public ThumbnailSnapshot {
public:
    static constexpr COLORREF kOriginKey = RGB(20, 255, 255), kThumbnailKey = RGB(220, 255, 255),
                              kBarKey = RGB(170, 255, 255), kMarkKey = RGB(150, 255, 255),
                              kMotionMarkKey = RGB(160, 255, 255), kFrameKey = RGB(0, 255, 255),
                              kFrameSelectedKey = RGB(10, 255, 255), kBarFillKey = RGB(180, 255, 255);

    bool LoadSkin(Skin& skin) override;

    const Dib& GetFrameImage() const override;
    const Dib& GetMarkImage() const override { return Row().mark_image; }
    Dib& GetBarBuffer() const override { return Row().bar_work; }
    const Dib& GetBarImage() const override { return Row().bar_image; }
    const Dib& GetBarFillImage() const override { return Row().bar_fill; }
    RECT GetThumbnailRect() const override { return Row().thumbnail; }
    RECT GetBarRect() const override { return Row().bar; }
    RECT GetMarkRect() const override { return Row().mark; }
    const Dib& GetMotionMarkImage() const { return Row().motion_mark_image; }
    RECT GetMotionMarkRect() const { return Row().motion_mark; }
    // The thumbnail cell's image, then the motion mark of a graphic over a moving background.
    void Compose(Dib& target) override;

    static bool LoadLooks(Skin& skin);
    static const ThumbnailLook& Look(int aspect);

private:
    const ThumbnailLook& Row() const { return Look(_aspect); }
};

}  // namespace fw
