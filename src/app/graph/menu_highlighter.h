#pragma once

// The overlay at the end of the preview's video chain that the player draws a disc menu's button
// highlight with: between two timeline times it lays a 32-bit picture with alpha over every frame
// that passes; outside them, and once cleared, frames pass unchanged.
//
// The player sets and clears the highlight on the UI thread while the streaming thread composites;
// the picture is swapped under a lock, never changed in place.

#include <memory>
#include <mutex>

#include "common/bitmap/dib.h"
#include "common/graph/egraph.h"
#include "platform/graph/trans_in_place.h"

namespace fw {

class MenuHighlightFilter : public CTransInPlaceFilter {
public:
    MenuHighlightFilter(IUnknown* outer, HRESULT* hr);

    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT Transform(IMediaSample* sample) override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    // `picture`: 32 bits with alpha, the size of the frames; shown from `start` up to `stop`
    // (timeline, 100 ns). False for a picture of another size or depth, which is not taken.
    bool SetHighlight(const Dib& picture, REFERENCE_TIME start, REFERENCE_TIME stop);
    void ClearHighlight();

private:
    struct Highlight {
        Dib picture;
        REFERENCE_TIME start = 0, stop = 0;
    };
    std::mutex _lock;
    std::shared_ptr<const Highlight> _highlight;
    std::atomic<REFERENCE_TIME> _segment_start{0};
};

// The wrapper the preview graph builds the overlay with.
class EMenuHighlighter : public EFilter {
public:
    const char* GetTypeName() const override { return "MenuHighlighter"; }
    void Reset() override;

    // Makes the filter and adds it to the graph; it shows the highlight last set, so that a graph
    // built again keeps the button lit.
    bool Create(EGraphBuilder& graph);
    // Kept for the filters made later; false when `picture` is not a 32-bit picture.
    bool SetHighlight(const Dib& picture, REFERENCE_TIME start, REFERENCE_TIME stop);
    void ClearHighlight();

private:
    MenuHighlightFilter* _filter = nullptr;  // owned by the wrapped filter's count
    // The highlight last set: set on the user-interface thread, read where the graph is built.
    std::mutex _lock;
    RefPtr<Dib> _picture;
    REFERENCE_TIME _start = 0, _stop = 0;
};

}  // namespace fw
