// A media file's frames drawn onto a device context.

#include <cerrno>
#include <cstring>

#include "app/media/files/media_file.h"
#include "common/bitmap/dib.h"
#include "common/bitmap/dib_scale.h"
#include "common/bitmap/dib_section.h"
#include "platform/object/trace.h"
#include "platform/ui/gdi.h"

namespace fw {

bool MediaFile::Draw(CDC* dc, const RECT& r, int position) {
    RefPtr<Dib> frame;
    GetFrameAt(frame, position, nullptr, nullptr);
    if (!frame)
        return false;
    return DrawStretched(dc, r, frame.Get());
}

bool MediaFile::DrawStretched(CDC* dc, const RECT& r, const Dib* frame) {
    DibSection section(r.right - r.left, r.bottom - r.top, 24);
    DibScale(&section, frame, 6, nullptr, true);
    DibSectionDC section_dc(&section);
    if (dc != nullptr && dc->BitBlt(r.left, r.top, section.Width(), section.Height(), &section_dc, 0, 0, SRCCOPY))
        return true;
    TracePrintf("MediaFile::Draw BitBlt failed\n");
    TracePrintf("   LastError: %s\n", std::strerror(errno));
    return false;
}

}  // namespace fw
