#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "app/albums/album.h"
#include "common/bitmap/dib.h"
#include "app/foundation/timecode.h"

namespace fw {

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

// A thumbnail whose images and rectangles are those of `Cell::Look` for the cell's aspect.
template <class Cell>
class LookedThumbnailSnapshot : public ThumbnailSnapshot {
public:
    const Dib& GetMarkImage() const override { return Row().mark_image; }
    Dib& GetBarBuffer() const override { return Row().bar_work; }
    const Dib& GetBarImage() const override { return Row().bar_image; }
    const Dib& GetBarFillImage() const override { return Row().bar_fill; }
    RECT GetThumbnailRect() const override { return Row().thumbnail; }
    RECT GetBarRect() const override { return Row().bar; }
    RECT GetMarkRect() const override { return Row().mark; }

protected:
    const ThumbnailLook& Row() const { return Cell::Look(_aspect); }
};

// The small thumbnail: the base of the album's text cells.
class SmallThumbnailSnapshot : public LookedThumbnailSnapshot<SmallThumbnailSnapshot> {
public:
    static constexpr COLORREF kOriginKey = RGB(60, 255, 255), kThumbnailKey = RGB(230, 255, 255),
                              kBarKey = RGB(200, 255, 255), kMarkKey = RGB(190, 255, 255),
                              kFrameKey = RGB(40, 255, 255), kFrameSelectedKey = RGB(50, 255, 255),
                              kShortcutFrameKey = RGB(120, 255, 255), kShortcutFrameSelectedKey = RGB(130, 255, 255),
                              kBarFillKey = RGB(210, 255, 255);

    bool LoadSkin(Skin& skin) override;
    bool IsShortcutItem() const;

    const Dib& GetFrameImage() const override;

    // Both rows, loaded once for the program run; false when the skin is not loaded.
    static bool LoadLooks(Skin& skin);
    static const ThumbnailLook& Look(int aspect);
};

// The large thumbnail of the scenes view and of the title, photo and disc-menu pages.
class LargeThumbnailSnapshot : public LookedThumbnailSnapshot<LargeThumbnailSnapshot> {
public:
    static constexpr COLORREF kOriginKey = RGB(20, 255, 255), kThumbnailKey = RGB(220, 255, 255),
                              kBarKey = RGB(170, 255, 255), kMarkKey = RGB(150, 255, 255),
                              kMotionMarkKey = RGB(160, 255, 255), kFrameKey = RGB(0, 255, 255),
                              kFrameSelectedKey = RGB(10, 255, 255), kBarFillKey = RGB(180, 255, 255);

    bool LoadSkin(Skin& skin) override;

    const Dib& GetFrameImage() const override;
    const Dib& GetMotionMarkImage() const { return Row().motion_mark_image; }
    RECT GetMotionMarkRect() const { return Row().motion_mark; }
    // The thumbnail cell's image, then the motion mark of a graphic over a moving background.
    void Compose(Dib& target) override;

    static bool LoadLooks(Skin& skin);
    static const ThumbnailLook& Look(int aspect);
};

}  // namespace fw
