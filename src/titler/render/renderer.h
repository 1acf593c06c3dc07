#pragma once

// The graphic renderer: draws one title page (the tree under a ROOT) into a frame buffer. Only
// the dirty rectangle is drawn, in time-sliced steps: collect the nodes that touch it, prepare
// their glyphs, build and sort one render item per visible detail, paint the background, then
// composite the items from the back to the front in bands. Overlapping glyphs of one detail
// that are not opaque plain colours are gathered into a coverage group and blended once.
//
// A renderer takes no lock: it runs under the titler's lock, one thread at a time.

#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/object/gdi_types.h"
#include "titler/klang/kobj.h"
#include "titler/model/geometry/dbox.h"
#include "titler/model/geometry/vectors.h"
#include "titler/render/fbuf.h"
#include "titler/render/pixarr.h"
#include "titler/render/size_box.h"

namespace fw::titler {

class KGEN_DOC;
class DNODE;
class DETAIL;
class SHADER;
class TEXTURE;
class RAMP;
class GLYPH_DESC;
class LETTER;

// Who asks for a render; glyph descriptors carry it as their render mode.
enum : int { kClientThumbnail = 1, kClientOutput = 2 };
// What a render draws.
enum : int { kRenderFull = 0, kRenderBackground = 1, kRenderForeground = 2 };

// One detail of one node to composite.
struct RENDER_ITEM {
    KPTR<PIXARR> picture;
    std::uint32_t colour = 0;
    std::int32_t x = 0, y = 0;
    double depth = 0;
    KPTR<KOBJ> texture;
    KPTR<KOBJ> ramp;
    std::int32_t sequence = 0;
    const DETAIL* detail = nullptr;
    std::uint8_t merge = 0;
    std::uint8_t merge_flag = 0;
    int opacity = 0;
    // Where a ramp's fill picture lies in the frame (its descriptor is shared by every place).
    std::int32_t fill_x = 0, fill_y = 0;

    // The array's extent moved by minus its origin and by the position.
    RECT Rect() const;
};

// The render time slice in milliseconds (the `idle_slice` debug option, default 50; 0 renders to
// the end in one call).
int RenderIdleSlice();
void SetRenderIdleSlice(int milliseconds);

class KGEN_RENDERER : public KOBJ {
    DECLARE_SERIAL(KGEN_RENDERER)
    KOBJ_DECLARE_REGISTRATION
public:
    KGEN_RENDERER();
    // Without a target a new frame buffer of the area's size is made and all of it is dirty.
    KGEN_RENDERER(KGEN_DOC* document, FBUF* target, const RECT& area, const MAT4& view, const RECT& frame_box,
                  int client, int mode);
    ~KGEN_RENDERER() override;

    void SetTarget(FBUF* target);
    void SetTransform(const MAT4& matrix);
    void AddDirtyBox(const RECT& box);
    void AddDirtyWorldBox(const DBOX& box);
    void AddToPrepareList(GLYPH_DESC* desc);

    void Start();
    // 0 when the render is done, 1 when the slice ran out first.
    int RunSteps();
    bool IsSliceOver() const;
    void RenderToCompletion(bool flash);
    // Renders everything from the collection step (no page pictures).
    void RenderWithWaitCursor();
    bool IsScreenFrame() const;

    FBUF* Target() const { return _target.get(); }
    KGEN_DOC* Document() const { return _document; }
    const MAT4& Transform() const { return _view; }
    std::uint32_t TransformSerial() const { return _transform_serial; }
    const RECT& DirtyRect() const { return _dirty; }
    const DBOX& DirtyWorldBox() const { return _dirty_world; }
    int State() const { return _state; }
    int Client() const { return _client; }
    int Mode() const { return _mode; }
    const RECT& FrameBox() const { return _frame_box; }
    SizeBox FrameSize() const;
    // The items of the last build, slot 0 the scratch item (for inspection).
    const std::vector<RENDER_ITEM>& Items() const { return _items; }
    int ItemCount() const { return _item_fill; }

    std::uint32_t background_colour = 0;
    bool window_colour = false;
    bool no_page_pictures = false;
    bool skip_textures = false;

    // Adds one item (counting only while the list is being measured).
    void AddItem(PIXARR* array, double depth, std::int32_t x, std::int32_t y, int percent, SHADER* shader,
                 const DETAIL* detail);
    int layer_counter = 0;

private:
    void Step();
    // Draws the dirty rectangle from the pages' pictures stored in the document's file when
    // every page it touches has a usable one; false (nothing drawn) otherwise.
    bool DrawPagePictures();
    void Collect();
    void PrepareGlyphs();
    void BuildItems();
    void DrawBackground();
    void DrawBackgroundObject(KOBJ* object, const RECT& rect);
    void DrawOverlayObject(KOBJ* object, const RECT& rect);
    // The texture's picture for this renderer, or none.
    const PIXARR* RampPicture(RAMP* ramp, int* dx, int* dy);
    // A background picture at (dx, dy) over the rectangle, by its opacity and the window-colour switch.
    void DrawBackgroundPicture(const PIXARR& array, double opacity, const RECT& rect, int dx, int dy);
    const PIXARR* TexturePicture(TEXTURE* texture);
    bool CompositeStep();
    int FindGroupEnd(int start) const;
    bool PrepareScratch(const RENDER_ITEM& last);
    void PaintGroupBand();
    void Finish();
    void SetBandBox(const RECT& rect);
    int BandHeight() const;
    void NewDeadline();

    KGEN_DOC* _document = nullptr;
    KPTR<FBUF> _target;
    KPTR<ABUF> _coverage;
    MAT4 _view;
    std::uint32_t _transform_serial = 0;
    RECT _frame_box{0, 0, 0, 0};
    RECT _dirty{0, 0, 0, 0};
    DBOX _dirty_world;
    int _state = 0;
    std::chrono::steady_clock::time_point _deadline;
    std::vector<KPTR<GLYPH_DESC>> _prepare;
    int _mode = kRenderFull;
    int _client = 0;

    std::vector<RENDER_ITEM> _items;
    bool _counting = false;
    int _item_count = 0;
    int _item_fill = 0;
    int _next = 1;
    int _group_first = 0, _group_end = 0, _group_cursor = 0;
    bool _group_painting = false;
    int _single = 0;
    RECT _group_box{0, 0, 0, 0};
    RECT _band{0, 0, 0, 0};
    RECT _coverage_box{0, 0, 0, 0};
};

// Whether two depths count as equal (their difference within the global epsilon).
bool DepthsEqual(double a, double b);
// The sort order of render items: greater depth, then smaller alpha, then greater sequence first.
bool RenderItemBefore(const RENDER_ITEM& a, const RENDER_ITEM& b);

// A node's part of a render: brings its glyph descriptor up to date for the renderer (asking for
// preparation when the glyph is not ready) and answers its world bounds.
bool UpdateNodeGlyph(DNODE* node, KGEN_RENDERER* renderer, DBOX* world_bounds);
// A letter's box from its pen position and glyph width, a quarter em below the baseline to an em
// above it, in world units.
DBOX LetterWorldBox(LETTER* letter);
// Adds one item per visible detail of the node's look from its glyph.
void CollectRenderItems(DNODE* node, KGEN_RENDERER* renderer);

// Renders a world box of the document into a new frame buffer of the frame rectangle's size.
KPTR<FBUF> RenderToBuffer(KGEN_DOC* document, const DBOX& world, const RECT& frame, int client, int mode);

}  // namespace fw::titler
