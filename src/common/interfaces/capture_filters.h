#pragma once

// The filters that the capture graphs create by class id beside the suite's encoders: the MJPEG codec,
// the older A/V synchroniser, the info changer, the audio sink, the frame and audio level taps, the
// time-stamp fixer, the MP3 encoder, the DivX AVI writer and the fallback MPEG encoders and decoder.
// Each passes what the graphs feed it; the faces below are all that the graphs call.

#include "platform/object/guid.h"
#include "platform/object/unknown.h"

// ---- MJPEG codec: uncompressed video on input 0, Motion-JPEG ("MJPG") on output 0.

inline constexpr CLSID CLSID_MjpegCodec = fw::MakeGuid("{471D8901-12A8-11D3-962F-00500471FDDC}");

// The codec's quality runs from 0 (smallest pictures) to 100 (best pictures).
inline constexpr LONG kMjpegCodecLowestQuality = 0;
inline constexpr LONG kMjpegCodecHighestQuality = 100;

// The capture parameter's quality, 1 to 20, as the codec's 0 to 100 (linear; values outside are held
// at the ends).
constexpr LONG MjpegCodecQuality(LONG parameter) {
    if (parameter <= 1)
        return kMjpegCodecLowestQuality;
    if (parameter >= 20)
        return kMjpegCodecHighestQuality;
    return ((parameter - 1) * 100 + 9) / 19;
}

struct IMjpegCodecQuality : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{A6D57701-96B9-11D3-9632-00500471FDDC}");
    virtual HRESULT GetQuality(LONG* quality) = 0;
    virtual HRESULT GetQualityRange(LONG* lowest, LONG* highest) = 0;
    // Pictures coded since the codec last started streaming.
    virtual HRESULT GetFramesCoded(LONG* frames) = 0;
    virtual HRESULT GetBytesCoded(LONGLONG* bytes) = 0;
    // The size of the connected input; VFW_E_NOT_CONNECTED before.
    virtual HRESULT GetPictureSize(LONG* width, LONG* height) = 0;
    virtual HRESULT GetOutputFourCC(DWORD* code) = 0;
    // 0 to 100; E_INVALIDARG outside. Holds from the next start of streaming on.
    virtual HRESULT SetQuality(LONG quality) = 0;
};

// ---- The older A/V synchroniser: inputs "Video Input" (0) and "Audio Input" (1), outputs 0 video and 1
// audio, re-timed so that the two stay in step.

inline constexpr CLSID CLSID_AvSynchFilter = fw::MakeGuid("{B9F665CA-BB48-4632-B660-A8D12BE9BA59}");
inline constexpr const char16_t* kAvSynchVideoInput = u"Video Input";
inline constexpr const char16_t* kAvSynchAudioInput = u"Audio Input";

// ---- Info changer: video on input 0 passed unchanged to output 0, whose type carries the picture aspect.

inline constexpr CLSID CLSID_InfoChanger = fw::MakeGuid("{6FA7F2DE-915F-4629-8730-137B5BE730B8}");

struct IInfoChangerAspect : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{9E6798EE-2B00-4169-8D2B-29B49BE3F691}");
    // (16, 9) or (4, 3); other pairs of positive numbers are taken as they stand. A change reconnects
    // the output when it is connected and the graph is stopped, else holds from the next connection.
    virtual HRESULT SetAspect(LONG horizontal, LONG vertical) = 0;
    virtual HRESULT GetAspect(LONG* horizontal, LONG* vertical) = 0;
};

// ---- Audio sink: one PCM input that consumes what reaches it at the pace of its time stamps, and a
// reference clock that the graph may take.

inline constexpr CLSID CLSID_AudioSink = fw::MakeGuid("{301BD8E1-1CEB-11D3-A9CA-00AA00C7EF04}");

// ---- Video frame grabber: video on input 0 passed unchanged to output 0; while a routine is set it is
// handed each frame as a 40-byte bitmap header followed by the pixels.

inline constexpr CLSID CLSID_VideoGrabFrame = fw::MakeGuid("{1E83C701-DAC9-11D2-A9CA-00AA00C7EF04}");

// Called on the streaming thread with each frame while set; returns 1 to go on, 0 to be switched off.
using GrabFrameRoutine = LONG (*)(const BYTE* frame, LONG length, void* context);

struct IVideoGrabFrame : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{1E83C702-DAC9-11D2-A9CA-00AA00C7EF04}");
    // A null routine switches the callback off; when this returns, the old routine runs no more.
    virtual HRESULT SetGrabCallback(GrabFrameRoutine routine, void* context) = 0;
};

// ---- Audio level grabber: PCM on input 0 passed unchanged to output 0, measured on the way.

