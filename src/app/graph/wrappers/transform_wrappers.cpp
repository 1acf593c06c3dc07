/*
 * Wraps three of the program's own filters, a scaler, a time resampler and a queue, as graph
 * elements. Each Create makes the filter, attaches it to the graph and answers 1 or 0; the scaler
 * and resampler then keep an interface for their settings. Settings made before a successful
 * Create fail with E_NOINTERFACE, and copies share the interface, so a change through one copy
 * reaches the same filter.
 */
#include "app/graph/wrappers/transform_wrappers.h"

#include "app/filters/audio/time_resampler.h"
#include "app/filters/mixer/queue_filter.h"
#include "app/filters/video/scaler_filter.h"
#include "app/graph/own_filters.h"

namespace fw {

// ---- EScaler -----------------------------------------------------------------------------------

EScaler::EScaler() = default;
EScaler::EScaler(EGraphBuilder& graph) {
    // A constructor cannot hand back the result; after a failure _scaler is empty and the setters
    // answer E_NOINTERFACE.
    Create(graph);
}
EScaler::EScaler(const EScaler& other) : EFilter(other), _scaler(other._scaler) {}
EScaler& EScaler::operator=(const EScaler& other) {
    EFilter::operator=(other);
    _scaler = other._scaler;
    return *this;
}
EScaler::~EScaler() = default;

void EScaler::Reset() {
    // The interface goes before the base class lets go of the filter it belongs to.
    _scaler = nullptr;
    EFilter::Reset();
}

int EScaler::CreateFromFilter(IBaseFilter* filter, EGraphBuilder& graph) {
    if (!Attach(filter, graph, nullptr))
        return 0;
    _scaler = nullptr;
    // The outcome is not looked at: if _scaler stays empty, 1 is still returned and the setters
    // report the lack.
    QueryInterface(IScaler::kIid, &_scaler, "IScaler", 0);
    return 1;
}

int EScaler::Create(EGraphBuilder& graph) {
    ComPtr<IBaseFilter> filter;
    if (FAILED(MakeOwnFilter<ScalerFilter>(filter)))
        return 0;
    return CreateFromFilter(filter.Get(), graph);
}

HRESULT EScaler::SetMode(int mode) {
    return _scaler ? _scaler->SetMode(mode) : E_NOINTERFACE;
}

HRESULT EScaler::SetOutputSize(int width, int height) {
    return _scaler ? _scaler->SetOutputSize(width, height) : E_NOINTERFACE;
}

// ---- ETimeResampler ----------------------------------------------------------------------------

ETimeResampler::ETimeResampler() = default;
ETimeResampler::ETimeResampler(const ETimeResampler& other) : EFilter(other), _resampler(other._resampler) {}
ETimeResampler& ETimeResampler::operator=(const ETimeResampler& other) {
    EFilter::operator=(other);
    _resampler = other._resampler;
    return *this;
}
ETimeResampler::~ETimeResampler() = default;

void ETimeResampler::Reset() {
    _resampler = nullptr;
    EFilter::Reset();
}

int ETimeResampler::Create(EGraphBuilder& graph) {
    HRESULT hr = S_OK;
    // The constructor reports through hr and nothrow turns a failed allocation into null;
    // AdoptOwnFilter receives both, and an empty result ends in 0.
    ComPtr<IBaseFilter> filter =
        AdoptOwnFilter(new (std::nothrow) TimeResamplerFilter(nullptr, nullptr, &hr), hr);
    if (!filter || !Attach(filter.Get(), graph, nullptr))
        return 0;
    _resampler = nullptr;
    QueryInterface(ITimeResampler::kIid, &_resampler, "ITimeResampler", 1);
    return 1;
}

bool ETimeResampler::SetSampleDuration(int64_t duration) {
    // A missing filter is turned into an error code, so it passes through the same check as a
    // refusal and both come back as false.
    const HRESULT hr = _resampler ? _resampler->SetSampleDuration(duration) : E_NOINTERFACE;
    return !CheckHResult(hr, "ITimeResampler::SetSampleDuration");
}

// ---- EFifo -------------------------------------------------------------------------------------

int EFifo::Create(EGraphBuilder& graph) {
    HRESULT hr = S_OK;
    ComPtr<IBaseFilter> filter =
        AdoptOwnFilter(new (std::nothrow) QueueFilter("QueueFilter", nullptr, &hr), hr);
    // No interface is kept, as the queue has no settings here; once attached, the filter is held
    // by the base class alone.
    return filter && Attach(filter.Get(), graph, nullptr) ? 1 : 0;
}

}  // namespace fw
