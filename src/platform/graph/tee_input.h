// The input pin of a tee: every sample, end of stream, flush and segment goes on, unchanged, to the
// outputs its tee chooses (the tee's EachOutput decides which outputs and whose answer counts).

#pragma once

#include "platform/graph/stock_filters.h"

namespace fw::graph {

template <class Tee, class Output>
class TeeInputPin : public CBaseInputPin {
public:
    TeeInputPin(const char* name, Tee* tee, CCritSec* lock, HRESULT* hr)
        : CBaseInputPin(name, tee, lock, hr, u"Input"), _tee(tee) {}

    HRESULT CheckMediaType(const CMediaType* mt) override {
        return mt && mt->IsValid() ? S_OK : E_INVALIDARG;
    }
    HRESULT Receive(IMediaSample* sample) override {
        const HRESULT hr = CBaseInputPin::Receive(sample);
        if (hr != S_OK)
            return hr;
        return _tee->EachOutput([sample](Output& output) { return output.Deliver(sample); });
    }
    HRESULT EndOfStream() override {
        return _tee->EachOutput([](Output& output) { return output.DeliverEndOfStream(); });
    }
    HRESULT BeginFlush() override {
        CBaseInputPin::BeginFlush();
        return _tee->EachOutput([](Output& output) { return output.DeliverBeginFlush(); });
    }
    HRESULT EndFlush() override {
        _tee->EachOutput([](Output& output) { return output.DeliverEndFlush(); });
        return CBaseInputPin::EndFlush();
    }
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override {
        CBasePin::NewSegment(start, stop, rate);
        return _tee->EachOutput([&](Output& output) { return output.DeliverNewSegment(start, stop, rate); });
    }
    IMemAllocator* Allocator() const { return m_pAllocator; }

protected:
    Tee* _tee;
};

}  // namespace fw::graph
