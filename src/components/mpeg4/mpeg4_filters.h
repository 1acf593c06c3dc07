#pragma once

// The filters that make MPEG-4 files: the DivX video encoder (MPEG-4 part 2, in the module
// "divxenc.ax"), the MPEG-4 audio encoder (AAC), the multiplexer that interleaves the two coded
// streams, and the file writer that stores one coded stream, or the multiplexer's, in an MPEG-4 file.

#include <cstdint>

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

// The video encoder's settings, read and written as one record before its output is connected.
// Rates and buffer sizes are in bits; a 0 leaves the value to the encoder.
struct DivxSettings {
    int32_t size = sizeof(DivxSettings);  // the writer's record size, which the encoder checks
    double rate_compression = 0.5;        // how far the rate follows each picture's detail, 0 to 1
    double rate_blur = 0.5;               // how far the rate is smoothed from picture to picture, 0 to 1
    int32_t min_key_distance = 0;         // pictures from one key picture to the next, at least
    int32_t max_key_distance = 0;         // and at most
    int32_t interlaced = 0;               // code the two fields of each picture apart
    // The class of player: 4 handheld, 5 portable, 6 home theatre, 0 none. It is announced in the
    // stream with the buffer's limits below.
    int32_t profile = 0;
    int32_t buffer_bits = 0;
    int32_t peak_bit_rate = 0;
    int32_t initial_buffer_bits = 0;
    int32_t bit_rate = 0;
    int32_t max_width = 0;      // the widest picture the class takes
    int32_t effort = 0;         // motion search: 3 quick (while capturing) to 64 thorough
    int32_t profile_flags = 0;  // kInterlaceAllowed: the class plays interlaced streams

    static constexpr int32_t kInterlaceAllowed = 2;
};

struct IDivxEncoderSettings : IUnknown {
    static constexpr IID kIid = MakeGuid("{5CDB9520-E16C-4E8A-A2A2-53977A3BC0D7}");
    virtual HRESULT GetRecordSize(LONG* bytes) = 0;
    virtual HRESULT GetSettings(DivxSettings* record) = 0;
    // Refused once the output is connected, for a record of another size and for values out of range.
    virtual HRESULT SetSettings(const DivxSettings* record) = 0;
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
