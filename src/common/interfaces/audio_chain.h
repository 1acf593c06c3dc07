#pragma once

// The suite's audio components that the program's audio chains are built from, by class id: the
// converter that turns decoded PCM into the mixers' float blocks, noise reduction, the fold-down of
// the six-channel mix, the rate converter and the converter back to PCM, and the audio renderer.
//
// Float blocks are 32-bit IEEE samples, full scale -1.0 to +1.0, channel-planar (all frames of channel
// 0, then those of channel 1, ...), labelled as PCM with format tag 1 and 32 bits per sample.

#include <cstdint>

#include "common/interfaces/plugin_callback.h"
#include "platform/graph/formats.h"
#include "platform/object/guid.h"
#include "platform/object/unknown.h"
#include "platform/object/variant.h"

inline constexpr CLSID CLSID_PCM2FloatReblocker = fw::MakeGuid("{28447E04-C3C8-4F18-A906-48CEE0222F90}");
inline constexpr CLSID CLSID_AudioNoiseReduction = fw::MakeGuid("{A823999D-5B8A-4458-B11E-22F2D70A5E90}");
inline constexpr CLSID CLSID_SurroundEncode = fw::MakeGuid("{0BAC7B49-049F-4E96-8190-BD931EF9BDF3}");
inline constexpr CLSID CLSID_AudioVariSpeed = fw::MakeGuid("{49CF22A6-3444-4AD8-9C81-2178022A7AEA}");
inline constexpr CLSID CLSID_Float2PCM = fw::MakeGuid("{15D7CB8D-C303-4065-B990-46FFDDFA510C}");
inline constexpr CLSID CLSID_SuiteAudioRenderer = fw::MakeGuid("{43F1414E-3BCE-4FBD-B0D6-2D36B8EB57B2}");

// The noise-reduction effect whose parameters the filter asks for: 0 strength (0..1), 1 whether the
// noise floor is tracked as the sound plays (else it is fixed by the strength), 2 rumble cut (0..1),
// 3 hum removal (on when 0.5 or more).
inline constexpr GUID kNoiseReductionEffect = fw::MakeGuid("{76549B5E-5B10-4098-AAC7-A69FA81B4546}");

// Decoded PCM (8 or 16 bits, mono or stereo, 48000 Hz) to stereo float blocks of a fixed frame count,
// stamped from their frame counts. Blocks never cross the end of the mixer input's segment: the pending
// frames are delivered short there, so the mixer gets each clip's last sound without waiting for more.
struct IPCM2FloatReblocker : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{24EC9863-C0D6-4ADF-AE8B-6A5A593CCBB4}");
    // Frames per output block, 1 to 48000; 1024 by default. Takes effect at the next start.
    virtual HRESULT SetBlockFrames(LONG frames) = 0;
    virtual HRESULT GetBlockFrames(LONG* frames) = 0;
    // The connected input's wave format; VFW_E_NOT_CONNECTED without one.
    virtual HRESULT GetInputFormat(WAVEFORMATEX* format) = 0;
    // Frames delivered since streaming started.
    virtual HRESULT GetFramesDelivered(LONGLONG* frames) = 0;
    // Delivers the partly filled block now.
    virtual HRESULT Flush() = 0;
    // The mixer (its IMixer is asked for) and the input index that this converter feeds; none forgets it.
    virtual HRESULT SetMixer(IUnknown* mixer, LONG input) = 0;
};

// Spectral noise reduction of stereo float blocks. Where the clip under a block has no enabled
// noise-reduction effect (the callback answers failure), the sound passes unchanged.
struct IAudioNoiseReduction : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{ED83E5C4-363A-46E4-B66A-6DFD53C4687C}");
    // Where the filter keeps the noise floors it learned, one file a track, so that a rebuilt or
    // seeked graph starts from them.
    virtual HRESULT SetAuxiliaryFolder(const char16_t* folder) = 0;
    // Used for the noise floors when the auxiliary folder is not set or cannot be written.
    virtual HRESULT SetProgramsFolder(const char16_t* folder) = 0;
    // The effect whose parameters are asked for, the track, and the host's callback (not counted:
    // it outlives the filter's graph).
    virtual HRESULT SetEffect(REFGUID effect, LONG track, fw::ITalvernePluginCallback* callback) = 0;
};

// Folds the mixers' six-channel float blocks (front left, front right, centre, a fourth channel, rear
// left, rear right) to stereo float blocks.
struct ISurroundEncode : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{F934EE5F-CC2A-4F43-8BB1-0E06CDA2703F}");
    // 0: plain fold-down; 1: matrix encoding, the rears in opposite phase on the two sides.
    virtual HRESULT SetMode(LONG mode) = 0;
    virtual HRESULT GetMode(LONG* mode) = 0;
};

// Converts planar float blocks to another sample rate (and, with a speed other than 1, plays them
// faster or slower).
struct IAudioVariSpeed : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{45330900-F27B-4401-94FF-FAE1D1A54C56}");
    // 0.25 to 4.0; 1.0 by default.
    virtual HRESULT SetSpeed(double speed) = 0;
    virtual HRESULT GetSpeed(double* speed) = 0;
    // 8000 to 192000 frames per second; E_INVALIDARG outside. Set before the output connects.
    virtual HRESULT SetOutputRate(LONG rate) = 0;
    virtual HRESULT GetOutputRate(LONG* rate) = 0;
};

// Planar float blocks to interleaved integer PCM, with the stream cut or padded with silence to the
// movie's duration.
struct IFloat2PCM : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{67E9252E-5A43-4120-9C0B-15EC68A18032}");
    // Bits per output sample: 8, 16, 24 or 32; E_INVALIDARG otherwise. 16 by default.
    virtual HRESULT SetSampleSize(LONG bits) = 0;
    // The stream's length in 100 ns units; 0 (the default) leaves it open.
    virtual HRESULT SetDuration(LONGLONG duration) = 0;
};
