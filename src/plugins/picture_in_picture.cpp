// Shows the picture small, at a place and size of the frame, cropped, with a border and a shadow.
// Around it the frame is transparent in a picture with alpha and black in one without, so that on
// the overlay track the main track shows around the small picture.
//
// Positions and sizes are percent of the frame (the centre's offset from the frame's centre, up
// positive), crops percent of the picture; border width and shadow offsets are pixels of a frame
// 720 wide and scale with the frame.

#include <cmath>
#include <cstring>
#include <vector>

#include "plugins/effect_ids.h"
#include "plugins/effects.h"
#include "plugins/pixels.h"

namespace fw::plugins {
namespace {

// The order is shared with PictureInPictureSpec: each value is the index of its entry in the
// parameter list there, and the presets use the bare numbers, so {9, 4} is a border width of 4 and
// {15, 8} a shadow 8 across. An entry added or moved here has to move there too.
enum Param {
    kPositionX, kPositionY, kSizeX, kSizeY, kCropTop, kCropBottom, kCropLeft, kCropRight,
    kTransparency, kBorderWidth, kBorderHeight, kBorderColour, kBorderTransparency, kBorderSoftness,
    kRoundCorners, kShadowX, kShadowY, kShadowColour, kShadowTransparency,
};

constexpr double kReferenceWidth = 720.0;

// A rectangle in frame pixels, top row 0, with rounded corners and a soft edge.
struct Shape {
    double left, top, right, bottom;
    double radius = 0;
    // Width in pixels of the soft ramp, measured inwards from the edge, so softening never makes
    // the shape larger; 0 gives a hard edge.
    double feather = 0;

    // How much of the pixel (x, y) lies inside, 0 to 1.
    double Coverage(double x, double y) const {
        // The point of the rectangle inset by the radius that lies nearest to the pixel; for a
        // pixel in a corner square it is the centre of that corner's arc.
        const double cx = std::clamp(x, left + radius, right - radius);
        const double cy = std::clamp(y, top + radius, bottom - radius);
        double inside;
        // The depth below the edge, negative outside: in a corner square it is measured to the
        // arc, elsewhere to the nearest of the four sides.
        if (radius > 0 && (x < left + radius || x > right - radius) && (y < top + radius || y > bottom - radius))
            inside = radius - std::hypot(x - cx, y - cy);
        else
            inside = std::min({x - left, right - x, y - top, bottom - y});
        if (feather <= 0)
            return inside >= 0 ? 1.0 : 0.0;
        // With a feather of 4, a pixel 1 deep gets 0.25 and one 4 or more deep gets 1.
        return std::clamp(inside / feather, 0.0, 1.0);
    }
};

class PictureInPicture : public RackInstance {
public:
    HRESULT Run(int64_t, int64_t) override {
        // The input is taken before the output is cleared, because DrawPicture still reads it
        // after that.
        const FrameView in = CopyInputIfInPlace();
        const FrameView out = Output();
        if (!in.Valid() || !out.Valid())
            return E_FAIL;
        const bool alpha = out.bytes_per_pixel == 4;
        // Zero is transparent black with alpha and black without, and the early S_OK returns below
        // leave exactly this empty frame.
        for (int y = 0; y < out.height; ++y)
            std::memset(out.Row(y), 0, size_t(out.width) * size_t(out.bytes_per_pixel));

        const double w = out.width, h = out.height;
        // The frame's width alone sets the scale, for vertical distances too: in a frame 1440 wide
        // a border of 4 becomes 8 pixels both ways.
        const double scale = w / kReferenceWidth;
        // The uncropped picture's rectangle, then the kept part of it.
        const int pw = int(w * Value(kSizeX) * 0.01);
        const int ph = int(h * Value(kSizeY) * 0.01);
        if (pw <= 0 || ph <= 0)
            return S_OK;
        // For a frame 720 wide, position 25 and size 40 give a picture 288 wide that starts at 360
        // + 180 - 144 = 396.
        const int left0 = out.width / 2 + int(w * Value(kPositionX) * 0.01) - pw / 2;
        const int top0 = out.height / 2 - int(h * Value(kPositionY) * 0.01) - ph / 2;
        const double crop_l = std::clamp(Value(kCropLeft), 0.0, 100.0) * 0.01;
        const double crop_r = std::clamp(Value(kCropRight), 0.0, 100.0) * 0.01;
        const double crop_t = std::clamp(Value(kCropTop), 0.0, 100.0) * 0.01;
        const double crop_b = std::clamp(Value(kCropBottom), 0.0, 100.0) * 0.01;
        // Crops move only the edges; left0, top0, pw and ph keep describing the whole picture, so
        // the kept part stays in place at its scale. With pw 288, a left crop of 10 moves the left
        // edge in by 28 pixels.
        Shape picture{double(left0 + int(pw * crop_l)), double(top0 + int(ph * crop_t)),
                      double(left0 + pw - int(pw * crop_r)), double(top0 + ph - int(ph * crop_b))};
        // Opposite crops that meet or cross leave nothing to draw, and then border and shadow are
        // left out as well.
        if (picture.right <= picture.left || picture.bottom <= picture.top)
            return S_OK;

        const double border_x = std::max(0.0, Value(kBorderWidth)) * scale;
        const double border_y = std::max(0.0, Value(kBorderHeight)) * scale;
        // An eighth of the shorter side of the kept part: 288 by 230 pixels give a radius of
        // 28.75.
        const double round = Int(kRoundCorners) != 0 ? std::min(picture.right - picture.left, picture.bottom - picture.top) / 8 : 0;
        // The border's outer edge. Its radius is the picture's plus the wider border, which keeps
        // the two arcs concentric when both borders are equal; a softness of 50 feathers half of
        // the wider border.
        Shape outline{picture.left - border_x, picture.top - border_y, picture.right + border_x, picture.bottom + border_y,
                      round > 0 ? round + std::max(border_x, border_y) : 0,
                      std::clamp(Value(kBorderSoftness), 0.0, 100.0) / 100.0 * std::max(border_x, border_y)};
        picture.radius = round;

        const double shadow_dx = Value(kShadowX) * scale, shadow_dy = Value(kShadowY) * scale;
        if (shadow_dx != 0 || shadow_dy != 0) {
            Shape shadow = outline;
            shadow.left += shadow_dx, shadow.right += shadow_dx;
            shadow.top += shadow_dy, shadow.bottom += shadow_dy;
            shadow.feather = std::max(shadow.feather, 2.0 * scale);
            FillShape(out, shadow, FromColour(Int(kShadowColour)), Opacity(kShadowTransparency), alpha);
        }
        // The fill covers the whole outline, not just a rim, so the border colour shows through
        // wherever the picture drawn over it is transparent.
        if (border_x > 0 || border_y > 0)
            FillShape(out, outline, FromColour(Int(kBorderColour)), Opacity(kBorderTransparency), alpha);
        DrawPicture(in, out, picture, left0, top0, pw, ph, Opacity(kTransparency), alpha);
        return S_OK;
    }

private:
    double Opacity(int index) const { return 1.0 - std::clamp(Value(index), 0.0, 100.0) / 100.0; }

