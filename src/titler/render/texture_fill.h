#pragma once

// The fill glyph of a texture: the picture mapped into the output frame, built once per output
// size (and transform) through the glyph cache. A literal texture's own picture is held by a
// source descriptor, from which the glyphs at other sizes are made.

#include <string>

#include "titler/model/geometry/vectors.h"
#include "titler/render/glyph.h"

namespace fw::titler {

class TEXTURE;
class KGEN_RENDERER;
struct RENDER_ITEM;

class TXTR_GLYPH_DESC : public GLYPH_DESC {
    DECLARE_SERIAL(TXTR_GLYPH_DESC)
    KOBJ_DECLARE_REGISTRATION
public:
    TXTR_GLYPH_DESC();
    TXTR_GLYPH_DESC(GLYPH_OWNER* owner, const SizeBox& size, const MAT4& transform, int nonnative_aspect,
                    int unknown_resolution, int render_mode);
    ~TXTR_GLYPH_DESC() override;

    void Serialize(CArchive& ar) override;
    bool IsSame(GLYPH_DESC* other) override;
    bool IsSourceDescriptor() override { return is_source != 0; }
    bool IsPinned() override;
    // A literal texture's picture is kept in the title that uses it.
    bool GoesWithTitle() const override;
    // Builds the whole glyph at once; failed when the picture cannot be read.
    void StartBuild() override;
    virtual TEXTURE* GetTexture() const;

    MAT4 transform;
    std::uint8_t is_source = 0;
    std::int32_t nonnative_aspect = 0;
    std::int32_t unknown_resolution = 1;
    // Why the last build failed, for the status line.
    std::string error_text;

private:
    // A pixel array fitted or transformed into this descriptor's size box.
    KPTR<PIXARR> MapInto(const PIXARR& array) const;
    void BuildFromPicture(TEXTURE* texture);
};

// Where a texture fill lies for a render item: the renderer's view of the texture's anchor, the
// picture's origin and the alignment offset (pixels), as the item position of the fill picture.
POINT TextureFillPosition(const TEXTURE& texture, const KGEN_RENDERER& renderer, const PIXARR& picture);

}  // namespace fw::titler
