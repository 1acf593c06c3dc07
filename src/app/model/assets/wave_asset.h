#pragma once

#include <cstdint>
#include <string>

#include "app/model/assets/asset.h"
#include "platform/object/ref_ptr.h"

namespace fw {

// The asset of a sound file: sound effects and music of the audio album, voice-over recordings and
// the audio files that rendering makes. It keeps the file's audio stream open through the
// media-file cache and takes its duration from it; its archive form is the plain asset form.
class WaveAsset : public Asset {
    DECLARE_SERIAL(WaveAsset)
    FW_DECLARE_MEMCLASS()

public:
    WaveAsset();
    explicit WaveAsset(const std::string& path);
    WaveAsset(const WaveAsset& other);
    ~WaveAsset() override;

    RefObject* Clone() const override;
    void SetWorkingFile(const std::string& path) override;
    bool CreatePicon(Dib* target, Clip* clip) override;
    bool HasAudio() const override { return true; }
    bool CanReadPcm() override;
    Dib* GetSelectedSnapshotImage() override;
    Dib* GetSnapshotImage() override;
    int GetType() const override { return asset_type::kWave; }
    // Sound Effect when the path names the sound-effects folder word, else Music.
    int GetDefaultTrack() const override;
    std::string GetKindText(const Clip* clip) const override;
    std::string GetDetailText(const Clip* clip) const override;
    std::string GetListLine(const Clip* clip) const override;
    MediaFile* GetAudioMediaFile() override;
    void ReleaseMedia() override;

    // Reopens the file and takes its duration and PCM answer from it; a file that does not open
    // leaves both as they were.
    void Refresh();

    // Time-code frames that `samples` at `rate` fill at `frames_per_second`, a part frame counting
    // whole; 0 when the rate is 0.
    static int32_t FramesForSamples(uint32_t samples, double rate, int32_t frames_per_second);

private:
    RefPtr<MediaFile> _media_file;
    int32_t _unused1 = 0;
    int32_t _unused2 = 0;
    int32_t _pcm_state = -1;  // -1 before the first answer
};

}  // namespace fw
