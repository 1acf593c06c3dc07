#include "common/bitmap/layer_dib.h"

#include <algorithm>
#include <cstring>

namespace fw {

bool RenderLayerToDib(psd::PhotoshopDoc& document, const std::string& name, Dib& dib, const RECT& rect, int bits,
                      bool use_mask) {
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (bits != 0 && (width < 0 || height < 0 || !dib.Create(width, height, bits))) return false;
    if (!dib.IsValid() || dib.Width() != width || dib.Height() != height) return false;
    psd::LayerImage image(width, height, dib.BitCount());
    if (!document.DrawLayer(name, image, rect, 0, use_mask)) {
        // A picture made here for a layer that is not there holds no pixel: none is handed back.
        if (bits != 0) dib.Free();
        return false;
    }
    // Layer images run from the top; so do the Dib's rows as RowAddress counts them.
    const size_t row_bytes = std::min<size_t>(size_t(image.stride), dib.Stride());
    for (int y = 0; y < height; ++y) std::memcpy(dib.RowAddress(y), image.Row(y), row_bytes);
    return true;
}

}  // namespace fw
