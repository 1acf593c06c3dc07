#include "platform/graph/stock_filters.h"

namespace fw::graph {
namespace {

// Takes any stream and drops every sample at its time: the end of a chain whose output nobody shows.
class NullRenderer final : public CBaseRenderer {
public:
    NullRenderer(IUnknown* outer, HRESULT* hr)
        : CBaseRenderer(CLSID_NullRenderer, "Null Renderer", outer, hr) {}

    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    HRESULT DoRenderSample(IMediaSample*) override { return S_OK; }
};

}  // namespace

HRESULT CreateNullRenderer(IUnknown* outer, REFIID iid, void** object) {
    return fw::CreateAggregatable<NullRenderer>(outer, iid, object);
}

}  // namespace fw::graph
