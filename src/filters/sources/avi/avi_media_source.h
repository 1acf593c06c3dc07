#pragma once

// One stream of an AVI file: "Talverne AVI Video Source" and "Talverne AVI Audio Source", one class
// whose class id decides the stream. The private graph reads the file with the asynchronous file
// source and splits it with the AVI splitter; when downstream needs a decoded type the source
// inserts one decoder chosen by the stream's format. DV and MJPEG leave compressed.

#include "filters/sources/framework/graph_provider.h"

namespace fw::sources {

class AVIMediaSource final : public XBaseGraphProviderSource, public IMediaSourceControl {
public:
    AVIMediaSource(IUnknown* outer, HRESULT* hr, REFCLSID clsid);
    ~AVIMediaSource() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // ".avi" files only, whatever the case.
    HRESULT IsSupportedFile(LPCOLESTR file) override;
    HRESULT GetDuration(LONGLONG* duration) override;
    HRESULT SetControl(DWORD, LONGLONG, LONGLONG, LONGLONG) override { return E_NOTIMPL; }
    HRESULT GetControl(DWORD, LONGLONG*, LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }

    // Also sets the position to run from 0 to the file's duration in media time.
    HRESULT Load(LPCOLESTR file, const AM_MEDIA_TYPE* mt) override;
    // A video start other than 0 is moved 10 ms later, into the frame it names.
    HRESULT Seek(LONGLONG* start, LONGLONG* stop) override;
    bool InitMediaType(REFCLSID clsid) override;
    HRESULT AddSource(LPCOLESTR file, const AM_MEDIA_TYPE* mt) override;
    EPin& AdvanceSourcePin(EPin& out) override;

    static long ActiveCount() { return _active.load(); }

private:
    HMODULE DivxModuleHandle();

    HMODULE _divx = nullptr;
    static std::atomic<long> _active;
};

class AVIMediaStream final : public XBaseGraphProviderStream {
public:
    AVIMediaStream(HRESULT* hr, AVIMediaSource* source, LPCWSTR pin_name);

    // Media times from the splitter (frames or samples) become 100-ns times relative to the first
    // sample delivered, except for compressed video.
    HRESULT Deliver(IMediaSample* sample) override;
    HRESULT Notify(IBaseFilter*, Quality) override { return S_OK; }

    void SetTimeFormat(const GUID& format) { _time_format = format; }

private:
    LONGLONG _first_sample_offset = -10000;
    GUID _time_format = TIME_FORMAT_FRAME;
};

HRESULT CreateAviVideoSource(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateAviAudioSource(IUnknown* outer, REFIID iid, void** object);

// "AviSourceFilter.ax".
const ModuleRecord& AviSourceModule();
HRESULT AviSourceRegisterServer();
HRESULT AviSourceUnregisterServer();

}  // namespace fw::sources
