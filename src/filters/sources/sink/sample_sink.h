#pragma once

// The renderer at the end of every media source's private graph: it takes any media type, renders
// nothing, and hands each sample, end of stream and flush straight to one registered callback on
// the thread that called its pin.

#include <atomic>

#include "common/interfaces/media_source.h"
#include "platform/graph/graph.h"

namespace fw::sources {

class SampleSink final : public CBaseRenderer, public ISampleSink {
public:
    SampleSink(IUnknown* outer, HRESULT* hr);
    ~SampleSink() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT SetCallback(ISampleSinkCB* callback) override;

    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    HRESULT DoRenderSample(IMediaSample*) override { return S_OK; }
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

    // Sinks alive in the process.
    static long ActiveCount() { return _active.load(); }

private:
    int _instance;
    // Set once while the private graph is built and stopped; not counted.
    ISampleSinkCB* _callback = nullptr;

    static std::atomic<int> _instances;
    static std::atomic<long> _active;
};

HRESULT CreateSampleSink(IUnknown* outer, REFIID iid, void** object);

// "FrameTapFilter.ax".
const ModuleRecord& FrameTapModule();
HRESULT FrameTapRegisterServer();
HRESULT FrameTapUnregisterServer();

}  // namespace fw::sources
