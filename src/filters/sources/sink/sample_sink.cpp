/*
 * Passes samples, end of stream and flushes from upstream to the callback given to SetCallback,
 * whose result becomes the answer upstream. With no callback those calls answer S_OK and the data
 * is dropped. The rest registers the filter: one module record ties the class id to its factory
 * and names the two registration entry points, which the functions at the end also reach.
 */
#include "filters/sources/sink/sample_sink.h"

#include "common/graph/check_hresult.h"
#include "filters/sources/framework/registration.h"

namespace fw::sources {

std::atomic<int> SampleSink::_instances{0};
std::atomic<long> SampleSink::_active{0};

SampleSink::SampleSink(IUnknown* outer, HRESULT* hr)
    : CBaseRenderer(CLSID_SampleSink, nullptr, outer, hr), _instance(++_instances) {
    ++_active;
    TraceEx(701, 2, "SampleSink%d Created", _instance);
}

SampleSink::~SampleSink() {
    TraceEx(701, 2, "SampleSink%d Destroyed", _instance);
    // The decrement happens inside the trace argument, so the number printed no longer counts this
    // object.
    TraceEx(701, 4, "%d SampleSinks are Active", int(--_active));
}

HRESULT SampleSink::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == ISampleSink::kIid)
        return GetInterface(static_cast<ISampleSink*>(this), object);
    return CBaseRenderer::NonDelegatingQueryInterface(iid, object);
}

HRESULT SampleSink::SetCallback(ISampleSinkCB* callback) {
    _callback = callback;
    return S_OK;
}

// No scheduling and no clock: the sample goes to the callback and comes back at once.
HRESULT SampleSink::Receive(IMediaSample* sample) {
    // Replaces the base class's Receive outright, so the base's waiting and DoRenderSample play no
    // part for a sample arriving here.
    return _callback ? _callback->Receive(sample) : S_OK;
}

HRESULT SampleSink::EndOfStream() {
    return _callback ? _callback->EndOfStream() : S_OK;
}

HRESULT SampleSink::BeginFlush() {
    return _callback ? _callback->BeginFlush() : S_OK;
}

HRESULT SampleSink::EndFlush() {
    return _callback ? _callback->EndFlush() : S_OK;
}

HRESULT CreateSampleSink(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<SampleSink>(outer, iid, object);
}

namespace {

constexpr const char* kModuleFile = "FrameTapFilter.ax";
const FilterName kFilters[] = {{CLSID_SampleSink, u"Talverne Sample Sink"}};

HRESULT RegisterServer() {
    return RegisterFilters(kModuleFile, kFilters);
}
HRESULT UnregisterServer() {
    return UnregisterFilters(kFilters);
}

const ClassEntry kClasses[] = {{CLSID_SampleSink, "Talverne Sample Sink", CreateSampleSink}};
const NamedEntry kEntries[] = {
    {"DllRegisterServer", reinterpret_cast<FARPROC>(&RegisterServer)},
    {"DllUnregisterServer", reinterpret_cast<FARPROC>(&UnregisterServer)},
};
const ModuleRecord kModule{kModuleFile, kClasses, kEntries};
// Stands last because it refers to kModule, which refers to the tables above; objects in one
// source file are initialised in order of definition.
const ModuleRegistration kRegistration{kModule};

}  // namespace

const ModuleRecord& FrameTapModule() {
    return kModule;
}
HRESULT FrameTapRegisterServer() {
    return RegisterServer();
}
HRESULT FrameTapUnregisterServer() {
    return UnregisterServer();
}

}  // namespace fw::sources
