// Moves over a picture and zooms into it from a start view to an end view across the clip.
// At zoom z the picture is magnified 100 / (100 - 0.91 z) for z at or above 0 and
// 100 / (100 - 1.1 z) below; the offsets move it right and up, in percent of its own size. At
// zoom 0 and no offset the whole picture fits the frame. The input may be larger or smaller than
// the frame (a still at its own size), or the frame itself.

#include <cmath>
#include <vector>

#include "plugins/effect_ids.h"
#include "plugins/effects.h"
#include "plugins/pixels.h"

namespace fw::plugins {

double PanZoomMagnification(double zoom) {
    return zoom >= 0 ? 100.0 / (100.0 - 0.91 * zoom) : 100.0 / (100.0 - 1.1 * zoom);
}

namespace {

enum Param { kStartZoom, kStartX, kStartY, kEndZoom, kEndX, kEndY };

class PanZoom : public RackInstance {
public:
    HRESULT Run(int64_t time, int64_t length) override {
        const FrameView in = CopyInputIfInPlace();
        const FrameView out = Output();
        if (!in.Valid() || !out.Valid())
            return E_FAIL;
        const double t = length > 1 ? std::clamp(double(time) / double(length - 1), 0.0, 1.0) : 0.0;
        const double zoom = Value(kStartZoom) + (Value(kEndZoom) - Value(kStartZoom)) * t;
        const double offset_x = Value(kStartX) + (Value(kEndX) - Value(kStartX)) * t;
        const double offset_y = Value(kStartY) + (Value(kEndY) - Value(kStartY)) * t;
        const double m = PanZoomMagnification(std::clamp(zoom, -100.0, 100.0));

        // Where the picture lies at zoom 0: fitted to the frame's display shape, centred. A
        // picture of the frame's own size stands for the frame and fills it.
        const double frame_aspect = double(out.aspect_x) / out.aspect_y;
        const bool same_size = in.width == out.width && in.height == out.height;
        const double picture_aspect = same_size ? frame_aspect : double(in.width) / in.height;
        double fit_w = out.width, fit_h = out.height;
        if (picture_aspect > frame_aspect)
            fit_h = out.height * frame_aspect / picture_aspect;
        else
            fit_w = out.width * picture_aspect / frame_aspect;
        const double fit_x = (out.width - fit_w) / 2, fit_y = (out.height - fit_h) / 2;

        // Frame pixel -> fraction of the fitted area -> fraction of the picture.
        _columns.resize(size_t(out.width));
        for (int x = 0; x < out.width; ++x) {
            const double u = (x + 0.5 - fit_x) / fit_w;
            const double p = (u - 0.5) / m + 0.5 - offset_x / 100.0;
            _columns[size_t(x)] = p >= 0 && p < 1 ? int(std::lround((p * in.width - 0.5) * 256)) : kOutside;
        }
        const int bpp = in.bytes_per_pixel;
        for (int y = 0; y < out.height; ++y) {
            const int top_row = out.height - 1 - y;
            const double v = (top_row + 0.5 - fit_y) / fit_h;
            const double q = (v - 0.5) / m + 0.5 + offset_y / 100.0;
            uint8_t* dst = out.Row(y);
            if (q < 0 || q >= 1) {
                for (int x = 0; x < out.width; ++x, dst += out.bytes_per_pixel) {
                    dst[0] = dst[1] = dst[2] = 0;
                    if (out.bytes_per_pixel == 4)
                        dst[3] = 255;
                }
                continue;
            }
            const double sy = std::clamp(q * in.height - 0.5, 0.0, in.height - 1.0);
            // In 1/256 steps, so that a row that falls on a source row reads that row alone.
            const int fixed_y = int(std::lround(sy * 256));
            const int y0 = fixed_y >> 8, y1 = std::min(y0 + 1, in.height - 1);
            const int fy = fixed_y & 0xFF;
            const uint8_t* upper = in.Row(in.height - 1 - y0);
            const uint8_t* lower = in.Row(in.height - 1 - y1);
            for (int x = 0; x < out.width; ++x, dst += out.bytes_per_pixel) {
                const int fixed = _columns[size_t(x)];
                if (fixed == kOutside) {
                    dst[0] = dst[1] = dst[2] = 0;
                } else {
                    const int clamped = std::clamp(fixed, 0, (in.width - 1) * 256);
                    const int x0 = clamped >> 8, x1 = std::min(x0 + 1, in.width - 1);
                    const int fx = clamped & 0xFF;
                    for (int k = 0; k < 3; ++k) {
                        const int top = upper[x0 * bpp + k] * (256 - fx) + upper[x1 * bpp + k] * fx;
                        const int bottom = lower[x0 * bpp + k] * (256 - fx) + lower[x1 * bpp + k] * fx;
                        dst[k] = uint8_t((top * (256 - fy) + bottom * fy) >> 16);
                    }
                }
                if (out.bytes_per_pixel == 4)
                    dst[3] = 255;
            }
        }
        return S_OK;
    }

private:
    static constexpr int kOutside = -0x7FFFFFFF;
    std::vector<int> _columns;
};

}  // namespace

const EffectSpec& PanZoomSpec() {
    static const EffectSpec spec{
        kPanZoomEffect, "Pan and zoom", "Motion", 0, 49, kPluginVideo,
        {
            {"Start zoom", "*Start", 2, VT_R8, -100, 100, 0, 1},
            {"Start across", "*Start", 2, VT_R8, -100, 100, 0, 1},
            {"Start up", "*Start", 2, VT_R8, -100, 100, 0, 1},
            {"End zoom", "*End", 2, VT_R8, -100, 100, 30, 1},
            {"End across", "*End", 2, VT_R8, -100, 100, 0, 1},
            {"End up", "*End", 2, VT_R8, -100, 100, 0, 1},
        },
        {
            {"Zoom in", {{0, 0}, {1, 0}, {2, 0}, {3, 30}, {4, 0}, {5, 0}}},
            {"Zoom out", {{0, 30}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}},
            {"Pan left to right", {{0, 20}, {1, 10}, {2, 0}, {3, 20}, {4, -10}, {5, 0}}},
        },
        {}, {}, 0, 0, [] { return new PanZoom; },
    };
    return spec;
}

}  // namespace fw::plugins
