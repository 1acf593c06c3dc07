#pragma once

// The filters that make MPEG-4 files: the DivX video encoder (MPEG-4 part 2, in the module
// "divxenc.ax"; its settings record is shared with its callers), the MPEG-4 audio encoder (AAC), the
// multiplexer that interleaves the two coded streams, and the file writer that stores one coded
// stream, or the multiplexer's, in an MPEG-4 file.

#include <cstdint>

#include "common/interfaces/divx_encoder.h"
#include "platform/graph/graph.h"
#include "platform/object/module.h"

namespace fw::mpeg4 {

inline constexpr CLSID CLSID_DivxEncoder = MakeGuid("{3C9FDCE9-C930-46D4-A47F-17D68A0E26C2}");
inline constexpr CLSID CLSID_Mpeg4AudioEncoder = MakeGuid("{F282FA26-F39A-451D-8E49-5100E8CE30EE}");
inline constexpr CLSID CLSID_Mpeg4Mux = MakeGuid("{1F6AF187-8ECF-48F8-8AFE-FEBE80EF8C91}");
inline constexpr CLSID CLSID_Mpeg4FileWriter = MakeGuid("{91FD0B3D-C998-4961-B5FD-C2DCA848138B}");

// The coded streams between the filters.
inline constexpr GUID MEDIASUBTYPE_DX50 = MakeGuid("{30355844-0000-0010-8000-00AA00389B71}");
inline constexpr GUID MEDIASUBTYPE_MPEG4_AAC = MakeGuid("{000000FF-0000-0010-8000-00AA00389B71}");
inline constexpr WORD WAVE_FORMAT_MPEG4_AAC = 0x00FF;
// The multiplexer's output: each sample is one coded frame with a header naming its stream and times.
inline constexpr GUID MEDIASUBTYPE_Mpeg4Interleaved = MakeGuid("{7E1C33A0-5B8D-4E51-9F0C-2A6D3B1E8C47}");

// The audio encoder's settings, read when its input is connected.
struct IMpeg4AudEnc : IUnknown {
    static constexpr IID kIid = MakeGuid("{F4F87A0E-D500-49EB-B4FA-DECEACC26C90}");
    virtual HRESULT SetBitRate(LONG bits_per_second) = 0;
    virtual HRESULT GetBitRate(LONG* bits_per_second) = 0;
    virtual HRESULT SetChannels(LONG channels) = 0;
    virtual HRESULT GetChannels(LONG* channels) = 0;
    virtual HRESULT SetSampleRate(LONG rate) = 0;
    virtual HRESULT GetSampleRate(LONG* rate) = 0;
    virtual HRESULT SetBlockAlign(LONG align) = 0;
    virtual HRESULT GetBlockAlign(LONG* align) = 0;
    virtual HRESULT SetBitsPerSample(LONG bits) = 0;
    virtual HRESULT GetBitsPerSample(LONG* bits) = 0;
    virtual HRESULT SetAvgBytesPerSec(LONG bytes) = 0;
    virtual HRESULT GetAvgBytesPerSec(LONG* bytes) = 0;
};

HRESULT CreateDivxEncoder(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateAudioEncoder(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateMux(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateFileWriter(IUnknown* outer, REFIID iid, void** object);

// "divxenc.ax": the video encoder, reached through its "DllGetClassObject".
const ModuleRecord& DivxEncoderModule();
// "TlvnMpeg4.ax": the audio encoder, the multiplexer and the file writer.
const ModuleRecord& Mpeg4Module();

}  // namespace fw::mpeg4
