#pragma once

// Skin layers cut out into the program's images.

#include <string>

#include "common/bitmap/dib.h"
#include "common/psd/photoshop_doc.h"

namespace fw {

// Layer `name` of the document at `rect` (document pixels) into `dib`: with bits not 0 the Dib is
// made at the rectangle's size and that depth (24: colours times coverage on black; 32: straight
// colours and alpha); a Dib of another size than the rectangle is refused.
bool RenderLayerToDib(psd::PhotoshopDoc& document, const std::string& name, Dib& dib, const RECT& rect, int bits,
                      bool use_mask);

}  // namespace fw
