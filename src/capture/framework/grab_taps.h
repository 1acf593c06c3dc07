#pragma once

// The faces of the capture graphs' pass-through taps: the video frame grabber hands the next frame
// (a 40-byte bitmap header, then the pixels) to a routine while one is set; the audio level grabber
// reports two meter values of the audio passing through.

#include "platform/object/unknown.h"

inline constexpr CLSID CLSID_VideoGrabFrame = fw::MakeGuid("{1E83C701-DAC9-11D2-A9CA-00AA00C7EF04}");
inline constexpr CLSID CLSID_AudioGrab = fw::MakeGuid("{FEE0D121-1CD3-11D3-A9CA-00AA00C7EF04}");

// Called on the streaming thread with each frame while set; returns 1.
using GrabFrameRoutine = LONG (*)(const BYTE* frame, LONG length, void* context);

struct IVideoGrabFrame : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{1E83C702-DAC9-11D2-A9CA-00AA00C7EF04}");
    // A null routine switches the callback off.
    virtual HRESULT SetGrabCallback(GrabFrameRoutine routine, void* context) = 0;
};

struct IAudioGrabLevel : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{FEE0D123-1CD3-11D3-A9CA-00AA00C7EF04}");
    // The peak level of the last block, 0 to 100, of the left and the right channel (the same for mono).
    virtual HRESULT GetLevels(LONG* value1, LONG* value2) = 0;
};
