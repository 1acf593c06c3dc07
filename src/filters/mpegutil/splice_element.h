#pragma once

// What the splicer's video and audio elements share: the operations the splicer calls on both, in
// one order, and the context they work in (the pool, the output sink, the settings).

#include <cstdint>
#include <set>
#include <span>

#include "common/interfaces/mpeg_splice.h"
#include "filters/mpegutil/splice_pool.h"

namespace fw::splice {

// "Handled, nothing to do": an element that has no part in the current settings.
inline constexpr HRESULT kNothingToDo = MakeHResult(0x23008001);
// A range step that went through.
inline constexpr HRESULT kRangeDone = MakeHResult(0x40040502);

// Owned by the splicer object; the elements keep a reference to it.
struct SpliceContext {
    BufferPool pool;
    tlvnMPEG::IPushStream* sink = nullptr;       // counted by the splicer
    tlvnMPEG::IBufferSink* own_sink = nullptr;   // the splicer's own face, handed to the sink
    tlvnMPEG::IBufferSink* caller_sink = nullptr;  // gets the caller's frame buffers back; may be null
    bool fixed_sequence = false;

    // Hands `data` (a pool buffer) to the sink with the first 84 bytes of `info`.
    HRESULT Deliver(const uint8_t* data, const tlvnSplicer::PushSampleInfo& info) const;
};

class SpliceElement {
public:
    explicit SpliceElement(SpliceContext& context) : _context(context) {}
    virtual ~SpliceElement() = default;
    SpliceElement(const SpliceElement&) = delete;
    SpliceElement& operator=(const SpliceElement&) = delete;

    virtual HRESULT Init(const tlvnSplicer::SpliceParamBlock&) { return kNothingToDo; }
    virtual HRESULT Start() { return S_OK; }
    virtual HRESULT Process(const uint8_t*, const tlvnSplicer::PushSampleInfo&) { return E_INVALIDARG; }
    // Adds `base` + each frame number of the list (a byte count, then 32-bit numbers).
    virtual HRESULT SetSearchPoints(std::span<const uint8_t> list, int64_t base);
    virtual HRESULT Flush() { return S_OK; }
    virtual HRESULT Stop(HRESULT result) {
        _search_points.clear();
        _running = false;
        return result;
    }
    virtual HRESULT Create() { return S_OK; }
    virtual bool IsReady() const { return true; }
    virtual bool IsDone() const { return true; }

    bool Active() const { return _active; }

protected:
    // Frame numbers are logged relative to it.
    virtual int64_t LogBase() const { return 0; }

    SpliceContext& _context;
    std::set<int64_t> _search_points;
    bool _active = false;
    bool _running = false;
};

}  // namespace fw::splice
