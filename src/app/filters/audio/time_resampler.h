#pragma once

// Retimes a stream onto a fixed grid: every output sample lasts exactly one sample duration and starts
// at a multiple of it. Input samples that span several slots are repeated; samples that do not reach
// the next slot are dropped. Any media type that the neighbours accept passes.

#include <atomic>
#include <string>

#include "platform/graph/transform.h"

namespace fw {

inline constexpr CLSID CLSID_TimeResampler = MakeGuid("{9ADF69E1-3E25-11D1-B33D-00A0249C5644}");

struct ITimeResampler : IUnknown {
    static constexpr IID kIid = MakeGuid("{9ADF69E2-3E25-11D1-B33D-00A0249C5644}");
    // In 100 ns units, normally set before streaming.
    virtual HRESULT SetSampleDuration(int64_t duration) = 0;
};

class TimeResamplerFilter : public CTransformFilter, public ITimeResampler {
public:
    static constexpr int64_t kDefaultSampleDuration = 1000000;

    TimeResamplerFilter(const char* name, IUnknown* outer, HRESULT* hr);
    ~TimeResamplerFilter() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    HRESULT SetSampleDuration(int64_t duration) override;

    HRESULT Transform(IMediaSample*, IMediaSample*) override { return E_UNEXPECTED; }
    HRESULT CheckInputType(const CMediaType*) override { return S_OK; }
    HRESULT CheckTransform(const CMediaType*, const CMediaType*) override { return S_OK; }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT GetMediaType(int, CMediaType*) override { return E_UNEXPECTED; }
    HRESULT StartStreaming() override;
    HRESULT Receive(IMediaSample* sample) override;
    CBasePin* CreatePin(int index) override;

    const std::string& FilterName() const { return _name; }

private:
    class InputPin;
    class OutputPin;

    int32_t _instance = 0;
    std::string _name;
    std::atomic<int64_t> _sample_duration{kDefaultSampleDuration};
    int64_t _current_start = 0;
    int64_t _current_stop = 0;
    int64_t _last_start = 0;
    int64_t _last_stop = 0;
    int64_t _slot_start = 0;
    int64_t _next_slot = 0;
    // Set at every start of streaming: the first sample then starts the grid afresh.
    bool _restart = true;
};

}  // namespace fw
