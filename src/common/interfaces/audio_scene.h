#pragma once

// The audio scene analyser: a filter that passes PCM sound through unchanged and finds the beats in
// it, each with its time and strength, read back one by one once the sound has passed.

#include <cstdint>

#include "platform/object/guid.h"
#include "platform/object/unknown.h"

inline constexpr CLSID CLSID_AudioSceneAnalyzer = fw::MakeGuid("{2ED1AFE2-6C8D-4CBD-AFA9-23A9754B6532}");
inline constexpr const char16_t* kAudioSceneAnalyzerName = u"Talverne Audio Scene Analyzer";

// One beat, 24 bytes as stored: seconds from the start of the sound, a strength above 0, and the
// tempo in beats per minute that the beat belongs to with 4 bytes of padding.
struct AudioScene {
    double time = 0;
    double strength = 0;
    float tempo = 0;
    uint32_t reserved = 0;
};
static_assert(sizeof(AudioScene) == 24);

// What NextScene answers after the last beat.
inline constexpr HRESULT kAudioSceneNoMore = HRESULT(0x00040103);

struct IAudioSceneAnalyzer : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{025EB5A6-9C51-4FD3-A706-C16060379FBE}");

    // Samples per analysis window (a power of two from 256 to 8192; 1024 by default).
    virtual HRESULT SetWindowSize(DWORD samples) = 0;
    // Samples between two analyses (from 64 to the window size; 512 by default).
    virtual HRESULT SetHopSize(DWORD samples) = 0;
    // The next beat in ascending time; kAudioSceneNoMore after the last.
    virtual HRESULT NextScene(AudioScene* scene) = 0;
    // Onset threshold, silence level in dB, least gap between beats in seconds, and three unused 0.
    virtual HRESULT SetParameters(double threshold, double silence_db, double min_gap, double, double,
                                  double) = 0;
    // The beats found so far are dropped and the next sound counts from 0 (non-zero first value);
    // the other five are unused 0.
    virtual HRESULT SetParameters(DWORD restart, DWORD, DWORD, DWORD, DWORD, DWORD) = 0;
};