inline constexpr CLSID CLSID_AudioGrab = fw::MakeGuid("{FEE0D121-1CD3-11D3-A9CA-00AA00C7EF04}");

struct IAudioGrabLevel : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{FEE0D123-1CD3-11D3-A9CA-00AA00C7EF04}");
    // The peak level of the last block, 0 to 100, of the left and the right channel (the same for mono).
    virtual HRESULT GetLevels(LONG* value1, LONG* value2) = 0;
};

// ---- Time-stamp fixer ("Time fixer2"): the interleaved DV stream on input 0, given on output 0 with
// time stamps that follow the frame count from the first frame on. It raises the aspect events through
// the graph's event sink: kEventAspectAnnounced with the first frame and kEventAspectChanged when a
// frame's aspect flag differs from the one before, each with (16, 9) or (4, 3).

inline constexpr CLSID CLSID_TimeStampFixer = fw::MakeGuid("{6EEA24E0-9268-4BB3-81DC-3D9AD57B3B1D}");
inline constexpr LONG kEventAspectChanged = 0x804D;
inline constexpr LONG kEventAspectAnnounced = 0x804E;

struct ITimeStampFixer : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{E8845F49-9F29-479D-A46F-1623D3D2128B}");
    virtual HRESULT GetFramesFixed(LONG* frames) = 0;
    virtual HRESULT GetFramesDropped(LONG* frames) = 0;
    // 1 re-times every frame from the first one's start; 0 passes the stamps as they come.
    virtual HRESULT SetFixing(LONG on) = 0;
};

// ---- DV sink ("VX Sink"): the DV video on input 0 and PCM sound on input 1, written as a type-2 AVI
// named through its IFileSinkFilter, at the frame rate of the video's input type.

inline constexpr CLSID CLSID_DvSink = fw::MakeGuid("{FA8EF6A3-CA98-11D4-A110-00105A09BB78}");

// ---- MP3 encoder ("TlvnMP3Encoder.ax"): PCM on input 0, MPEG-1/2 layer-3 audio on output 0.

inline constexpr CLSID CLSID_Mp3Encoder = fw::MakeGuid("{9B6F2536-6A50-4C16-BAF9-878B7DD75D5A}");
inline constexpr const char* kMp3EncoderModule = "TlvnMP3Encoder.ax";
inline constexpr LONG kMp3ParamBitrate = 1;  // bits per second

struct IWaveToMP3 : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{8317535D-A297-4F59-97AA-59691017CB2B}");
    // E_INVALIDARG for an unknown identifier or a rate the layer has not; VFW_E_WRONG_STATE once the
    // output is connected.
    virtual HRESULT SetParameter(LONG id, LONG value) = 0;
    virtual HRESULT GetParameter(LONG id, LONG* value) = 0;
};

// ---- DivX AVI writer ("DivXaviwriter.ax"): the DivX video on input 0 and the coded sound on input 1,
// written as an AVI file named through its IFileSinkFilter.

inline constexpr CLSID CLSID_DivxAviWriter = fw::MakeGuid("{2BD66A0A-E824-4CD3-A6A5-46E3CA14A76A}");
inline constexpr const char* kDivxAviWriterModule = "DivXaviwriter.ax";

struct IDivxAviWriterSettings : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{9077ED36-1DD6-441C-81B3-02AEB8711DEF}");
    // 1 writes the index at the end (the only layout written); other values E_INVALIDARG.
    virtual HRESULT SetIndexMode(LONG mode) = 0;
    // The frame rate of the video stream's header, numerator then denominator; refused while running.
    virtual HRESULT SetFrameRateNumerator(LONG numerator) = 0;
    virtual HRESULT SetFrameRateDenominator(LONG denominator) = 0;
};

// ---- Fallbacks for the suite's MPEG encoders and video decoder.

inline constexpr CLSID CLSID_FallbackMpegEncoder = fw::MakeGuid("{215817F3-B2AD-4B28-AF04-252E8936DEE1}");
inline constexpr CLSID CLSID_FallbackMpaEncoder = fw::MakeGuid("{695DB666-361C-4BE5-8219-9960BE378101}");
inline constexpr CLSID CLSID_FallbackMpegVideoDecoder = fw::MakeGuid("{5A25883A-0B73-4776-A19F-D6E46A14FD34}");

// The layer-2 fallback's settings: identifier 1 the bit rate, 2 = 1 for SVCD coding.
struct IFallbackMpaSettings : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{6D7D083F-7210-4C0A-AAC4-A3ED88613812}");
    virtual HRESULT SetParameter(LONG id, LONG value) = 0;
};
