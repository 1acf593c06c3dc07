#pragma once

// The scene detection filter's interfaces: the queue of scene starts (a copy of each first frame and
// its number) and the offsets that shift those numbers.

#include "platform/object/guid.h"
#include "platform/object/unknown.h"

struct BITMAPINFOHEADER;

inline constexpr CLSID CLSID_SceneDetectFilter = fw::MakeGuid("{54702E50-7AC5-4D09-AF00-C30084627A5F}");

// Detection modes.
inline constexpr LONG kSceneByRecordingTime = 0;
inline constexpr LONG kSceneByContent = 1;
inline constexpr LONG kSceneByInterval = 2;
inline constexpr LONG kSceneOff = 3;

struct ISceneDetect : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{7A5A6A86-2706-4160-AAAD-28936E7249A9}");

    // Empties the queue; `enable` non-zero starts counting from frame 0 again.
    virtual HRESULT Reset(LONG enable) = 0;
    // The first queued scene start; the pointers stay valid until it is removed (by NextScene or the
    // next GetScene). VFW_S_NO_MORE_ITEMS and frame -1 when the queue is empty.
    virtual HRESULT GetScene(BITMAPINFOHEADER** header, BYTE** bits, LONG* frame) = 0;
    virtual HRESULT NextScene() = 0;
    virtual HRESULT GetStartTimecode(LONG* frames) = 0;
    virtual HRESULT SetMode(LONG mode) = 0;
    virtual HRESULT GetMode(LONG* mode) = 0;
    virtual HRESULT SetInterval(LONG frames) = 0;
    // The next frame starts a scene.
    virtual HRESULT MarkScene() = 0;
    virtual HRESULT GetFrameCount(LONG* count) = 0;
    virtual HRESULT GetTimecodeOffset(LONG* frames) = 0;
    virtual HRESULT SetTimecodeTracking(LONG on) = 0;
    virtual HRESULT IsTimecodeTracking() = 0;
};

struct ISceneDetectOffsets : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{6DECD64D-B9AA-45E3-93D7-539CC0A595A6}");

    virtual HRESULT SetFrameOffset(LONG frames) = 0;
    virtual HRESULT SetTimeOffset(int64_t offset) = 0;  // 100 ns units
    virtual HRESULT GetSceneCount(LONG* count) = 0;
};
