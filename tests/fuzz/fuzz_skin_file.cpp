// Feeds arbitrary bytes to the layered-document reader that skins are drawn from: the layer table,
// then every layer by name, rendered at each depth, its colours, bounds and key colours. A damaged
// skin must fail to open or give what it holds, never read outside its bytes.

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/psd/photoshop_doc.h"
#include "platform/object/gdi_types.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fw::psd::PhotoshopDoc document;
    if (!document.OpenFromBytes(data, size)) return 0;
    const int count = document.GetLayerCount();
    for (int index = 0; index < count && index < 64; ++index) {
        const std::string name = document.GetLayerName(index);
        document.GetLayerDataStart(index);
        for (const int bits : {8, 24, 32}) {
            const fw::psd::LayerImage* image = document.GetLayerDib(name, bits);
            if (image != nullptr && image->bytes.size() < size_t(image->stride) * size_t(image->height))
                __builtin_trap();
        }
        uint32_t colour = 0;
        document.GetLayerColor(name, 0, 0, colour);
        document.GetLayerColor(name, document.Width() - 1, document.Height() / 2, colour);
        RECT rect{};
        if (document.GetLayerBounds(name, rect)) document.FindColorRect(name, colour, rect);
        fw::psd::LayerImage target(40, 30, 24);
        const RECT area{3, 2, 37, 28};
        document.DrawLayer(name, target, area, 24, index & 1);
    }
    return 0;
}
