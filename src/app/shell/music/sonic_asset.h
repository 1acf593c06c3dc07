#pragma once

// The asset of a generated-music clip: the request (style, song, version and the library disc the
// song came from) and, once made, the sound file the music engine composed for the clip's length.
// Before a clip plays or renders, a missing file or one of another length is made again.

#include <string>

#include "app/model/assets/wave_asset.h"
#include "platform/object/ref_ptr.h"

namespace fw {

class SonicAsset : public WaveAsset {
    DECLARE_SERIAL(SonicAsset)
    FW_DECLARE_MEMCLASS()

public:
    SonicAsset();
    SonicAsset(const std::string& style, const std::string& cue, const std::string& version,
               const std::string& disc_id, const std::string& disc_title);
    // The request and the base's fields, without the generated file.
    SonicAsset(const SonicAsset& other);
    ~SonicAsset() override;

    RefObject* Clone() const override;
    void Serialize(CArchive& ar) override;

    int GetType() const override { return asset_type::kSonic; }
    int GetBaseType() const override { return asset_type::kWave; }
    int GetDefaultTrack() const override { return asset_track::kMusic; }
    std::string GetKindText(const Clip* clip) const override;
    // The song and its version in square brackets.
    std::string GetDisplayName(const Clip* clip) const override;
    std::string GetDetailText(const Clip* clip) const override { return GetDisplayName(clip); }
    std::string GetContentName() const override { return _style + _cue + _version; }
    void SetWorkingFile(const std::string& path) override { Asset::SetWorkingFile(path); }
    bool IsAvailable() { return GetWorkingMedia() != nullptr; }

    MediaFile* GetAudioMediaFile() override { return GetWorkingMedia(); }
    // The generated file, opened once; null while there is none or it does not open.
    MediaFile* GetWorkingMedia();
    void ReleaseMedia() override { _working = nullptr; }

    bool CanPrepare() const override { return true; }
    bool NeedsPreparation(const Clip* clip) override;
    bool Prepare(Clip* clip, bool force) override;
    void ResetPreparation() override { _failed = false; }
    std::string GetFile(int index) const override { return index == 0 ? _generated_file : std::string(); }
    void SetFile(const std::string& path, int index) override;

    bool ReadFromXml(XmlNode* element) override;
    bool WriteToXml(XmlNode* element) override;

    const std::string& GetStyle() const { return _style; }
    const std::string& GetCue() const { return _cue; }
    const std::string& GetVersion() const { return _version; }
    const std::string& GetDiscId() const { return _disc_id; }
    const std::string& GetDiscTitle() const { return _disc_title; }
    Timecode GetGeneratedLength() const { return _generated_length; }
    bool HasFailed() const { return _failed; }

private:
    std::string _style;
    std::string _cue;
    std::string _version;
    std::string _disc_id;
    std::string _disc_title;
    RefPtr<MediaFile> _working;
    Timecode _generated_length = 0;
    std::string _generated_file;
    bool _failed = false;
};

}  // namespace fw
