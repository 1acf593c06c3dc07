#pragma once

// The MPEG codec module's class ids and the two faces its decoders offer to callers outside a
// filter graph: direct video decoding (ISequenceDec) and the audio stream transform (IStreamTrans).

#include <cstdint>

#include "common/codec/params.h"
#include "platform/object/guid.h"

inline constexpr CLSID CLSID_TalverneMpeg2Decoder = fw::MakeGuid("{BDC65D43-F675-4F85-8A2C-1DF4D8ADA54F}");
inline constexpr CLSID CLSID_DecProp = fw::MakeGuid("{D8B2B8E0-F92E-4AE3-93C4-22578B91A1D7}");
inline constexpr CLSID CLSID_TalverneMpeg2Multiplexer = fw::MakeGuid("{D470E182-A585-4E71-9E36-4D710A8DA9A1}");
inline constexpr CLSID CLSID_MuxProp = fw::MakeGuid("{DAD124A5-77AC-4DDF-A116-9E8217334A8E}");
inline constexpr CLSID CLSID_MuxPropPar = fw::MakeGuid("{6C145820-5A97-4AAD-8ACB-8AD7F516C2E9}");
inline constexpr CLSID CLSID_TalverneMceMultiplexer = fw::MakeGuid("{603B3026-AF62-4D8D-92D8-14D0D2FA0C5C}");
inline constexpr CLSID CLSID_TalverneMpaEncoder = fw::MakeGuid("{8928E446-2282-4192-9F10-6E2C563477DA}");
inline constexpr CLSID CLSID_MPAEncProp = fw::MakeGuid("{B6D80978-6AAF-4A8F-AB63-9563C35473A5}");
inline constexpr CLSID CLSID_TalverneMpeg2Encoder = fw::MakeGuid("{DE37B729-3C95-44DC-A0E0-C0A956736FA6}");
inline constexpr CLSID CLSID_TalverneEncoderProperties = fw::MakeGuid("{1408A814-9311-489C-8C13-C7F4399EE846}");
inline constexpr CLSID CLSID_TalverneMpeg2Splicer = fw::MakeGuid("{CE67E9B2-9E17-47CA-A531-7AEE707145C7}");
inline constexpr CLSID CLSID_SplicerProp = fw::MakeGuid("{DE0F705A-F275-4BD1-83C4-C5DE79381968}");
inline constexpr CLSID CLSID_TalverneMpaDecoder = fw::MakeGuid("{173C7026-8922-4C1C-9C8E-F0A138916CD0}");
inline constexpr CLSID CLSID_MPADecProp = fw::MakeGuid("{04837A49-AC6B-4A24-8984-5AF9FEC2E943}");
// The layer I-III audio decoder that the capture libraries create.
inline constexpr CLSID CLSID_TalverneMpaLayer3Decoder = fw::MakeGuid("{33038B1B-F883-4487-BAD7-D8DB9C54FDED}");

// The module's own filter category.
inline constexpr CLSID CLSID_TalverneAuxiliaryFilters = fw::MakeGuid("{5F710207-CF33-40FA-B819-E3AEE47ED0B7}");

// Media subtypes of the module's pins that the graph layer does not name.
inline constexpr GUID MEDIASUBTYPE_MPEG2_VIDEO_FOURCC_RZ = fw::MakeGuid("{325A4F52-0000-0010-8000-00AA00389B71}");
inline constexpr GUID MEDIASUBTYPE_TalverneVideo = fw::MakeGuid("{50931D6A-7269-4ED3-A5A6-90E3392A69B0}");
inline constexpr GUID MEDIASUBTYPE_TalverneAudio = fw::MakeGuid("{5C8DF20E-3C17-4E1F-95DF-E17528C5AAB5}");
inline constexpr GUID MEDIASUBTYPE_P422 = fw::MakeGuid("{32323450-0000-0010-8000-00AA00389B71}");
inline constexpr GUID MEDIASUBTYPE_P420 = fw::MakeGuid("{30323450-0000-0010-8000-00AA00389B71}");
inline constexpr GUID MEDIASUBTYPE_P411 = fw::MakeGuid("{31313450-0000-0010-8000-00AA00389B71}");
inline constexpr GUID MEDIASUBTYPE_YUVA = fw::MakeGuid("{41565559-0000-0010-8000-00AA00389B71}");

