#pragma once

// The audio scene analyser ("AudioSceneAnalyzer.ax"): passes 16-bit or float PCM through unchanged
// and tracks its beats as it goes. The sound is mixed to one channel and cut into overlapping
// windows; an onset detector measures how sharply each window's spectrum rises, and the beat tracker
// finds the period of those onsets (following the tempo when it changes) and places the beats on it.
// A beat's strength is the onset measure around it; beats in silence are dropped. Beats are read
// back with IAudioSceneAnalyzer::NextScene, from any thread.

#include <memory>
#include <mutex>
#include <vector>

#include "common/interfaces/audio_scene.h"
#include "platform/graph/trans_in_place.h"
#include "platform/object/module.h"

namespace fw::audioscene {

class AudioSceneAnalyzerFilter : public CTransInPlaceFilter, public IAudioSceneAnalyzer {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    AudioSceneAnalyzerFilter(IUnknown* outer, HRESULT* hr);
    ~AudioSceneAnalyzerFilter() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* mt) override;
    HRESULT StartStreaming() override;
    HRESULT Transform(IMediaSample* sample) override;
    HRESULT EndOfStream() override;

    HRESULT SetWindowSize(DWORD samples) override;
    HRESULT SetHopSize(DWORD samples) override;
    HRESULT NextScene(AudioScene* scene) override;
    HRESULT SetParameters(double threshold, double silence_db, double min_gap, double, double, double) override;
    HRESULT SetParameters(DWORD restart, DWORD, DWORD, DWORD, DWORD, DWORD) override;

    // The beats of a whole sound at once, for callers that hold the samples (mono, any rate).
    static std::vector<AudioScene> Analyse(const float* samples, size_t count, int rate);

private:
    // One analyser run over a stream, from its first sample.
    class Tracker;

    void Restart();

    std::mutex _lock;  // guards everything below
    WAVEFORMATEX _format{};
    bool _float = false;
    int _window = 1024;
    int _hop = 512;
    double _threshold = 0.3;
    double _silence_db = -70;
    double _min_gap = 0.2;
    std::unique_ptr<Tracker> _tracker;
    std::vector<float> _mono;
    std::vector<AudioScene> _scenes;
    size_t _next = 0;
};

// "AudioSceneAnalyzer.ax".
const ModuleRecord& AudioSceneModule();

}  // namespace fw::audioscene
