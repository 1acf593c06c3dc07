#pragma once

// The MPEG-1/2 video encoding engine as the encoder filter and the splicer drive it: a class that
// takes planar frames in the layout it reports, codes them on threads of its own and hands every
// coded buffer back through a callback, with its settings as numbered parameters.

#include <cstdint>

#include "platform/object/guid.h"
#include "platform/object/unknown.h"

inline constexpr CLSID CLSID_VideoEncodeEngine = fw::MakeGuid("{2BB20900-ADF0-11D7-829D-00500448E469}");

// Both callbacks get the context they were set with, a buffer, a value that callers ignore and a
// length: the input-done callback names an input frame given back (length 0), the output callback
// an output buffer with the bytes written into it (0 = given back empty). They run on the
// engine's threads; E_FAIL for a null context.
using EngineCallback = HRESULT (*)(void* context, uint8_t* buffer, LONG reserved, LONG length);

// Engine states.
inline constexpr LONG kEngineStopped = 0;  // configuration open; no frame accepted
inline constexpr LONG kEngineIdle = 2;     // prepared, or a run has ended; Run (or a frame) starts one
inline constexpr LONG kEngineRunning = 3;  // a run takes frames; Finish ends it

// Parameter ids. Values are 32-bit; rates in bit/s, buffer sizes in units of 16384 bits.
namespace engine_param {
inline constexpr LONG kPeakRate = 1;
inline constexpr LONG kGopSize = 2;
inline constexpr LONG kPDistance = 3;
inline constexpr LONG kFrameRate = 4;  // frames per second x 1000
inline constexpr LONG kVariableRate = 6;
inline constexpr LONG kSearchRange = 7;
inline constexpr LONG kInterlaced = 8;
inline constexpr LONG kMpegVersion = 9;
inline constexpr LONG kTopFieldFirst = 10;
inline constexpr LONG kMinQuantiser = 11;
inline constexpr LONG kRealtime = 12;
inline constexpr LONG kChroma422 = 13;
inline constexpr LONG kClosedGop = 14;
inline constexpr LONG kAspect = 16;  // 0 4:3, 1 16:9, 2 1:1, 3 2.21:1
inline constexpr LONG kBufferLevel = 17;  // initial fullness in percent
inline constexpr LONG kBufferSize = 18;
inline constexpr LONG kDcPrecision = 20;  // bits, 8-11
inline constexpr LONG kAverageRate = 21;
inline constexpr LONG kCodedFrames = 25;  // read only: frames coded since the engine last started
inline constexpr LONG kCodedProfile = 26;  // read only
inline constexpr LONG kCodedLevel = 27;    // read only
inline constexpr LONG kRunEndMode = 28;    // 1: the final fullness is steered into the window 46-47
inline constexpr LONG kFirstFrame = 29;    // number of the first frame of a run
inline constexpr LONG kLastFrame = 30;     // the run ends after this frame; -1 open
inline constexpr LONG kRunStart = 31;      // 1: a run starts at id 36 (or id 17); 0: it goes on from the run before
inline constexpr LONG kConstraintValue = 32;
inline constexpr LONG kConstraintCode = 33;
inline constexpr LONG kQuality = 34;  // 0-7
inline constexpr LONG kSwapFields = 35;
inline constexpr LONG kFullness = 36;        // set: start fullness in bits; read: fullness after the last picture
inline constexpr LONG kTargetFullness = 37;  // bits; -1 none
inline constexpr LONG kProfile = 38;         // 5 Simple, 4 Main, 0 4:2:2, 1 High
inline constexpr LONG kLevel = 39;           // 10 Low, 8 Main, 6 High-1440, 4 High
inline constexpr LONG kVideoFormat = 43;
inline constexpr LONG kLowFullness = 46;
inline constexpr LONG kHighFullness = 47;
// Set: a closed GOP starts at this frame number (a chapter's first frame), beside the ones the
// GOP size gives; each value adds one, -1 forgets them all. Read: the value last set.
inline constexpr LONG kClosedGopAt = 48;
inline constexpr LONG kAutoAspect = 45;
inline constexpr LONG kWidth = 100;
inline constexpr LONG kHeight = 101;
inline constexpr LONG kStartTimecode = 102;  // read only
inline constexpr LONG kLastPicture = 103;  // read only: bit 0 random access; bits 1-2 coding type (1 I, 2 P, 3 B)
inline constexpr LONG kPicturePerBuffer = 104;
}  // namespace engine_param

struct IVideoEncodeEngine : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{2BB20901-ADF0-11D7-829D-00500448E469}");

    virtual HRESULT GetState(LONG* state) = 0;
    // Abandons a run and opens the configuration again.
    virtual HRESULT Stop() = 0;
    // Takes the configuration: after it the layout, the header and the buffer size are those that
    // frames will be coded with.
    virtual HRESULT Flush() = 0;
    // Running: codes every frame handed over and returns when all output up to `last_frame` has
    // gone to the output callback; the run has ended. Otherwise prepares a run.
    virtual HRESULT Finish(LONG last_frame) = 0;
    virtual HRESULT Run() = 0;
    // Forgets the frames handed over and not yet coded; each goes back through the input callback.
    virtual HRESULT Reset() = 0;
    // Any pointer may be null. Format codes as the frame descriptor's; planes 3 for planar.
    virtual HRESULT GetInputLayout(LONG* width, LONG* height, LONG* pitch, LONG* format, LONG* planes,
                                   LONG* frame_bytes) = 0;
    // A null buffer asks for the length; a buffer too small gives E_OUTOFMEMORY.
    virtual HRESULT GetSequenceHeader(uint8_t* buffer, LONG* length) = 0;
    virtual HRESULT AllocInputFrame(uint8_t** frame) = 0;
    virtual HRESULT FreeInputFrame(uint8_t* frame) = 0;
    // The frame stays the engine's until the input-done callback gives it back.
    virtual HRESULT EncodeFrame(uint8_t* frame, LONG length) = 0;
    virtual HRESULT SetInputDoneCallback(EngineCallback callback, void* context) = 0;
    // The largest coded picture the configuration can give.
    virtual HRESULT GetOutputBufferSize(LONG* bytes) = 0;
    // Lends an empty buffer; it comes back through the output callback.
    virtual HRESULT AddOutputBuffer(uint8_t* buffer, LONG capacity) = 0;
    virtual HRESULT SetOutputCallback(EngineCallback callback, void* context) = 0;
    virtual HRESULT SetParam(LONG id, LONG value) = 0;
    virtual HRESULT GetParam(LONG id, LONG* value) = 0;
};
