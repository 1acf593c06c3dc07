#pragma once

// The media sources as the program reaches them: the media manager, which gives the suite's own
// source for a file, the control interface every such source answers, the sample sink at the end
// of a source's private graph with its callback, the output-type choice of an unconnected source,
// and the parameter interface of the MPEG file sources. Also the class ids of these filters.

#include "platform/graph/errors.h"
#include "platform/graph/interfaces.h"
#include "platform/graph/uuids.h"
#include "platform/object/guid.h"
#include "platform/object/unknown.h"

// The media manager and the sources it creates.
inline constexpr CLSID CLSID_MediaManager = fw::MakeGuid("{37098869-841C-45C6-9BAE-EB17D2A52912}");
inline constexpr CLSID CLSID_AviVideoSource = fw::MakeGuid("{76B37915-B012-4F38-AC0A-9874382C1E61}");
inline constexpr CLSID CLSID_AviAudioSource = fw::MakeGuid("{9174B27F-3369-4392-A688-A04DB0CD4768}");
inline constexpr CLSID CLSID_MpegVideoSource = fw::MakeGuid("{A9EEE411-473B-422A-BC70-C4D452655EA1}");
inline constexpr CLSID CLSID_MpegAudioSource = fw::MakeGuid("{90492797-73DF-4823-9544-270A850C9F35}");
// "Talverne MPEG Source 2": the MPEG file source with a video pin and an audio pin.
inline constexpr CLSID CLSID_MpegSource2 = fw::MakeGuid("{69A8BF43-0DDC-40E8-BB90-47FF156DAAB4}");
// The MPEG source of the media-file readers: pin 0 decoded video, pin 1 the compressed video
// (FORMAT_MPEG2Video or FORMAT_MPEGVideo), pin 2 the audio; answers IFileSourceFilter and
// IMPEGSourceParam like the two-pin source.
inline constexpr CLSID CLSID_MpegSourceThreePin = fw::MakeGuid("{E1C8089D-3BDD-461A-B66A-E9997589211F}");
inline constexpr CLSID CLSID_SampleSink = fw::MakeGuid("{B386AC40-1434-449C-AE4B-E866BD8A7333}");
// The cut-list reader's graph property page, which every media source names as its page.
inline constexpr CLSID CLSID_CutlistGraphPage = fw::MakeGuid("{3923BC46-4AFC-4A76-9311-04922948E784}");

// The category the media sources and the sample sink register in, with merit MERIT_DO_NOT_USE.
inline constexpr CLSID CLSID_MediaSourceCategory = fw::MakeGuid("{5F710207-CF33-40FA-B819-E3AEE47ED0B7}");
inline constexpr DWORD kMediaSourceMerit = 0x200000;

// Implemented by every media source; the media manager stores and hands out this interface.
struct IMediaSourceControl : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{44712658-980B-44F1-9F9E-4FBEDD0DEC84}");
    // S_OK when the source reads files of this name, E_FAIL otherwise.
    virtual HRESULT IsSupportedFile(LPCOLESTR file) = 0;
    // The loaded file's length, in 100-ns units.
    virtual HRESULT GetDuration(LONGLONG* duration) = 0;
    // Source-specific control and query; the AVI sources answer E_NOTIMPL to both.
    virtual HRESULT SetControl(DWORD code, LONGLONG first, LONGLONG second, LONGLONG third) = 0;
    virtual HRESULT GetControl(DWORD selector, LONGLONG* first, LONGLONG* second, LONGLONG* third) = 0;
};