    // Rows are stored bottom first, so top row 0 is Row(height - 1).
    static uint8_t* PixelAt(const FrameView& view, int x, int top_row) {
        return view.Row(view.height - 1 - top_row) + size_t(x) * size_t(view.bytes_per_pixel);
    }

    static void FillShape(const FrameView& out, const Shape& shape, Rgb colour, double opacity, bool alpha) {
        // Rounded outwards so that partly touched pixels are tested too, then clipped to the
        // frame; a shape wholly outside gives empty loops.
        const int x0 = std::max(0, int(std::floor(shape.left))), x1 = std::min(out.width, int(std::ceil(shape.right)));
        const int y0 = std::max(0, int(std::floor(shape.top))), y1 = std::min(out.height, int(std::ceil(shape.bottom)));
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const double cover = shape.Coverage(x + 0.5, y + 0.5) * opacity;
                if (cover > 0)
                    BlendOver(PixelAt(out, x, y), colour.r, colour.g, colour.b, int(cover * 255 + 0.5), alpha);
            }
    }

    // The kept part of the input, scaled bilinearly into the picture's rectangle.
    void DrawPicture(const FrameView& in, const FrameView& out, const Shape& shape, int left0, int top0, int pw,
                     int ph, double opacity, bool alpha) {
        const int x0 = std::max(0, int(shape.left)), x1 = std::min(out.width, int(shape.right));
        const int y0 = std::max(0, int(shape.top)), y1 = std::min(out.height, int(shape.bottom));
        if (x0 >= x1 || y0 >= y1)
            return;
        // Source position in 16.16 fixed point for each destination column.
        _columns.resize(size_t(x1 - x0));
        for (int x = x0; x < x1; ++x) {
            // Maps pixel centre to pixel centre. With 720 source columns shown 288 wide, the first
            // column gives 0.5 * 2.5 - 0.5 = 0.75, stored as 49152, which the drawing loop splits
            // into sx 0 and fx 192.
            const double source = (x + 0.5 - left0) * in.width / double(pw) - 0.5;
            _columns[size_t(x - x0)] = int(std::lround(std::clamp(source, 0.0, in.width - 1.0) * 65536));
        }
        const int in_alpha = in.bytes_per_pixel == 4;
        const bool rounded = shape.radius > 0;
        const int level = int(opacity * 255 + 0.5);
        for (int y = y0; y < y1; ++y) {
            const double source_y = std::clamp((y + 0.5 - top0) * in.height / double(ph) - 0.5, 0.0, in.height - 1.0);
            const int sy = int(source_y);
            const int fy = int((source_y - sy) * 256);
            // Top row first in the frame, bottom row first in memory.
            const uint8_t* upper = in.Row(in.height - 1 - sy);
            const uint8_t* lower = in.Row(in.height - 1 - std::min(sy + 1, in.height - 1));
            uint8_t* dst = PixelAt(out, x0, y);
            for (int x = x0; x < x1; ++x, dst += out.bytes_per_pixel) {
                const int fixed = _columns[size_t(x - x0)];
                const int sx = fixed >> 16;
                const int sx1 = std::min(sx + 1, in.width - 1);
                const int fx = (fixed >> 8) & 0xFF;
                const uint8_t* a = upper + sx * in.bytes_per_pixel;
                const uint8_t* b = upper + sx1 * in.bytes_per_pixel;
                const uint8_t* c = lower + sx * in.bytes_per_pixel;
                const uint8_t* d = lower + sx1 * in.bytes_per_pixel;
                int value[4];
                for (int k = 0; k < 3 + in_alpha; ++k) {
                    // The weights of each pass add up to 256, so the two passes scale by 65536 and
                    // the shift by 16 takes that out again.
                    const int top = a[k] * (256 - fx) + b[k] * fx;
                    const int bottom = c[k] * (256 - fx) + d[k] * fx;
                    value[k] = (top * (256 - fy) + bottom * fy) >> 16;
                }
                // The input's own alpha is scaled by the opacity: alpha 128 at level 191 gives 95.
                int cover = in_alpha ? value[3] * level / 255 : level;
                // The loop bounds already cut the straight sides, so only rounded corners need the
                // test; the picture has no feather, so it either keeps or drops the pixel.
                if (rounded)
                    cover = int(cover * shape.Coverage(x + 0.5, y + 0.5));
                if (cover >= 255) {
                    dst[0] = uint8_t(value[0]), dst[1] = uint8_t(value[1]), dst[2] = uint8_t(value[2]);
                    if (alpha)
                        dst[3] = 255;
                } else {
                    // Pixels are stored blue first while BlendOver takes red first, hence the
                    // reversed order.
                    BlendOver(dst, value[2], value[1], value[0], cover, alpha);
                }
            }
        }
    }

