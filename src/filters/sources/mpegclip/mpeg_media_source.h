#pragma once

// One stream of an MPEG file: "Talverne MPEG Video Source" and "Talverne MPEG Audio Source", one
// class whose class id decides the stream. The private graph holds the MPEG file source, which
// reads, demultiplexes and decodes video by itself; for sound the source inserts the decoder that
// the stream's format needs. The control codes reach through to the file source's parameters.

#include "filters/sources/framework/graph_provider.h"

namespace fw::sources {

class MPEGMediaSource final : public XBaseGraphProviderSource, public IMediaSourceControl {
public:
    MPEGMediaSource(IUnknown* outer, HRESULT* hr, REFCLSID clsid);
    ~MPEGMediaSource() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // The MPEG extensions, whatever the case; not ".mp3".
    HRESULT IsSupportedFile(LPCOLESTR file) override;
    HRESULT GetDuration(LONGLONG* duration) override;
    // Code 0 the frame-drop mode (0 none, 1 B pictures, else P pictures too), 6 give back the
    // reading resources. E_NOINTERFACE before a file is loaded.
    HRESULT SetControl(DWORD code, LONGLONG first, LONGLONG second, LONGLONG third) override;
    // Code 2 totals, 3 held resources, 4 the start of the group holding a time, 5 the next group's.
    HRESULT GetControl(DWORD code, LONGLONG* first, LONGLONG* second, LONGLONG* third) override;

    // Also sets the position to run from 0 to the file's duration in media time.
    HRESULT Load(LPCOLESTR file, const AM_MEDIA_TYPE* mt) override;
    // A video start other than 0 is moved 10 ms later, into the frame it names.
    HRESULT Seek(LONGLONG* start, LONGLONG* stop) override;
    bool InitMediaType(REFCLSID clsid) override;
    HRESULT AddSource(LPCOLESTR file, const AM_MEDIA_TYPE* mt) override;
    EPin& AdvanceSourcePin(EPin& out) override;

    // True once the first decoder choice found AC-3 sound.
    bool IsAc3() const { return _ac3; }
    static long ActiveCount() { return _active.load(); }

private:
    ComPtr<IMPEGSourceParam> SourceParams();

    CMediaType _audio_format;  // major GUID_NULL until the first decoder choice
    bool _ac3 = false;
    static std::atomic<long> _active;
};

class MPEGMediaStream final : public XBaseGraphProviderStream {
public:
    MPEGMediaStream(HRESULT* hr, MPEGMediaSource* source, LPCWSTR pin_name);

    // AC-3 samples get media times from the position's start.
    HRESULT Deliver(IMediaSample* sample) override;
    HRESULT Notify(IBaseFilter*, Quality) override { return S_OK; }
};

HRESULT CreateMpegVideoSource(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateMpegAudioSource(IUnknown* outer, REFIID iid, void** object);

// "MpegClipSourceFilter.ax".
const ModuleRecord& MpegClipSourceModule();
HRESULT MpegClipSourceRegisterServer();
HRESULT MpegClipSourceUnregisterServer();

}  // namespace fw::sources