// The media manager. Kinds: 0 the shared list (a source is handed to every asker), any other value
// the exclusive list (a source is handed out again only once its earlier holders released it).
// Calls are serialised inside; file names compare exactly.
struct IMediaManager : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{7F95E644-85B3-4614-A250-2A8002FE953C}");
    // The source of `file` for the stream of `major` (GUID_NULL and anything but audio pick video),
    // loaded; `source` receives one reference. E_FAIL for a file type that has no source. A source
    // that cannot load the file is handed out with the failure but not kept, so that a later request
    // fails again.
    virtual HRESULT CreateSource(LPCOLESTR file, GUID major, DWORD kind, IMediaSourceControl** source) = 0;
    // S_OK when `source` has `file` loaded for `major` (GUID_NULL matches any major type).
    virtual HRESULT IsSourceOf(LPCOLESTR file, GUID major, IMediaSourceControl* source) = 0;
    // Forgets the first kept source of the file; the caller's references are untouched.
    virtual HRESULT ReleaseSource(LPCOLESTR file, GUID major, DWORD kind) = 0;
    // 0 set a list's limit, 1 hand SetControl code 6 to every kept source, 4 drop the exclusive list.
    virtual HRESULT Control(DWORD code, LONGLONG first, LONGLONG second, LONGLONG third) = 0;
    // Selector 2: sources created; 3: sources kept. The two pointers go to the first shared source's
    // GetControl.
    virtual HRESULT GetStatistics(DWORD selector, LONGLONG* first, LONGLONG* second, LONGLONG* count) = 0;
};

// Called by the sample sink on the thread that delivered to it.
struct ISampleSinkCB : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{651D38C3-7B09-4819-BFA9-C21B2CB3858A}");
    virtual HRESULT Receive(IMediaSample* sample) = 0;
    virtual HRESULT EndOfStream() = 0;
    virtual HRESULT BeginFlush() = 0;
    virtual HRESULT EndFlush() = 0;
};

struct ISampleSink : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{1E7C05EE-D0D7-46BD-A61A-22B2F4FC7A25}");
    // Stores the callback without a reference (null clears it); its owner keeps it alive for as long
    // as the sink may call it.
    virtual HRESULT SetCallback(ISampleSinkCB* callback) = 0;
};

// The output types of a media source whose output pin is not connected. The types returned are
// the caller's to free (FreeMediaType).
struct ISourceMediaType : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{4AB7E712-50D2-41EE-8E49-23DA9B651A4A}");
    virtual HRESULT GetPreferredType(AM_MEDIA_TYPE* mt) = 0;
    virtual HRESULT GetCurrentType(AM_MEDIA_TYPE* mt) = 0;
    virtual HRESULT EnumTypes(IEnumMediaTypes** types) = 0;
    // Chooses the type; refused on a connected pin for any type but its connection type.
    virtual HRESULT SetDataMediaType(const AM_MEDIA_TYPE* mt) = 0;
    virtual HRESULT CheckType(const AM_MEDIA_TYPE* mt) = 0;
};

// Parameters of the MPEG file sources. Identifiers: 1 frame-drop mode, 2 readers and decoders held,
// 4 obtained in total, 8 the video pin's native type (the first pointer is an AM_MEDIA_TYPE*),
// 16 the start of the group of pictures holding a time, 32 the start of the next group, 128 release
// the reading resources.
struct IMPEGSourceParam : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{3F078E5F-7EF9-4F37-B94E-2BA0280B7DFE}");
    virtual HRESULT SetParam(LONGLONG id, LONGLONG first, LONGLONG second, LONGLONG third) = 0;
    virtual HRESULT GetParam(LONGLONG id, LONGLONG* first, LONGLONG* second, LONGLONG* third) = 0;
};

namespace fw::mpegsource {
inline constexpr LONGLONG kParamDropMode = 1;
inline constexpr LONGLONG kParamHeld = 2;
inline constexpr LONGLONG kParamTotals = 4;
inline constexpr LONGLONG kParamNativeType = 8;
inline constexpr LONGLONG kParamGopStart = 16;
inline constexpr LONGLONG kParamNextGopStart = 32;
inline constexpr LONGLONG kParamReleaseReading = 128;
// Frame-drop modes.
inline constexpr LONGLONG DROP_P_FRAME = 1;
inline constexpr LONGLONG DROP_B_FRAME = 2;
inline constexpr LONGLONG DROP_NO_FRAME = 3;
}  // namespace fw::mpegsource
