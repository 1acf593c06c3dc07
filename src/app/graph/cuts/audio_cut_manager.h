#pragma once

// The cut managers of the audio tracks. EAudioCutManager serves the preview and render graphs: each
// source is decoded, brought to 48000 Hz, turned into 32-bit float stereo and passed through the
// track's noise reduction, audio effect process and volume element before its mixer input.
// EPCMAudioCutManager is the reduced variant for a PCM mixer: decode, bring to the target rate and
// connect with the target PCM type.

#include <list>
#include <string>

#include "app/graph/cut_manager.h"
#include "app/graph/cuts/wave_volume.h"
#include "app/graph/wrappers/effect_process.h"

namespace fw {

// Whether a media type is MPEG-1 or MPEG-2 audio.
bool IsMpegAudio(const AM_MEDIA_TYPE& mt);

// The rate every source is mixed at.
inline constexpr DWORD kMixingRate = 48000;

class EAudioCutManager : public ECutManager {
public:
    EAudioCutManager();
    ~EAudioCutManager() override;

    void Clear(bool all) override;
    bool AddToMixer(EFilter* stream, const AM_MEDIA_TYPE* source_type, int output_pin,
                    const AM_MEDIA_TYPE* data_type) override;
    bool GetSourceMediaTypes(const std::string& file, CMediaType* source_type,
                             CMediaType* data_type) override;
    bool CreateCutList(const std::string& key, const AM_MEDIA_TYPE* source_type,
                       const AM_MEDIA_TYPE* data_type) override;
    // Sets the audio kind and runs Create; `extra` is not used.
    virtual bool CreateAudio(EGraphBuilder* builder, EMixer* mixer, bool disk_io, const AM_MEDIA_TYPE* target,
                             int roll, int track_id, ElementList* elements, ClipList* clips,
                             EFilter* source_registry, int extra);

    const std::list<EAudioSource>& Sources() const { return _sources; }
    const std::list<EWaveVolume>& Volumes() const { return _volumes; }
    const std::list<EAudioProcess>& Processes() const { return _processes; }
    const std::list<EAudioNoiseReduction>& NoiseReductions() const { return _noise_reductions; }

private:
    // The lists never move their elements: the graph's filters call back into them.
    std::list<EAudioSource> _sources;
    std::list<EWaveVolume> _volumes;
    std::list<EAudioProcess> _processes;
    std::list<EAudioNoiseReduction> _noise_reductions;
};

class EPCMAudioCutManager : public ECutManager {
public:
    EPCMAudioCutManager();
    ~EPCMAudioCutManager() override;

    // Sets the audio kind, then the base Create.
    bool Create(EGraphBuilder* builder, EMixer* mixer, bool disk_io, const AM_MEDIA_TYPE* target, int roll,
                int track_id, ElementList* elements, ClipList* clips, EFilter* source_registry) override;
    void Clear(bool all) override;
    bool AddToMixer(EFilter* stream, const AM_MEDIA_TYPE* source_type, int output_pin,
                    const AM_MEDIA_TYPE* data_type) override;
    bool GetSourceMediaTypes(const std::string& file, CMediaType* source_type,
                             CMediaType* data_type) override;
    bool CreateCutList(const std::string& key, const AM_MEDIA_TYPE* source_type,
                       const AM_MEDIA_TYPE* data_type) override;

    const std::list<EAudioSource>& Sources() const { return _sources; }

private:
    std::list<EAudioSource> _sources;
};

}  // namespace fw
