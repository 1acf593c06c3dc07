#include "app/pending/filters.h"

namespace fw::pending {

ComPtr<IBaseFilter> MakeOwnFilter(OwnFilter /*kind*/, int /*track*/) { return nullptr; }

}  // namespace fw::pending
