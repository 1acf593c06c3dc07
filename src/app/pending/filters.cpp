#include "app/pending/filters.h"

namespace fw::pending {

void GrabFrame(RefPtr<Dib>& out, DIOMediaFile* /*file*/, unsigned /*frame*/, const BITMAPINFOHEADER* /*wanted*/,
               void* /*bits*/) {
    out = nullptr;
}

void GrabCompressedFrame(RefPtr<Dib>& out, DIOMediaFile* /*file*/, int /*index*/) {
    out = nullptr;
}

}  // namespace fw::pending