// Outcomes of video decoding.
inline constexpr HRESULT SEQDEC_S_NO_PICTURE = MakeHResult(0x40040500);
inline constexpr HRESULT SEQDEC_S_PICTURE = MakeHResult(0x40040502);
inline constexpr HRESULT SEQDEC_S_PICTURE_PENDING = MakeHResult(0x40040503);
inline constexpr HRESULT SEQDEC_S_SIZE_DIFFERS = MakeHResult(0x40040603);
inline constexpr HRESULT SEQDEC_E_NOT_OPEN = MakeHResult(0x80040502);

namespace tlvnVSeqDec {

// Decodes pictures straight into the caller's buffers, without a graph. The caller owns the data
// and the buffer of each call; calls come from one thread.
struct ISequenceDec : IGetSetParam {
    static constexpr IID kIid = fw::MakeGuid("{2BD5871B-97A2-4AAE-9A59-36975DA6C8BF}");
    // The next picture is numbered `frame`; the first two arguments are ignored.
    virtual HRESULT SetFrameBase(LONG, LONG, LONG frame) = 0;
    // `stride` 0 derives it from the format; width and height 0 take the stream's.
    virtual HRESULT OpenDirect(const BYTE* header, LONG length, LONG first_frame, LONG width, LONG height,
                               LONG format, LONG variant, LONG stride) = 0;
    // `frame` (may be null) receives the number of the picture written into `buffer`.
    virtual HRESULT DecodeDirect(const BYTE* data, LONG length, BYTE* buffer, LONG* frame) = 0;
    virtual HRESULT CloseDirect() = 0;
};

}  // namespace tlvnVSeqDec

// Status codes of the audio stream transforms.
inline constexpr HRESULT S_STREAM_OUTPUT_READY = MakeHResult(0x40050501);
inline constexpr HRESULT S_STREAM_NEED_INPUT = MakeHResult(0x40050502);
inline constexpr HRESULT S_STREAM_OUTPUT_READY_INPUT_DONE = MakeHResult(0x40050503);
inline constexpr HRESULT S_STREAM_END_PENDING = MakeHResult(0x40050504);
inline constexpr HRESULT E_STREAM_FAIL = MakeHResult(0x80050500);
inline constexpr HRESULT E_STREAM_INVALIDARG = MakeHResult(0x80050501);
inline constexpr HRESULT E_STREAM_WRONG_STATE = MakeHResult(0x80050502);

namespace tlvnSeqCD {

// A stream transform that turns a coded audio stream into PCM (or the reverse) without a graph.
// Positions and lengths are in bytes and advance by what was taken or written.
struct IStreamTrans : IGetSetParam {
    static constexpr IID kIid = fw::MakeGuid("{4C3AFDA3-7401-42DF-9DE3-DA30ADEEB9E4}");
    virtual HRESULT GetInfo(int* frame_bytes, int* variable_size, int* pcm_bytes, int* reserved) = 0;
    virtual HRESULT Init(const void* input_format, LONG input_size, const void* output_format, LONG output_size,
                         int64_t first_frame) = 0;
    // Finds the stream's format in the data; writes the output format (a WAVEFORMATEX).
    virtual HRESULT ParseFormat(const BYTE* data, LONG* position, LONG* length, void* output_format,
                                LONG output_size, int64_t first_frame) = 0;
    // A null `data` marks the end of the input.
    virtual HRESULT Process(const BYTE* data, LONG* position, LONG* length, BYTE* output, LONG* output_position,
                            LONG output_size, int64_t* frames) = 0;
    virtual HRESULT Close() = 0;
};

}  // namespace tlvnSeqCD