    std::vector<int> _columns;
};

}  // namespace

// The spec is built on the first call and lives as long as the program, so the reference stays
// valid.
const EffectSpec& PictureInPictureSpec() {
    static const EffectSpec spec{
        kPictureInPictureEffect,
        "Picture in picture",
        "Overlay",
        kEffectSeparateOutput | kEffectPinned,
        48,
        kPluginVideo,
        {
            {"Horizontal position", "*Position", 2, VT_R8, -100, 100, 25, 1, int(0x80000000u)},
            {"Vertical position", "*Position", 2, VT_R8, -100, 100, 25, 1, int(0x80000000u)},
            {"Width", "*Size", 2, VT_R8, 1, 100, 40, 1, int(0x80000000u)},
            {"Height", "*Size", 2, VT_R8, 1, 100, 40, 1, int(0x80000000u)},
            {"Crop top", "*Crop", 2, VT_R8, 0, 45, 0, 1},
            {"Crop bottom", "*Crop", 2, VT_R8, 0, 45, 0, 1},
            {"Crop left", "*Crop", 2, VT_R8, 0, 45, 0, 1},
            {"Crop right", "*Crop", 2, VT_R8, 0, 45, 0, 1},
            {"Transparency", "*Picture", 2, VT_R8, 0, 100, 0, 1},
            {"Border width", "*Border", 2, VT_R8, 0, 40, 4, 1},
            {"Border height", "*Border", 2, VT_R8, 0, 40, 4, 1},
            {"Border colour", "*Border", 13, VT_I4, 0, 0xFFFFFF, 0xFFFFFF, 1},
            {"Border transparency", "*Border", 2, VT_R8, 0, 100, 0, 1},
            {"Border softness", "*Border", 2, VT_R8, 0, 100, 0, 1},
            {"Rounded corners", "*Border", 10, VT_I4, 0, 1, 0, 1},
            {"Shadow across", "*Shadow", 2, VT_R8, -40, 40, 0, 1},
            {"Shadow down", "*Shadow", 2, VT_R8, -40, 40, 0, 1},
            {"Shadow colour", "*Shadow", 13, VT_I4, 0, 0xFFFFFF, 0x000000, 1},
            {"Shadow transparency", "*Shadow", 2, VT_R8, 0, 100, 50, 1},
        },
        {
            {"Top right", {{0, 25}, {1, 25}, {2, 40}, {3, 40}, {9, 4}, {10, 4}, {15, 0}, {16, 0}}},
            {"Top left", {{0, -25}, {1, 25}, {2, 40}, {3, 40}, {9, 4}, {10, 4}, {15, 0}, {16, 0}}},
            {"Bottom right with shadow", {{0, 25}, {1, -25}, {2, 40}, {3, 40}, {9, 4}, {10, 4}, {15, 8}, {16, 8}}},
            {"Centre, no border", {{0, 0}, {1, 0}, {2, 50}, {3, 50}, {9, 0}, {10, 0}, {15, 0}, {16, 0}}},
        },
        {}, {}, 0, 0, [] { return new PictureInPicture; },
    };
    return spec;
}

}  // namespace fw::plugins
