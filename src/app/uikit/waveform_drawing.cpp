// A waveform drawn onto a device context, one vertical line a pixel.

#include <algorithm>

#include "app/model/audio/waveform_data.h"
#include "platform/ui/gdi.h"

namespace fw {

void WaveformData::Draw(CDC* dc, const RECT& clip_rect, const RECT& visible_rect, int scale) {
    if (dc == nullptr) return;
    SeekPixel(_first_needed_pixel);
    const int h = visible_rect.bottom - visible_rect.top - 1;
    WaveformPixel pixel;
    for (int x = std::max<int>(clip_rect.left, 0); x < visible_rect.right; ++x) {
        if (!NextPixel(pixel)) break;
        if (x < visible_rect.left) continue;
        dc->MoveTo(x, visible_rect.top + LevelToY(pixel.high, h, scale));
        dc->LineTo(x, visible_rect.top + LevelToY(pixel.low, h, scale) + 1);
    }
}

}  // namespace fw
