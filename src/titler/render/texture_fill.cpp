/*
 * Turns a texture's picture into the pixels that fill a detail. Laying out a texture fixes its
 * corner points and anchor from the nodes of its group; asking for its descriptor turns those
 * corners into a matrix, and the glyph cache hands back a descriptor whose build reads or maps the
 * picture. The position query then uses the anchor to place the pixels, so placement has to run
 * before the other two can follow a moved node. A descriptor without its glyph counts as not
 * ready, and code asking for pixels gets null.
 */
#include "titler/render/texture_fill.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "titler/klang/utils.h"
#include "titler/model/detail_box.h"
#include "titler/model/dnode.h"
#include "titler/model/font.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/texture.h"
#include "titler/model/title_archive.h"
#include "titler/render/fbuf.h"
#include "titler/render/fill_glyph.h"
#include "titler/render/picture_file.h"
#include "titler/render/pixarr.h"
#include "titler/render/ramp_fill.h"
#include "titler/render/renderer.h"

namespace fw::titler {

KOBJ_IMPLEMENT_REGISTRATION(TXTR_GLYPH_DESC, "txgd")
IMPLEMENT_SERIAL(TXTR_GLYPH_DESC, GLYPH_DESC, 2)

namespace {

KPTR<GLYPH> OneArrayGlyph(PIXARR* array) {
    KPTR<GLYPH> glyph = new GLYPH;
    glyph->AddPixelArray(array);
    glyph->complete = 1;
    glyph->UpdateSize();
    return glyph;
}

}  // namespace

TXTR_GLYPH_DESC::TXTR_GLYPH_DESC() : GLYPH_DESC(&registration) {}

TXTR_GLYPH_DESC::TXTR_GLYPH_DESC(GLYPH_OWNER* owner, const SizeBox& size, const MAT4& matrix, int nonnative,
                                 int unknown, int mode)
    : GLYPH_DESC(&registration, owner, size, mode),
      transform(matrix),
      nonnative_aspect(nonnative),
      unknown_resolution(unknown) {}

TXTR_GLYPH_DESC::~TXTR_GLYPH_DESC() = default;

TEXTURE* TXTR_GLYPH_DESC::GetTexture() const {
    return dynamic_cast<TEXTURE*>(owner_object.get());
}

bool TXTR_GLYPH_DESC::GoesWithTitle() const {
    const TEXTURE* texture = GetTexture();
    return texture && texture->IsLiteral();
}

bool TXTR_GLYPH_DESC::IsPinned() {
    return is_source && owner && owner->HasDescList() && owner->DescList().GetCount() > 1;
}

bool TXTR_GLYPH_DESC::IsSame(GLYPH_DESC* other) {
    auto* o = dynamic_cast<TXTR_GLYPH_DESC*>(other);
    if (!o || !GLYPH_DESC::IsSame(other))
        return false;
    for (int i = 0; i < 16; ++i)
        if (std::fabs(transform[i] - o->transform[i]) > 0.00001)
            return false;
    // nonnative_aspect matters only when the descriptor's aspect differs from the output frame's,
    // so on a matching frame two descriptors with different choices are the same.
    // unknown_resolution is likewise ignored for graphic files.
    const bool aspect_ok = std::fabs(size_box.aspect - OutputFrame().aspect) <= 0.000001 ||
                           nonnative_aspect == o->nonnative_aspect;
    TEXTURE* texture = GetTexture();
    const bool resolution_ok =
        (texture && texture->IsGraphicFile()) || unknown_resolution == o->unknown_resolution;
    return aspect_ok && resolution_ok;
}

void TXTR_GLYPH_DESC::Serialize(CArchive& ar) {
    const WORD schema = SerializeSchema(ar, this, 2);
    // Schema 1 has the width and height before the matrix and the aspect after it, so the reads
    // must keep this order; schema 2 puts only the matrix after the base data.
    if (!ar.IsStoring() && schema == 1) {
        GLYPH_DESC::Serialize(ar);
        LONG width = 0, height = 0;
        double aspect = 0;
        ar >> width >> height;
        transform.Serialize(ar);
        ar >> aspect;
        size_box = SizeBox{int(width), int(height), aspect};
    } else {
        GLYPH_DESC::Serialize(ar);
        transform.Serialize(ar);
    }
    // Neither choice is written above, so a loaded descriptor gets fixed values.
    if (!ar.IsStoring())
        nonnative_aspect = 0, unknown_resolution = 1;
}

KPTR<PIXARR> TXTR_GLYPH_DESC::MapInto(const PIXARR& array) const {
    int quality = 2;
    if (transform.IsIdentity()) {
        // A picture of known shape is fitted by its aspect choice, one of unknown resolution by
        // the other.
        const int mode = array.frame.IsEmpty() ? unknown_resolution : nonnative_aspect;
        KPTR<PIXARR> fitted = array.FitToBox(size_box, mode, MAT4::Identity(), &quality);
        if (fitted) {
            // Centred on the frame; the origin is measured from the picture's bottom-left.
            fitted->x_origin = -(size_box.width - fitted->width) / 2;
            // A 400 x 300 result in a 720 x 480 box gets the origin (-160, 210).
            fitted->y_origin = fitted->height - (size_box.height - fitted->height) / 2;
        }
        return fitted;
    }
    // No centring here: GetGlyphDesc already builds its matrix about the frame's centre.
    return array.Transformed(transform, &quality);
}

void TXTR_GLYPH_DESC::StartBuild() {
    // A failure is final for this descriptor; GetGlyphDesc makes a new one to try again.
    if (HasGlyph() || failed)
        return;
    TEXTURE* texture = GetTexture();
    if (!texture) {
        failed = 1;
        return;
    }
    if (texture->IsLiteral()) {
        GLYPH_DESC* source = GetGlyphCache().FindSourceGlyph(texture);
        if (!source) {
            // The failed flag stays clear here, so a later call can look for the source again.
            ShowStatusString(ModelMessage(kMsgLiteralSourceMissing));
            return;
        }
        if (!source->HasGlyph())
            source->LoadGlyphFromFile();
        if (!source->HasGlyph() || source->Glyph()->PixelArrayCount() == 0) {
            failed = 1;
            return;
        }
        KPTR<PIXARR> mapped = MapInto(*source->Glyph()->PixelArrayAt(0));
        if (!mapped) {
            failed = 1;
            error_text = ModelMessage(kMsgTextureMapFailed, "unnamed texture");
            ShowStatusString(error_text);
            return;
        }
        SetGlyph(OneArrayGlyph(mapped.get()).get());
        return;
    }
    BuildFromPicture(texture);
}

void TXTR_GLYPH_DESC::BuildFromPicture(TEXTURE* texture) {
    const ReadablePicture readable(texture->Name());
    PICTURE_FILE own;
    PICTURE_FILE* picture = CurrentPicture(readable.Path());
    if (!picture) {
        own.Open(readable.Path(), 0, false);
        picture = &own;
    }
    if (picture->type == kPictureUnsupported || picture->size_record.IsEmpty()) {
        failed = 1;
        error_text = picture->error_text;
        return;
    }
    // A changed picture size gives the texture a new serial, and GetGlyphDesc copies the size to
    // the texture that asked.
    if (!(texture->picture_size == picture->size_record)) {
        texture->picture_size = picture->size_record;
        AssignSerial(texture);
    }
    if (transform.IsIdentity() && picture->size_record == size_box) {
        KPTR<GLYPH> made = picture->MakeGlyph(size_box);
        if (!made) {
            failed = 1;
            error_text = picture->error_text;
            return;
        }
        render_mode = 2;
        SetGlyph(made.get());
    } else {
        // The picture at its own size, cached, then mapped into this size.
        KPTR<GLYPH_DESC> own_size = new TXTR_GLYPH_DESC(owner, picture->size_record, MAT4::Identity(),
                                                        nonnative_aspect, unknown_resolution, 2);
        // The nesting ends after one level: the intermediate has an identity matrix and the
        // picture's own size, so its build takes the branch above. Other sizes and matrices of the
        // same picture can map from the cached pixels as well.
        GLYPH_DESC* intermediate = GetGlyphCache().Acquire(own_size.get());
        if (!intermediate || intermediate->failed || !intermediate->HasGlyph() ||
            intermediate->Glyph()->PixelArrayCount() == 0) {
            failed = 1;
            error_text = picture->error_text;
            return;
        }
        KPTR<PIXARR> mapped = MapInto(*intermediate->Glyph()->PixelArrayAt(0));
        if (!mapped) {
            failed = 1;
            error_text = ModelMessage(kMsgTextureMapFailed, texture->Name().c_str());
            ShowStatusString(error_text);
            return;
        }
        SetGlyph(OneArrayGlyph(mapped.get()).get());
    }
    texture->file_time = picture->file_time;
}

// Works in world units about the screen's centre, with y upward, then converts to frame pixels.
// The offset is the point of the picture that lies on the anchor: before rounding, a picture 200
// pixels wide has offset 0 for hgroup 0, 100 when centred and 200 for hgroup 2.
POINT TextureFillPosition(const TEXTURE& texture, const KGEN_RENDERER& renderer, const PIXARR& picture) {
    const ScreenBox& screen = GetScreenBox();
    const double W = screen.right - screen.left, H = screen.top - screen.bottom;
    const RECT& frame = renderer.FrameBox();
    const float fw = float(frame.right - frame.left), fh = float(frame.bottom - frame.top);
    // Without area the scales below would divide by zero, so the picture's own origin is the
    // answer.
    if (fw <= 0 || fh <= 0 || W <= 0 || H <= 0)
        return POINT{picture.x_origin, picture.y_origin};
    const double w = std::min(W, W * picture.width / fw), h = std::min(H, H * picture.height / fh);
    double ox = 0, oy = 0;
    switch (texture.hgroup) {
        case 0:
            ox = -W / 2;
            break;
        case 2:
            ox = w - W / 2;
            break;
        default:
            ox = w / 2 - W / 2;
            break;
    }
    switch (texture.vgroup) {
        case 0:
            oy = H / 2;
            break;
        case 3:
            oy = H / 2 - h;
            break;
        case 1:
        case 2:
            oy = H / 2 - h / 2;
            break;
        default:
            break;
    }
    // tx and ty are percentages of the screen: tx = 10 adds 72 to the offset in a 720-pixel-wide
    // frame and so moves the picture left; a positive ty moves it up.
    ox += W * texture.tx * 0.01;
    oy -= H * texture.ty * 0.01;
    const float sx = fw / float(W), sy = fh / float(H), half_w = fw / 2, half_h = fh / 2;
    const LONG offset_x = LONG(float(ox) * sx + half_w), offset_y = LONG(half_h - float(oy) * sy);
    const DPOINT anchor = renderer.Transform().Apply(DPOINT{texture.anchor_x, texture.anchor_y});
    return POINT{LONG(anchor.x) + picture.x_origin - offset_x, LONG(anchor.y) + picture.y_origin - offset_y};
}

// ---- the texture's own render operations

void TEXTURE::Place(DNODE* node, DETAIL* detail) {
    if (!node)
        return;
    KGEN_DOC* document = node->GetDoc();
    int group = Group();
    if ((group == kGroupRow || group == kGroupPage) && document && (document->RollFlags() & kCrawlFlag))
        group = kGroupLetter;
    const Span span = GroupSpan(node, detail, group);
    group = span.group;
    // Laid again only when one of its nodes moved.
    if (span.newest == PlacementStamp())
        return;
    // The stamp is taken before the layout, so a span that yields no box is not tried again until
    // its newest stamp changes.
    SetPlacementStamp(span.newest);
    const ScreenBox& frame = GetScreenBox();
    DBOX box{frame.left, frame.top, frame.right, frame.bottom};
    if (group == kGroupLetter || group == kGroupWord || group == kGroupRow) {
        DBOX joined;
        ForEachNode(span, [&](DNODE* n) {
            DetailBox placed;
            // With vgroup 2 the boxes end at the baseline, so the box.bottom used for the anchor
            // is the baseline; vgroup 3 takes the bottom of the full boxes.
            if (placed.Compute(n, detail, vgroup == 2 ? DetailBox::kToBaseline : 0))
                joined.Union(placed.box.Transform(placed.transform));
        });
        if (joined.IsEmpty())
            return;
        box = joined;
        // A row takes its height from its nodes but its width from the screen, centred on 0.
        if (group == kGroupRow)
            box.left = -(frame.right - frame.left) / 2, box.right = (frame.right - frame.left) / 2;
    }
    double ax = anchor_x, ay = anchor_y;
    ax = hgroup == 0 ? box.left : hgroup == 2 ? box.right : (box.left + box.right) / 2;
    if (vgroup == 0)
        ay = box.top;
    else if (vgroup == 1)
        ay = (box.top + box.bottom) / 2;
    else if (vgroup == 2 || vgroup == 3)
        ay = box.bottom;
    // The corner order matters: GetGlyphDesc reads the width from corners 0 and 1 and the height
    // from corners 0 and 3.
    const TextureQuad quad{TexturePoint{box.left, box.bottom}, TexturePoint{box.right, box.bottom},
                           TexturePoint{box.right, box.top}, TexturePoint{box.left, box.top}};
    if (quad != placement)
        placement = quad;
    if (ax != anchor_x || ay != anchor_y) {
        anchor_x = ax, anchor_y = ay;
        if (document)
            document->InvalidateBox(node->GetScreenBox());
    }
}

GLYPH_DESC* TEXTURE::GetGlyphDesc(KOBJ* object) {
    auto* renderer = dynamic_cast<KGEN_RENDERER*>(object);
    if (!renderer || name.empty())
        return nullptr;
    MAT4 matrix;
    const ScreenBox& frame = GetScreenBox();
    const double bottom = std::hypot(placement[1].x - placement[0].x, placement[1].y - placement[0].y);
    const double left = std::hypot(placement[3].x - placement[0].x, placement[3].y - placement[0].y);
    // A quad half as wide and half as high as the screen gives sx = sy = 0.5; a quad without a
    // bottom or left side skips the scaling.
    if (scale_to_target && bottom > 0 && left > 0) {
        const SizeBox size = renderer->FrameSize();
        const double sx = bottom / (frame.right - frame.left), sy = left / (frame.top - frame.bottom);
        const double angle = std::atan2(placement[1].y - placement[0].y, placement[1].x - placement[0].x);
        // Scaled and turned about the picture's centre (pixel y grows downward).
        MAT4 turn;
        turn.SetRotateZ(-angle * 180.0 / M_PI);
        matrix = MAT4::Translation(-size.width / 2.0, -size.height / 2.0, 0) * MAT4::Scaling(sx, sy, 1) *
                 turn * MAT4::Translation(size.width / 2.0, size.height / 2.0, 0);
    }
    const std::unique_ptr<GLYPH_OWNER> owner = MakeGlyphOwner();
    KPTR<GLYPH_DESC> made = new TXTR_GLYPH_DESC(owner.get(), renderer->FrameSize(), matrix, nonnative_aspect,
                                                unknown_resolution, renderer->Client());
    auto* held = dynamic_cast<GLYPH_DESC*>(fill.get());
    // The held descriptor is kept while it matches the request; one that failed, with no glyph and
    // no builder, is replaced so that the request is tried afresh.
    if (!held || !held->IsSame(made.get()) || (!held->HasGlyph() && !held->HasBuilder() && held->failed))
        fill = made.get();
    auto* desc = static_cast<GLYPH_DESC*>(fill.get());
    if (desc->HasGlyph())
        return desc;
    GLYPH_DESC* use = GetGlyphCache().Acquire(desc);
    // The cache may answer with another descriptor than the one passed in; holding its answer lets
    // the next matching call return at the HasGlyph test above.
    fill = use;
    if (!use || use->failed) {
        if (KGEN_DOC* document = renderer->Document())
            document->PictureBookkeeping().NoteMissing(name);
        return nullptr;
    }
    // The build recorded the picture's size on the copy that owns the descriptor; the texture
    // takes it too, so that its next requests find the same descriptor in the cache.
    if (auto* built = dynamic_cast<TXTR_GLYPH_DESC*>(use))
        if (TEXTURE* owner = built->GetTexture(); owner && owner != this && !(owner->picture_size == picture_size))
            picture_size = owner->picture_size;
    // This may still lack its glyph; PrepareForRenderer answers null in that case.
    return use;
}

// The array belongs to the descriptor's glyph and no reference is taken for the caller, so a
// caller that keeps it must hold its own.
PIXARR* SHADER::GetFillPixelsIfReady(SHADER* shader, KOBJ* renderer) {
    auto* desc = shader ? dynamic_cast<GLYPH_DESC*>(shader->PrepareForRenderer(renderer)) : nullptr;
    if (!desc || !desc->HasGlyph() || desc->Glyph()->PixelArrayCount() == 0)
        return nullptr;
    return desc->Glyph()->PixelArrayAt(0);
}

KOBJ* TEXTURE::PrepareForRenderer(KOBJ* renderer) {
    GLYPH_DESC* desc = GetGlyphDesc(renderer);
    return desc && desc->HasGlyph() ? desc : nullptr;
}

}  // namespace fw::titler
