#include "app/pending/filters.h"

namespace fw::pending {

void GrabFrame(RefPtr<Dib>& out, DIOMediaFile* /*file*/, unsigned /*frame*/, const BITMAPINFOHEADER* /*wanted*/,
               void* /*bits*/) {
    out = nullptr;
}

void GrabCompressedFrame(RefPtr<Dib>& out, DIOMediaFile* /*file*/, int /*index*/) {
    out = nullptr;
}

ComPtr<IBaseFilter> MakeOwnFilter(OwnFilter /*kind*/, int /*track*/) { return nullptr; }

}  // namespace fw::pending
